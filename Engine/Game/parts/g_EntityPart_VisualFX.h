// The VisualFX part: a visual effect (vfx::Effect, loaded by its registered uid) on an entity,
// under the entity's node or on a bone or socket of its SkeletalMesh part, listed in the entity
// scene and stepped every frame; game code fades it out, sets its opacity and reaches its
// effectors. How it ends when its entity goes is the description's fadeout_duration: below
// -1e-6 it drains (no emission, the last particles live out), from -1e-6 to 1e-6 it is cut at
// once, above that it fades over that many seconds; a draining or fading record outlives its
// entity (no part-owner entry, node detached where the entity left it) and frees itself from
// the class update.
//
// Contract: the pool constructs every record's effect once and reuses it. deactivate works from
// the active state only (logged otherwise) and never deactivates an effect that already ended
// itself. Every ending takes the node out of its parent. A bound_radius not above 1e-6 is
// refused with a warning (radius 10); a pre_update_duration above 60 s is capped with a warning.
// Public operations take the part's handle and do nothing for game::InvalidHandle. Messages go to
// "game.VisualFX". Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Visualization30/VisualFX/vfx_Effect.h"

namespace tarnel::game {

// What the effect parts share: radius and pre-update checks of their descriptions, and placing
// a node under the entity's node or a locator.
namespace effect_part {
constexpr float MaxPreUpdate = 60.0f;
// bound_radius, or 10 with a warning when it is not above 1e-6.
float checked_radius(float r, const char* channel);
// pre_update_duration capped at MaxPreUpdate (warned).
float checked_pre_update(float seconds, const char* channel);
// Under the entity's node with its local transform, or on the desc's locator.
void attach(Handle part, const PartDesc& desc, viz3::Node3D* node, viz3::Node3D* entity_node);
} // namespace effect_part

struct VisualFXPart {
    struct Desc : da::Serializable<Desc, PartDesc> {
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_VisualFX", "game.EntityPart.VisualFX.Desc");
        ShortName vfx_type;
        bool initially_active;
        f32 initial_life_time;
        f32 pre_update_duration;
        f32 fadeout_duration;
        f32 bound_radius;
    };

    enum State : i32 {
        stateInactive = 0,
        stateActive = 1,
        stateFading = 2,
        stateDestroyFading = 3,
        stateDestroyDraining = 4,
    };

    static constexpr u32 TypeCode = VisualFXTypeCode;
    static constexpr const char* ClassName = "VisualFX";
    static constexpr const char* Channel = "game.VisualFX";
    static constexpr u32 Seed = 0xDEADBABEu;

    void init(const Desc& desc, viz3::Node3D* node, EntityScene* scene);
    void update(f32 dt);
    void dump(u32 indent);
    // The class's destroy_part for this record.
    void destroy(Handle self, EntityScene* scene);

    static void deactivate(Handle part, float fade_duration);
    static void set_param(Handle part, float opacity);
    static void set_fade(Handle part, float opacity) { set_param(part, opacity); }
    static vfx::Effector* get_effector(Handle part, u32 part_i, u32 effector_i);
    static vfx::Effector* effector(Handle part, u32 part_i, u32 effector_i)
    {
        return get_effector(part, part_i, effector_i);
    }

    Handle handle() const;
    State state() const { return _state; }
    vfx::Effect& effect() { return _effect; }

    const Desc* _desc = nullptr;
    vfx::Effect _effect;
    EntityScene* _scene = nullptr;
    State _state = stateInactive;
    float _fade_duration = 0.0f;
    float _fade_time = 0.0f;

private:
    void fade_step(float dt);
    void finish();
};

class VisualFXPartClass final : public EntityImpl<VisualFXPart> {
public:
    static VisualFXPartClass& instance();
    void destroy_part(Handle part, EntityScene* scene) override;
};

using VisualFXPool = VisualFXPartClass::Pool;

// Provides the VisualFX, ParticleSystem and Sound3D classes to the entity system.
void ProvideEffectPartClasses();

} // namespace tarnel::game
