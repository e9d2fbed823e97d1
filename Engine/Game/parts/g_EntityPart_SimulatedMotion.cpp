/*
 * Drives the bones of a target part's skeleton from physics bodies joined by hinge, point and
 * cone-twist constraints. init binds the target and takes a slot in its motion array, then makes
 * the bodies at the bones' current places, then the constraints, which look the bodies up by id.
 * Each update turns body transforms back into parent-relative bone transforms in a shared pose and
 * hands that pose to the motion in the slot. MeshFrame converts between the skeleton's model space
 * and the world for both directions. A null motion_array marks a part with nothing to drive.
 */
#include "Engine/Game/parts/g_EntityPart_SimulatedMotion.h"

#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/math/Quaternion.h"
#include "Engine/Animation/ani_SkeletalMotionArray.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_PartCollisionShape.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Visualization30/v3_Node3D.h"

#include <utility>

namespace tarnel::game {

namespace {

// Limits of every constraint the part makes.
constexpr f32 LimitSoftness = 0.9f;
constexpr f32 LimitBias = 0.3f;
constexpr f32 LimitRelaxation = 1.0f;

// The mesh node's world transform split into its rigid part and its axis scales (W = R · S).
// Bodies and bones stay rigid: a model-space transform goes to the world as R with its position
// scaled, and comes back the inverse way.
struct MeshFrame {
    Matrix4 rigid;
    Matrix4 inverse;
    Vector3 scale;

