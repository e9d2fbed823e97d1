// Shared by the font tests: the 2D renderer's fixture with the Texture3 class registered, Font2
// packages made with the record writer (a page texture and fonts of chosen glyphs and kerning),
// and a font renderer that records the glyphs it would hand to the 2D renderer.
#pragma once
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Driver/RHI-Common/TextureTestSupport.h"
#include "Engine/Render2D/r2d_Font.h"
#include "Engine/Render2D/r2d_FontRenderer.h"
#include "Engine/Render2D/r2d_Text.h"
#include "Render2DTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {

// One font of a record: its full name, metrics, glyphs and kerning.
struct FontSpec {
    std::string name;
    i32 ascent = 8;
    i32 descent = 2;
    u32 line_gap = 1;
    std::vector<r2d::GlyphSource> glyphs;
    std::vector<r2d::KernSource> kerns;
};

// A glyph of w x h texels at (x, y) of the 64 x 64 page 0.
inline r2d::GlyphSource glyph(u16 code, u32 advance, i32 ox = 0, i32 oy = -8, u32 w = 8, u32 h = 8, u32 x = 0,
                              u32 y = 0, u32 page = 0)
{
    r2d::GlyphSource g;
    g.code = code;
    g.page = page;
    g.offset_x = ox;
    g.offset_y = oy;
    g.advance = advance;
    g.u0 = f32(x) / 64.0f;
    g.v0 = f32(y) / 64.0f;
    g.u1 = f32(x + w) / 64.0f;
    g.v1 = f32(y + h) / 64.0f;
    return g;
}

// The Font2 payload of fonts whose pages are the names given first.
inline std::string font2_payload(const std::vector<std::string>& pages, const std::vector<FontSpec>& fonts)
{
    std::vector<const char*> names;
    for (const std::string& p : pages)
        names.push_back(p.c_str());
    for (const FontSpec& f : fonts)
        names.push_back(f.name.c_str());
    std::vector<r2d::FontSource> records;
    for (size_t i = 0; i < fonts.size(); ++i) {
        r2d::FontSource s;
        s.name = u32(pages.size() + i);
        // Two fonts of one name share the first entry.
        for (size_t j = 0; j < i; ++j)
            if (fonts[j].name == fonts[i].name)
                s.name = u32(pages.size() + j);
        s.ascent = fonts[i].ascent;
        s.descent = fonts[i].descent;
        s.line_gap = fonts[i].line_gap;
        s.glyphs = fonts[i].glyphs.data();
        s.glyph_count = u32(fonts[i].glyphs.size());
        s.kerns = fonts[i].kerns.data();
        s.kern_count = u32(fonts[i].kerns.size());
        records.push_back(s);
    }
    // Names given twice go into the table once.
    std::vector<const char*> unique;
    for (const char* n : names) {
        bool dup = false;
        for (const char* u : unique)
            dup = dup || std::strcmp(u, n) == 0;
        if (!dup)
            unique.push_back(n);
    }
    io::MemOutputStream out;
    EXPECT_TRUE(r2d::write_font2_payload(unique.data(), u32(unique.size()), records.data(), u32(records.size()), &out));
    return stream_text(out);
}

// The pen position and scale of a recorded glyph come from its transform.
struct DrawnGlyph {
    u16 code;
    Matrix3 m;
    u8 layer;
    u32 color;
    f32 x() const { return m.m[2]; }
    f32 y() const { return m.m[5]; }
};

class RecordingFontRenderer final : public r2d::FontRenderer {
public:
    explicit RecordingFontRenderer(std::vector<DrawnGlyph>* out, r2d::Font_ref font = r2d::Font_ref::Null())
        : FontRenderer(font), _out(out)
    {}

protected:
    void draw_glyph(const r2d::Glyph& g, const Matrix3& m, u8 layer, u32 color) override
    {
        _out->push_back(DrawnGlyph{g._code, m, layer, color});
    }

private:
    std::vector<DrawnGlyph>* _out;
};

class FontTest : public Render2DTest {
protected:
    void SetUp() override
    {
        Render2DTest::SetUp();
        rhi::register_texture3_class();
        r2d::register_font_list_class();
        forget();
    }
    void TearDown() override
    {
        for (const std::string& p : packages)
            rc::cache().unload_package(p.c_str());
        rhi::unregister_texture3_class();
        Render2DTest::TearDown();
    }
    // Loads a package under name: Texture3 records of 64 x 64 (one per page name), then records.
    bool load(const char* name, const std::vector<std::string>& pages,
              const std::vector<std::pair<std::string, std::string>>& font2_records, u8 version = 7)
    {
        rc::PackageWriter w;
        const std::string page = plain_texture_payload(64, 64);
        for (const std::string& p : pages)
            EXPECT_TRUE(w.add_record("Texture3", p.c_str(), 4, page.data(), u32(page.size()), 0, 0));
        for (const auto& [list, payload] : font2_records)
            EXPECT_TRUE(w.add_record("Font2", list.c_str(), version, payload.data(), u32(payload.size()), 0, 0));
        io::MemOutputStream out;
        w.write(&out);
        bytes.push_back(stream_text(out));
        packages.push_back(name);
        io::MemInputStream in(bytes.back().data(), u32(bytes.back().size()));
        return rc::cache().load_package_from_stream(&in, name);
    }
    // One list "name" of the fonts on page "pg".
    r2d::FontList* load_list(const char* name, const std::vector<FontSpec>& fonts, const char* package = "fonts")
    {
        EXPECT_TRUE(load(package, {"pg"}, {{name, font2_payload({"pg"}, fonts)}}));
        return list(name);
    }
    static r2d::FontList* list(const char* name)
    {
        HString key;
        key.refer(name);
        return static_cast<r2d::FontList*>(rc::cache().find_resource(ShortName("Font2"), key));
    }

    std::vector<std::string> bytes;
    std::vector<std::string> packages;
};

} // namespace tarnel::test
