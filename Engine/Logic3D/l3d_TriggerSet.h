// Logic3D triggers: the package resource "TriggerSet2" (data version 5), volumes with enter and
// leave actions, two flags, an actor-tag mask and up to eight typed variables.
//
// Contract: load reads each 184-byte trigger record field by field into a struct with pointer-
// sized texts; the trigger count is checked against the bytes left before anything is allocated,
// and a record whose variable count exceeds 8 refuses the set. A refused record loads false with
// a line on "l3d::TriggerSet" and the set is empty. Name indexes outside the set's table give null
// texts. unload frees triggers and texts. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/base/NameTable.h"
#include "Core/math/Quaternion.h"
#include "Core/math/Vector3.h"
#include "Core/rc/rc_Resource.h"
#include "Engine/Logic3D/l3d_VarReads.h"

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::l3d {

struct Trigger : VarReads<Trigger> {
    static constexpr u32 MaxVars = 8;
    static constexpr u32 RecordBytes = 184;
    enum Flags : u32 {
        FlagAutoReactivate = 1u << 0,
        FlagActivateOnSpawn = 1u << 1,
    };
    struct Var {
        const char* name = nullptr;
        u32 type = 0;
        u32 value = 0;
        const char* text = nullptr; // type 4
    };

    const char* name = nullptr;
    Vector3 position;
    Vector3 scale;
    Quaternion orientation;
    i32 enter_int = 0;
    const char* enter_text = nullptr;
    i32 leave_int = 0;
    const char* leave_text = nullptr;
    u32 shape = 0;
    u32 enter_action = 0;
    u32 leave_action = 0;
    u32 flags = 0;
    u32 actor_tags = 0;
    const char* extra = nullptr;
    u32 _var_count = 0;
    Var vars[MaxVars];

    bool auto_reactivate() const { return (flags & FlagAutoReactivate) != 0; }
    bool activate_on_spawn() const { return (flags & FlagActivateOnSpawn) != 0; }
    // var_name .. var_string (VarReads) read a variable as the asked type.
    u32 var_count() const { return _var_count; }
    static constexpr const char* VarIndexCheck = "var_i < _var_count";

private:
    friend class VarReads<Trigger>;
    const Var* var_data() const { return vars; }
};

// What the writer takes for one trigger (texts null or texts; variables at most 8).
struct TriggerSource {
    struct Var {
        const char* name = nullptr;
        u32 type = 0;
        u32 value = 0;              // types 1-3 (float as its bits)
        const char* text = nullptr; // type 4
    };
    const char* name = nullptr;
    float position[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    float orientation[4] = {0, 0, 0, 1};
    i32 enter_int = 0;
    const char* enter_text = nullptr;
    i32 leave_int = 0;
    const char* leave_text = nullptr;
    u32 shape = 0;
    u32 enter_action = 0;
    u32 leave_action = 0;
    u32 flags = 0;
    u32 actor_tags = 0;
    const char* extra = nullptr;
    const Var* vars = nullptr;
    u32 var_count = 0;
};

class TriggerSet final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "TriggerSet2";
    static constexpr const char* LogChannel = "l3d::TriggerSet";
    static constexpr u8 DataVersion = 5;

    explicit TriggerSet(const char* name);
    ~TriggerSet() override;

    bool load(io::InputStream* in) override;
    bool unload() override;
    void dump(u32 level) override;

    u32 count() const { return _triggers.count(); }
    const Trigger& trigger(u32 i) const { return _triggers[i]; }
    u32 name_count() const { return _names.count(); }

    static bool register_class();
    static void unregister_class();
    static bool is_registered();

    static bool write_payload(io::OutputStream* out, const TriggerSource* triggers, u32 count);
    static bool write_record(io::OutputStream* out, const TriggerSource* triggers, u32 count, u8 version = DataVersion);

private:
    NameTable _names;
    Array<Trigger> _triggers;
};

} // namespace tarnel::l3d
