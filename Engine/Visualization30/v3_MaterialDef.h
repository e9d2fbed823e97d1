// The material definition "v3_Material": a material's name, its render passes (each naming a
// vertex- and a fragment-program source, with pass options) and its pins (named switches with a
// fixed list of values; one chosen value per pin selects a shader variant).
//
// Contract: plain records held inline (8 pass slots, 12 pin slots of 12 value slots each); they
// own no heap memory. A constructed definition is empty and its slots are constructed (a pass
// slot has an empty uid); set_defaults() empties it and gives every slot, counted or not, its
// element defaults (a pass slot then reads uid "default"), so an element later opened by an
// insertion starts from them. The data object's reset_all gives the declared defaults and empties
// the arrays without touching their slots. Loading, saving, printing and member paths are the
// reflection machinery's (Core/README-reflection.md); readers cut arrays at their capacity.
// Material-set records: stream_in (reader) and write_material_record (v3_MaterialSetWriter.h).
// Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::io {
class InputStream;
}

namespace tarnel::viz3 {

struct MaterialDef : da::Serializable<MaterialDef> {
    struct Options : da::Serializable<Options> {
        TARNEL_REFLECT(Options, "options", "options");
        bool wireframe = false;
    };

    struct Pass : da::Serializable<Pass> {
        TARNEL_REFLECT(Pass, "pass", "pass");
        ShortName uid;
        CharBuffer<256> vprog_src;
        CharBuffer<256> fprog_src;
        Options options;
    };

    struct Value : da::Serializable<Value> {
        TARNEL_REFLECT(Value, "value", "value");
        ShortName define;
        CharBuffer<64> display_name;
    };

    struct Pin : da::Serializable<Pin> {
        TARNEL_REFLECT(Pin, "pin", "pin");
        ShortName uid;
        CharBuffer<64> display_name;
        ShortName def_value;
        CArray<Value, 12> value;
    };

    TARNEL_REFLECT(MaterialDef, "v3_Material", "v3_Material");

    ShortName uid;
    CArray<Pass, 8> pass;
    CArray<Pin, 12> pin;

    // Reads a material record of a material set (its own name table, then the material, its
    // passes and pins by name index) over the defaults. False, with a log line on
    // "viz3.MaterialSet", for a bad name table, a record shorter than its counts say, or more
    // than 8 passes, 12 pins or 12 values of a pin. A name index past the table empties a short
    // name (hash 0) and leaves any other text as it was.
    bool stream_in(io::InputStream* in);
};

} // namespace tarnel::viz3
