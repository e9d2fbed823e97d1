// Scenes: membership, update and culling.
#include "Engine/Visualization30/v3_Scene3D.h"

#include "Engine/Visualization30/v3_Node3D.h"

#include <limits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace tarnel::viz3 {

namespace {

// The range test of a node at its world position.
inline bool node_in_range(const Node3D& node, const Vector3& position, const Frustum& frustum)
{
    const Vector3 d = position - frustum.eye_position();
    const float range = node.max_visible_distance();
    return range * range > d.length_sq();
}

// The range and frustum test, in line in the cull's walk.
inline bool node_in_view(Node3D& node, const Vector3& position, const Frustum& frustum)
{
    if (!node_in_range(node, position, frustum))
        return false;
    if (!frustum.built)
        return true;
    return frustum.test_sphere(node.world_sphere()) != 0;
}

// The frustum's planes by component, padded to eight with planes that take every sphere in: the
// eight distances of a sphere's centre come from a few wide operations, the same operations in
// the same order as the frustum's own test, so each distance is the same to the bit.
struct PlaneRows {
    alignas(32) float x[8];
    alignas(32) float y[8];
    alignas(32) float z[8];
    alignas(32) float w[8];

    explicit PlaneRows(const Frustum& f)
    {
        for (u32 i = 0; i < 8; ++i) {
            const bool real = i < Frustum::PlaneCount;
            x[i] = real ? f.planes[i].x : 0.0f;
            y[i] = real ? f.planes[i].y : 0.0f;
            z[i] = real ? f.planes[i].z : 0.0f;
            w[i] = real ? f.planes[i].w : std::numeric_limits<float>::infinity();
        }
    }
    // Frustum::test_sphere(s) == 0 when the frustum is built: wholly outside a plane, or not
    // within the cone (its test made part of this one: the walk would call it for most nodes).
    [[gnu::flatten]] bool outside(const Frustum& f, const core::Sphere& s) const
    {
#if defined(__SSE__)
        const __m128 cx = _mm_set1_ps(s.center.x), cy = _mm_set1_ps(s.center.y), cz = _mm_set1_ps(s.center.z);
        const __m128 low = _mm_set1_ps(-s.radius());
        const __m128 d0 =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(x), cx), _mm_mul_ps(_mm_load_ps(y), cy)),
                                  _mm_mul_ps(_mm_load_ps(z), cz)),
                       _mm_load_ps(w));
        const __m128 d1 =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(x + 4), cx), _mm_mul_ps(_mm_load_ps(y + 4), cy)),
                                  _mm_mul_ps(_mm_load_ps(z + 4), cz)),
                       _mm_load_ps(w + 4));
        const bool out = _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(d0, low), _mm_cmplt_ps(d1, low))) != 0;
#else
        const float cx = s.center.x, cy = s.center.y, cz = s.center.z, low = -s.radius();
        bool out = false;
        for (u32 i = 0; i < 8; ++i)
            out = out || x[i] * cx + y[i] * cy + z[i] * cz + w[i] < low;
#endif
        return out || !f.cone_overlaps_sphere(s);
    }
};

} // namespace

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
    return node_in_view(node, position, frustum);
}

void Scene3D::cull(const Matrix4& view, const Frustum& frustum, u32 layer, VisualList& list)
{
    if (!is_enabled())
        return;
    const float* v = view.m + 8; // the third row: view-space depth
    constexpr u32 Ahead = 8;     // nodes read ahead (cache hint only)
    // Room for every node first, so that the walk writes its entries in place; the list keeps
    // the room for the next frames. Without it, the entries go one by one, as many as fit.
    const u32 n = _nodes.count();
    const u32 start = list.count();
    const u32 want = core::DynBuffer::stepped_capacity(u64(start) + n, VisualList::ScratchGrowthStep);
    bool room = want != 0 && want <= 0x7fffffffu && list.reserve(want);
    // The room's start, held here: the nodes' own calls below could, as far as the compiler
    // knows, move the list's block.
    VisualEntry* const out = room ? list.data() : nullptr;
    u32 kept = start;
    const PlaneRows planes(frustum);
    // By index, so that a node's own call that adds or removes nodes never reads past the end;
    // nodes added past the room made go one by one.
    for (u32 i = 0; i < _nodes.count(); ++i) {
        if (room && i == n) {
            list.resize(kept);
            room = false;
        }
        if (i + Ahead < _nodes.count())
            _nodes[i + Ahead]->prefetch_fields();
        Node3D* node = _nodes[i];
        if (node->is_hidden() || !node->in_layer(layer))
            continue;
        // A settled node's position and sphere are read in place; the others make theirs through
        // the chain and their class.
        Vector3 p;
        if (const core::Sphere* sphere = node->settled_world_sphere()) {
            p = node->settled_world_position();
            if (!node_in_range(*node, p, frustum) || (frustum.built && planes.outside(frustum, *sphere)))
                continue;
        } else {
            p = node->world_position();
            if (!node_in_view(*node, p, frustum))
                continue;
        }
        const float depth = v[0] * p.x + v[1] * p.y + v[2] * p.z + v[3];
        if (room) {
            // Field by field: an entry made apart and copied whole is read back through a store
            // the processor cannot forward.
            VisualEntry& e = out[kept++];
            e.node = node;
            e.depth = depth;
            e.order = node->render_order();
        } else {
            VisualEntry e;
            e.node = node;
            e.depth = depth;
            e.order = node->render_order();
            list.push_back(e, VisualList::GrowthStep);
        }
    }
    if (room)
        list.resize(kept);
}

} // namespace tarnel::viz3