    explicit MeshFrame(viz3::Node3D* node)
    {
        rigid = node->world_matrix();
        rigid.extract_scale(&scale);
        // An axis scale of zero, below zero or not a number counts as 1, because to_model divides
        // by it.
        for (f32* s : {&scale.x, &scale.y, &scale.z})
            if (!(*s > Mathf::Epsilon))
                *s = 1.0f;
        // Inverted after the scale has been taken out, so that inverse undoes only the rotation
        // and position.
        rigid.inverted(inverse);
    }
    // With a scale of 2 on each axis, a model position of (1, 0, 0) becomes (2, 0, 0) before the
    // node's rotation and position apply. The rotation part of the model transform is not scaled.
    Matrix4 to_world(Matrix4 model) const
    {
        const Vector3 t = model.get_translation();
        model.set_translation(Vector3(t.x * scale.x, t.y * scale.y, t.z * scale.z));
        return Matrix4::multiplied(rigid, model);
    }
    // Undoes to_world in reverse order: first the rigid part, then the division by scale. Dividing
    // first would scale along world axes and give wrong positions under a rotated node with uneven
    // scale.
    Matrix4 to_model(const Matrix4& world) const
    {
        Matrix4 m = Matrix4::multiplied(inverse, world);
        const Vector3 t = m.get_translation();
        m.set_translation(Vector3(t.x / scale.x, t.y / scale.y, t.z / scale.z));
        return m;
    }
    // A point given in the node's object space, in the world (scale included).
    Vector3 point(const Vector3& p) const
    {
        return to_world(Matrix4::make_translation(p.x, p.y, p.z)).get_translation();
    }
};

// A pose part holds a rotation and a translation only, so any scale in the matrix has no place in
// it.
void set_pose_part(viz3::MultipartPose& pose, u32 i, const Matrix4& m)
{
    Quaternion q;
    Quaternion::from_matrix4(m, &q);
    pose.set_part(i, q, m.get_translation());
}

Matrix4 inverse_of(const Matrix4& m)
{
    Matrix4 out;
    m.inverted(out);
    return out;
}

} // namespace

SimulatedMotionPartClass& SimulatedMotionPartClass::instance()
{
    static SimulatedMotionPartClass part_class;
    return part_class;
}

Handle SimulatedMotionPart::handle() const
{
    return SimulatedMotionPool::handle_of(this);
}

// The steps depend on each other: bodies need the hierarchy and mesh node from bind_target, and
// constraints need the finished body list. If binding fails, motion_array stays null, so update
// returns at once and release has no slot to give back. The description is kept by pointer and
// must outlive the part's use of it.
void SimulatedMotionPart::init(const Desc& d, viz3::Node3D*, EntityScene*)
{
    // Pool records are reused: every field starts again.
    desc = &d;
    target = InvalidHandle;
    mesh_node = nullptr;
    hierarchy = nullptr;
    motion_array = nullptr;
    pose_node = nullptr;
    slot = -1;
    motion.reset();
    bodies.clear();
    hinges.clear();
    points.clear();
    twists.clear();
    if (!bind_target())
        return;
    make_bodies();
    make_constraints();
}

// Stores the target's pointers only after every check has passed, so a failure leaves the part
// wholly unbound.
bool SimulatedMotionPart::bind_target()
{
    Handle part = InvalidHandle;
    GetPart(&part, GetPartOwnerV(handle()), desc->target);
    if (part == InvalidHandle)
        return false; // the entity system logged it
    Event hierarchy_query("GetHierarchy");
    Event array_query("GetSkeletalMotionArray");
    Event mesh_query("GetSkeletalMesh");
    auto* h = static_cast<viz3::MultiPartObject3D*>(QueryPart(part, hierarchy_query));
    auto* array = static_cast<ani::SkeletalMotionArray*>(QueryPart(part, array_query));
    auto* node = static_cast<viz3::Node3D*>(QueryPart(part, mesh_query));
    if (h == nullptr || array == nullptr || node == nullptr) {
        log::error(Channel, "target \"%s\" has no skeleton, mesh or motion array, no bodies made\n",
                   desc->target.c_str());
        return false;
    }
    const u32 n = h->part_count();
    // Sized before a slot is taken, so that running out of memory leaves no slot to return.
    if (!pose.resize(n)) {
        log::error(Channel, "no memory for a pose of %u bones, no bodies made\n", n);
        return false;
    }
    // The array is given the address of this part's own motion, so the record has to stay in place
    // while the slot is held.
    const i32 s = array->add(ani::SkeletalMotionArray::modePartial, &motion);
    if (s < 0) {
        log::error(Channel, "no free slot in the motion array of \"%s\", no bodies made\n", desc->target.c_str());
        return false;
    }
    target = part;
    hierarchy = h;
    motion_array = array;
    mesh_node = node;
    slot = s;
    // Bones without a body keep their rest transform for the part's whole life.
    for (u32 i = 0; i < n; ++i)
        set_pose_part(pose, i, h->rest_part_xform(i));
    motion.set_object(h);
    // update passes this node back to apply_pose to refresh the same pose in place of adding
    // another.
    pose_node = motion.add_pose_node(pose);
    return true;
}

void SimulatedMotionPart::make_bodies()
{
    const MeshFrame frame(mesh_node);
    for (u32 i = 0; i < desc->body.count(); ++i) {
        const Desc::Body& r = desc->body[i];
        const i32 bone = hierarchy->part_index(r.joint_uid.c_str());
        if (bone < 0) {
            log::error(Channel, "body %u (\"%s\"): joint_uid \"%s\" names no bone of \"%s\", body skipped\n", i,
                       r.id.c_str(), r.joint_uid.c_str(), desc->target.c_str());
            continue;
        }
        // The part owns the shape: it is deleted here if no body comes of it, otherwise by release
        // after its body.
        phys::CollisionShape* shape = BuildPartCollisionShape(r.collision);
        if (shape == nullptr) {
            log::error(Channel, "body %u (\"%s\"): no collision shape, body skipped\n", i, r.id.c_str());
            continue;
        }
        // The body transform carries no scale, so the mesh's scale goes into the shape instead.
        shape->set_scale(frame.scale);
        // Any type other than dynamic, static included, becomes kinematic.
        const i32 type = r.type.value() == u32(phys::RigidBody::bodyDynamic) ? phys::RigidBody::bodyDynamic
                                                                             : phys::RigidBody::bodyKinematic;
        phys::RigidBody* body = phys::RigidBody::create(shape, type, r.collision.group.mask(), r.collision.mask.mask());
        if (body == nullptr) {
            log::error(Channel, "body %u (\"%s\"): the physics world made no body, body skipped\n", i, r.id.c_str());
            delete shape;
            continue;
        }
        body->set_mass(r.mass);
        // The force points down the world's y axis: a gravity of 10 gives (0, -10, 0).
        body->set_constant_force(0.0f, 0.0f - r.gravity, 0.0f);
        body->set_linear_damping(r.linear_damping, 1.0f);
        body->set_angular_damping(r.angular_damping, 1.0f);
        body->set_friction(r.friction);
        body->set_restitution(r.restitution);
        const Vector3& o = r.local_xform.offset;
        const Matrix4 offset = Matrix4::make_translation(o.x, o.y, o.z);
        // The body starts at the bone's model-space transform followed by the offset in the bone's
        // own axes. update removes the same offset with inverse_offset, so a body that has not
        // moved gives back the bone's transform, up to rounding.
        const Matrix4 model = hierarchy->full_part_xform(u32(bone));
        body->set_xform(frame.to_world(Matrix4::multiplied(model, offset)));
        // This is the index in the description, not in bodies: skipped entries and the sort below
        // make the two differ.
        body->set_userdata(i, 1);

        BodyRef e;
        e.shape = shape;
        e.body = body;
        // The offset is a pure translation, so negating it is its exact inverse.
        e.inverse_offset = Matrix4::make_translation(-o.x, -o.y, -o.z);
        e.id = r.id;
        e.bone = bone;
        e.parent_bone = hierarchy->parent_index(u32(bone));
        // A failed push leaves the body without a record for release to find, so it is destroyed
        // here, body before shape.
        if (bodies.push_back(e) < 0) {
            phys::CollisionObject::destroy(body);
            delete shape;
        }
    }
    // Ascending bone order (stable: bodies on one bone keep the description's order), so that a
    // parent's body is written before its children's in every update.
    for (u32 i = 1; i < bodies.count(); ++i)
        for (u32 k = i; k > 0 && bodies[k - 1].bone > bodies[k].bone; --k)
            std::swap(bodies[k - 1], bodies[k]);
    // After the sort, a parent found later in the list has a higher index than its child. With
    // bone 3 under bone 7, bone 3 is solved first and reads what the previous update wrote for
    // bone 7.
    for (u32 b = 0; b < bodies.count(); ++b)
        for (u32 k = b + 1; k < bodies.count(); ++k)
            if (bodies[k].bone == bodies[b].parent_bone)
                log::warning(Channel, "bone %d comes before its parent %d: its body lags one frame behind\n",
                             bodies[b].bone, bodies[k].bone);
}

// If two bodies share an id, the first after the sort is returned, the one on the lower bone. Null
// means the id is unknown or its body was skipped.
phys::RigidBody* SimulatedMotionPart::find_body(const ShortName& id) const
{
    for (const BodyRef& e : bodies)
        if (e.id.id() == id.id())
            return e.body;
    return nullptr;
}

bool SimulatedMotionPart::constraint_bodies(const char* kind, u32 i, const ShortName& id1, const ShortName& id2,
                                            phys::RigidBody** a, phys::RigidBody** b) const
{
    *a = find_body(id1);
    *b = find_body(id2);
    // When both bodies are missing, the message names only the first.
    if (*a == nullptr || *b == nullptr) {
        log::error(Channel, "%s %u: no body \"%s\", constraint skipped\n", kind, i,
                   (*a == nullptr ? id1 : id2).c_str());
        return false;
    }
    if (*a == *b) {
        log::error(Channel, "%s %u: \"%s\" and \"%s\" are one body, constraint skipped\n", kind, i, id1.c_str(),
                   id2.c_str());
        return false;
    }
    return true;
}

// Turns one pivot, given in the mesh node's object space, into the point each body sees in its own
// frame. For unrotated bodies at heights 1 and 3 and a world pivot at height 2, the local heights
// are 1 and -1. It uses the bodies' current transforms, so they must already be placed.
void SimulatedMotionPart::local_pivots(const Vector3& pivot, phys::RigidBody* a, phys::RigidBody* b, Vector3* pa,
                                       Vector3* pb) const
{
    const Vector3 world = MeshFrame(mesh_node).point(pivot);
    *pa = Vector3::transformed(world, inverse_of(a->get_xform()));
    *pb = Vector3::transformed(world, inverse_of(b->get_xform()));
}

void SimulatedMotionPart::make_constraints()
{
    const MeshFrame frame(mesh_node);
    phys::RigidBody* a = nullptr;
    phys::RigidBody* b = nullptr;
    Vector3 pa, pb;
    for (u32 i = 0; i < desc->hinge_constraint.count(); ++i) {
        const Desc::Hinge& r = desc->hinge_constraint[i];
        if (!constraint_bodies("hinge", i, r.body1_id, r.body2_id, &a, &b))
            continue;
        local_pivots(r.pivot, a, b, &pa, &pb);
        // The axis is a direction, so it is only rotated: the node's scale and position must not
        // bend or shift it.
        const Vector3 axis = frame.rigid.rotate_vector3(r.axis);
        Matrix3 ra, rb;
        a->get_rotation().inverted(ra);
        b->get_rotation().inverted(rb);
        // The inverse rotations express the same world axis in each body's frame, so both halves
        // of the hinge line up at creation.
        const Vector3 aa = ra.transform_vector(axis);
        const Vector3 ab = rb.transform_vector(axis);
        HingeConstraint* c =
            ConstraintRegistry::add_hinge(a, b, pa.x, pa.y, pa.z, pb.x, pb.y, pb.z, aa.x, aa.y, aa.z, ab.x, ab.y, ab.z);
        if (c == nullptr)
            continue;
        // The description gives angles in degrees and the constraint takes radians: 90 becomes
        // about 1.571.
        c->set_limit(Mathf::deg_to_rad(r.low_angle), Mathf::deg_to_rad(r.high_angle), LimitSoftness, LimitBias,
                     LimitRelaxation);
        hinges.push_back(c->id());
    }
    for (u32 i = 0; i < desc->point_constraint.count(); ++i) {
        const Desc::Point& r = desc->point_constraint[i];
        if (!constraint_bodies("point", i, r.body1_id, r.body2_id, &a, &b))
            continue;
        local_pivots(r.pivot, a, b, &pa, &pb);
        if (PointConstraint* c = ConstraintRegistry::add_point(a, b, pa.x, pa.y, pa.z, pb.x, pb.y, pb.z))
            points.push_back(c->id());
    }
    for (u32 i = 0; i < desc->twist_constraint.count(); ++i) {
        const Desc::Twist& r = desc->twist_constraint[i];
        if (!constraint_bodies("twist", i, r.body1_id, r.body2_id, &a, &b))
            continue;
        local_pivots(r.pivot, a, b, &pa, &pb);
        // Only the pivots are passed for this kind; unlike the hinge, the description's entry
        // supplies no axis here.
        ConeTwistConstraint* c = ConstraintRegistry::add_cone_twist(a, b, pa, pb);
        if (c == nullptr)
            continue;
        c->set_limit(Mathf::deg_to_rad(r.twist_span), Mathf::deg_to_rad(r.swing1_span),
                     Mathf::deg_to_rad(r.swing2_span), LimitSoftness, LimitBias, LimitRelaxation);
        twists.push_back(c->id());
    }
}

// Only reads the bodies and writes the skeleton; it moves no body.
void SimulatedMotionPart::update(f32)
{
    if (motion_array == nullptr)
        return;
    // Checked before mesh_node or hierarchy is used, since those are plain pointers into the
    // target. Clearing motion_array also keeps the warning from repeating at each update.
    if (PartOwnerTable::instance().owner_of(target) == InvalidHandle) {
        // The target went first: its skeleton and array are gone, the bodies stay as they are.
        log::warning(Channel, "target \"%s\" was removed, the skeleton is no longer driven\n", desc->target.c_str());
        motion_array = nullptr;
        return;
    }
    // Built anew each time because the mesh node may have moved since the last update.
    const MeshFrame frame(mesh_node);
    const u32 n = pose.part_count();
    for (const BodyRef& e : bodies) {
        const Matrix4 model = Matrix4::multiplied(frame.to_model(e.body->get_xform()), e.inverse_offset);
        // A root bone has no parent to be relative to, so its model-space transform is stored
        // directly.
        if (e.parent_bone < 0) {
            set_pose_part(pose, u32(e.bone), model);
            continue;
        }
        // The parent's model-space transform from the pose, walking up to the root; the bound
        // keeps a malformed hierarchy from looping.
        Matrix4 parent = pose.part_xform(u32(e.parent_bone));
        // Ancestors are multiplied on the left. For bone 5 under 3 under root 0, parent ends as P0
        // · P3, and bone 5 gets the inverse of that times its model transform.
        i32 a = hierarchy->parent_index(u32(e.parent_bone));
        for (u32 steps = 0; a >= 0 && u32(a) < n && steps < n; ++steps) {
            parent = Matrix4::multiplied(pose.part_xform(u32(a)), parent);
            a = hierarchy->parent_index(u32(a));
        }
        // Written into the pose at once, so bodies further down the list build on this update's
        // parent. Bones without a body still take part in the walk with their rest transform.
        set_pose_part(pose, u32(e.bone), Matrix4::multiplied(inverse_of(parent), model));
    }
    motion.apply_pose(pose_node, pose);
    motion_array->report(u32(slot), 1.0f);
}

// For each body the constraints go first, then the body, then the shape it used. The id lists need
// only clearing, as remove_body has already dealt with the constraints.
void SimulatedMotionPart::release(EntityScene*)
{
    for (BodyRef& e : bodies) {
        ConstraintRegistry::remove_body(e.body);
        phys::CollisionObject::destroy(e.body);
        delete e.shape;
    }
    bodies.clear();
    hinges.clear();
    points.clear();
    twists.clear();
    motion.reset();
    // A target released before the part (its entity's parts go in order) took its array with it.
    if (motion_array != nullptr && PartOwnerTable::instance().owner_of(target) != InvalidHandle)
        motion_array->remove(u32(slot));
    // With the list empty and this pointer null, a later update does nothing and a second release
    // finds no body or slot to free.
    motion_array = nullptr;
    hierarchy = nullptr;
    mesh_node = nullptr;
    pose_node = nullptr;
    target = InvalidHandle;
    slot = -1;
}

void ProvideSimulatedMotionPartClass()
{
    SimulatedMotionDesc::register_types();
    ProvidePartClass("SimulatedMotion", SimulatedMotionPartClass::instance());
}

} // namespace tarnel::game
