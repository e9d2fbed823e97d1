// The debug drawer's queueing operations: vertices written straight into the batches' mapped
// buffers, the circle and sphere tables, and the text in the two font grids.
#include "DebugUtility/dbg_DrawEx.h"
#include "DebugUtility/dbg_DrawExPrivate.h"

#include "Core/math/Vector3.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace tarnel::rhi {

namespace {

using dd::drawer;
using VertexPC = DbgDraw::VertexPC;
using VertexPTC = DbgDraw::VertexPTC;

// Turns lines, shapes and text into vertices written directly into the mapped buffers of the
// drawer's batches. An operation reserves its whole vertex count first and gives up when it gets
// null, so a shape is queued complete or not at all. Reserved room is already counted for drawing,
// so every reserved vertex has to be written. Screen operations negate y, because the 2D matrix
// expects pixel (x, y) as (x, -y). Circles and spheres are scaled from unit shapes in tables built
// at first use.
constexpr f32 Pi = 3.14159265358979f;

// circle_table and sphere_table hold an instance each and fill only their own array, so each array
// has to be read through its own function.
struct Tables {
    Vector3 circle[DbgDraw::CircleVertexCount]; // (cos a, sin a, 0)
    Vector3 sphere[DbgDraw::SphereVertexCount];
};

Vector3 sphere_point(f32 a, f32 b)
{
    return Vector3(std::cos(a) * std::sin(b), std::cos(b), std::sin(a) * std::sin(b));
}

const Tables& circle_table()
{
    static const Tables* const t = [] {
        static Tables tables;
        for (u32 k = 0; k < 64; ++k) {
            // Steps of 5.625 degrees, each segment storing both its ends. The last one ends at
            // angle 0 instead of a rounded full turn, so the circle closes exactly.
            const f32 a0 = f32(k) * 2.0f * Pi / 64.0f, a1 = k == 63 ? 0.0f : f32(k + 1) * 2.0f * Pi / 64.0f;
            tables.circle[2 * k] = Vector3(std::cos(a0), std::sin(a0), 0.0f);
            tables.circle[2 * k + 1] = Vector3(std::cos(a1), std::sin(a1), 0.0f);
        }
        return &tables;
    }();
    return *t;
}

const Tables& sphere_table()
{
    static const Tables* const t = [] {
        static Tables tables;
        const f32 s = Pi / 8.0f;
        u32 n = 0;
        for (u32 i = 0; i < 15; ++i) {
            for (u32 j = 0; j < 15; ++j) {
                // With s at 22.5 degrees, a runs from 22.5 to 360 and b, measured from the +y
                // axis, from 0 to 337.5. The 15 by 15 cells of 8 vertices give 1800, which must
                // stay equal to SphereVertexCount or the array is overrun or left partly unfilled.
                const f32 a = f32(i + 1) * s, b = f32(j) * s;
                const Vector3 p0 = sphere_point(a, b), p1 = sphere_point(a, b + s), p2 = sphere_point(a + s, b + s),
                              p3 = sphere_point(a + s, b);
                const Vector3 quad[8] = {p0, p1, p1, p2, p2, p3, p3, p0};
                for (const Vector3& p : quad)
                    tables.sphere[n++] = p;
            }
        }
        return &tables;
    }();
    return *t;
}

VertexPC* alloc_pc(u32 batch, u32 n)
{
    dd::Drawer& d = drawer();
    if (!d.inited) {
        dd::check_inited(); // reports
        return nullptr;
    }
    DbgDraw::Batch& b = d.batches[batch];
    // take_mapped changes nothing when it fails, so alloc can try again; alloc maps the buffer if
    // needed or starts growth.
    void* room = b.take_mapped(n);
    return static_cast<VertexPC*>(room != nullptr ? room : b.alloc(n));
}

inline void put(VertexPC* v, f32 x, f32 y, f32 z, u32 color)
{
    v->x = x;
    v->y = y;
    v->z = z;
    v->color = color;
}

// Truncated toward zero, kept inside the integer range.
i32 to_pixel(f32 v)
{
    // Written as a negation so that NaN, which fails the comparison, lands here and becomes 0. The
    // limits keep the cast defined: 2147483520 is the largest float below 2^31.
    if (!(v > -2147483520.0f))
        return v != v ? 0 : -2147483647;
    if (v > 2147483520.0f)
        return 2147483647;
    return i32(v);
}

// The text of len bytes (at most 255) as quads of the current font; the characters queued.
i32 text_raw(i32 x, i32 y, u32 color, const char* text, u32 len)
{
    if (!dd::check_inited() || len == 0)
        return 0;
    if (len > 255)
        len = 255;
    dd::Drawer& d = drawer();
    const bool small = d.small_font;
    const i32 cw = small ? DbgDraw::SmallCellW : DbgDraw::NormalCellW;
    const i32 ch = small ? DbgDraw::SmallCellH : DbgDraw::NormalCellH;
    VertexPTC* v = static_cast<VertexPTC*>(d.batches[small ? DbgDraw::TextSmall : DbgDraw::TextNormal].alloc(6 * len));
    if (v == nullptr)
        return 0;
    const f32 inv = 1.0f / f32(DbgDraw::FontSize);
    const f32 top = -f32(y), bottom = top - f32(ch);
    f32 pen = f32(x);
    for (u32 i = 0; i < len; ++i) {
        // The signed char makes bytes from 128 up negative, so they miss the grid, as a space
        // (index -1) does, and take the blank cell at the bottom right.
        const i32 index = i32(static_cast<signed char>(text[i])) - 33;
        i32 tx = i32(DbgDraw::FontSize) - cw, ty = i32(DbgDraw::FontSize) - ch;
        if (index >= 0 && index <= 93) {
            // 'A' is 65, index 32: column 8 and row 2 with twelve cells a row, so its cell in the
            // normal font starts at (56, 26).
            tx = (index % 12) * cw;
            ty = (index / 12) * ch;
        }
        const f32 ua = f32(tx) * inv, va = f32(ty) * inv, ub = f32(tx + cw) * inv, vb = f32(ty + ch) * inv;
        const f32 right = pen + f32(cw);
        const VertexPTC quad[6] = {
            {pen, bottom, 0, ua, vb, color}, {pen, top, 0, ua, va, color},   {right, bottom, 0, ub, vb, color},
            {pen, top, 0, ua, va, color},    {right, top, 0, ub, va, color}, {right, bottom, 0, ub, vb, color},
        };
        for (const VertexPTC& q : quad)
            *v++ = q;
        pen = right;
    }
    return i32(len);
}

// A 3D line through alloc_pc: when the mapped buffer has no room, before init or while growing.
__attribute__((noinline)) void line_3d_slow(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1, u32 color)
{
    VertexPC* v = alloc_pc(DbgDraw::Lines3D, 2);
    if (v == nullptr)
        return;
    put(v, x0, y0, z0, color);
    put(v + 1, x1, y1, z1, color);
}

} // namespace

