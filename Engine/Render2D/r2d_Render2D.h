// r2d::Render2D: the engine module "Render2D" that draws everything flat over the 3D picture:
// images, triangles, lines and rectangles in 255 layers, flushed once per frame into a packet
// list of the render interface.
//
// Contract: init loads the built-in package "Render2D" (shader sets "2d-ptc" and "2d-pc", embedded
// in the program) from memory, copies its programs into the shader cache and makes the pipeline,
// depth-stencil and sampler states and the const buffers of the 2D pipelines; it registers the
// enumeration "BlurType". When a program is missing or a state cannot be made, init logs an error
// and the renderer stays inert: frames open and close and draw calls are accepted, but nothing is
// queued or submitted. Between begin and end, draw calls append vertices to drawables chosen by
// layer, kind, blend mode and texture; drawables live in a map sorted by their hash (the drawing
// order: layer 254 first, images before lines in a layer, blend modes 1, 2, 4, then texture index)
// and keep their storage from frame to frame. end copies each non-empty drawable into the frame's
// dynamic vertex memory and submits one packet for it; a drawable whose vertices get no dynamic
// memory is skipped that frame. draw_image and draw_image_flipped queue also outside a frame (drawn
// at the next end); every other draw call outside a frame does nothing. The texture list gives
// each texture in use an index and a texture set; an entry whose texture was destroyed is reused,
// and a texture beyond MaxTexture live ones is refused with an error (its draws are dropped).
// Misuse is reported by assertions and the call goes on. init registers the pool of the font
// lists ("Font2", r2d_Font.h) with the resource cache and shutdown removes it; the text calls
// (r2d_Text.cpp) go through one font renderer (r2d_FontRenderer.h), made on first use.
// Main thread only; nothing is locked.
#pragma once
#include "Core/base/Array.h"
#include "Core/math/Color.h"
#include "Core/math/Matrix3.h"
#include "Core/base/SortedMap.h"
#include "Core/base/Utf.h"
#include "Core/math/Vector2.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Core/app/g_Module.h"
#include "Engine/Render2D/r2d_Drawable2D.h"
#include "Engine/Render2D/r2d_Font.h"

#include <cstring>
#include <memory>

namespace tarnel::r2d {

class FontRenderer;
struct TextStyle;

// Alignment codes of the fitting operations: any other value counts as start.
enum Align : u32 { alignStart = 0, alignEnd = 1, alignCenter = 2 };
// Fit modes of draw_image: any other value stretches.
enum FitMode : u32 { fitCover = 0, fitContain = 1, fitStretch = 2 };
// Flip codes of draw_image_flipped: any other value is none.
enum FlipCode : u32 { flipNone = 0, flipHorizontal = 1, flipVertical = 2, flipBoth = 3 };

// Scissor rectangle of a frame end; a width or height of 0 means no scissor.
struct ScissorRect {
    i32 x = 0;
    i32 y = 0;
    i32 width = 0;
    i32 height = 0;
};

// A rectangle of width x height with its top-left corner at (x, y), turned by angle (radians)
// about that corner.
struct RotatedRect {
    f32 x = 0;
    f32 y = 0;
    f32 width = 0;
    f32 height = 0;
    u32 layer = 0;
    f32 angle = 0;
    u32 color = 0xFFFFFFFFu;
    bool filled = true;
    u32 blend = blendOpaque;
};

class Render2D final : public tarnel::Module {
public:
    // Texture indices: the list's positions run below MaxTexture; NoTexture draws untextured.
    static constexpr u32 MaxTexture = 254;
    static constexpr u32 NoTexture = 255;
    static constexpr u32 RefusedTexture = 0xFFFFFFFFu;

    // The renderer, made on first use; once made, a pointer read in line.
    static Render2D& instance()
    {
        Render2D* r = s_instance;
        return r != nullptr ? *r : make_instance();
    }

    Render2D();
    ~Render2D() override;

    const char* name() const override { return "Render2D"; }
    bool active_by_default() const override { return true; }
    bool initialize(const da::Node* node) override
    {
        (void)node;
        return init();
    }
    void configure(const da::Node* node) override { (void)node; }
    bool uninitialize() override { return shutdown(); }
    void update(float milliseconds) override { (void)milliseconds; }

