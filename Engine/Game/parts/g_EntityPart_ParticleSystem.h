// The ParticleSystem part: a class-based particle system (ps::Manager, by the hashes of its
// ps_class and ps_subclass names) on an entity, under the entity's node or on a locator, listed in
// the entity scene, optionally activated with a life time (0 or less: one day) and simulated in
// advance in steps of 100 ms. The part holds its instance from spawn to teardown, so the manager
// never hands it to another holder meanwhile; the teardown detaches it, asks it to stop, takes it
// out of the scene and lets the manager have it back.
//
// Contract: a failed spawn logs "can't spawn particle-system \"%s\".\"%s\"" on "game" and leaves
// a part without a system, which every operation accepts. A bound_radius not above 1e-6 is refused
// with a warning (radius 10); a pre_update_duration above 60 s is capped (warned). No fade, no
// queries, the dump prints nothing. Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"

namespace tarnel::ps {
class System;
}

namespace tarnel::game {

struct ParticleSystemPart {
    struct Desc : da::Serializable<Desc, PartDesc> {
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_ParticleSystem", "game.EntityPart.ParticleSystem.Desc");
        ShortName ps_class;
        ShortName ps_subclass;
        bool initially_active;
        f32 initial_life_time;
        f32 pre_update_duration;
        f32 bound_radius;
    };

    static constexpr u32 TypeCode = ParticleSystemTypeCode;
    static constexpr const char* ClassName = "ParticleSystem";
    static constexpr u32 OneDayMs = 86400000u;

    void init(const Desc& desc, viz3::Node3D* node, EntityScene* scene);
    void release(EntityScene* scene);
    void dump(u32) {}

    // initial_life_time in milliseconds: truncated, one day for 0 or less.
    static u32 life_ms(float seconds);
    // The number of 100 ms steps the advance simulation runs.
    static u32 pre_update_steps(float seconds);

    Handle handle() const;

    ps::System* _system = nullptr;
};

class ParticleSystemPartClass final : public EntityImpl<ParticleSystemPart> {
public:
    static ParticleSystemPartClass& instance();
};

using ParticleSystemPool = ParticleSystemPartClass::Pool;

} // namespace tarnel::game
