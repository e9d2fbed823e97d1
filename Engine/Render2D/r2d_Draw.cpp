// The 2D renderer's draw calls: images in a box (cover, contain, stretch), mirrored and
// transformed images, triangles, lines, rectangles and rotated rectangles, and the fitting
// operations.
#include "Core/log/Assert.h"
#include "Core/math/Math.h"
#include "Engine/Render2D/r2d_Render2D.h"

#include <utility>

namespace tarnel::r2d {
namespace {

// The offset of an alignment code within free space.
f32 r2d_align(u32 code, f32 free_space)
{
    // Start alignment and unlisted codes share the default, which leaves the content at the left
    // or top edge. With 40 units free, centre gives 20 and end gives 40.
    switch (code) {
    case alignCenter: return free_space * 0.5f;
    case alignEnd: return free_space;
    default: return 0.0f;
    }
}

void r2d_swap(f32& a, f32& b)
{
    const f32 t = a;
    a = b;
    b = t;
}

} // namespace

// Null stands both for a layer that gave no drawable and for a refused reservation, so callers
// test only the vertex pointer and touch the drawable after that. The room counts as used at once:
// a caller must write all count vertices and then call finish.
inline VertexPTC* Render2D::reserve_image(u32 layer, rhi::Handle texture, u32 blend, u32 count,
                                          ImageDrawable*& drawable)
{
    drawable = add_image(layer, texture, blend);
    return drawable != nullptr ? drawable->add_vertices(count) : nullptr;
}

void Render2D::draw_image_checked(const rhi::TextureFrame& frame, f32 x, f32 y, f32 width, f32 height, u32 layer,
                                  const Color& color, u32 blend, u32 fit)
{
    ImageDrawable* d = nullptr;
    VertexPTC* v = reserve_image(layer, frame.texture, blend, 6, d);
    if (v == nullptr)
        return;
    f32 u0 = frame.left, v0 = frame.top, u1 = frame.right, v1 = frame.bottom;
    // Stretching keeps the whole frame and the whole box, so it needs neither the pixel size nor
    // the fitting below.
    if (fit == fitStretch) {
        write_quad(v, frame, x, y, x + width, y + height, u0, v0, u1, v1, d->depth(), packed_color(color));
        d->finish();
        return;
    }
    const Vector2 p = rhi::TextureImage::pixel_size(frame);
    Vector2 size(width, height), offset;
    f32 scale = 1.0f;
    // A frame or box without area has no aspect to keep: it is stretched.
    const bool fits = p.x > 0.0f && p.y > 0.0f && width > 0.0f && height > 0.0f;
    // fit_image divides by both heights, so it is reached only with positive sizes. The same
    // centred alignment on both axes is what lets the quad below be inset equally from both sides.
    if (fits)
        fit_image(fit, Vector2(width, height), p, alignCenter, alignCenter, &size, &scale, &offset);
    // Cover with a 200x100 image in a 100x100 box: size is 100x100 and scale 1, so cx = (200 -
    // 100) / 200 = 0.5 and cy = 0, and a quarter of the width goes from each end. In contain mode
    // size / scale is the full image, so both shares are 0 and nothing is cut.
    if (fits && scale > 0.0f) {
        // The share of the image outside the box (cover mode only), cut evenly from both ends.
        const f32 cx = (p.x - size.x / scale) / p.x;
        const f32 cy = (p.y - size.y / scale) / p.y;
        // On a turned frame the screen's horizontal axis runs along v, so the horizontal share is
        // cut from v and the vertical one from u.
        const bool rotated = (frame.rotated & 1) != 0;
        const f32 du = (rotated ? cy : cx) * (u1 - u0) * 0.5f;
        const f32 dv = (rotated ? cx : cy) * (v1 - v0) * 0.5f;
        u0 += du;
        u1 -= du;
        v0 += dv;
        v1 -= dv;
    }
    // In contain mode the offset shrinks the quad: a 200x100 image in a 100x100 box has offset.y =
    // 25 and covers y + 25 to y + 75. In cover mode the offset is 0 and the quad fills the box.
    write_quad(v, frame, x + offset.x, y + offset.y, x + width - offset.x, y + height - offset.y, u0, v0, u1, v1,
               d->depth(), packed_color(color));
    d->finish();
}

void Render2D::draw_image_flipped(const rhi::TextureFrame& frame, f32 x, f32 y, f32 width, f32 height, u32 layer,
                                  const Color& color, u32 blend, u32 flip)
{
    ImageDrawable* d = nullptr;
    VertexPTC* v = reserve_image(layer, frame.texture, blend, 6, d);
    if (v == nullptr)
        return;
    // Mirroring exchanges texture edges and leaves the corner positions alone, so the triangles
    // keep their winding and are not culled. flipBoth passes through both blocks below.
    f32 u0 = frame.left, v0 = frame.top, u1 = frame.right, v1 = frame.bottom;
    const bool rotated = (frame.rotated & 1) != 0;
    // A turned frame has its screen axes on the other texture axes.
    if (flip == flipHorizontal || flip == flipBoth) {
        if (rotated)
            r2d_swap(v0, v1);
        else
            r2d_swap(u0, u1);
    }
    if (flip == flipVertical || flip == flipBoth) {
        if (rotated)
            r2d_swap(u0, u1);
        else
            r2d_swap(v0, v1);
    }
    write_quad(v, frame, x, y, x + width, y + height, u0, v0, u1, v1, d->depth(), packed_color(color));
    d->finish();
}

// The matrix is taken as two rows of three, with the translation in m[2] and m[5]; the third row
// is not read, so perspective has no effect. The colour arrives already packed.
void Render2D::draw_image_transformed(const rhi::TextureFrame& frame, const Matrix3& m, u32 layer, u32 color, u32 blend)
{
    if (!_render_in_progress)
        return;
    ImageDrawable* d = nullptr;
    VertexPTC* v = reserve_image(layer, frame.texture, blend, 6, d);
    if (v == nullptr)
        return;
    const Vector2 p = rhi::TextureImage::pixel_size(frame);
    write_quad(v, frame, 0.0f, 0.0f, p.x, p.y, frame.left, frame.top, frame.right, frame.bottom, d->depth(), color);
    // The quad was written with y negated, while the matrix works with y pointing down: y is
    // turned back, transformed and negated again. A pure translation by (10, 20) stores the corner
    // (0, 0) as (10, -20).
    for (u32 i = 0; i < 6; ++i) {
        const f32 px = v[i].x, py = -v[i].y;
        v[i].x = m.m[0] * px + m.m[1] * py + m.m[2];
        v[i].y = -(m.m[3] * px + m.m[4] * py + m.m[5]);
    }
    // A mirroring transform turns the triangles over, and the 2D packets cull back faces: each
    // triangle's last two corners swap, so a mirrored image shows like any other.
    if (m.m[0] * m.m[4] - m.m[1] * m.m[3] < 0.0f) {
        // Scaling x by -1 gives the determinant -1 * 1 - 0 * 0 = -1 and leads here. Vertices 0 to
        // 2 are one triangle and 3 to 5 the other, so each needs its own swap.
        std::swap(v[1], v[2]);
        std::swap(v[4], v[5]);
    }
    d->finish();
}

// Corners are stored in the order given, without a winding test. Since back faces are culled,
// callers pass them clockwise as seen on screen, as the rectangle calls below do. The triangle
// uses the image path with _white_tex, so it is batched like any textured image.
void Render2D::draw_triangle(const Vector2& a, const Vector2& b, const Vector2& c, u32 layer, u32 color, u32 blend)
{
    if (!_render_in_progress || !_ready || !ensure_white_texture())
        return;
    ImageDrawable* d = nullptr;
    VertexPTC* v = reserve_image(layer, _white_tex, blend, 3, d);
    if (v == nullptr)
        return;
    const f32 z = d->depth();
    v[0] = VertexPTC{a.x, -a.y, z, 0.0f, 0.0f, color};
    v[1] = VertexPTC{b.x, -b.y, z, 0.0f, 1.0f, color};
    v[2] = VertexPTC{c.x, -c.y, z, 1.0f, 1.0f, color};
    d->finish();
}

// Points are read in pairs, one segment per pair, so count must be even. No finish call follows,
// because line drawables are always in use.
bool Render2D::queue_line(u32 layer, u32 blend, const Vector2* points, u32 count, u32 color)
{
    LineDrawable* d = add_line(layer, blend);
    VertexPC* v = d != nullptr ? d->add_vertices(count) : nullptr;
    if (v == nullptr)
        return false;
    const f32 z = layer_depth(d->layer());
    for (u32 i = 0; i < count; ++i)
        v[i] = VertexPC{points[i].x, -points[i].y, z, color};
    return true;
}

void Render2D::draw_line(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, u32 color, u32 blend)
{
    if (!_render_in_progress)
        return;
    const Vector2 points[2] = {Vector2(x0, y0), Vector2(x1, y1)};
    queue_line(layer, blend, points, 2, color);
}

namespace {

// Corners TL, TR, BR, BL as the outline's four segments.
void r2d_outline(const Vector2 (&corner)[4], Vector2 (&out)[8])
{
    // The mask wraps the last corner to the first: the segments are TL-TR, TR-BR, BR-BL and BL-TL.
    // Each corner appears twice because segments share no vertices.
    for (u32 i = 0; i < 4; ++i) {
        out[2 * i] = corner[i];
        out[2 * i + 1] = corner[(i + 1) & 3];
    }
}

} // namespace

void Render2D::draw_rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, u32 color, bool filled, u32 blend)
{
    if (!_render_in_progress)
        return;
    // Corners may come in either order. Sorting them also fixes the winding of the two triangles;
    // with only one axis reversed they would be culled.
    if (x1 < x0)
        r2d_swap(x0, x1);
    if (y1 < y0)
        r2d_swap(y0, y1);
    // The negated comparisons also reject NaN, which a plain "less than 1" test would let through.
    if (!(x1 - x0 >= 1.0f) || !(y1 - y0 >= 1.0f))
        return;
    const Vector2 corner[4] = {Vector2(x0, y0), Vector2(x1, y0), Vector2(x1, y1), Vector2(x0, y1)};
    if (filled) {
        draw_triangle(corner[0], corner[2], corner[3], layer, color, blend);
        draw_triangle(corner[0], corner[1], corner[2], layer, color, blend);
        return;
    }
    Vector2 segments[8];
    r2d_outline(corner, segments);
    queue_line(layer, blend, segments, 8, color);
}

