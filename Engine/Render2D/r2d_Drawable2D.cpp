/*
 * Provides the vertex storage behind both kinds of drawable. Reservations go through r2d_hold,
 * which only lets the arrays grow, while _triangles and _segments count how much of them the
 * current frame uses. Image reservations arrive here only when the inline path finds too little
 * held room. A later reservation may move the block, so returned pointers must be written before
 * the next one.
 */
#include "Engine/Render2D/r2d_Drawable2D.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/Render2D/r2d_Render2D.h"

namespace tarnel::r2d {
namespace {

constexpr const char* DrawableChannel = "Render2D";

// Makes the storage hold at least needed vertices. The block grows by doubling (up to limit), so
// a frame that fills a drawable call by call copies its vertices a few times, not once a call.
template <typename V>
bool r2d_hold(Array<V>& storage, u64 needed, u64 limit)
{
    if (needed <= storage.count())
        return true;
    if (needed > limit)
        return false;
    if (needed > storage.capacity()) {
        // The sum is done in 64 bits so that doubling cannot wrap. Capacity 96 with 102 needed
        // gives 192; capacity 12288 with 12291 needed gives 24576, cut to an image drawable's
        // limit of 16384.
        u64 room = u64(storage.capacity()) * 2;
        room = room < 96 ? 96 : room;
        room = room < needed ? needed : room;
        room = room > limit ? limit : room;
        if (!storage.reserve(u32(room)))
            return false;
    }
    return storage.resize(u32(needed));
}

} // namespace

ImageDrawable::ImageDrawable(Render2D* owner, u32 layer, u32 blend, u32 texture_index)
    : Drawable2D(Image), _owner(owner), _blend(blend), _texture_index(texture_index), _vertices(mem::tmp_mem()),
      _depth(layer_depth(layer)), _layer(u8(layer))
{}

rhi::Handle ImageDrawable::texture_set() const
{
    return _owner != nullptr ? _owner->texture_set_of(_texture_index) : rhi::InvalidHandle;
}

void ImageDrawable::reset()
{
    if (!_in_use)
        return;
    _triangles = 0;
    _refusal_logged = false;
}

VertexPTC* ImageDrawable::add_vertices_checked(u32 count)
{
    TARNEL_ASSERT(count % 3 == 0);
    const u32 first = _triangles;
    const u64 needed = (u64(first) + count / 3) * 3;
    // Needed is a multiple of 3, so the largest accepted total is 16383 vertices, or 5461
    // triangles.
    if (needed > MaxVertices) {
        if (!_refusal_logged)
            log::error(DrawableChannel,
                       "more than %u vertices on layer %u (blend %u, texture %u) this frame, "
                       "ignoring the draw\n",
                       MaxVertices, u32(_layer), _blend, _texture_index);
        _refusal_logged = true;
        return nullptr;
    }
    if (!r2d_hold(_vertices, needed, MaxVertices)) {
        log::error(DrawableChannel, "no memory for %u image vertices, ignoring the draw\n", u32(needed));
        return nullptr;
    }
    // Counted only after the storage is held, so a refused draw leaves earlier triangles intact.
    _triangles += count / 3;
    return _vertices.data() + u64(first) * 3;
}

LineDrawable::LineDrawable(u32 layer, u32 blend)
    : Drawable2D(Line), _blend(blend), _layer(layer), _vertices(mem::tmp_mem())
{}

VertexPC* LineDrawable::add_vertices(u32 count)
{
    TARNEL_ASSERT(count % 2 == 0);
    const u32 first = _segments;
    const u64 needed = (u64(first) + count / 2) * 2;
    // The limit of 268435455 vertices keeps the storage's byte size within 32 bits.
    if (!r2d_hold(_vertices, needed, 0xFFFFFFFFu / sizeof(VertexPC))) {
        log::error(DrawableChannel, "no memory for %llu line vertices, ignoring the draw\n",
                   static_cast<unsigned long long>(needed));
        return nullptr;
    }
    _segments += count / 2;
    return _vertices.data() + u64(first) * 2;
}

} // namespace tarnel::r2d
