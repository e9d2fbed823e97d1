/*
 * Turns a skinned mesh into one physics body per bone and carries poses between the two sides.
 * init finds the mesh through the target part, build_bodies makes hulls and bodies, and
 * set_body_state decides which side leads. While the Dynamic flag is clear, update copies bone
 * transforms to the bodies; once it is set, update leaves the bodies alone and only maintains the
 * mesh bounds. post_step carries body poses back to the bones. _shape and _body run parallel,
 * indexed by bone, so every loop over them has to expect null entries.
 */
#include "Engine/Game/parts/g_EntityPart_BreakableMesh.h"

#include "Core/log/Log.h"
#include "Engine/Game/g_ConstraintRegistry.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Visualization30/v3_Mesh.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"

namespace tarnel::game {

namespace {

// The inverse of a node or body transform; false (out untouched) for a singular one.
bool invert(const Matrix4& m, Matrix4& out)
{
    if (m.is_singular())
        return false;
    m.inverted(out);
    return true;
}

// Below this length a direction is used as given.
constexpr f32 DirectionEpsilon = 1e-6f;

// Guards the division for a piece sitting at the blast centre: a zero vector comes back as zero,
// so that piece simply gets no velocity.
Vector3 unit_or_same(const Vector3& d)
{
    const f32 len = d.length();
    return len > DirectionEpsilon ? d * (1.0f / len) : d;
}

} // namespace

BreakableMeshPartClass& BreakableMeshPartClass::instance()
{
    static BreakableMeshPartClass part_class;
    return part_class;
}

Handle BreakableMeshPart::handle() const
{
    return BreakableMeshPartClass::Pool::handle_of(this);
}

// Keeps a pointer to the description, which therefore has to outlive the part's use of it. _shape
// and _body are not touched here: they are expected to be empty, as release leaves them.
void BreakableMeshPart::init(const Desc& d, viz3::Node3D*, EntityScene*)
{
    desc = &d;
    mesh = nullptr;
    flags = 0;
    bounds = AABB();
    target = InvalidHandle;
    GetPart(&target, GetPartOwnerV(handle()), d.target);
    find_mesh();
}

// Caches the first non-null answer until release. The answer arrives untyped and is cast, so the
// target has to be a part that replies to this query with a SkeletalMeshNode.
viz3::SkeletalMeshNode* BreakableMeshPart::find_mesh()
{
    if (mesh == nullptr && target != InvalidHandle) {
        static const ShortName query_name("GetSkeletalMesh");
        Event query(query_name);
        mesh = static_cast<viz3::SkeletalMeshNode*>(QueryPart(target, query));
    }
    return mesh;
}

void BreakableMeshPart::build_bodies(Handle part)
{
    // An empty _body means "not built yet". The early returns of make_pieces keep it empty, so a
    // later call tries again; once the arrays are sized, further calls do nothing, even if some
    // bones got no piece.
    BreakableMeshPart* r = BreakableMeshPartClass::resolve(part);
    if (r != nullptr && r->_body.count() == 0)
        r->make_pieces();
}

void BreakableMeshPart::make_pieces()
{
    viz3::SkeletalMeshNode* m = find_mesh();
    viz3::MeshSkeletonObject* s = m != nullptr ? m->skeleton() : nullptr;
    const u32 index = handle_index(handle());
    if (s == nullptr || s->part_count() == 0) {
        log::warning(Channel, "{%u} the target has no skeletal mesh with a skeleton, no pieces\n", index);
        return;
    }
    viz3::MeshCpuGeometry g;
    if (!m->mesh_data(0, g) || g.positions == nullptr || g.blend_indices == nullptr || g.elements.count() == 0) {
        log::warning(Channel, "{%u} the mesh keeps no copy of its skinned triangles, no pieces\n", index);
        return;
    }
    const u32 n = s->part_count();
    // Both arrays get the same length or both end up empty, so that an index valid in one is valid
    // in the other.
    if (!_shape.resize(n) || !_body.resize(n)) {
        _shape.clear();
        _body.clear();
        return;
    }
    // The null entries matter: bones skipped below keep them, and the other methods read null as
    // "no piece".
    for (u32 b = 0; b < n; ++b) {
        _shape[b] = nullptr;
        _body[b] = nullptr;
    }
    const viz3::MeshCpuGeometry::Element& f = g.elements[0];
    const Matrix4& world = m->world_matrix();
    const Vector3 scale = world.get_scale();
    f32 shape_pos[4096];
    for (u32 b = 0; b < n; ++b) {
        // Vertices name a slot of the sub-mesh's palette, not a bone, so the bone is first
        // translated. With a palette of {4, 7, 2}, bone 7 has slot 1. The palette's length serves
        // as "not found", and such a bone is skipped.
        u32 slot = f.bones.count();
        for (u32 k = 0; k < f.bones.count(); ++k)
            if (f.bones[k] == b) {
                slot = k;
                break;
            }
        if (slot == f.bones.count())
            continue;
        // The corners in the bone's bind space, where its body's frame puts them back on the mesh.
        const Matrix4& to_bone = s->bone_inverse_bind(b);
        u32 shape_vcnt = 0;
        bool cut = false;
        for (u32 t = 0; t < f.triangle_count; ++t) {
            // Computed in 64 bits because t * 3 can wrap in 32: t = 1431655766 would give 2 and
            // pass the range check below with the wrong triangle.
            const u64 first = u64(f.first_index) + u64(t) * 3;
            if (first + 3 > g.index_count)
                break;
            u32 v[3];
            bool inside = true;
            for (u32 k = 0; k < 3; ++k) {
                v[k] = g.index(u32(first) + k);
                inside = inside && v[k] < g.vertex_count;
            }
            // Each vertex has four blend indices and only the first one of the first corner
            // counts. A triangle on a joint thus goes whole to one piece instead of being split or
            // used twice.
            if (!inside || g.blend_indices[size_t(v[0]) * 4] != slot)
                continue;
            // The limit is 4096 / 3 = 1365 points, exactly 455 triangles or 4095 floats, so
            // shape_pos is never overrun. Triangle 456 would need 1368 points and sets cut.
            if (shape_vcnt + 3 > MaxPiecePoints) {
                cut = true;
                break;
            }
            for (u32 k = 0; k < 3; ++k) {
                const f32* p = g.positions + size_t(v[k]) * 3;
                const Vector3 q = Vector3::transformed(Vector3(p[0], p[1], p[2]), to_bone);
                shape_pos[shape_vcnt * 3 + 0] = q.x;
                shape_pos[shape_vcnt * 3 + 1] = q.y;
                shape_pos[shape_vcnt * 3 + 2] = q.z;
                ++shape_vcnt;
            }
        }
        if (cut)
            log::warning(Channel, "{%u} the piece of bone %u stops at %u points, its further triangles are left out\n",
                         index, b, MaxPiecePoints);
        if (shape_vcnt == 0)
            continue;
        // Hull creation may fail; the entry then stays null and the bone gets no body in the loop
        // below.
        _shape[b] = phys::CollisionShape::create_convex_hull(shape_pos, shape_vcnt);
        if (_shape[b] != nullptr)
            _shape[b]->set_scale(scale);
    }
    const u32 group = desc->body.group.mask();
    const u32 mask = desc->body.mask.mask();
    const Desc::Body& d = desc->body;
    for (u32 b = 0; b < n; ++b) {
        if (_shape[b] == nullptr)
            continue;
        phys::RigidBody* body = phys::RigidBody::create(_shape[b], phys::RigidBody::bodyDynamic, group, mask);
        if (body == nullptr)
            continue;
        // Gravity is applied as a constant force along negative y, so a positive setting pulls the
        // piece down.
        body->set_constant_force(0.0f, 0.0f - d.gravity, 0.0f);
        body->set_linear_damping(d.linear_damping, 1.0f);
        body->set_angular_damping(d.angular_damping, 1.0f);
        body->set_friction(d.friction);
        body->set_restitution(d.restitution);
        body->set_owner_kind(phys::OwnerRigidBody);
        // post_step reads word 1 back to find the bone, and collision code can read the part's
        // handle from word 0.
        body->set_userdata(handle(), 0);
        body->set_userdata(b, 1);
        body->set_world_xform(Matrix4::multiplied(world, s->full_part_xform(b)));
        body->set_motion_listener(this, false); // its pre_step does nothing
        _body[b] = body;
        // Matches the Dynamic flag, which init cleared: until set_body_state releases the pieces,
        // update places them.
        body->set_type(phys::RigidBody::bodyKinematic);
    }
    m->set_motive_enabled(false);
}

void BreakableMeshPart::set_body_state(Handle part, bool dynamic)
{
    BreakableMeshPart* r = BreakableMeshPartClass::resolve(part);
    if (r == nullptr)
        return;
    const i32 type = dynamic ? phys::RigidBody::bodyDynamic : phys::RigidBody::bodyKinematic;
    // A released piece goes in with exactly the description's bits, also where a word is zero
    // (the debris of the default group collides with nothing); the physics layer would keep its
    // default filter for such a body.
    const u32 group = r->desc != nullptr ? r->desc->body.group.mask() : 0;
    const u32 mask = r->desc != nullptr ? r->desc->body.mask.mask() : 0;
    for (phys::RigidBody* body : r->_body) {
        if (body == nullptr)
            continue;
        // The filter is set before the type changes. Going back to kinematic leaves the filter as
        // it is.
        if (dynamic)
            body->set_filter(group, mask);
        body->set_type(type);
    }
    r->flags = dynamic ? u8(r->flags | Dynamic) : u8(r->flags & ~Dynamic);
}

void BreakableMeshPart::explode(Handle part, const Vector3& centre, f32 speed)
{
    if (BreakableMeshPart* r = BreakableMeshPartClass::resolve(part))
        r->velocities(centre, nullptr, speed);
}

void BreakableMeshPart::push(Handle part, const Vector3& direction, f32 speed)
{
    if (BreakableMeshPart* r = BreakableMeshPartClass::resolve(part))
        r->velocities(Vector3(), &direction, speed);
}

// Serves both explode and push: with a direction every piece gets the same velocity, without one
// each flies away from `from`. For a centre at the origin, a body at (3, 0, 4) and speed 10, the
// length is 5 and the velocity (6, 0, 8).
void BreakableMeshPart::velocities(const Vector3& from, const Vector3* direction, f32 speed)
{
    if (_body.count() == 0)
        return;
    if (mesh != nullptr)
        mesh->reset_pose();
    for (phys::RigidBody* body : _body) {
        if (body == nullptr)
            continue;
        const Vector3 d = direction != nullptr ? *direction : body->get_xform().get_translation() - from;
        body->set_linear_velocity(unit_or_same(d) * speed);
    }
}

void BreakableMeshPart::update(f32)
{
    viz3::SkeletalMeshNode* m = find_mesh();
    viz3::MeshSkeletonObject* s = m != nullptr ? m->skeleton() : nullptr;
    if (s == nullptr || _body.count() == 0)
        return;
    // Bodies follow the bones here, so this has to stop once they are dynamic, or the simulated
    // motion would be overwritten every update.
    if (!(flags & Dynamic)) {
        const Matrix4& world = m->world_matrix();
        for (u32 i = 0; i < _body.count() && i < s->part_count(); ++i)
            if (_body[i] != nullptr)
                _body[i]->set_world_xform(Matrix4::multiplied(world, s->full_part_xform(i)));
        return;
    }
    bool any = false;
    for (phys::RigidBody* body : _body) {
        if (body == nullptr)
            continue;
        const AABB box = body->get_aabb();
        // The first box replaces the old bounds rather than merging, otherwise the union would
        // still contain where the pieces were in earlier updates.
        if (any)
            bounds.merge(box);
        else
            bounds = box;
        any = true;
    }
    if (!any)
        return;
    flags |= HasBounds;
    // The node centres an explicit box on its own position: hand it one about that point which
    // takes in the whole union, so that pieces far off the node are not culled.
    const Vector3 c = m->world_matrix().get_translation();
    const Vector3 lo = c - bounds.min_pt, hi = bounds.max_pt - c;
    // The larger distance per axis becomes the half size. With the node at x = 10 and the union
    // from 12 to 15, lo is -2 and hi is 5, so the cover runs from 5 to 15. A negative side is
    // harmless, since lo + hi is the union's width.
    const Vector3 h(Mathf::max(lo.x, hi.x), Mathf::max(lo.y, hi.y), Mathf::max(lo.z, hi.z));
    AABB cover;
    cover.min_pt = c - h;
    cover.max_pt = c + h;
    m->set_bounds(cover);
}

Matrix4 BreakableMeshPart::body_model_xform(u32 i, const Matrix4& world_inverse) const
{
    Matrix4 local = Matrix4::multiplied(world_inverse, _body[i]->get_xform());
    // The node's scale lives in the hulls: the bone stays rigid.
    local.extract_scale();
    return local;
}

// Walks up from bone i, collecting local transforms until it meets a bone with a body. If bones 3
// and 2 have none and their ancestor 1 does, the result is body 1 × local 2 × local 3. Without any
// such ancestor, the product down from the root is the model-space pose. The guard ends the walk
// if the parent links form a loop.
Matrix4 BreakableMeshPart::settled_model_xform(i32 i, const Matrix4& world_inverse)
{
    viz3::MeshSkeletonObject* s = mesh->skeleton();
    Matrix4 below;
    for (u32 guard = 0; i >= 0 && guard <= s->part_count(); ++guard) {
        if (u32(i) < _body.count() && _body[u32(i)] != nullptr)
            return Matrix4::multiplied(body_model_xform(u32(i), world_inverse), below);
        below = Matrix4::multiplied(s->local_part_xform(u32(i)), below);
        i = s->parent_index(u32(i));
    }
    return below;
}

void BreakableMeshPart::post_step(phys::RigidBody* body, float)
{
    viz3::MeshSkeletonObject* s = mesh != nullptr ? mesh->skeleton() : nullptr;
    if (s == nullptr || body == nullptr)
        return;
    const u32 b = body->userdata(1);
    // The bone index comes from the body's user word, so it is checked against both arrays and
    // against the body stored there before it is used.
    if (b >= _body.count() || b >= s->part_count() || _body[b] != body)
        return;
    Matrix4 world_inverse;
    if (!invert(mesh->world_matrix(), world_inverse))
        return;
    // The bone's model-space pose is the body's; its parent's is what it will be once every
    // piece has written its bone, whatever order the bodies come in.
    const Matrix4 model = body_model_xform(b, world_inverse);
    const i32 parent = s->parent_index(b);
    Matrix4 local = model;
    if (parent >= 0) {
        Matrix4 parent_inverse;
        // A singular parent has no inverse; the bone then keeps the pose it had.
        if (!invert(settled_model_xform(parent, world_inverse), parent_inverse))
            return;
        local = Matrix4::multiplied(parent_inverse, model);
    }
    mesh->set_part_xform(b, local);
}

void BreakableMeshPart::release(EntityScene*)
{
    for (phys::RigidBody* body : _body) {
        if (body == nullptr)
            continue;
        // Constraints on the body are dropped while it still exists. Shapes are deleted only after
        // all bodies are gone, because the bodies were created on them.
        ConstraintRegistry::remove_body(body);
        phys::CollisionObject::destroy(body);
    }
    _body.clear();
    for (phys::CollisionShape* shape : _shape)
        delete shape;
    _shape.clear();
    mesh = nullptr;
    target = InvalidHandle;
    flags = 0;
}

void ProvideBreakableMeshPartClass()
{
    BreakableMeshPart::Desc::register_types();
    ProvidePartClass("BreakableMesh", BreakableMeshPartClass::instance());
}

} // namespace tarnel::game
