/*
 * Loads a static scene for an entity and places it once, from the entity node's world transform at
 * init; release empties the object again.
 */
#include "Engine/Game/parts/g_EntityPart_StaticScene.h"

#include "Engine/Game/g_Entity.h"
#include "Engine/Visualization30/v3_Node3D.h"

namespace tarnel::game {

void StaticScenePart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("rc_name", &Desc::rc_name, "", "Resource", "StaticScene resource name", "rc_class=StaticScene3;");
    t.add("initially_visible", &Desc::initially_visible, true);
}

StaticScenePartClass& StaticScenePartClass::instance()
{
    static StaticScenePartClass part_class;
    return part_class;
}

void StaticScenePart::init(const Desc& d, viz3::Node3D* entity_node, EntityScene*)
{
    // After a failed load the transform and the enabled state are not set either.
    if (!load(d.rc_name.c_str()))
        return;
    Matrix4 local;
    AttachmentXform(d, &local);
    // Without an entity node a default Matrix4 takes the place of the world transform.
    const Matrix4 world = entity_node != nullptr ? entity_node->world_matrix() : Matrix4();
    set_xform(Matrix4::multiplied(world, local));
    set_enabled(d.initially_visible);
}

void StaticScenePart::release(EntityScene*)
{
    clear();
}

} // namespace tarnel::game
