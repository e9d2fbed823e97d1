// The shell effect part "vesk.ShellFX" (object type code 214): a short glow of the owner's
// skeletal mesh, drawn as the extra "shell" pass of its material, whose intensity falls from 1 to
// 0 along a smootherstep over the effect's duration, in a given colour, with a shell offset of
// 0.3 × the intensity.
//
// Contract: a new part is idle. start (the game's rules, when a projectile hits the entity)
// takes the owner's first SkeletalMesh part and runs the effect from full intensity; a start
// during an effect restarts it with the new colour and duration; a duration not above 0 is
// refused with a warning and changes nothing. An effect ages only from its first apply_all on, so
// every effect is drawn at least once, at full intensity, whatever the frame time; the class
// update ends it once its duration has elapsed since then. apply_all (the owner's scene render, once a frame) feeds every running effect's
// mesh "Shell_Intensity", "Shell_Color" and "Shell_Offset", refreshes its node and submits its
// "shell" packets into the list; a mesh handle that no longer resolves is skipped. An owner
// without a SkeletalMesh part runs its effects and draws nothing. The mesh calls go through
// game::mesh_part_ops() and the submission through drp::part_draw_ops(). Handles that do not
// resolve change nothing. Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Core/math/Color.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::vesk {

struct ShellFXPart {
    // The description: nothing to configure.
    struct Desc : da::Serializable<Desc> {
        TARNEL_REFLECT(Desc, "vesk_EntityPart_ShellFX", "vesk.EntityPart.ShellFX.Desc");
        static void register_types();
    };

    static constexpr u32 TypeCode = 214;
    static constexpr const char* ClassName = "vesk.ShellFX";
    static constexpr const char* Channel = "vesk.ShellFX";
    static constexpr f32 OffsetScale = 0.3f;

    // Part hooks.
    void init(const Desc& desc, viz3::Node3D* node, game::EntityScene* scene);
    void update(f32 dt);
    void dump(u32 indent);

    // The intensity at the current time (1 at the start, 0 at the end).
    f32 intensity() const;

    static void start(game::Handle part, const Color& color, f32 duration);
    static void apply_all(rhi::Handle list);

    const Desc* _desc = nullptr;
    bool _active = false;
    bool _shown = false; // drawn since the start: the effect ages
    game::Handle _owner = game::InvalidHandle;
    f32 _elapsed = 0.0f;
    game::Handle _meshes[2] = {game::InvalidHandle, game::InvalidHandle};
    i32 _mesh_count = 0;
    Color _color{0.0f, 0.0f, 0.0f, 1.0f};
    f32 _duration = 0.0f;
};

class ShellFXPartClass final : public game::EntityImpl<ShellFXPart> {
public:
    static ShellFXPartClass& instance();
};

using ShellFXPool = ShellFXPartClass::Pool;

} // namespace tarnel::vesk
