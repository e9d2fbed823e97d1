/*
 * Forwards the entity system's node calls to the visual world's node class, so callers can work
 * with the header's forward declarations alone. It also keeps the entities' scene and the
 * installed skeletal-mesh table, which is null until one is installed.
 */
#include "Engine/Game/g_EntityNode.h"

#include "Core/math/AABB.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"
#include "Engine/Visualization30/v3_NullNode.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

namespace tarnel::game {

namespace {

const SkeletalMeshOps* g_mesh_ops = nullptr;

} // namespace

namespace node {

viz3::Node3D* create()
{
    return new viz3::NullNode();
}

void set_xform(viz3::Node3D* n, const Matrix4& local)
{
    n->set_xform(local);
}

const Matrix4& local_matrix(const viz3::Node3D* n)
{
    return n->local_xform();
}

const Matrix4& world_matrix(viz3::Node3D* n)
{
    return n->world_matrix();
}

Vector3 world_position(viz3::Node3D* n)
{
    return n->world_position();
}

void world_box(viz3::Node3D* n, f32 out[6])
{
    // Minimum corner fills out[0..2] and maximum corner out[3..5]; the caller supplies all six
    // floats.
    const AABB& box = n->world_box();
    out[0] = box.min_pt.x;
    out[1] = box.min_pt.y;
    out[2] = box.min_pt.z;
    out[3] = box.max_pt.x;
    out[4] = box.max_pt.y;
    out[5] = box.max_pt.z;
}

void attach_child(viz3::Node3D* parent, viz3::Node3D* child)
{
    parent->attach_child(child);
}

void remove_child(viz3::Node3D* parent, viz3::Node3D* child)
{
    parent->remove_child(child);
}

void detach(viz3::Node3D* n)
{
    n->detach();
}

viz3::Node3D* parent(const viz3::Node3D* n)
{
    return n->parent();
}

} // namespace node

viz3::Scene3D* entity_scene()
{
    // The static initialiser calls add_scene on the first call only; later calls return that same
    // pointer.
    static viz3::Scene3D* scene = viz3::VisualWorld3D::instance().add_scene("game.Entity");
    return scene;
}

void set_skeletal_mesh_ops(const SkeletalMeshOps* ops)
{
    // Only one table is held, so a second install replaces the first.
    g_mesh_ops = ops;
}

const SkeletalMeshOps* skeletal_mesh_ops()
{
    return g_mesh_ops;
}

} // namespace tarnel::game
