// The health part ("quarn.Health", type code 201): whole-numbered hit points, a current value
// and a maximum. Gameplay code finds the part with game::FindPartByClass and reads or changes the
// values through the static operations below.
//
// Contract: a new part takes its desc's max_hp as both values (copied: a reloaded desc changes
// only later parts). The current value is never below 0; nothing keeps it at or below the
// maximum. A maximum below 0 (from the desc or set_max_hp) is kept as the maximum while the
// current value becomes 0. damage broadcasts "quarn.HPDepleted" (property "part", the part's
// handle) at once to the world's listeners every time it leaves the current value at 0, and
// answers the value read again after the broadcast. The operations take the handle of a live
// health part; game::InvalidHandle reads as 0 and changes nothing, other stale handles are
// reported by the pool. Main thread only.
#pragma once
#include "Engine/Game/g_EntityImpl.h"
#include "Quarn/quarn_EntityPart_HealthDesc.h"

namespace tarnel::quarn {

struct HealthPart {
    using Desc = HealthDesc;
    static constexpr u32 TypeCode = 201;
    static constexpr const char* ClassName = "quarn.Health";

    void init(const Desc& desc, viz3::Node3D* node, game::EntityScene* scene);
    // Nothing happens per frame; the class still walks its live parts.
    void update(f32) {}
    void dump(u32 indent);

    static i32 hp(game::Handle part);
    static i32 max_hp(game::Handle part);
    // Subtracts amount (a negative amount heals, without a cap) and answers the new value.
    static i32 damage(game::Handle part, i32 amount);
    // Sets the maximum and the current value; no event.
    static void set_max_hp(game::Handle part, i32 value);

    const Desc* _desc = nullptr;
    i32 _hp = 0;
    i32 _max_hp = 0;
};

class HealthPartClass final : public game::EntityImpl<HealthPart> {
public:
    static HealthPartClass& instance();
};

} // namespace tarnel::quarn