void Render2D::draw_rotated_rect(RotatedRect r)
{
    if (!_render_in_progress)
        return;
    // Sizes are not sorted as in draw_rect: a negative, NaN or below-one width or height draws
    // nothing.
    if (!(r.width >= 1.0f) || !(r.height >= 1.0f))
        return;
    const f32 c = Mathf::cos(r.angle), s = Mathf::sin(r.angle);
    // The rectangle turns about its top-left corner, and a positive angle turns it
    // counter-clockwise on screen. At a quarter turn from (50, 50), a width of 10 puts the second
    // corner at (50, 40). A rotation keeps the winding, so the triangle order matches draw_rect.
    auto turn = [&](f32 dx, f32 dy) { return Vector2(r.x + c * dx + s * dy, r.y - s * dx + c * dy); };
    const Vector2 corner[4] = {Vector2(r.x, r.y), turn(r.width, 0.0f), turn(r.width, r.height), turn(0.0f, r.height)};
    if (r.filled) {
        draw_triangle(corner[0], corner[2], corner[3], r.layer, r.color, r.blend);
        draw_triangle(corner[0], corner[1], corner[2], r.layer, r.color, r.blend);
        return;
    }
    Vector2 segments[8];
    r2d_outline(corner, segments);
    queue_line(r.layer, r.blend, segments, 8, r.color);
}

