#include "Engine/Game/g_EntityNode.h"

#include "Core/base/Array.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"
#include "Core/mem/mem_Allocator.h"

// Until the visual world's scene nodes are linked here, entities carry a plain transform node of
// the same behaviour (local transform, parent chain, children); parts see it as a viz3::Node3D
// pointer they do not dereference.
namespace tarnel::game {

namespace {

struct TransformNode {
    Matrix4 local;
    Matrix4 world;
    TransformNode* parent = nullptr;
    Array<TransformNode*> children{mem::tmp_mem()};
};

TransformNode* as_node(viz3::Node3D* n) { return reinterpret_cast<TransformNode*>(n); }
const TransformNode* as_node(const viz3::Node3D* n) { return reinterpret_cast<const TransformNode*>(n); }
viz3::Node3D* as_viz(TransformNode* n) { return reinterpret_cast<viz3::Node3D*>(n); }

void unlink(TransformNode* parent, TransformNode* child)
{
    for (u32 i = 0; i < parent->children.count(); ++i)
        if (parent->children[i] == child) {
            parent->children.erase(i);
            break;
        }
}

const SkeletalMeshOps* g_mesh_ops = nullptr;

} // namespace

namespace node {

viz3::Node3D* create()
{
    return as_viz(new TransformNode());
}

void set_xform(viz3::Node3D* n, const Matrix4& local)
{
    as_node(n)->local = local;
}

const Matrix4& local_matrix(const viz3::Node3D* n)
{
    return as_node(n)->local;
}

const Matrix4& world_matrix(viz3::Node3D* n)
{
    TransformNode* t = as_node(n);
    t->world = t->parent ? Matrix4::multiplied(world_matrix(as_viz(t->parent)), t->local) : t->local;
    return t->world;
}

Vector3 world_position(viz3::Node3D* n)
{
    return world_matrix(n).get_translation();
}

void world_box(viz3::Node3D* n, f32 out[6])
{
    // A transform node has no geometry: the box of the visual world's empty node.
    (void)n;
    for (u32 i = 0; i < 3; ++i) {
        out[i] = -5000.0f;
        out[i + 3] = 5000.0f;
    }
}

void attach_child(viz3::Node3D* parent, viz3::Node3D* child)
{
    TransformNode* p = as_node(parent);
    TransformNode* c = as_node(child);
    c->parent = p;
    for (TransformNode* existing : p->children)
        if (existing == c)
            return;
    p->children.push_back(c, 8);
}

void remove_child(viz3::Node3D* parent, viz3::Node3D* child)
{
    TransformNode* c = as_node(child);
    unlink(as_node(parent), c);
    if (c->parent == as_node(parent))
        c->parent = nullptr;
}

void detach(viz3::Node3D* n)
{
    TransformNode* t = as_node(n);
    if (t->parent == nullptr)
        return;
    const Matrix4 world = world_matrix(n);
    unlink(t->parent, t);
    t->parent = nullptr;
    t->local = world;
}

viz3::Node3D* parent(const viz3::Node3D* n)
{
    return as_viz(as_node(n)->parent);
}

} // namespace node

viz3::Scene3D* entity_scene()
{
    return nullptr;
}

void set_skeletal_mesh_ops(const SkeletalMeshOps* ops)
{
    g_mesh_ops = ops;
}

const SkeletalMeshOps* skeletal_mesh_ops()
{
    return g_mesh_ops;
}

} // namespace tarnel::game