// The common case writes the two vertices and returns without a call; the rest goes to the
// slow path with the arguments where they are.
void DbgDraw::line_3d(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1, u32 color)
{
    dd::Drawer& d = drawer();
    auto* v = d.inited ? static_cast<VertexPC*>(d.batches[Lines3D].take_mapped(2)) : nullptr;
    if (v == nullptr) {
        line_3d_slow(x0, y0, z0, x1, y1, z1, color);
        return;
    }
    put(v, x0, y0, z0, color);
    put(v + 1, x1, y1, z1, color);
}

void DbgDraw::sphere_3d(const Matrix4& transform, f32 radius, u32 color)
{
    VertexPC* v = alloc_pc(Lines3D, SphereVertexCount);
    if (v == nullptr)
        return;
    // The unit sphere is scaled by radius first, then placed by transform.
    const Matrix4 m = Matrix4::multiplied(transform, Matrix4::scaling(radius, radius, radius));
    const Tables& t = sphere_table();
    for (u32 i = 0; i < SphereVertexCount; ++i) {
        const Vector3 p = Vector3::transformed(t.sphere[i], m);
        put(v + i, p.x, p.y, p.z, color);
    }
}

void DbgDraw::line_2d(i32 x0, i32 y0, i32 x1, i32 y1, u32 color)
{
    VertexPC* v = alloc_pc(Lines2D, 2);
    if (v == nullptr)
        return;
    put(v, f32(x0), -f32(y0), 0.0f, color);
    put(v + 1, f32(x1), -f32(y1), 0.0f, color);
}

