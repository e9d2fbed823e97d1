// The envelope editors: the scalar key graph and the colour gradient bar.
#include "Engine/Visualization30/VisualFX/vfx_EditEnvelope.h"

#include "Engine/Visualization30/VisualFX/vfx_EditWidgets.h"

#include <algorithm>
#include <cmath>

namespace tarnel::vfx {

namespace {

constexpr ImGuiWindowFlags RegionFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
// Most points of the drawn curve.
constexpr int CurvePoints = 1024;

const ImU32 KeyGrey = IM_COL32(200, 200, 200, 255);
const ImU32 KeyOrange = IM_COL32(255, 160, 0, 255);
const ImU32 KeyYellow = IM_COL32(251, 222, 70, 255);
const ImU32 KeyBlue = IM_COL32(136, 195, 246, 255);

// Modifier keys of a click: exactly the one asked for.
bool only_ctrl(const ImGuiIO& io)
{
    return io.KeyCtrl && !io.KeyAlt && !io.KeyShift;
}
bool only_alt(const ImGuiIO& io)
{
    return io.KeyAlt && !io.KeyCtrl && !io.KeyShift;
}

// Held on the dragged key long enough to count as a drag, not a click.
bool dragging(const ImGuiIO& io)
{
    // MouseDownDuration counts seconds since the press, so the small jitter of a quick click does
    // not move the key.
    return ImGui::IsMouseDown(0) && io.MouseDownDuration[0] > 0.1f;
}

// A number field that takes its value when Enter is pressed; true when that changed it.
bool enter_field(const char* label, const char* id, float* v, float width)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(width);
    return widgets::number_field(id, v, 0.0f, 0.0f, -3.0e38f, ImGuiInputTextFlags_EnterReturnsTrue);
}

// A span of at least 1e-6 (else 0.1 above the minimum).
void widen(float& lo, float& hi)
{
    // The views divide by this span, so equal ends are spread apart. A single key at time 2 gives
    // a view from 2 to 2.1.
    if (hi - lo < 0.000001f)
        hi = lo + 0.1f;
}

float clampf(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

// The child region the graph or bar lives in: no border, no scrolling.
void begin_region()
{
    ImGui::BeginChild("##ccc", ImVec2(0.0f, 0.0f), false, RegionFlags);
}

} // namespace

// ---- Scalar envelope: key graph

void ScalarEnvelopeEditor::attach(Envelope* envelope)
{
    // The envelope is only pointed to and must outlive the attachment. Null leaves an editor
    // without keys, whose draw does nothing.
    _envelope = envelope;
    _count = 0;
    if (envelope)
        for (u32 i = 0; i < envelope->count && _count < MaxKeys; ++i) {
            const Envelope::Key& k = envelope->key(i);
            // The flags start at 0, so a reattach also ends a drag that was under way.
            _keys[_count++] = Key{k.time, k.value, k.kind, 0};
        }
    // Sorting comes before the selection so that index 0 is the earliest key. settle then writes
    // the copy back at once, not only at the next draw.
    sort();
    select(_count ? 0 : -1);
    settle();
}

// _limits holds the time range in 0 and 1 and the value range in 2 and 3. from_screen applies
// them, so keys already in the copy are not moved by new limits.
void ScalarEnvelopeEditor::set_time_limits(float lo, float hi)
{
    _limits[0] = lo;
    _limits[1] = hi;
}

void ScalarEnvelopeEditor::set_value_limits(float lo, float hi)
{
    _limits[2] = lo;
    _limits[3] = hi;
}

// Selects key i alone and loads its numbers into the edit fields. With -1 the selection is cleared
// and the fields keep their last contents.
void ScalarEnvelopeEditor::select(i32 i)
{
    set_only(Selected, i);
    if (i >= 0) {
        _field_time = _keys[i].time;
        _field_value = _keys[i].value;
        _field_type = _keys[i].type;
    }
}

// Brings everything derived from the keys up to date after a change. The sort must come first: the
// time bounds, the write-back and the index of the selected key all rely on time order.
void ScalarEnvelopeEditor::settle()
{
    sort();
    _time_min = _count ? _keys[0].time : 0.0f;
    _time_max = _count ? _keys[_count - 1].time : 1.0f;
    widen(_time_min, _time_max);
    // The bounds start inverted so that the keys pull them inward. Values 2 and 5 end as 2 and 5.
    _value_min = 1000000.0f;
    _value_max = -1000000.0f;
    for (u32 i = 0; i < _count; ++i) {
        _value_min = std::min(_value_min, _keys[i].value);
        _value_max = std::max(_value_max, _keys[i].value);
    }
    // Without keys the inverted start values would remain, so the view falls back to 0 to 1.
    if (!_count) {
        _value_min = 0.0f;
        _value_max = 1.0f;
    }
    widen(_value_min, _value_max);
    // The envelope is emptied and refilled rather than patched, so removed keys vanish and the
    // order matches the copy.
    if (_envelope) {
        _envelope->clear();
        for (u32 i = 0; i < _count; ++i)
            _envelope->add_key(_keys[i].type, _keys[i].time, _keys[i].value);
    }
    // The flags move with their keys in the sort, so the selected key is looked up again.
    // Selecting it anew refreshes the fields after a drag.
    const i32 sel = selected();
    if (sel >= 0)
        select(sel);
}

ImVec2 ScalarEnvelopeEditor::screen_point(float time, float value) const
{
    const float fx = (time - _time_min) / (_time_max - _time_min);
    const float fy = (value - _value_min) / (_value_max - _value_min);
    return ImVec2(clampf(_canvas_min.x + fx * (_canvas_max.x - _canvas_min.x), _canvas_min.x, _canvas_max.x),
                  clampf(_canvas_max.y - fy * (_canvas_max.y - _canvas_min.y), _canvas_min.y, _canvas_max.y));
}

// The inverse of screen_point, but clamped to the owner's limits instead of the canvas. A point
// outside the canvas thus gives a time or value beyond the view, and the next settle widens the
// view to it. With times 0 to 2 over 100 pixels, 5 pixels past the right edge mean 2.1.
void ScalarEnvelopeEditor::from_screen(const ImVec2& p, float& time, float& value) const
{
    // At least one pixel, so the divisions below never meet a zero size.
    const float w = std::max(_canvas_max.x - _canvas_min.x, 1.0f);
    const float h = std::max(_canvas_max.y - _canvas_min.y, 1.0f);
    time = clampf(_time_min + (p.x - _canvas_min.x) / w * (_time_max - _time_min), _limits[0], _limits[1]);
    value = clampf(_value_min + (_canvas_max.y - p.y) / h * (_value_max - _value_min), _limits[2], _limits[3]);
}

// Answers the nearest key within 5 pixels, or -1. Distances stay squared: an offset of 3 and 4
// gives 25 and still counts. At equal distance the later key wins.
i32 ScalarEnvelopeEditor::key_under(const ImVec2& p) const
{
    i32 best = -1;
    float best_sq = PickRadiusSq;
    for (u32 i = 0; i < _count; ++i) {
        const ImVec2 k = screen_point(_keys[i].time, _keys[i].value);
        const float dx = k.x - p.x, dy = k.y - p.y;
        if (dx * dx + dy * dy <= best_sq) {
            best_sq = dx * dx + dy * dy;
            best = i32(i);
        }
    }
    return best;
}

bool ScalarEnvelopeEditor::draw_fields(i32 sel)
{
    // The names are fetched on the first call only; a static array starts as nulls, which marks it
    // as unfilled.
    static const char* labels[Envelope::KindCount];
    if (!labels[0])
        for (i32 i = 0; i < Envelope::KindCount; ++i)
            labels[i] = Envelope::kind_name(i);
    const float w = 2.0f * ImGui::GetFrameHeightWithSpacing();
    // Edits go straight into the key and may break the time order, so the caller must settle
    // before it uses key positions or indices again.
    Key& k = _keys[sel];
    bool changed = false;
    if (enter_field("time", "##ktime", &_field_time, w)) {
        k.time = _field_time;
        changed = true;
    }
    ImGui::SameLine();
    if (enter_field("value", "##kvalue", &_field_value, w)) {
        k.value = _field_value;
        changed = true;
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("type");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(4.0f * ImGui::GetFrameHeightWithSpacing());
    // Picking the type the key already has does not count as a change.
    if (ImGui::Combo("##ktype", &_field_type, labels, Envelope::KindCount) && _field_type != k.type) {
        k.type = _field_type;
        changed = true;
    }
    return changed;
}

// Answers true only when a key was added, removed or altered; selecting a key or starting a drag
// gives false. The keys may be out of order afterwards until settle runs.
bool ScalarEnvelopeEditor::handle_mouse(bool hovered, i32 under)
{
    const ImGuiIO& io = ImGui::GetIO();
    // Handled before the hover test, so a drag also ends when the button is released outside the
    // graph.
    if (ImGui::IsMouseReleased(0))
        set_only(Dragged, -1);
    if (!hovered)
        return false;
    // The second press of a double click is also reported as a click, so this test has to come
    // first; otherwise the press would start a drag instead of switching the type.
    if (ImGui::IsMouseDoubleClicked(0) && under >= 0) {
        Key& k = _keys[under];
        k.type = k.type == Envelope::Linear ? i32(Envelope::BiCubic) : i32(Envelope::Linear);
        return true;
    }
    if (ImGui::IsMouseClicked(0)) {
        if (only_ctrl(io)) {
            // Both limits count: the first protects the local array, the second keeps the
            // write-back within what the envelope can hold.
            if (_count >= MaxKeys || _count >= _envelope->capacity)
                return false;
            float t, v;
            from_screen(io.MousePos, t, v);
            // The new key takes the type of the last key before it, which the loop finds because
            // the keys are in time order. With a Linear key at 0 and a BiCubic one at 1, a click
            // at 1.5 gives BiCubic; a click before the first key gives Linear.
            i32 type = Envelope::Linear;
            for (u32 i = 0; i < _count; ++i)
                if (_keys[i].time < t)
                    type = _keys[i].type;
            // Appended at the end; settle moves it to its place. It is not selected, so the fields
            // stay with the former key.
            _keys[_count++] = Key{t, v, type, 0};
            return true;
        }
        if (only_alt(io)) {
            // One key must remain, so nothing is removed below two.
            if (_count < 2 || under < 0)
                return false;
            remove(under);
            return true;
        }
        // A plain click on empty space changes nothing and keeps the selection.
        if (!io.KeyCtrl && !io.KeyAlt && !io.KeyShift && under >= 0) {
            select(under);
            set_only(Dragged, under);
        }
        return false;
    }
    // The key is found by its flag, not by a stored index, since dragging it past a neighbour
    // changes its index at the next sort.
    const i32 drag = dragged();
    if (drag < 0 || !dragging(io))
        return false;
    float t, v;
    from_screen(io.MousePos, t, v);
    Key& k = _keys[drag];
    // A held but resting mouse is not reported as a change.
    if (t == k.time && v == k.value)
        return false;
    k.time = t;
    k.value = v;
    return true;
}

void ScalarEnvelopeEditor::draw_graph(i32 under) const
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRect(_canvas_min, _canvas_max, ImGui::GetColorU32(ImGuiCol_Border));
    if (_count) {
        ImVec2 points[CurvePoints];
        int n = 0;
        // The curve is sampled from the envelope itself, not from the key copy, so it must have
        // been written back before. A last time of 2 gives steps of 0.02.
        const float last = _envelope->last_time();
        const float step = last / 100.0f;
        Envelope::Cursor c;
        _envelope->begin(c);
        // The small tolerance lets the end point in despite accumulated rounding, and the point
        // limit bounds the loop in any case.
        for (float t = c.time; n < CurvePoints && t <= last + 0.000001f; t += step) {
            points[n++] = screen_point(t, c.value);
            // With a last time of 0 the step is 0 and t would never move on, so one point is
            // enough.
            if (!(step > 0.0f))
                break;
            _envelope->advance(step, c);
        }
        dl->AddPolyline(points, n, IM_COL32_WHITE, 0, 2.0f);
    }
    for (u32 i = 0; i < _count; ++i) {
        const Key& k = _keys[i];
        const ImVec2 p = screen_point(k.time, k.value);
        const bool hot = i32(i) == under;
        const float s = hot ? 1.5f * MarkerSize : MarkerSize;
        const ImU32 col = hot ? KeyOrange : KeyGrey;
        // The shape shows the type: squares for Linear, circles for the rest. The outline below
        // marks the selected key at twice the marker's size.
        const bool square = k.type == Envelope::Linear;
        if (square)
            dl->AddRectFilled(ImVec2(p.x - s, p.y - s), ImVec2(p.x + s, p.y + s), col);
        else
            dl->AddCircleFilled(p, s, col, 10);
        if (k.flags & Selected) {
            const float o = 2.0f * s;
            if (square)
                dl->AddRect(ImVec2(p.x - o, p.y - o), ImVec2(p.x + o, p.y + o), col);
            else
                dl->AddCircle(p, o, col, 10);
        }
    }
}

bool ScalarEnvelopeEditor::draw()
{
    if (!_envelope)
        return false;
    bool changed = false;
    const i32 sel = selected();
    // With no key selected, an empty row of the same height keeps the graph from jumping.
    if (sel >= 0)
        changed = draw_fields(sel);
    else
        ImGui::Dummy(ImVec2(1.0f, ImGui::GetFrameHeight()));

    begin_region();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 size(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f));
    // 6.6 pixels, enough for the outline of a selected marker on the canvas edge, which reaches 6.
    const float inset = 2.2f * MarkerSize;
    _canvas_min = ImVec2(origin.x + inset, origin.y + inset);
    _canvas_max = ImVec2(std::max(origin.x + size.x - inset, _canvas_min.x + 1.0f),
                         std::max(origin.y + size.y - inset, _canvas_min.y + 1.0f));
    // A typed time can reorder the keys and shift the view, so this must be settled before the
    // mouse is matched to key positions.
    if (changed)
        settle();
    // The button keeps clicks on the graph from moving the window.
    ImGui::InvisibleButton("##graph", size);
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    const i32 under = hovered ? key_under(ImGui::GetIO().MousePos) : -1;
    for (u32 i = 0; i < _count; ++i)
        _keys[i].flags = i32(i) == under ? _keys[i].flags | Hovered : _keys[i].flags & ~u32(Hovered);
    // handle_mouse stands on the left so that it runs even after a field edit; the other way
    // round, the short circuit would skip it.
    changed = handle_mouse(hovered, under) || changed;
    // The sort may change indices, so the key under the mouse is searched again for drawing
    // instead of reusing the earlier index.
    settle();
    draw_graph(hovered ? key_under(ImGui::GetIO().MousePos) : -1);
    ImGui::EndChild();
    return changed;
}

