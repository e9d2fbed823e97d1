// vesk::Level "vesk_Level": the game's level description. It extends the shared layer's level
// (quarn::Level: start position, entity placing, world limits, environment prefabs, entity-type
// macros, path, sections) with the zone whose package holds the level's content, the lighting
// preset, the sky, up to 16 material drops and the level's gameplay values. Both parts read from
// and write to one "vesk_Level" block, the shared layer's members first.
//
// Contract: plain data with one member list per type on the reflection machinery
// (Core/da/da_Reflect.h), which serves both parts: loading, saving, the text form, paths, data
// objects (one per instance and type: the level's own and the shared part's never meet) and
// bound properties. A Level holds the multi-megabyte quarn::Level, so it lives on the heap only
// (`new vesk::Level()` gives zeros, empty names and every count 0). defaults() gives both parts
// their declared defaults, every array empty and every material-drop slot at its declared
// defaults; it makes no data object. A material drop's weight read as negative becomes 0 with a
// warning (channel "vesk"); one that is no finite number already takes its declared default as it
// is read (the reader's own warning), and the check sets any that remains to 0. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/da/da_Reflect.h"
#include "Quarn/quarn_Level.h"

namespace tarnel::vesk {

namespace level {

// A lit object of the sky (the two share one member list; N picks the name).
template <u32 N>
struct SkyObject {
    static_assert(N == 1 || N == 2, "the sky has two objects");
    TARNEL_REFLECT(SkyObject, N == 1 ? "object1" : "object2", N == 1 ? "object1" : "object2")
    {
        t.add_color("color", &SkyObject::color, 0xFFFFFFFFu);
        t.add("color_intensity", &SkyObject::color_intensity, 0.1f);
    }
    u32 color = 0;
    f32 color_intensity = 0.0f;
};

} // namespace level

struct Level : da::Serializable<Level, quarn::Level> {
    static constexpr u32 MaxMaterialDrops = 16;

    // The sky's background image and its colour.
    struct Background {
        TARNEL_REFLECT(Background, "background", "background");
        CharBuffer<64> image;
        u32 color = 0;
        f32 color_intensity = 0.0f;
    };

    using Object1 = level::SkyObject<1>;
    using Object2 = level::SkyObject<2>;

    struct Sky {
        TARNEL_REFLECT(Sky, "sky", "sky");
        CharBuffer<64> irradiance;
        Background background;
        Object1 object1;
        Object2 object2;
    };

    // One kind of material the level drops, with its weight in the choice.
    struct MaterialDrop {
        TARNEL_REFLECT(MaterialDrop, "material_drop", "material_drop");
        i32 type = 0;
        f32 weight = 0.0f;
    };

    struct Gameplay {
        TARNEL_REFLECT(Gameplay, "gameplay", "gameplay");
        f32 distance_limit = 0.0f;
        CharBuffer<64> key_word;
        i32 hardcore_mode = 0; // non-zero: on
    };

    TARNEL_REFLECT_EXTENDS(Level, quarn::Level, "vesk_Level", "vesk_Level");
    // Mends what the game cannot take once a level has been read.
    static void da_check(Level& level);

    // The declared defaults of both parts, arrays emptied, every material-drop slot at its
    // declared defaults; no data object is made.
    void defaults();

    ShortName zone;
    i32 lighting_i = 0;
    Sky sky;
    CArray<MaterialDrop, MaxMaterialDrops> material_drop;
    Gameplay gameplay;
};

// A level from its file: defaults, then the file over them. False, with an error naming the
// file, when the file does not load or names no zone; the caller then refuses the level.
bool load_level(Level& level, const char* path);

// The create functions of the game's data types, in this order: "vesk_Zone", the level's seven
// types ("vesk_Level", "sky", "background", "object1", "object2", "material_drop", "gameplay"),
// then "vesk_Settings", "video", "input", "audio". Called after register_param_types() (which
// keeps the name "gameplay") and before the shared layer's level types.
void register_data_types();

} // namespace tarnel::vesk
