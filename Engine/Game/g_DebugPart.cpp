/*
 * Collects named values and markers on a part and draws them on request through one installed
 * drawer. The setters resolve the part's handle, find or append the entry by name and overwrite
 * it, so repeated calls update a row instead of adding rows. Rows keep the order in which their
 * names were first set. draw_overlay only reads the lists and lays out a table whose columns come
 * from name_width and the longest value text.
 */
#include "Engine/Game/g_DebugPart.h"

#include "Core/log/Assert.h"
#include "Core/math/Color.h"

namespace tarnel::game {

namespace {

// Borrowed: a drawer must be uninstalled by setting null before it is destroyed, since
// draw_overlay tests only for null.
DebugDrawer* g_drawer = nullptr;

u32 opaque(int r, int g, int b)
{
    return Color::from_rgb8(r, g, b).to_rgba32();
}

} // namespace

void set_debug_drawer(DebugDrawer* drawer)
{
    g_drawer = drawer;
}

DebugDrawer* debug_drawer()
{
    return g_drawer;
}

DebugPartClass& DebugPartClass::instance()
{
    static DebugPartClass part_class;
    return part_class;
}

void DebugPart::init(const Desc&, viz3::Node3D*, EntityScene*)
{
    values.clear();
    // A reused slot must not show the markers of the part that held it before.
    markers.clear();
    name_width = 0;
}

// The kind is overwritten for a known name, so a name may turn from float into int; the caller
// must then write the union member that fits the kind. The pointer holds only until the next
// append, which may move the array.
DebugPart::Value* DebugPart::value_entry(const char* name, u32 kind)
{
    const ShortName key(name);
    for (Value& v : values)
        if (v.name == key) {
            v.kind = kind;
            return &v;
        }
    Value made{};
    made.name = key;
    made.kind = kind;
    const i32 at = values.push_back(made, 8);
    if (at < 0)
        return nullptr;
    // One character more than the name leaves a gap: "speed" needs 6, which is 30 pixels. The
    // column grows when a name is appended, not when one is updated.
    const i32 needed = i32(key.length()) + 1;
    if (name_width < needed)
        name_width = needed;
    return &values[u32(at)];
}

void DebugPart::set_bool(Handle part, const char* name, bool value)
{
    if (DebugPart* p = DebugPool::get(part))
        if (Value* v = p->value_entry(name, KindBool))
            v->b = value;
}

void DebugPart::set_float(Handle part, const char* name, f32 value)
{
    if (DebugPart* p = DebugPool::get(part))
        if (Value* v = p->value_entry(name, KindFloat))
            v->f = value;
}

void DebugPart::set_vector3(Handle part, const char* name, const Vector3& value)
{
    if (DebugPart* p = DebugPool::get(part))
        if (Value* v = p->value_entry(name, KindVector3)) {
            v->v[0] = value.x;
            v->v[1] = value.y;
            v->v[2] = value.z;
        }
}

void DebugPart::set_int(Handle part, const char* name, i32 value)
{
    if (DebugPart* p = DebugPool::get(part))
        if (Value* v = p->value_entry(name, KindInt))
            v->i = value;
}

void DebugPart::set_name_width(Handle part, i32 characters)
{
    // Replaces the width outright; a smaller one stays until a name that needs more is appended.
    if (DebugPart* p = DebugPool::get(part))
        p->name_width = characters;
}

void DebugPart::set_marker(Handle part, const char* name, const Vector3& position, f32 size, u32 colour)
{
    DebugPart* p = DebugPool::get(part);
    if (p == nullptr)
        return;
    const ShortName key(name);
    for (Marker& m : p->markers)
        if (m.name == key) {
            m.position = position;
            m.size = size;
            m.colour = colour;
            return;
        }
    Marker made;
    made.name = key;
    made.position = position;
    made.size = size;
    made.colour = colour;
    p->markers.push_back(made, 8);
}

void DebugPart::draw_overlay(Handle part, f32 x, f32 y)
{
    const DebugPart* p = DebugPool::get(part);
    DebugDrawer* dd = g_drawer;
    if (p == nullptr || dd == nullptr)
        return;

    const i32 x0 = i32(x);
    const i32 y0 = i32(y);
    const i32 vx = x0 + CharWidth * p->name_width;
    const u32 white = opaque(255, 255, 255);
    const u32 bool_colour = opaque(255, 140, 185);
    const u32 int_colour = opaque(140, 255, 251);
    const u32 float_colour = opaque(141, 140, 255);

    if (p->values.count() != 0) {
        dd->use_small_font();
        i32 longest = 0;
        i32 line = y0;
        for (const Value& v : p->values) {
            dd->text_2d(f32(x0), f32(line), white, v.name.c_str());
            char text[256];
            // Stays -1 for a kind outside the enum, which leaves the row with its name alone.
            int n = -1;
            u32 colour = 0;
            switch (v.kind) {
            case KindBool:
                n = core::format_to(text, sizeof(text), " %s", v.b ? "true" : "false");
                colour = bool_colour;
                break;
            case KindFloat:
                n = core::format_to(text, sizeof(text), " %.3f", v.f);
                colour = float_colour;
                break;
            case KindVector3:
                n = core::format_to(text, sizeof(text), " %.3f %.3f %.3f", v.v[0], v.v[1], v.v[2]);
                colour = float_colour;
                break;
            case KindInt:
                n = core::format_to(text, sizeof(text), " %i", v.i);
                colour = int_colour;
                break;
            default: break;
            }
            if (n >= 0) {
                dd->text_2d(f32(vx), f32(line), colour, text);
                if (n > longest)
                    longest = n;
            }
            line += LineHeight;
        }
        // The rectangles need the longest value, known only after the first pass. With x0 = 100,
        // name_width 6 and longest 5 they run from 98 to 130 + 25 + 2 = 157.
        line = y0;
        const u32 even = Color(0.0f, 0.0f, 0.0f, 0.35f).to_rgba32();
        const u32 odd = Color(0.0f, 0.0f, 0.0f, 0.25f).to_rgba32();
        for (u32 i = 0; i < p->values.count(); ++i) {
            dd->fill_rect_2d(f32(x0 - 2), f32(line), f32(vx + CharWidth * longest + 2), f32(line + LineHeight),
                             (i & 1) ? odd : even);
            line += LineHeight;
        }
    }

    for (const Marker& m : p->markers) {
        // Each line is size long in total: a size of 2 reaches 1 unit to either side of the
        // position.
        const f32 half = 0.5f * m.size;
        dd->line_3d(m.position - Vector3(half, 0, 0), m.position + Vector3(half, 0, 0), m.colour);
        dd->line_3d(m.position - Vector3(0, half, 0), m.position + Vector3(0, half, 0), m.colour);
        dd->line_3d(m.position - Vector3(0, 0, half), m.position + Vector3(0, 0, half), m.colour);
    }
}

} // namespace tarnel::game
