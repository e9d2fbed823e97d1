// The two envelope editors of the effect panels: a key graph for a scalar Envelope and a gradient
// bar for an Envelope4 (colours), each drawn with Dear ImGui into the current window.
//
// Contract: an editor works on a copy of up to 16 keys of the envelope it is attached to, keeps
// them in time order (keys at one time are pulled 0.0001 apart) and writes them back into the
// envelope at every draw; keys beyond the envelope's capacity are never added, and the last key
// is never removed. Mouse: a click selects the key under it and, held for more than 0.1 s, drags
// it; Ctrl-click adds a key; Alt-click removes one; a double click on a graph key switches it
// between "Linear" and "Bi-Cubic". New and dragged keys are clamped to the owner's limits. The
// envelope effectors own their editor (EditState) and reattach it when their keys are replaced.
// draw answers true in the frame that changed a key. Main thread only, inside the debug UI's frame.
#pragma once
#include "Core/math/Envelope.h"
#include "Engine/Visualization30/VisualFX/vfx_Component.h"

#include <imgui.h>

namespace tarnel::vfx {

// The key copy both editors keep: at most 16 keys with flags, in time order.
template <class K>
class EditorKeys {
public:
    static constexpr u32 MaxKeys = 16;
    // Hovered and Selected are what the panels show; Dragged follows the dragged key through sorts.
    enum Flag : u32 { Hovered = 1, Selected = 2, Dragged = 4 };

    u32 key_count() const { return _count; }
    const K& key(u32 i) const { return _keys[i < _count ? i : 0]; }
    // The first key with the flag, or -1.
    i32 find(u32 flag) const
    {
        for (u32 i = 0; i < _count; ++i)
            if (_keys[i].flags & flag)
                return i32(i);
        return -1;
    }
    i32 selected() const { return find(Selected); }
    i32 dragged() const { return find(Dragged); }

protected:
    // The flag on key i alone (none for -1).
    void set_only(u32 flag, i32 i)
    {
        for (u32 k = 0; k < _count; ++k)
            _keys[k].flags = i32(k) == i ? _keys[k].flags | flag : _keys[k].flags & ~flag;
    }
    void remove(i32 i)
    {
        for (u32 k = u32(i); k + 1 < _count; ++k)
            _keys[k] = _keys[k + 1];
        --_count;
    }
    void sort() { core::envelope_sort_keys(_keys, _count); }

    K _keys[MaxKeys] = {};
    u32 _count = 0;
};

struct ScalarEditorKey {
    float time;
    float value;
    i32 type;
    u32 flags;
};

struct ColorEditorKey {
    float time;
    float v[4];
    u32 flags;
};

class ScalarEnvelopeEditor final : public EditState, public EditorKeys<ScalarEditorKey> {
public:
    using Key = ScalarEditorKey;

    // Copies the envelope's keys (flags cleared), sorts them and selects the first.
    void attach(Envelope* envelope);
    void reattach() override { attach(_envelope); }
    void set_time_limits(float lo, float hi);
    void set_value_limits(float lo, float hi);
    // The key fields, then the graph filling the rest of the window; false with no envelope.
    bool draw();

    // Where a time and value sit on the graph last drawn (clamped to its canvas).
    ImVec2 screen_point(float time, float value) const;

private:
    void select(i32 i);
    // Time order, view bounds, write-back and the fields of the selected key.
    void settle();
    void from_screen(const ImVec2& p, float& time, float& value) const;
    i32 key_under(const ImVec2& p) const;
    bool draw_fields(i32 sel);
    bool handle_mouse(bool hovered, i32 under);
    void draw_graph(i32 under) const;

    Envelope* _envelope = nullptr;
    float _field_time = 0.0f;
    float _field_value = 0.0f;
    int _field_type = 0;
    float _time_min = 0.0f, _time_max = 1.0f, _value_min = 0.0f, _value_max = 1.0f;
    float _limits[4] = {-10000000.0f, 10000000.0f, -10000000.0f, 10000000.0f};
    ImVec2 _canvas_min{0.0f, 0.0f}, _canvas_max{1.0f, 1.0f};
    static constexpr float MarkerSize = 3.0f;
    static constexpr float PickRadiusSq = 25.0f;
};

class ColorEnvelopeEditor final : public EditState, public EditorKeys<ColorEditorKey> {
public:
    using Key = ColorEditorKey;

    void attach(Envelope4* envelope);
    void reattach() override { attach(_envelope); }
    void set_time_limits(float lo, float hi);
    // The gradient bar with the key markers under it, then the selected key's fields.
    bool draw();

    // The point just under the bar at a time, on the bar last drawn.
    ImVec2 screen_point(float time) const;

private:
    void settle();
    float to_x(float time) const;
    float from_x(float x) const;
    bool handle_mouse(bool hovered);
    bool draw_fields();

    Envelope4* _envelope = nullptr;
    float _field_time = 0.0f;
    float _field_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float _time_min = 0.0f, _time_max = 1.0f;
    float _limits[2] = {0.0f, 1.0f};
    ImVec2 _bar_min{0.0f, 0.0f}, _bar_max{1.0f, 1.0f};
    static constexpr float HoverDistance = 5.0f;
};

} // namespace tarnel::vfx
