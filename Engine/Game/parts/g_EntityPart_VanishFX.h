// The vanish effect: an entity part that makes its entity dissolve and then kills it. Part class
// "drp.VanishFX", object type code 103, description drp::VanishFXDesc.
//
// Contract: a new part is dormant. start (the game, when it destroys the entity) takes the
// entity's first SkeletalMesh and first StaticMesh part, hides both, plays one of the death
// motions picked at random (one generator, fixed default seed: the same picks every run) on the
// entity's KeyframedMotion part with a 0.1 s blend and a random "blend" node parameter, and
// anchors the push at the entity's position + (0, 0, 1). Each update ages the effect; at the first
// update where the age reaches the duration the entity is killed (a duration not above 0 kills
// at the first update); before that an active push moves the entity to anchor + (0, offset, 0),
// the offset rising over the first fifth of the push and falling (unclamped) after it. render
// (the render client's forward pass) sets the Global "TexProjection_Y", "TexProjection_X" and
// "UpVector" on every call, then for every active part feeds both meshes "Life" (1 down to 0,
// smootherstep; 0 for a duration not above 0), "Vanish_TexSize", "Vanish_VertOffset",
// "Vanish_NormalOffset", "Vanish_MinY" and "Vanish_Color2", refreshes their nodes and records
// their "vanish" packets. The mesh and motion calls go through game::mesh_part_ops(); a null
// entry is a part type that is not there. A second start reports "!inst->_is_active" and starts
// afresh; a start with a stale handle does nothing. Nothing shows the meshes again. Main thread
// only.
#pragma once
#include "Core/math/Color.h"
#include "Core/math/Vector3.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/parts/g_EntityPart_VanishFXDesc.h"

namespace tarnel::cam {
class Camera;
}

namespace tarnel::drp {

struct VanishFX {
    using Desc = VanishFXDesc;
    static constexpr u32 TypeCode = 103;
    static constexpr const char* ClassName = "drp.VanishFX";

    // Up to two parts of one mesh kind and how many are held.
    struct MeshParts {
        game::Handle part[2] = {game::InvalidHandle, game::InvalidHandle};
        u32 count = 0;
    };

    // The part-class hooks.
    void init(const Desc& desc, viz3::Node3D* entity_node, game::EntityScene* scene);
    void update(f32 dt);
    void dump(u32 indent);

    // The "Life" value at the current age.
    f32 life_value() const;

    static void start(game::Handle part, Color tint);
    static void render(rhi::Handle list, cam::Camera& camera);
    // Back to the generator's first draw (a fresh run's picks).
    static void reset_death_random();

    const Desc* desc = nullptr;
    bool _is_active = false;
    game::Handle entity = game::InvalidHandle;
    f32 life = 0.0f;
    MeshParts skeletal_meshes;
    MeshParts static_meshes;
    Vector3 anchor{0.0f, 0.0f, 0.0f};
    Color color{0.0f, 0.0f, 0.0f, 1.0f};
};

class VanishFXClass final : public game::EntityImpl<VanishFX> {
public:
    static VanishFXClass& instance();
};

using VanishFXPool = VanishFXClass::Pool;

} // namespace tarnel::drp
