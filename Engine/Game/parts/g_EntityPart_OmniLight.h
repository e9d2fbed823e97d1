// The omni light: an entity part that gives its entity a point light of a radius, a colour and an
// intensity, optionally shimmering (radius and intensity ease between random targets). Part
// class "drp.OmniLight", object type code 101, description "drp.EntityPart.OmniLight.Desc".
//
// Contract: the light belongs to no scene; the render pipeline's "lighting" pass draws every live
// light (drp::OmniLight::render) as one camera-facing quad of the material "rp.omni-light" that
// reads the G-buffer's depth ("Depth") and adds into gbuf3's RGB. The Shared constants "View",
// "ViewProj", "TexcoordScale" and "TexcoordOffset" are set once a frame through the first live
// light; "Radius", "RadiusD", "World" and "Color" per light, in pool-slot order; zombies are
// skipped. The light hangs on its entity node (empty locator) or on a bone or socket of the
// entity's SkeletalMesh part; release detaches it, so a reused slot never keeps an old parent.
// Shimmering draws from one generator with the fixed default seed (the same sequence every run),
// each light its radius before its intensity; a segment of period P lasts [P, 1.2 P); periods and
// deviations below 0 or not finite read as 0; turning shimmering on (a reload) starts the
// segments afresh. The G-buffer targets are statics (InvalidHandle until the pipeline hands them
// over); set_depth_target and set_normal_target rebind every live light. Main thread only.
#pragma once
#include "Core/math/Color.h"
#include "Core/math/Vector2.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Visualization30/v3_NullNode.h"
#include "Engine/Visualization30/v3_Renderable.h"

namespace tarnel::cam {
class Camera;
}

namespace tarnel::drp {

struct OmniLightDesc : da::Serializable<OmniLightDesc, game::PartDesc> {
    struct Shimmering : da::Serializable<Shimmering> {
        TARNEL_REFLECT(Shimmering, "shimmering", "shimmering");
        bool is_enabled;
        f32 radius_deviation;
        f32 radius_period;
        f32 intensity_deviation;
        f32 intensity_period;
    };
    TARNEL_REFLECT_EXTENDS(OmniLightDesc, game::PartDesc, "drp_EntityPart_OmniLight", "drp.EntityPart.OmniLight.Desc");
    f32 radius;
    u32 color; // packed RGBA, byte 0 red
    f32 intensity;
    Shimmering shimmering;

    static void register_types();
};

struct OmniLight {
    using Desc = OmniLightDesc;
    static constexpr u32 TypeCode = 101;
    static constexpr const char* ClassName = "drp.OmniLight";

    struct ShimmerSegment {
        f32 _elapsed = 0.0f;
        f32 _period = 0.0f;
        f32 _from = 0.0f;
        f32 _to = 0.0f;
    };

    OmniLight() : _renderable("") {}

    // The part-class hooks.
    void init(const Desc& desc, viz3::Node3D* entity_node, game::EntityScene* scene);
    void release(game::EntityScene* scene);
    void update(f32 dt) { update_shimmering(dt); }
    void dump(u32 indent);

    void update_shimmering(f32 dt);
    void bind_gbuffer();
    game::Handle handle() const;

    static void set_depth_target(rhi::Handle depth);
    static void set_normal_target(rhi::Handle normal);
    static rhi::Handle depth_target();
    static rhi::Handle normal_target();
    static void rebind_all();
    // Back to the generator's first draw (a fresh run's sequence).
    static void reset_shimmer_random();
    // Records every live light into the "lighting" pass's list.
    static void render(rhi::Handle list, const Vector2i& gbuffer_size, const Vector2i& view_size, cam::Camera& camera);

    const Desc* _desc = nullptr;
    viz3::Renderable _renderable;
    viz3::NullNode _node;
    Color _color{0.0f, 0.0f, 0.0f, 1.0f};
    f32 _intensity = 0.0f;
    f32 _radius = 0.0f;
    ShimmerSegment _radius_shimmer;
    ShimmerSegment _intensity_shimmer;
    bool _shimmer_started = false; // the segments were set up since shimmering was last turned on
};

class OmniLightClass final : public game::EntityImpl<OmniLight> {
public:
    static OmniLightClass& instance();
};

using OmniLightPool = OmniLightClass::Pool;

} // namespace tarnel::drp
