// A 2D frame of 200 prints of 40 characters each (layout, kerning, localisation and markup
// passes, one transformed image per glyph) against the same frame laid out by hand, and against
// drawing the same glyph quads from transforms computed once beforehand. The quads skip what a
// print must do every frame (measure its text to fit the box, then place each glyph with its
// kerning); the hand layout does that work as plain code would: the text formatted (a print
// takes a format), its UTF-8 decoded, copied past its localised references and colour tags (it
// has none), its width measured, each character's glyph taken from a
// table by code, its kerning from the pair list, the transform made and the image drawn. All run
// on the null device with the same font, a list made with the Font2 writer: 95 glyphs on one page,
// a few kerning pairs.
#include "Core/base/CoreObject.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_Present.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_TextureRecords.h"
#include "Engine/Render2D/r2d_Font.h"
#include "Engine/Render2D/r2d_FontRenderer.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Engine/Render2D/r2d_Text.h"
#include "Platform/d3d11/NullDevice.h"
#include "bench/Null2DFrame.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 Prints = 200;
constexpr u32 Chars = 40;

// Records every glyph the layout hands out, once, to build the precomputed path.
class CollectingRenderer final : public r2d::FontRenderer {
public:
    struct Quad {
        rhi::TextureFrame frame;
        Matrix3 m;
        u8 layer;
        u32 color;
    };
    std::vector<Quad>* out = nullptr;

protected:
    void draw_glyph(const r2d::Glyph& g, const Matrix3& m, u8 layer, u32 color) override
    {
        out->push_back(Quad{g.frame(), m, layer, color});
    }
};

struct BenchText : bench2d::Null2DFrame {
    bool ok = false;
    std::string package;
    r2d::Font_ref font;
    std::vector<std::string> texts;
    std::vector<CollectingRenderer::Quad> quads;

    BenchText()
    {
        ok = bench2d::start_null_2d(1280, 720);
        core::WindowOps ops;
        ops.client_size = [](void*, i32* w, i32* h) {
            *w = 1280;
            *h = 720;
            return true;
        };
        core::core().set_window_ops(ops);
        core::core().set_window(this, 1);
        ok = ok && load_font();
        font = r2d::FontList::find_font("bench");
        ok = ok && font.is_valid();
        for (u32 p = 0; p < Prints; ++p) {
            std::string t;
            for (u32 c = 0; c < Chars; ++c)
                t.push_back(char(33 + (p * 7 + c * 13) % 94));
            texts.push_back(t);
        }
        // The precomputed path: the same prints' glyphs, laid out once.
        auto collector = std::make_unique<CollectingRenderer>();
        collector->out = &quads;
        r2d::Render2D& r = r2d::Render2D::instance();
        r.use_font_renderer(std::move(collector));
        open();
        r.begin();
        print_all();
        r.end(list, {});
        close();
        r.use_font_renderer(std::make_unique<r2d::FontRenderer>());
        ok = ok && quads.size() > Prints * Chars / 2;
    }
    bool load_font()
    {
        // A 256 x 256 page, glyphs of 10 x 14 texels in rows.
        std::vector<u8> pixels(256 * 256 * 4, 0xFF);
        const void* levels[1] = {pixels.data()};
        const u32 sizes[1] = {u32(pixels.size())};
        rhi::Texture3Source src;
        src.width = src.height = 256;
        src.levels = levels;
        src.sizes = sizes;
        io::MemOutputStream page;
        if (!rhi::write_texture3_payload(src, &page))
            return false;
        std::vector<r2d::GlyphSource> glyphs;
        for (u32 c = 32; c < 127; ++c) {
            r2d::GlyphSource g;
            const u32 i = c - 32, x = (i % 24) * 10, y = (i / 24) * 14;
            g.code = u16(c);
            g.offset_y = -12;
            g.advance = 9;
            g.u0 = f32(x) / 256;
            g.v0 = f32(y) / 256;
            g.u1 = f32(x + 10) / 256;
            g.v1 = f32(y + 14) / 256;
            glyphs.push_back(g);
        }
        const r2d::KernSource kerns[] = {{'A', 'V', -1}, {'V', 'A', -1}, {'T', 'o', -1}, {'L', 'T', -1}};
        r2d::FontSource f;
        f.name = 1;
        f.ascent = 12;
        f.descent = 3;
        f.line_gap = 1;
        f.glyphs = glyphs.data();
        f.glyph_count = u32(glyphs.size());
        f.kerns = kerns;
        f.kern_count = 4;
        const char* names[] = {"bench.font:0", "bench.normal"};
        io::MemOutputStream font_out;
        if (!r2d::write_font2_payload(names, 2, &f, 1, &font_out))
            return false;
        rc::PackageWriter w;
        w.add_record("Texture3", names[0], 4, page.data(), page.size());
        w.add_record("Font2", "bench", 7, font_out.data(), font_out.size());
        io::MemOutputStream out;
        w.write(&out);
        package.assign(reinterpret_cast<const char*>(out.data()), out.size());
        io::MemInputStream in(package.data(), u32(package.size()));
        return rc::cache().load_package_from_stream(&in, "bench");
    }
    void print_all()
    {
        r2d::Render2D& r = r2d::Render2D::instance();
        r2d::TextStyle s;
        s.font = font;
        s.box = Vector2(400, 20);
        s.halign = r2d::alignStart;
        for (u32 p = 0; p < Prints; ++p) {
            s.position = Vector2(f32((p % 3) * 420), f32((p / 3) * 10 % 700));
            r.print(s, "%s", texts[p].c_str());
        }
    }
};