// ---- Colour envelope: gradient bar

void ColorEnvelopeEditor::attach(Envelope4* envelope)
{
    _envelope = envelope;
    _count = 0;
    if (envelope)
        for (u32 i = 0; i < envelope->count && _count < MaxKeys; ++i) {
            const Envelope4::Key& k = envelope->key(i);
            _keys[_count++] = Key{k.time, {k.v[0], k.v[1], k.v[2], k.v[3]}, 0};
        }
    sort();
    // No fields are loaded here; settle copies them from the selected key.
    set_only(Selected, _count ? 0 : -1);
    settle();
}

void ColorEnvelopeEditor::set_time_limits(float lo, float hi)
{
    _limits[0] = lo;
    _limits[1] = hi;
}

// The same sequence as for the scalar editor, but without value bounds, as the bar has only a time
// axis.
void ColorEnvelopeEditor::settle()
{
    sort();
    _time_min = _count ? _keys[0].time : 0.0f;
    _time_max = _count ? _keys[_count - 1].time : 1.0f;
    widen(_time_min, _time_max);
    if (_envelope) {
        _envelope->clear();
        for (u32 i = 0; i < _count; ++i)
            _envelope->add_key(_keys[i].time, _keys[i].v[0], _keys[i].v[1], _keys[i].v[2], _keys[i].v[3]);
    }
    const i32 sel = selected();
    if (sel >= 0) {
        _field_time = _keys[sel].time;
        for (int c = 0; c < 4; ++c)
            _field_color[c] = _keys[sel].v[c];
    }
}