    // True once it returns; a renderer without its programs logs why and draws nothing.
    bool init();
    // The result of unloading the package "Render2D"; true when not initialised.
    bool shutdown();
    // True when the 2D pipelines exist, so frames draw.
    bool can_draw() const { return _ready; }

    void begin();
    // Flushes the frame into the packet list; scissor with a zero width or height: none.
    void end(rhi::Handle packet_list, ScissorRect scissor);
    bool in_frame() const { return _render_in_progress; }
    // Deletes every drawable (not during a frame); the texture list and white texture stay.
    void clear_cache();

    // The index of a texture in the list (appended on first use): NoTexture for InvalidHandle,
    // RefusedTexture (logged) when the list is full of live textures.
    u32 texture_index(rhi::Handle texture);
    // The texture set of an index; InvalidHandle for NoTexture.
    rhi::Handle texture_set_of(u32 index) const;
    u32 texture_count() const { return _texture_list.count(); }
    // Enters an image drawable into the map under its hash.
    void register_drawable(ImageDrawable* drawable);

    // The drawable of (layer, texture, blend), made on first use; null when the texture is refused.
    // A drawable found lately for the same three is answered here; the rest goes to the look-up.
    ImageDrawable* add_image(u32 layer, rhi::Handle texture, u32 blend)
    {
        ImageDrawable* d = recent_image(layer, texture, blend);
        return d != nullptr ? d : find_image(layer, texture, blend);
    }
    LineDrawable* add_line(u32 layer, u32 blend);

    // Draw calls. Positions are pixels, x right and y down from the back buffer's top-left corner.
    // draw_image's common case (a recent drawable with held room, stretched) is here in full,
    // everything else past it: a frame of many draws spends no call on it.
    void draw_image(const rhi::TextureFrame& frame, f32 x, f32 y, f32 width, f32 height, u32 layer, const Color& color,
                    u32 blend, u32 fit)
    {
        ImageDrawable* d = fit == fitStretch ? recent_image(layer, frame.texture, blend) : nullptr;
        VertexPTC* v = d != nullptr ? d->add_held_vertices(6) : nullptr;
        if (v == nullptr)
            return draw_image_checked(frame, x, y, width, height, layer, color, blend, fit);
        // Stretched, the frame fills the box whatever its pixel size: no look-up of the texture.
        write_quad(v, frame, x, y, x + width, y + height, frame.left, frame.top, frame.right, frame.bottom, d->depth(),
                   packed_color(color));
        d->finish();
    }
    void draw_image_flipped(const rhi::TextureFrame& frame, f32 x, f32 y, f32 width, f32 height, u32 layer,
                            const Color& color, u32 blend, u32 flip);
    // The frame's pixel rectangle from (0, 0), each corner through the 2D transform m.
    void draw_image_transformed(const rhi::TextureFrame& frame, const Matrix3& m, u32 layer, u32 color, u32 blend);
    void draw_triangle(const Vector2& a, const Vector2& b, const Vector2& c, u32 layer, u32 color, u32 blend);
    void draw_line(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, u32 color, u32 blend);
    void draw_line(const Vector2& a, const Vector2& b, u32 layer, u32 color, u32 blend)
    {
        draw_line(a.x, a.y, b.x, b.y, layer, color, blend);
    }
    // Any two opposite corners; under one pixel either way draws nothing.
    void draw_rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, u32 color, bool filled, u32 blend);
    void draw_rotated_rect(RotatedRect rect);

    // Size, scale and offset of an image of that size fitted into a box (fit modes as draw_image).
    static void fit_image(u32 mode, const Vector2& box, const Vector2& image, u32 h_align, u32 v_align, Vector2* img_sz,
                          f32* scale, Vector2* offset);
    // As fit_image's contain, but never enlarging.
    static void fit_down(const Vector2& box, const Vector2& content, u32 h_align, u32 v_align, Vector2* result_size,
                         f32* scale, Vector2* offset);

