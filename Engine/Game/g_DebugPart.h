// The Debug part: a per-entity notice board of named values (drawn as a small table beside the
// entity) and 3D markers (drawn as crosses), for debugging.
//
// Contract: the part draws through the installed game::DebugDrawer; with none installed nothing
// is drawn. Values and markers are set by name (the first setter of a name appends it, later
// ones replace its value); a value setter widens the name column to fit the name. A part's
// lists keep their storage while its pool slot is reused; creating a part empties both. The
// desc ("part_Debug", "game.EntityPart.Debug.Desc") has no members. Operations given a handle
// that does not resolve are reported by the pool and do nothing. Main thread only.
#pragma once
#include "Core/app/app_OverlayDrawer.h"
#include "Core/base/Array.h"
#include "Core/base/ShortName.h"
#include "Core/math/Vector3.h"
#include "Core/da/da_Attribute.h"
#include "Engine/Game/g_EntityImpl.h"

namespace tarnel::game {

// Where debug overlays draw: the application's overlay drawer (screen texts in the small debug
// font, 5 pixels a character, filled screen rectangles) and world-space lines. Colours are packed
// RGBA (red in bits 0-7).
class DebugDrawer : public app::OverlayDrawer {
public:
    virtual void line_3d(const Vector3& from, const Vector3& to, u32 colour) = 0;
};

// The drawer the Debug parts use; null (the start) draws nothing.
void set_debug_drawer(DebugDrawer* drawer);
DebugDrawer* debug_drawer();

struct DebugPart {
    struct Desc : da::Serializable<Desc> {
        TARNEL_REFLECT(Desc, "part_Debug", "game.EntityPart.Debug.Desc") { (void)t; }
    };

    enum Kind : u32 { KindBool = 0, KindFloat = 1, KindVector3 = 2, KindInt = 3 };

    struct Value {
        ShortName name;
        u32 kind;
        union {
            bool b;
            f32 f;
            f32 v[3];
            i32 i;
        };
    };
    struct Marker {
        ShortName name;
        Vector3 position;
        f32 size;   // length of each arm of the cross
        u32 colour; // packed RGBA
    };

    static constexpr u32 TypeCode = DebugTypeCode;
    static constexpr const char* ClassName = "Debug";
    static constexpr i32 LineHeight = 12;
    static constexpr i32 CharWidth = 5;

    void init(const Desc& desc, viz3::Node3D* node, EntityScene* scene);
    void dump(u32 indent) { (void)indent; }

    // Draws the part's values at screen position (x, y) and its markers in the world.
    static void draw_overlay(Handle part, f32 x, f32 y);
    static void set_bool(Handle part, const char* name, bool value);
    static void set_float(Handle part, const char* name, f32 value);
    static void set_vector3(Handle part, const char* name, const Vector3& value);
    static void set_int(Handle part, const char* name, i32 value);
    static void set_name_width(Handle part, i32 characters);
    static void set_marker(Handle part, const char* name, const Vector3& position, f32 size, u32 colour);

    // The entry of the name, appended when absent; null without memory.
    Value* value_entry(const char* name, u32 kind);

    Array<Value> values;
    i32 name_width = 0; // characters of the small font between the names and the values
    Array<Marker> markers;
};

class DebugPartClass final : public EntityImpl<DebugPart> {
public:
    static DebugPartClass& instance();
};

using DebugPool = DebugPartClass::Pool;

} // namespace tarnel::game
