// The 2D renderer's drawables: per (layer, kind, blend mode, texture) collections of the frame's
// vertices, kept from frame to frame so that a steady frame allocates nothing.
//
// Contract: an image drawable holds textured triangles (24-byte "ptc" vertices), a line drawable
// coloured line segments (16-byte "pc" vertices). add_vertices reserves room for this frame's next
// vertices and answers where to write them; the storage keeps its largest size and is reused after
// reset (called by the renderer after each flush), growing only past what it held before. An image
// drawable takes at most MaxVertices vertices a frame: a reservation beyond that is refused (null,
// one error a frame). A reservation whose storage cannot grow is refused with a log line. Vertices
// store the screen y negated and the layer's depth. Main thread only; nothing is locked.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include "Driver/RHI-Common/rhi_Handle.h"

namespace tarnel::r2d {

class Render2D;

// Layers of the 2D screen: 0 is drawn last (on top), 254 first.
struct Node2D {
    static constexpr u32 layerNearest = 0;
    static constexpr u32 layerFarthest = 254;
};

// Blend modes of the draw calls.
enum BlendMode : u32 { blendOpaque = 1, blendAlpha = 2, blendAdditive = 4 };

// Textured vertex: position (y negated, z the layer depth), texture coordinates, R, G, B, A bytes.
struct VertexPTC {
    f32 x, y, z;
    f32 u, v;
    u32 color;
};
static_assert(sizeof(VertexPTC) == 24);

// Coloured vertex of the lines.
struct VertexPC {
    f32 x, y, z;
    u32 color;
};
static_assert(sizeof(VertexPC) == 16);

// Depth of a layer: 0.5 for layer 0 up to about 0.998 for layer 254.
inline f32 layer_depth(u32 layer)
{
    return f32(layer) * 0.5f / f32(Node2D::layerFarthest - Node2D::layerNearest + 1) + 0.5f;
}

// The drawable hash: the walk in ascending hash order is the drawing order.
inline constexpr u32 drawable_hash(u32 layer, u32 kind, u32 blend, u32 texture_index)
{
    return ((255u - layer) & 0xFFu) << 24 | (kind & 0xFFu) << 16 | (blend & 0xFFu) << 8 | (texture_index & 0xFFu);
}

class Drawable2D {
public:
    enum Kind : u32 { Image = 1, Line = 2 };

    explicit Drawable2D(u32 kind) : _type(kind) {}
    virtual ~Drawable2D() = default;
    Drawable2D(const Drawable2D&) = delete;
    Drawable2D& operator=(const Drawable2D&) = delete;

    // The texture set to bind, or InvalidHandle.
    virtual rhi::Handle texture_set() const = 0;
    virtual u32 blend_mode() const = 0;
    // Triangles (images) or segments (lines) added this frame.
    virtual u32 primitive_count() const = 0;
    // The first vertex of this frame, null when there is none.
    virtual const void* vertex_data() const = 0;
    // False for an image drawable whose first draw never completed; lines are always in use.
    virtual bool in_use() const = 0;
    virtual u32 hash() const = 0;
    // After the flush: the frame's count returns to 0, the storage stays.
    virtual void reset() = 0;

    u32 type() const { return _type; }

private:
    u32 _type;
};

class ImageDrawable final : public Drawable2D {
public:
    static constexpr u32 MaxVertices = 16384;

    ImageDrawable(Render2D* owner, u32 layer, u32 blend, u32 texture_index);

    rhi::Handle texture_set() const override;
    u32 blend_mode() const override { return _blend; }
    u32 primitive_count() const override { return _triangles; }
    const void* vertex_data() const override { return _triangles > 0 ? _vertices.data() : nullptr; }
    bool in_use() const override { return _in_use; }
    u32 hash() const override { return drawable_hash(_layer, Image, _blend, _texture_index); }
    void reset() override;

    // Room for count (a multiple of 3) more vertices of this frame, or null when refused. Room
    // the storage already holds (a steady frame's) is taken here; the rest goes to the checked path.
    VertexPTC* add_vertices(u32 count)
    {
        VertexPTC* v = add_held_vertices(count);
        return v != nullptr ? v : add_vertices_checked(count);
    }
    // As add_vertices within the room the storage holds; null, and nothing reserved, past it.
    VertexPTC* add_held_vertices(u32 count)
    {
        const u32 first = _triangles;
        if (count % 3 != 0 || count > MaxVertices || u64(first) * 3 + count > _vertices.count())
            return nullptr;
        _triangles = first + count / 3;
        return _vertices.data() + first * 3;
    }
    // Completes a draw call: the drawable is in use from now on.
    void finish() { _in_use = true; }

    u32 layer() const { return _layer; }
    // The layer's depth (layer_depth), kept with the drawable.
    f32 depth() const { return _depth; }
    u32 texture_index() const { return _texture_index; }
    // Vertices the storage holds (its largest frame so far) and room reserved for them.
    u32 stored_vertices() const { return _vertices.count(); }
    u32 reserved_vertices() const { return _vertices.capacity(); }

private:
    VertexPTC* add_vertices_checked(u32 count);

    Render2D* _owner;
    bool _in_use = false;
    bool _refusal_logged = false;
    u32 _blend;
    u32 _texture_index;
    Array<VertexPTC> _vertices;
    u32 _triangles = 0;
    f32 _depth;
    u8 _layer;
};

class LineDrawable final : public Drawable2D {
public:
    LineDrawable(u32 layer, u32 blend);

    rhi::Handle texture_set() const override { return rhi::InvalidHandle; }
    u32 blend_mode() const override { return _blend; }
    u32 primitive_count() const override { return _segments; }
    const void* vertex_data() const override { return _segments > 0 ? _vertices.data() : nullptr; }
    bool in_use() const override { return true; }
    u32 hash() const override { return drawable_hash(_layer, Line, _blend, 255); }
    void reset() override { _segments = 0; }

    // Room for count (a multiple of 2) more vertices of this frame, or null without memory.
    VertexPC* add_vertices(u32 count);

    u32 layer() const { return _layer; }
    u32 stored_vertices() const { return _vertices.count(); }
    u32 reserved_vertices() const { return _vertices.capacity(); }

private:
    u32 _blend;
    u32 _layer;
    Array<VertexPC> _vertices;
    u32 _segments = 0;
};

} // namespace tarnel::r2d
