// The application's debug overlays: the profiler text, the watch block of the render counters and
// the list of every statistics counter, drawn through the installed overlay drawer.
#include "Core/app/g_Application.h"

#include "Core/base/CoreObject.h"
#include "Core/base/Stats.h"
#include "Core/base/StringUtil.h"
#include "Core/log/Assert.h"
#include "Core/math/Color.h"

#include <cstdio>
#include <cstring>

namespace tarnel::app {

namespace {

OverlayDrawer* g_overlay_drawer = nullptr;

// Row backings alternate between two shades of black.
u32 row_backing(u32 row)
{
    return Color(0.0f, 0.0f, 0.0f, row % 2 == 0 ? 0.35f : 0.25f).to_rgba32();
}

Color mix(const Color& a, const Color& b, f32 t)
{
    return Color(a.r() + (b.r() - a.r()) * t, a.g() + (b.g() - a.g()) * t, a.b() + (b.b() - a.b()) * t,
                 a.a() + (b.a() - a.a()) * t);
}

// A profiler row's colour by its share r of the largest time: grey to orange up to a tenth,
// orange to red above.
u32 share_colour(f32 r)
{
    const Color grey(0.7f, 0.7f, 0.7f, 0.7f), orange(1.0f, 0.7f, 0.0f, 1.0f), red(1.0f, 0.0f, 0.0f, 1.0f);
    return (r < 0.1f ? mix(grey, orange, r / 0.1f) : mix(orange, red, (r - 0.1f) / 0.9f)).to_rgba32();
}

void main_client_size(i32* w, i32* h)
{
    core::core().client_size(1, w, h);
}

} // namespace

const char* const Application::WatchCounters[WatchCounterCount] = {
    "rhi'dip-count", "rhi'dp", "rhi'set-pipeline-state", "rhi'set-constbuf", "rhi'set-tex", "rhi'triangles"};

void set_overlay_drawer(OverlayDrawer* drawer)
{
    g_overlay_drawer = drawer;
}

OverlayDrawer* overlay_drawer()
{
    return g_overlay_drawer;
}

void Application::draw_profiler_text(i32 x, i32 y) const
{
    draw_profiler_rows(_report.data(), _report.count(), profiler::ticks_per_second(), x, y);
}

void Application::draw_profiler_rows(const profiler::ReportRow* rows, u32 count, i64 ticks_per_second, i32 x, i32 y)
{
    OverlayDrawer* dd = g_overlay_drawer;
    if (dd == nullptr || (rows == nullptr && count > 0))
        return;
    i32 width = 0;
    u32 largest = 0;
    for (u32 i = 0; i < count; ++i) {
        const profiler::ReportRow& r = rows[i];
        const i32 depth = r.depth > 0 ? r.depth : 0;
        const i32 w = i32(std::strlen(r.name != nullptr ? r.name : "?")) + 2 * depth;
        width = w > width ? w : width;
        largest = r.time > largest ? r.time : largest;
    }
    dd->use_small_font();
    dd->fill_rect_2d(f32(x - 2), f32(y - 2), f32(x + 7 * width + 44), f32(y + ProfilerRowHeight * i32(count) + 2),
                     Color(0.0f, 0.0f, 0.0f, 0.3f).to_rgba32());
    const f64 ms_per_tick = ticks_per_second > 0 ? 1000.0 / f64(ticks_per_second) : 0.0;
    char calls[64];
    char text[512];
    for (u32 i = 0; i < count; ++i) {
        const profiler::ReportRow& r = rows[i];
        const i32 indent = 2 * (r.depth > 0 ? r.depth : 0);
        // The name indented by its depth, then the figures from the column past the longest.
        const int n = std::snprintf(
            text, sizeof text, "%*s%-*s%5s  %.3f ms", indent, "", width + 1 - indent, r.name != nullptr ? r.name : "?",
            core::StringUtil::format_grouped(i64(r.calls), '\'', calls), f64(r.time) * ms_per_tick);
        TARNEL_ASSERT_MSG(n >= 0 && n < i32(sizeof text), "profiler row fits 511 characters");
        const f32 share = largest > 0 ? f32(r.time) / f32(largest) : 0.0f;
        dd->text_2d(f32(x), f32(y + ProfilerRowHeight * i32(i)), share_colour(share), text);
    }
}

void Application::print_watch_vars(OverlayRect* rect)
{
    i32 w = 0, h = 0;
    main_client_size(&w, &h);
    u32 longest = 0;
    for (const char* name : WatchCounters)
        longest = u32(std::strlen(name)) > longest ? u32(std::strlen(name)) : longest;
    const i32 x = w - 6 * i32(longest) - 54, top = 10;
    if (rect != nullptr)
        *rect = OverlayRect{x, top, w - 1, top + WatchRowHeight * i32(WatchCounterCount)};
    OverlayDrawer* dd = g_overlay_drawer;
    if (dd == nullptr)
        return;
    dd->use_small_font();
    char grouped[64];
    char text[80];
    for (u32 i = 0; i < WatchCounterCount; ++i) {
        const i32 y = top + WatchRowHeight * i32(i);
        const u32 colour = Color(0.4f, 0.4f, i % 2 == 0 ? 1.0f : 0.8f, 1.0f).to_rgba32();
        dd->fill_rect_2d(f32(x - 8), f32(y), f32(x + 300), f32(y + WatchRowHeight), row_backing(i));
        dd->text_2d(f32(x), f32(y), colour, WatchCounters[i]);
        std::snprintf(text, sizeof text, "= %s",
                      core::StringUtil::format_grouped(i64(stats::value(watch_counter(i))), '\'', grouped));
        dd->text_2d(f32(w - 48), f32(y), colour, text);
    }
}

u32 Application::watch_counter(u32 index)
{
    // Ids stay valid for the run, so a counter once found is kept; one not registered (yet)
    // reads 0 and is looked for again on the next call.
    if (_watch_ids[index] < stats::counter_count())
        return _watch_ids[index];
    for (u32 id = 0; id < stats::counter_count(); ++id) {
        const stats::Counter* c = stats::counter(id);
        if (c->group == -1 && std::strcmp(c->name.c_str(), WatchCounters[index]) == 0)
            return _watch_ids[index] = id;
    }
    return ~0u;
}

void Application::print_counters(i32 x, i32 y)
{
    OverlayDrawer* dd = g_overlay_drawer;
    if (dd == nullptr)
        return;
    if (x < 0 || y < 0) {
        i32 w = 0, h = 0;
        main_client_size(&w, &h);
        x = x < 0 ? w + x : x;
        y = y < 0 ? h + y : y;
    }
    stats::find("*", -1, &_listed_counters);
    u32 longest = 0;
    for (const u32 id : _listed_counters) {
        const u32 n = u32(std::strlen(stats::name(id)));
        longest = n > longest ? n : longest;
    }
    const i32 value_x = x + 6 * i32(longest) + 6;
    dd->use_small_font();
    char text[24];
    for (u32 i = 0; i < _listed_counters.count(); ++i) {
        const u32 id = _listed_counters[i];
        const i32 row_y = y + WatchRowHeight * i32(i);
        const u32 colour = (i % 2 == 0 ? Color(0.9f, 0.5f, 0.0f, 1.0f) : Color(0.8f, 0.4f, 0.0f, 1.0f)).to_rgba32();
        dd->fill_rect_2d(f32(x - 8), f32(row_y), f32(x + 180), f32(row_y + WatchRowHeight), row_backing(i));
        dd->text_2d(f32(x), f32(row_y), colour, stats::name(id));
        std::snprintf(text, sizeof text, "= %u", stats::value(id));
        dd->text_2d(f32(value_x), f32(row_y), colour, text);
    }
}

} // namespace tarnel::app
