// The StaticScene part: a whole "StaticScene3" placed once, in a scene of its own in the visual
// world, where its entity stood when the part was made.
//
// Contract: the part record is the static-scene object (a handle resolves to it). init loads the
// resource (a missing or empty name: the cache's line, and the part stays empty), then places the
// root at W × L (the entity node's world transform at that moment, then local_xform) and enables
// the scene as initially_visible says; nothing changes either afterwards, entity moves included.
// attach is not used. destroy empties the object (its scene leaves the world). No per-frame work,
// no queries, no dump. Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Visualization30/v3_StaticScene.h"

namespace tarnel::game {

struct StaticScenePart final : viz3::StaticSceneObject {
    struct Desc : da::Serializable<Desc, PartDesc> {
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_StaticScene", "game.EntityPart.StaticScene.Desc");
        ShortName rc_name;
        bool initially_visible;
    };

    static constexpr u32 TypeCode = StaticSceneTypeCode;
    static constexpr const char* ClassName = "StaticScene";

    void init(const Desc& desc, viz3::Node3D* entity_node, EntityScene* scene);
    void release(EntityScene* scene);
};

// The object's set_xform is not the part hook: the scene stays where it was placed.
class StaticScenePartClass final : public EntityImpl<StaticScenePart> {
public:
    static StaticScenePartClass& instance();
    void set_xform(Handle, const Matrix4&) override {}
    bool set_xform_places_only() const override { return true; }
};

} // namespace tarnel::game