// ---- fitting --------------------------------------------------------------------------------------------

void Render2D::fit_image(u32 mode, const Vector2& box, const Vector2& image, u32 h_align, u32 v_align, Vector2* img_sz,
                         f32* scale, Vector2* offset)
{
    TARNEL_ASSERT_MSG(img_sz != nullptr, "img_sz");
    TARNEL_ASSERT_MSG(scale != nullptr, "scale");
    TARNEL_ASSERT_MSG(offset != nullptr, "offset");
    if (img_sz == nullptr || scale == nullptr || offset == nullptr)
        return;
    // Width over height of box and image; both heights must be nonzero. A mode that is neither
    // cover nor contain leaves the image size, scale 1 and no offset.
    const f32 a = box.x / box.y;
    const f32 b = image.x / image.y;
    *img_sz = image;
    *scale = 1.0f;
    *offset = Vector2(0.0f, 0.0f);
    if (mode == fitCover) {
        // Cover returns the visible part, which equals the box in both branches; only the scale
        // depends on which side is the tighter one.
        if (b > a) {
            *img_sz = Vector2(box.y * a, box.y);
            *scale = box.y / image.y;
        } else {
            *img_sz = Vector2(box.x, box.x / a);
            *scale = box.x / image.x;
        }
    } else if (mode == fitContain) {
        // A relatively wider image fills the box's width and has free space only vertically,
        // otherwise it is the reverse, so only one alignment code takes effect.
        if (b > a) {
            *img_sz = Vector2(box.x, box.x / b);
            *scale = box.x / image.x;
            offset->y = r2d_align(v_align, box.y - img_sz->y);
        } else {
            *img_sz = Vector2(box.y * b, box.y);
            *scale = box.y / image.y;
            offset->x = r2d_align(h_align, box.x - img_sz->x);
        }
    }
}

void Render2D::fit_down(const Vector2& box, const Vector2& content, u32 h_align, u32 v_align, Vector2* result_size,
                        f32* scale, Vector2* offset)
{
    TARNEL_ASSERT_MSG(result_size != nullptr, "result_size");
    TARNEL_ASSERT_MSG(scale != nullptr, "scale");
    TARNEL_ASSERT_MSG(offset != nullptr, "offset");
    if (result_size == nullptr || scale == nullptr || offset == nullptr)
        return;
    f32 s = 1.0f;
    // Content is only ever shrunk. 200x50 in a 100x100 box has b = 4 against a = 1, so s = 0.5,
    // the result is 100x25 and centring gives offset.y = 37.5. Content that already fits keeps
    // scale 1 and is aligned on both axes.
    if (box.x < content.x || box.y < content.y) {
        const f32 a = box.x / box.y;
        const f32 b = content.x / content.y;
        s = b > a ? box.x / content.x : box.y / content.y;
    }
    *scale = s;
    *result_size = content * s;
    offset->x = r2d_align(h_align, box.x - result_size->x);
    offset->y = r2d_align(v_align, box.y - result_size->y);
}

} // namespace tarnel::r2d
