// The watch overlay: the value registry as a sorted two-column list over the game, and the
// watched arrows and segments as 3D lines.
#include "DebugUtility/dbg_DrawEx.h"

#include "Core/base/CoreObject.h"
#include "Core/math/Color.h"
#include "Core/mem/mem_Allocator.h"

#include <cmath>
#include <cstring>

namespace tarnel::dbg {

namespace {

using rhi::DbgDraw;

// A name ends at its zero or after 27 characters, whatever was written into its buffer.
u32 name_length(const WatchOverlay::Entry& e)
{
    // Searching one byte short of the buffer keeps the length within it even when the name has no
    // terminating zero.
    return u32(strnlen(e.name.text, sizeof(e.name.text) - 1));
}

// Byte-wise order of two names.
int compare_names(const WatchOverlay::Entry& a, const WatchOverlay::Entry& b)
{
    const u32 la = name_length(a), lb = name_length(b);
    // Only the shared prefix is compared, as unsigned bytes, so "Zoom" sorts before "alpha". When
    // it ties, the shorter name goes first: "cam" before "camera".
    const int c = std::memcmp(a.name.text, b.name.text, la < lb ? la : lb);
    return c != 0 ? c : (la < lb ? -1 : la > lb ? 1 : 0);
}

// The kind alone decides how the value is read. An unknown kind draws nothing here, though its
// name and row still appear.
void draw_value(i32 x, i32 y, u32 color, const WatchOverlay::Entry& e)
{
    const f32* v = e.value.v;
    switch (e.kind) {
    case WatchOverlay::Int: DbgDraw::text_2d(x, y, color, "= %i", e.value.i); break;
    case WatchOverlay::Float: DbgDraw::text_2d(x, y, color, "= %f", double(e.value.f)); break;
    case WatchOverlay::Bool: DbgDraw::text_2d(x, y, color, "= %s", e.value.bytes[0] != 0 ? "true" : "false"); break;
    case WatchOverlay::Vec2: DbgDraw::text_2d(x, y, color, "= {%.3f %.3f}", double(v[0]), double(v[1])); break;
    case WatchOverlay::Vec3:
        DbgDraw::text_2d(x, y, color, "= {%.3f %.3f %.3f}", double(v[0]), double(v[1]), double(v[2]));
        break;
    case WatchOverlay::Vec4:
        DbgDraw::text_2d(x, y, color, "= {%.3f %.3f %.3f %.3f}", double(v[0]), double(v[1]), double(v[2]),
                         double(v[3]));
        break;
    case WatchOverlay::Quat:
        DbgDraw::text_2d(x, y, color, "= {%.3f %.3f %.3f, %.3f}", double(v[0]), double(v[1]), double(v[2]),
                         double(v[3]));
        break;
    case WatchOverlay::Text: {
        char text[32];
        // The copy gets a zero in its last byte, so %s stops even when the stored text fills all
        // 32 bytes. At most 31 characters are shown.
        std::memcpy(text, e.value.text, sizeof(text));
        text[31] = 0;
        DbgDraw::text_2d(x, y, color, "= \"%s\"", text);
        break;
    }
    default: break;
    }
}

} // namespace

WatchOverlay::WatchOverlay() : values(64, mem::tmp_mem()), _listed(mem::tmp_mem())
{
    // An id of zero marks an unused slot, which draw() skips, so both arrays start out empty.
    std::memset(arrows, 0, sizeof(arrows));
    std::memset(segments, 0, sizeof(segments));
}

// Sorts the entries first, because the widest name must be known before the first row's background
// can be placed. _listed holds pointers into values and is rebuilt on each call, so no pointer
// from an earlier frame is followed.
void WatchOverlay::draw()
{
    _listed.clear();
    u32 longest = 0;
    for (auto& b : values) {
        const Entry* e = &b.value;
        const u32 len = name_length(*e);
        if (len > longest)
            longest = len;
        u32 at = 0;
        // Insertion sort by linear scan. The <= steps past equal names, so duplicates keep the
        // registry's iteration order.
        while (at < _listed.count() && compare_names(*_listed[at], *e) <= 0)
            ++at;
        _listed.insert(at, 1, &e, 16);
    }

    i32 w = 0, h = 0;
    core::core().client_size(1, &w, &h);
    const i32 mid = w / 2;
    const u32 color = Color(0.8f, 0.9f, 1.0f, 1.0f).to_rgba32();
    DbgDraw::use_small_font();
    for (u32 k = 0; k < _listed.count(); ++k) {
        const Entry& e = *_listed[k];
        const i32 y = 20 + RowHeight * i32(k);
        const u32 back = Color(0.0f, 0.0f, 0.0f, k % 2 == 0 ? 0.35f : 0.25f).to_rgba32();
        // The left edge follows the longest name, so the rows line up as one block whatever their
        // own name's length.
        DbgDraw::fill_rect_2d(mid - i32(longest) * CharWidth - 8, y, mid + 258, y + RowHeight, back);
        const i32 len = i32(name_length(e));
        // Names are right-aligned against the middle, counting CharWidth for each character. The
        // explicit precision is needed because the name may lack a terminating zero.
        DbgDraw::text_2d(mid - len * CharWidth - 2, y, color, "%.*s", len, e.name.text);
        draw_value(mid + 2, y, color, e);
    }

    for (const Arrow& a : arrows) {
        // Written as a negated comparison so that a NaN length is skipped too. A negative length
        // passes and points the arrow backwards.
        if (a.id == 0 || !(std::fabs(a.length) > 0.000001f))
            continue;
        DbgDraw::line_3d(a.origin[0], a.origin[1], a.origin[2], a.origin[0] + a.direction[0] * a.length,
                         a.origin[1] + a.direction[1] * a.length, a.origin[2] + a.direction[2] * a.length, a.color);
    }
    for (const Segment& s : segments) {
        if (s.id == 0)
            continue;
        const f32 dx = s.end[0] - s.start[0], dy = s.end[1] - s.start[1], dz = s.end[2] - s.start[2];
        if (!(std::sqrt(dx * dx + dy * dy + dz * dz) > 0.000001f))
            continue;
        DbgDraw::line_3d(s.start[0], s.start[1], s.start[2], s.end[0], s.end[1], s.end[2], s.color);
    }
}

} // namespace tarnel::dbg