    // ---- Text (r2d_Text.cpp). Every text call selects its font in the renderer's one font
    // renderer, made on first use. Drawing calls do nothing outside a frame; measures work always.
    void set_font(Font_ref font);
    FontRenderer& font_renderer();
    // Replaces the font renderer (owned from now on); it keeps the current font.
    void use_font_renderer(std::unique_ptr<FontRenderer> renderer);
    // Width of the widest line and height of the text, font pixels; the UTF-8 form takes texts
    // shorter than CharBufferSize bytes (a longer one is reported and cut).
    static constexpr u32 CharBufferSize = 2048;
    Vector2 text_size(Font_ref font, const char* text);
    Vector2 text_size_wide(Font_ref font, const utf16_t* text);
    // Formatted, localised ($NAME) and marked-up text fitted into the style's box, never enlarged.
    void print(const TextStyle& style, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void print_wide(const TextStyle& style, const utf16_t* text);
    // Formatted text fitted into the box; no localisation, no markup.
    void draw_text_format(Font_ref font, f32 x, f32 y, u32 layer, f32 w, f32 h, u32 color, u32 halign, u32 valign,
                          const char* format, ...) __attribute__((format(printf, 11, 12)));
    // Formatted text at a scale and angle (radians), no fitting; a null box does not clip.
    void draw_text_scaled_format(Font_ref font, f32 x, f32 y, u8 layer, f32 sx, f32 sy, f32 angle, const Vector2* box,
                                 u32 color, u32 halign, u32 valign, const char* format, ...)
        __attribute__((format(printf, 13, 14)));
    // Localised, marked-up text laid out in whole pixels, no fitting; a null box does not clip.
    void draw_text_scaled(Font_ref font, f32 x, f32 y, u8 layer, f32 sx, f32 sy, f32 angle, const Vector2* box,
                          u32 color, u32 halign, u32 valign, const utf16_t* text);

    // ---- Inspection (tests and diagnostics)
    u32 drawable_count() const { return _drawables.count(); }
    const SortedMap<Drawable2D*>& drawables() const { return _drawables; }
    rhi::Handle white_texture() const { return _white_tex; }
    // The pipeline state and vertex const buffer of a blend mode (1, 2, 4), and those of the lines.
    rhi::Handle pipeline_state(u32 blend) const { return _pipeline[blend_slot(blend)]; }
    rhi::Handle const_buffer(u32 blend) const { return _const_buffer[blend_slot(blend)]; }
    rhi::Handle depth_stencil_state() const { return _depth_state; }
    rhi::Handle sampler_state() const { return _sampler_state; }
    rhi::Handle line_pipeline_state() const { return _line_pipeline; }
    rhi::Handle line_const_buffer() const { return _line_const_buffer; }

private:
    static Render2D& make_instance();
    static inline constinit Render2D* s_instance = nullptr;

    struct TextureEntry {
        rhi::Handle texture;
        rhi::Handle texture_set;
    };

    static u32 blend_slot(u32 blend) { return blend == blendAlpha ? 1 : blend == blendAdditive ? 2 : 0; }
    // Blend modes other than alpha-blended and additive draw opaque.
    static u32 drawn_blend(u32 blend) { return blend == blendAlpha || blend == blendAdditive ? blend : blendOpaque; }
    // The key of a recent image: the layer (at most layerFarthest) above the drawn blend mode's three bits.
    static u32 recent_key(u32 layer, u32 blend) { return layer << 3 | drawn_blend(blend); }
    // add_image past the recent drawables: the texture list and the drawable map.
    ImageDrawable* find_image(u32 layer, rhi::Handle texture, u32 blend);
    // The recent drawable of (layer, texture, blend), or null.
    ImageDrawable* recent_image(u32 layer, rhi::Handle texture, u32 blend)
    {
        if (!_ready || layer > Node2D::layerFarthest)
            return nullptr;
        const u32 key = recent_key(layer, blend);
        const RecentImage* recent = recent_set(texture, key);
        for (u32 way = 0; way < 2; ++way) {
            const RecentImage& r = recent[way];
            // A hit stands while its texture still holds the drawable's entry of the texture list.
            if (r.texture == texture && r.key == key && r.index < _texture_list.count() &&
                _texture_list.data()[r.index].texture == texture)
                return r.drawable;
        }
        return nullptr;
    }
    // draw_image past its common case (a recent drawable with held room, stretched): the look-ups,
    // the storage's growth and the fitting.
    void draw_image_checked(const rhi::TextureFrame& frame, f32 x, f32 y, f32 width, f32 height, u32 layer,
                            const Color& color, u32 blend, u32 fit);
    bool make_states();
    bool ensure_white_texture();
    // Room for count vertices in the image drawable of (layer, texture, blend), which goes to drawable.
    VertexPTC* reserve_image(u32 layer, rhi::Handle texture, u32 blend, u32 count, ImageDrawable*& drawable);
    // Six vertices TL, TR, BR, TL, BR, BL; a frame stored turned takes its texture rectangle turned back.
    static void write_quad(VertexPTC* v, const rhi::TextureFrame& frame, f32 left, f32 top, f32 right, f32 bottom,
                           f32 u0, f32 v0, f32 u1, f32 v1, f32 depth, u32 color)
    {
        const bool rotated = (frame.rotated & 1) != 0;
        // Turned, TL and BR exchange their u, TR and BL their v.
        const f32 tl_u = rotated ? u1 : u0, br_u = rotated ? u0 : u1;
        const f32 tr_v = rotated ? v1 : v0, bl_v = rotated ? v0 : v1;
        // Written from registers: the drawable's storage is not read back.
        const VertexPTC tl{left, -top, depth, tl_u, v0, color};
        const VertexPTC br{right, -bottom, depth, br_u, v1, color};
        v[0] = tl;
        v[1] = VertexPTC{right, -top, depth, u1, tr_v, color};
        v[2] = br;
        v[3] = tl;
        v[4] = br;
        v[5] = VertexPTC{left, -bottom, depth, u0, bl_v, color};
    }
    bool queue_line(u32 layer, u32 blend, const Vector2* points, u32 count, u32 color);
    void flush(rhi::Handle packet_list, const ScissorRect& scissor);

    bool _initialized = false;
    bool _render_in_progress = false;
    bool _ready = false;
    rhi::Handle _pipeline[3] = {rhi::InvalidHandle, rhi::InvalidHandle, rhi::InvalidHandle};
    rhi::Handle _depth_state = rhi::InvalidHandle;
    rhi::Handle _sampler_state = rhi::InvalidHandle;
    rhi::Handle _const_buffer[3] = {rhi::InvalidHandle, rhi::InvalidHandle, rhi::InvalidHandle};
    rhi::Handle _line_pipeline = rhi::InvalidHandle;
    rhi::Handle _line_depth_state = rhi::InvalidHandle;
    rhi::Handle _line_const_buffer = rhi::InvalidHandle;
    rhi::Handle _white_tex = rhi::InvalidHandle;
    Array<TextureEntry> _texture_list;
    Array<ImageDrawable*> _images;
    Array<LineDrawable*> _lines;
    SortedMap<Drawable2D*> _drawables;
    std::unique_ptr<FontRenderer> _font_renderer;
    // The image drawables found lately, by texture, layer and blend: a draw that repeats one of
    // them skips the texture and drawable look-ups. Emptied with the drawables.
    struct RecentImage {
        rhi::Handle texture = rhi::InvalidHandle;
        u32 key = 0;
        // The drawable's entry of the texture list (its texture index); none past the list.
        u32 index = 0xFFFFFFFFu;
        ImageDrawable* drawable = nullptr;
    };
    // Sets of two, the later found first.
    static constexpr u32 RecentImageBits = 6;
    RecentImage _recent_images[2u << RecentImageBits];
    RecentImage* recent_set(rhi::Handle texture, u32 key)
    {
        return _recent_images + 2 * (((texture ^ (key * 0x9E3779B1u)) * 0x85EBCA77u) >> (32 - RecentImageBits));
    }
    // The packed colour of the image draws, kept for the colour last packed.
    u32 packed_color(const Color& color)
    {
        if (std::memcmp(&color, &_packed_from, sizeof(Color)) != 0) {
            _packed_from = color;
            _packed = color.to_rgba32();
        }
        return _packed;
    }
    Color _packed_from{1.0f, 1.0f, 1.0f, 1.0f};
    u32 _packed = 0xFFFFFFFFu;
};

} // namespace tarnel::r2d