void DbgDraw::line_2d(f32 x0, f32 y0, f32 x1, f32 y1, u32 color)
{
    line_2d(to_pixel(x0), to_pixel(y0), to_pixel(x1), to_pixel(y1), color);
}

void DbgDraw::rect_2d(i32 x0, i32 y0, i32 x1, i32 y1, u32 color)
{
    VertexPC* v = alloc_pc(Lines2D, 8);
    if (v == nullptr)
        return;
    const f32 l = f32(x0), t = -f32(y0), r = f32(x1), b = -f32(y1);
    put(v + 0, l, t, 0, color);
    put(v + 1, r, t, 0, color);
    put(v + 2, r, t, 0, color);
    put(v + 3, r, b, 0, color);
    put(v + 4, r, b, 0, color);
    put(v + 5, l, b, 0, color);
    put(v + 6, l, b, 0, color);
    put(v + 7, l, t, 0, color);
}

void DbgDraw::fill_rect_2d(i32 x0, i32 y0, i32 x1, i32 y1, u32 color)
{
    VertexPC* v = alloc_pc(Tris2D, 6);
    if (v == nullptr)
        return;
    const f32 l = f32(x0), t = -f32(y0), r = f32(x1), b = -f32(y1);
    // With the depth test off, z 0.5 hides nothing: the rectangle lies under lines and text
    // because its batch is submitted earlier.
    put(v + 0, l, b, 0.5f, color);
    put(v + 1, l, t, 0.5f, color);
    put(v + 2, r, b, 0.5f, color);
    put(v + 3, l, t, 0.5f, color);
    put(v + 4, r, t, 0.5f, color);
    put(v + 5, r, b, 0.5f, color);
}

void DbgDraw::circle_2d(f32 x, f32 y, f32 radius, u32 color)
{
    VertexPC* v = alloc_pc(Lines2D, CircleVertexCount);
    if (v == nullptr)
        return;
    const Tables& t = circle_table();
    // Centre and radius keep their fractions here, unlike the float form of line_2d. With centre
    // (100, 50) and radius 10 the first vertex is (110, -50).
    for (u32 i = 0; i < CircleVertexCount; ++i)
        put(v + i, x + radius * t.circle[i].x, -(y + radius * t.circle[i].y), 0.0f, color);
}

i32 DbgDraw::text_2d(i32 x, i32 y, u32 color, const char* format, ...)
{
    if (!dd::check_inited() || format == nullptr)
        return 0;
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n <= 0)
        return 0;
    // vsnprintf returns the length the full text would have had, so a result of 300 is cut to the
    // 255 characters that text holds.
    return text_raw(x, y, color, text, n < 255 ? u32(n) : 255u);
}

i32 DbgDraw::text_block_2d(i32 x, i32 y, u32 color, const char* format, ...)
{
    if (!dd::check_inited() || format == nullptr)
        return 0;
    char text[2047]; // at most 2,046 characters
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n <= 0)
        return 0;
    const u32 len = n < i32(sizeof(text)) ? u32(n) : u32(sizeof(text) - 1);
    const i32 line_height = drawer().small_font ? SmallCellH : NormalCellH;
    i32 lines = 0;
    u32 start = 0;
    // The step at i == len closes the last line, which has no line feed after it. An empty line
    // queues nothing but still takes a row: "a\n\nb" gives 3.
    for (u32 i = 0; i <= len; ++i) {
        if (i == len || text[i] == '\n') {
            // A line longer than 255 characters is cut by text_raw, and lines counts a row even if
            // the batch refused its text.
            text_raw(x, y + lines * line_height, color, text + start, i - start);
            ++lines;
            start = i + 1;
        }
    }
    return lines;
}

} // namespace tarnel::rhi
