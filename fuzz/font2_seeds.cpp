// Writes the seed corpus of font2_fuzz into the folder given as the only argument (made when
// missing): record streams made with the Font2 writer (an empty list, a font without glyphs,
// glyphs at odd offsets with a duplicate code and kerning, two fonts of one name).
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Resource.h"
#include "Core/base/Name.h"
#include "Engine/Render2D/r2d_Font.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

bool write_seed(const std::string& path, const char* const* names, u32 name_count, const r2d::FontSource* fonts,
                u32 font_count)
{
    io::MemOutputStream payload;
    if (!r2d::write_font2_payload(names, name_count, fonts, font_count, &payload))
        return false;
    rc::RecordHeader h;
    h.size = rc::RecordHeader::CountedSize + payload.size();
    h.class_id = core::hash_string("Font2");
    h.data_version = r2d::Font2Version;
    h.unpacked_size = payload.size();
    u8 head[rc::RecordHeader::Size];
    h.store(head);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(head, 1, sizeof(head), f) == sizeof(head) &&
                    std::fwrite(payload.data(), 1, payload.size(), f) == payload.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_font2_seeds <folder>\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    const std::string dir = std::string(argv[1]) + "/";
    const char* names[] = {"hud.font:0", "hud.normal", "hud.eu"};
    r2d::GlyphSource glyphs[3];
    for (u32 i = 0; i < 3; ++i) {
        glyphs[i].code = u16('A' + (i == 2 ? 0 : i));
        glyphs[i].offset_y = -8;
        glyphs[i].advance = 9 + i;
        glyphs[i].u1 = glyphs[i].v1 = 0.125f;
    }
    const r2d::KernSource kerns[] = {{'A', 'B', -2}, {'A', 'B', -4}, {'B', 'A', 1}};
    r2d::FontSource full;
    full.name = 1;
    full.ascent = 8;
    full.descent = 2;
    full.line_gap = 1;
    full.glyphs = glyphs;
    full.glyph_count = 3;
    full.kerns = kerns;
    full.kern_count = 3;
    r2d::FontSource bare;
    bare.name = 2;
    r2d::FontSource twice[2] = {full, full};
    twice[1].glyph_count = 1;
    const bool ok = write_seed(dir + "empty", names, 0, nullptr, 0) && write_seed(dir + "bare", names, 3, &bare, 1) &&
                    write_seed(dir + "glyphs", names, 3, &full, 1) && write_seed(dir + "twice", names, 3, twice, 2);
    return ok ? 0 : 1;
}
