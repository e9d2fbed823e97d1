// World segments: the package resource "WorldSegment" (data version 6), a piece of level content
// with its own entity prototypes, spawners (typed, named, placed points with variables) and links
// between spawners.
//
// Contract: the pool is registered by the world's start and unregistered by its stop. load reads
// the record field by field into the structs below (texts as pointers into the segment's name
// table; an index outside the table gives a null text) and checks it whole before anything is
// kept or entered: every count against the bytes left, a prototype document in the binary form
// (the only form that records its own end), each spawner's variable run inside the variable array
// and link ends below the spawner count. A refused record loads false with a line on
// "game::WorldSegmentData"; its prototypes are not registered. A good record registers the
// document's "entity_prototype" children with AddPrototype, in document order. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/base/NameTable.h"
#include "Core/math/Vector3.h"
#include "Core/rc/rc_Resource.h"

namespace tarnel::io {
class OutputStream;
}
namespace tarnel::da {
class Tree;
}

namespace tarnel::game {

// What the writer takes. Texts may be null (stored as ""). Prototypes: a tree whose root holds
// "entity_prototype" nodes (null: an empty document).
struct WorldSegmentSource {
    struct Var {
        const char* name = nullptr;
        bool is_float = false;
        float value = 0.0f;         // when is_float
        const char* text = nullptr; // else
    };
    struct Spawner {
        const char* type = nullptr;
        const char* name = nullptr;
        float position[3] = {0, 0, 0};
        float rotation[3] = {0, 0, 0}; // radians
        u16 var_count = 0;
        u16 first_var = 0;
    };
    struct Link {
        u16 from = 0;
        u16 to = 0;
    };
    u32 uid = 0;
    const da::Tree* prototypes = nullptr;
    const Var* vars = nullptr;
    u32 var_count = 0;
    const Spawner* spawners = nullptr;
    u32 spawner_count = 0;
    const Link* links = nullptr;
    u32 link_count = 0;
};

class WorldSegmentData final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "WorldSegment";
    static constexpr const char* LogChannel = "game::WorldSegmentData";
    static constexpr u8 DataVersion = 6;
    static constexpr u32 VarKindFloat = 0x80000000u;

    struct Var {
        u32 key = 0;   // bits 0-30 the name index, bit 31 set for a float value
        u32 value = 0; // the float's bits, or the name index of the string
        const char* name = nullptr;
        const char* text = nullptr; // string values
        bool is_float() const { return (key & VarKindFloat) != 0; }
        float as_float() const;
    };
    struct Spawner {
        const char* type = nullptr;
        const char* name = nullptr;
        Vector3 position;
        Vector3 rotation; // radians
        u16 var_count = 0;
        u16 first_var = 0;
    };
    struct Link {
        u16 from = 0;
        u16 to = 0;
    };

    explicit WorldSegmentData(const char* name);
    ~WorldSegmentData() override;

    bool load(io::InputStream* in) override;
    void dump(u32 level) override;

    u32 uid() const { return _uid; }
    const NameTable& names() const { return _names; }
    u32 var_count() const { return _vars.count(); }
    const Var& var(u32 i) const { return _vars[i]; }
    u32 spawner_count() const { return _spawners.count(); }
    const Spawner& spawner(u32 i) const { return _spawners[i]; }
    u32 link_count() const { return _links.count(); }
    const Link& link(u32 i) const { return _links[i]; }

    static bool register_class();
    static void unregister_class();
    static bool is_registered();

    // The payload (everything behind the header); false for a source that makes no readable
    // record (a run or link outside its array, more than 65535 texts, a document that cannot be
    // written).
    static bool write_payload(io::OutputStream* out, const WorldSegmentSource& source);
    static bool write_record(io::OutputStream* out, const WorldSegmentSource& source, u8 version = DataVersion);

private:
    NameTable _names;
    u32 _uid = 0;
    Array<Var> _vars;
    Array<Spawner> _spawners;
    Array<Link> _links;
};

} // namespace tarnel::game