float ColorEnvelopeEditor::to_x(float time) const
{
    const float f = (time - _time_min) / (_time_max - _time_min);
    return clampf(_bar_min.x + f * (_bar_max.x - _bar_min.x), _bar_min.x, _bar_max.x);
}

// The inverse of to_x, clamped to the time limits. The width is held to at least one pixel to
// avoid a division by zero.
float ColorEnvelopeEditor::from_x(float x) const
{
    const float w = std::max(_bar_max.x - _bar_min.x, 1.0f);
    return clampf(_time_min + (x - _bar_min.x) / w * (_time_max - _time_min), _limits[0], _limits[1]);
}

ImVec2 ColorEnvelopeEditor::screen_point(float time) const
{
    // The marker tips sit 1 pixel below the bar, so this point lies inside the marker.
    return ImVec2(to_x(time), _bar_max.y + 2.0f);
}

// Relies on the Hovered flags that draw has set for this frame, so it must run after them.
bool ColorEnvelopeEditor::handle_mouse(bool hovered)
{
    const ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsMouseReleased(0))
        set_only(Dragged, -1);
    if (!hovered)
        return false;
    if (ImGui::IsMouseClicked(0)) {
        i32 first_hovered = -1;
        // Overlapping markers are all selected together, while a click away from them clears the
        // selection. Only the first hovered key is dragged.
        for (u32 i = 0; i < _count; ++i) {
            const bool hot = (_keys[i].flags & Hovered) != 0;
            _keys[i].flags = hot ? _keys[i].flags | Selected : _keys[i].flags & ~u32(Selected);
            if (hot && first_hovered < 0)
                first_hovered = i32(i);
        }
        if (first_hovered >= 0 && !io.KeyCtrl && !io.KeyAlt)
            set_only(Dragged, first_hovered);
        // Adds an opaque white key, already selected, so its colour can be edited right away.
        if (io.KeyCtrl && first_hovered < 0 && _count < MaxKeys && _count < _envelope->capacity) {
            set_only(Selected, -1);
            _keys[_count++] = Key{from_x(io.MousePos.x), {1.0f, 1.0f, 1.0f, 1.0f}, Selected};
            return true;
        }
        if (io.KeyAlt && _count > 1 && first_hovered >= 0) {
            remove(first_hovered);
            return true;
        }
        return false;
    }
    const i32 drag = dragged();
    if (drag < 0 || !dragging(io))
        return false;
    const float t = from_x(io.MousePos.x);
    if (t == _keys[drag].time)
        return false;
    _keys[drag].time = t;
    return true;
}