BenchText& bench()
{
    static BenchText b;
    return b;
}

// Frames of draws between the renderer's begin and end, counted in characters.
template <typename F>
void run_frames(benchmark::State& state, F&& draws)
{
    BenchText& b = bench();
    if (!b.ok) {
        state.SkipWithError("no font on the null device");
        return;
    }
    r2d::Render2D& r = r2d::Render2D::instance();
    for (auto _ : state) {
        b.open();
        r.begin();
        draws(b, r);
        r.end(b.list, {});
        b.close();
    }
    state.SetItemsProcessed(state.iterations() * Prints * Chars);
}

void BM_print_frame(benchmark::State& state)
{
    run_frames(state, [](BenchText& b, r2d::Render2D&) { b.print_all(); });
}
BENCHMARK(BM_print_frame)->Unit(benchmark::kMicrosecond);

void BM_precomputed_glyph_quads(benchmark::State& state)
{
    run_frames(state, [](BenchText& b, r2d::Render2D& r) {
        for (const CollectingRenderer::Quad& q : b.quads)
            r.draw_image_transformed(q.frame, q.m, q.layer, q.color, r2d::blendAlpha);
    });
}
BENCHMARK(BM_precomputed_glyph_quads)->Unit(benchmark::kMicrosecond);

// The hand layout's font: glyphs by code, the kerning pairs as a list.
struct HandFont {
    struct G {
        rhi::TextureFrame frame;
        f32 offset_x = 0, offset_y = 0, advance = 0;
        bool present = false;
    };
    G glyphs[128];
    std::vector<r2d::KernSource> kerns{{'A', 'V', -1}, {'V', 'A', -1}, {'T', 'o', -1}, {'L', 'T', -1}};
    f32 ascent = 0;

    explicit HandFont(const r2d::Font* f)
    {
        for (u32 c = 32; c < 127; ++c)
            if (const r2d::Glyph* g = f->find_glyph(u16(c)))
                glyphs[c] = G{g->frame(), f32(g->_offset_x), f32(g->_offset_y), f32(g->_advance), true};
        ascent = f32(f->ascent());
    }
    f32 kerning(char a, char b) const
    {
        for (const r2d::KernSource& k : kerns)
            if (k.first == u16(u8(a)) && k.second == u16(u8(b)))
                return f32(k.amount);
        return 0.0f;
    }
};

void BM_hand_layout(benchmark::State& state)
{
    BenchText& b = bench();
    const r2d::Font* font = b.font.resolve();
    if (font == nullptr) {
        state.SkipWithError("no font on the null device");
        return;
    }
    static const HandFont hand(font);
    run_frames(state, [](BenchText& t, r2d::Render2D& r) {
        for (u32 p = 0; p < Prints; ++p) {
            // A print takes a format: the text formatted into a buffer, then its UTF-8 decoded
            // (one byte a character here, as the texts are ASCII).
            char formatted[1024];
            if (std::snprintf(formatted, sizeof(formatted), "%s", t.texts[p].c_str()) < 0)
                continue;
            char decoded[512];
            u32 n = 0;
            for (const char* c = formatted; *c != 0 && n < sizeof(decoded) - 1; ++c)
                if ((u8(*c) & 0xC0) != 0x80)
                    decoded[n++] = (u8(*c) & 0x80) == 0 ? *c : '?';
            decoded[n] = 0;
            // The passes every print makes over its text, copying it: localised references
            // ("$name") and colour tags ("<tag>"); these texts hold neither, so each copies whole.
            char expanded[512], text[512];
            u32 e = 0, m = 0;
            for (u32 i = 0; decoded[i] != 0; ++i)
                if (decoded[i] != '$' || decoded[i + 1] == 0)
                    expanded[e++] = decoded[i];
            expanded[e] = 0;
            for (u32 i = 0; expanded[i] != 0; ++i)
                if (expanded[i] != '<' || std::strchr(expanded + i, '>') == nullptr)
                    text[m++] = expanded[i];
            text[m] = 0;
            const Vector2 at(f32((p % 3) * 420), f32((p / 3) * 10 % 700));
            // The width, to fit the box (400 wide: the texts fit).
            f32 width = 0.0f;
            for (u32 i = 0; text[i] != 0; ++i)
                width += hand.glyphs[u8(text[i]) & 127].advance + (i > 0 ? hand.kerning(text[i - 1], text[i]) : 0.0f);
            benchmark::DoNotOptimize(width);
            f32 x = at.x;
            const f32 y = at.y + hand.ascent;
            for (u32 i = 0; text[i] != 0; ++i) {
                const HandFont::G& g = hand.glyphs[u8(text[i]) & 127];
                if (!g.present)
                    continue;
                x += i > 0 ? hand.kerning(text[i - 1], text[i]) : 0.0f;
                Matrix3 m;
                m.m[0] = 1.0f;
                m.m[1] = 0.0f;
                m.m[3] = 0.0f;
                m.m[4] = 1.0f;
                m.m[2] = x + g.offset_x;
                m.m[5] = y + g.offset_y;
                r.draw_image_transformed(g.frame, m, 0, 0xFFFFFFFFu, r2d::blendAlpha);
                x = std::trunc(x + g.advance);
            }
        }
    });
}
BENCHMARK(BM_hand_layout)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
