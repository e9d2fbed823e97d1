// The writer of Font2 record payloads, the counterpart of FontList::stream_in.
#include "Core/base/NameTable.h"
#include "Core/base/Stream.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Engine/Render2D/r2d_Font.h"

namespace tarnel::r2d {

// Every check runs before the first byte goes out, so a refused record leaves the stream
// untouched.
bool write_font2_payload(const char* const* names, u32 name_count, const FontSource* fonts, u32 font_count,
                         io::OutputStream* out)
{
    if (out == nullptr || (name_count > 0 && names == nullptr) || (font_count > 0 && fonts == nullptr) ||
        name_count > NameTable::MaxNames)
        return false;
    for (u32 f = 0; f < font_count; ++f) {
        const FontSource& font = fonts[f];
        // A null array is accepted as long as its count is zero.
        bool ok = font.name < name_count && (font.glyph_count == 0 || font.glyphs != nullptr) &&
                  (font.kern_count == 0 || font.kerns != nullptr);
        // Pages share the name table with the font names, hence the same bound; ok in the
        // condition ends the loop at the first bad glyph.
        for (u32 g = 0; ok && g < font.glyph_count; ++g)
            ok = font.glyphs[g].page < name_count;
        if (!ok) {
            log::error("FontList", "font %u of a Font2 record names no entry of its %u names\n", f, name_count);
            return false;
        }
    }
    NameTable table(mem::tmp_mem());
    // Records refer to names by position, so name i must get index i. A repeated name gets another
    // index and would shift every later reference.
    for (u32 i = 0; i < name_count; ++i)
        if (table.add(names[i] != nullptr ? names[i] : "") != i) {
            log::error("FontList", "name %u of a Font2 record is given twice\n", i);
            return false;
        }
    table.write(out);
    out->write_u32(font_count);
    for (u32 f = 0; f < font_count; ++f) {
        const FontSource& font = fonts[f];
        // After this index come the 36 fixed bytes of FontRecordBytes: eight words up to the glyph
        // count, and the kerning count behind the glyphs.
        out->write_u32(font.name);
        for (u32 w : font.info)
            out->write_u32(w);
        out->write_u32(u32(font.ascent));
        out->write_u32(u32(font.descent));
        out->write_u32(font.line_gap);
        out->write_u32(font.glyph_count);
        for (u32 g = 0; g < font.glyph_count; ++g) {
            const GlyphSource& s = font.glyphs[g];
            // One glyph is 2 + 4 + 4 + 4 + 4 + 16 = 34 bytes, GlyphRecordBytes; fields are written
            // singly because the struct in memory may have padding.
            out->write_u16(s.code);
            out->write_u32(s.page);
            out->write_u32(u32(s.offset_x));
            out->write_u32(u32(s.offset_y));
            out->write_u32(s.advance);
            // The floats go out as their four bytes in memory, in the order U0 V0 U1 V1 that
            // Glyph::read expects.
            for (f32 v : {s.u0, s.v0, s.u1, s.v1})
                out->write(&v, 4);
        }
        out->write_u32(font.kern_count);
        for (u32 k = 0; k < font.kern_count; ++k) {
            // Codes take two bytes each here although Font::KernPair holds them as u32, which
            // makes 2 + 2 + 4 = 8 bytes.
            out->write_u16(font.kerns[k].first);
            out->write_u16(font.kerns[k].second);
            out->write_u32(u32(font.kerns[k].amount));
        }
    }
    return true;
}

} // namespace tarnel::r2d