// Edits the first selected key; when several are selected the others stay as they are.
bool ColorEnvelopeEditor::draw_fields()
{
    const i32 sel = selected();
    if (sel < 0)
        return false;
    bool changed = false;
    if (enter_field("time", "##ktime", &_field_time, 2.0f * ImGui::GetFrameHeightWithSpacing())) {
        _keys[sel].time = _field_time;
        changed = true;
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("value");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    if (ImGui::ColorEdit4("##kvalue", _field_color,
                          ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf)) {
        for (int c = 0; c < 4; ++c)
            _keys[sel].v[c] = _field_color[c];
        changed = true;
    }
    return changed;
}

// Mouse changes are settled before the bar is drawn and show in the same frame; field edits come
// after the bar and show in the next.
bool ColorEnvelopeEditor::draw()
{
    if (!_envelope)
        return false;
    begin_region();
    const float fh = ImGui::GetFrameHeight();
    const float inset = 0.2f * fh;
    const float half = 0.2f * fh;
    const float tall = 1.4f * half;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 2.0f * inset + 1.0f);
    _bar_min = ImVec2(origin.x + inset, origin.y + inset);
    _bar_max = ImVec2(origin.x + width - inset, _bar_min.y + 1.5f * fh);

    // The button covers the markers as well as the bar. With a frame height of 20 it is 4 + 30 + 1
    // + 5.6 + 4 = 44.6 pixels tall.
    ImGui::InvisibleButton("##bar", ImVec2(width, _bar_max.y + 1.0f + tall + inset - origin.y));
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    const float mx = ImGui::GetIO().MousePos.x;
    for (u32 i = 0; i < _count; ++i) {
        // Only the horizontal distance counts, so a key can also be grabbed on the bar above its
        // marker.
        const bool hot = hovered && std::fabs(to_x(_keys[i].time) - mx) <= HoverDistance;
        _keys[i].flags = hot ? _keys[i].flags | Hovered : _keys[i].flags & ~u32(Hovered);
    }
    bool changed = handle_mouse(hovered);
    if (changed)
        settle();

    ImDrawList* dl = ImGui::GetWindowDrawList();
    Envelope4::Cursor c;
    _envelope->begin(c);
    // The time covered by one pixel column, by which the cursor advances per line. A view from 0
    // to 1 over 200 pixels gives 0.005.
    const float step = (_time_max - _time_min) / std::max(_bar_max.x - _bar_min.x, 1.0f);
    for (float x = _bar_min.x; x < _bar_max.x; x += 1.0f) {
        const ImU32 col = ImGui::ColorConvertFloat4ToU32(ImVec4(c.value[0], c.value[1], c.value[2], c.value[3]));
        dl->AddLine(ImVec2(x, _bar_min.y), ImVec2(x, _bar_max.y), col);
        _envelope->advance(step, c);
    }
    dl->AddRect(_bar_min, _bar_max, ImGui::GetColorU32(ImGuiCol_Border));
    for (u32 i = 0; i < _count; ++i) {
        const Key& k = _keys[i];
        const float x = to_x(k.time);
        const float tip = _bar_max.y + 1.0f;
        // Selection takes precedence over hovering in the marker's colour.
        const ImU32 col = (k.flags & Selected) ? KeyYellow : (k.flags & Hovered) ? KeyBlue : KeyGrey;
        dl->AddTriangleFilled(ImVec2(x, tip), ImVec2(x + half, tip + tall), ImVec2(x - half, tip + tall), col);
    }

    ImGui::Dummy(ImVec2(1.0f, 0.5f * fh));
    if (draw_fields()) {
        changed = true;
        settle();
    }
    // Runs even without a change, so each draw writes the keys back into the envelope.
    settle();
    ImGui::EndChild();
    return changed;
}

} // namespace tarnel::vfx
