// Scenes: membership, update and culling.
#include "Engine/Visualization30/v3_Scene3D.h"

#include "Engine/Visualization30/v3_Node3D.h"

namespace tarnel::viz3 {

Scene3D::Scene3D(const char* name) : _name(name) {}

Scene3D::~Scene3D()
{
    _nodes.free_buffer();
}

void Scene3D::add_renderable(Node3D* node)
{
    if (node == nullptr || contains(node))
        return;
    _nodes.push_back(node, 8);
}

void Scene3D::remove_renderable(Node3D* node)
{
    Node3D** at = _nodes.find(node);
    if (at != _nodes.end())
        _nodes.erase(at);
}

bool Scene3D::contains(const Node3D* node) const
{
    for (const Node3D* n : _nodes)
        if (n == node)
            return true;
    return false;
}

void Scene3D::update(float seconds)
{
    // By index, so that an update that adds or removes nodes never reads past the end.
    for (u32 i = 0; i < _nodes.count(); ++i)
        _nodes[i]->update(seconds);
}

bool Scene3D::in_view(Node3D& node, const Vector3& position, const Frustum& frustum)
{
    const Vector3 d = position - frustum.eye_position();
    const float range = node.max_visible_distance();
    if (!(range * range > d.length_sq()))
        return false;
    if (!frustum.built)
        return true;
    return frustum.test_sphere(node.world_sphere()) != 0;
}

void Scene3D::cull(const Matrix4& view, const Frustum& frustum, u32 layer, VisualList& list)
{
    if (!is_enabled())
        return;
    const float* v = view.m + 8; // the third row: view-space depth
    constexpr u32 Ahead = 8; // nodes read ahead (cache hint only)
    for (u32 i = 0; i < _nodes.count(); ++i) {
        if (i + Ahead < _nodes.count())
            _nodes[i + Ahead]->prefetch_fields();
        Node3D* node = _nodes[i];
        if (node->is_hidden() || !node->in_layer(layer))
            continue;
        const Vector3 p = node->world_position();
        if (!in_view(*node, p, frustum))
            continue;
        VisualEntry e;
        e.node = node;
        e.depth = v[0] * p.x + v[1] * p.y + v[2] * p.z + v[3];
        e.order = node->render_order();
        list.push_back(e, VisualList::GrowthStep);
    }
}

} // namespace tarnel::viz3
