#include "Engine/Game/parts/g_EntityPart_RigidBody.h"

#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Engine/Game/g_ConstraintRegistry.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_PartCollisionShape.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/parts/g_EntityPart_FixedConstraint.h"
#include "Engine/Visualization30/v3_Node3D.h"

#include <cstring>

namespace tarnel::game {

namespace {

template <class V>
void describe_factor(da::TypeOf<V>& t)
{
    t.add("x", &V::x, 1.0f);
    t.add("y", &V::y, 1.0f);
    t.add("z", &V::z, 1.0f);
}

// Sets or clears the writing bit of every RigidBody part of the entity.
void mark_writing(const Entity& e, bool on)
{
    for (u32 i = 0; i < e.part_count; ++i) {
        const Handle part = e.parts[i].part;
        if (part == InvalidHandle || handle_type(part) != RigidBodyPart::TypeCode || !RigidBodyPool::is_valid(part))
            continue;
        RigidBodyPart* r = RigidBodyPool::get(part);
        r->flags = on ? u8(r->flags | RigidBodyPart::WritingEntity) : u8(r->flags & ~RigidBodyPart::WritingEntity);
    }
}

bool same_matrix(const Matrix4& a, const Matrix4& b)
{
    return std::memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

} // namespace

void RigidBodyPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("inherit_entity_scale", &Desc::inherit_entity_scale, false);
    t.add_struct(&Desc::collision, "collision");
    t.add_struct(&Desc::body);
}

void RigidBodyPart::Desc::Body::da_describe(da::TypeOf<Body>& t)
{
    t.add_enum("type", &Body::type, "RigidBody.Type", "bodyDynamic");
    t.add("gravity", &Body::gravity, 10.0f, "", "gravity force (NOT accelearation)");
    t.add("mass", &Body::mass, 1.0f);
    t.add("linear_damping", &Body::linear_damping, 0.1f);
    t.add("linear_damping_k", &Body::linear_damping_k, 1.0f);
    t.add("angular_damping", &Body::angular_damping, 0.1f);
    t.add("angular_damping_k", &Body::angular_damping_k, 1.0f);
    t.add("friction", &Body::friction, 0.1f);
    t.add("restitution", &Body::restitution, 0.5f);
    t.add_struct(&Body::angular_factor, nullptr, "", "", "vector3f");
}

void RigidBodyPart::Desc::Body::AngularFactor::da_describe(da::TypeOf<AngularFactor>& t)
{
    describe_factor(t);
}

void RigidBodyPart::Desc::register_types()
{
    da::register_types<Desc, Body, Body::AngularFactor>();
}

RigidBodyPartClass& RigidBodyPartClass::instance()
{
    static RigidBodyPartClass part_class;
    return part_class;
}

Handle RigidBodyPart::handle() const
{
    return RigidBodyPool::handle_of(this);
}

void RigidBodyPart::init(const Desc& d, viz3::Node3D* entity_node, EntityScene*)
{
    desc = &d;
    shape = BuildPartCollisionShape(d.collision);
    owner = GetPartOwnerV(handle());
    flags = 0;
    object = nullptr;
    create_body(i32(d.body.type.value()));
    node = entity_node;
}

void RigidBodyPart::create_body(i32 body_type)
{
    if (shape == nullptr)
        return;
    const u32 g = desc->collision.group.mask();
    const u32 m = desc->collision.mask.mask();
    if (body_type != phys::RigidBody::bodyStatic && shape->type() == phys::CollisionShape::typeBvhMesh) {
        // Bullet cannot simulate a concave mesh: the body stands still instead.
        log::error("game.Entity", "a moving RigidBody can't use a triangle mesh, making it static\n");
        body_type = phys::RigidBody::bodyStatic;
    }
    if (body_type == phys::RigidBody::bodyStatic) {
        object = phys::CollisionObject::create(shape, g, m);
    } else {
        phys::RigidBody* body = phys::RigidBody::create(shape, body_type, g, m);
        object = body;
        if (body != nullptr) {
            const Desc::Body& b = desc->body;
            body->set_mass(b.mass);
            body->set_constant_force(0.0f, 0.0f - b.gravity, 0.0f);
            body->set_linear_damping(b.linear_damping, b.linear_damping_k);
            body->set_angular_damping(b.angular_damping, b.angular_damping_k);
            body->set_angular_factor(b.angular_factor.x, b.angular_factor.y, b.angular_factor.z);
            body->set_friction(b.friction);
            body->set_restitution(b.restitution);
            body->set_motion_listener(this, false); // its pre_step does nothing
            // Told after every world update; asleep, while the entity has the pose (post_step).
            flags |= IsRigidBody;
        }
    }
    if (object != nullptr) {
        object->set_owner_kind(phys::OwnerRigidBody);
        object->set_userdata(handle(), 0);
    }
}

void RigidBodyPart::set_xform(const Matrix4& world)
{
    if ((flags & WritingEntity) || object == nullptr)
        return;
    Vector3 scale(1.0f, 1.0f, 1.0f);
    if (desc->inherit_entity_scale && node != nullptr)
        scale = node->world_matrix().get_scale();
    shape->set_scale(scale);
    object->set_world_xform(world);
}

void RigidBodyPart::post_step(phys::RigidBody* body, float)
{
    Entity* e = owner != InvalidHandle ? EntityPool::get(owner) : nullptr;
    if (e == nullptr)
        return;
    Matrix4 pose;
    body->get_world_xform(pose);
    // The body where it was and the node as this part left it: the entity is given the transform
    // it was given then. Worked out again, the node's scale (the lengths of axes made from it)
    // could differ in its last bit and move a resting entity by rounding alone.
    const bool unchanged = (flags & PoseWritten) && same_matrix(pose, last_pose) &&
                           (node == nullptr || same_matrix(node->world_matrix(), last_written));
    if (!unchanged) {
        last_pose = pose;
        if (node != nullptr) {
            pose.extract_scale();
            const Vector3 s = node->world_matrix().get_scale();
            pose = Matrix4::multiplied(pose, Matrix4::scaling(s.x, s.y, s.z));
        }
        last_written = pose;
        flags |= PoseWritten;
    }
    const Matrix4 m = last_written;
    mark_writing(*e, true);
    SetEntityXform(*e, m);
    mark_writing(*e, false);
    // Asleep, the body stays where it is until it wakes or is placed, and then the physics world
    // tells this part again: while every part of the entity only places itself by the transform
    // it is told, the same transform told again at every update would change nothing. The world
    // asks again when an entity takes a part or an attached entity.
    if (!body->is_active())
        body->set_told_while_asleep(!EntityTakesPlacementOnly(*e));
}

void RigidBodyPart::dump(u32 indent)
{
    if (object == nullptr)
        return;
    char pad[128];
    MakeDumpIndent(indent, pad);
    if (phys::RigidBody* body = rigid_body()) {
        da::EnumValue type(core::hash_string("RigidBody.Type"));
        type.set_value(u32(body->body_type()));
        log::print_local("%srigid-body           : %s\n", pad, type.name());
        log::print_local("%smass                 : %.3f\n", pad, double(body->mass()));
    } else {
        log::print_local("%scollision-object (static)\n", pad);
    }
    PrintPartCollisionFilter(indent, object->group(), object->mask());
}

void* RigidBodyPart::query(Event& request)
{
    if (request.id == ShortName("GetCollisionObject") || request.id == ShortName("GetRigidBody"))
        return object;
    return nullptr;
}

void RigidBodyPart::release(EntityScene*)
{
    if (phys::RigidBody* body = rigid_body())
        ConstraintRegistry::remove_body(body);
    phys::CollisionObject::destroy(object);
    object = nullptr;
    delete shape;
    shape = nullptr;
    owner = InvalidHandle;
    node = nullptr;
    flags = 0;
}

bool RigidBodyPart::get_bounds(Handle part, float out[6])
{
    const RigidBodyPart* r = RigidBodyPartClass::resolve(part);
    if (r == nullptr || r->object == nullptr)
        return false;
    r->object->get_world_bounds(out);
    return true;
}

void ProvidePhysicalPartClasses()
{
    RigidBodyPart::Desc::register_types();
    FixedConstraintPartClass::register_desc_type();
    ProvidePartClass("RigidBody", RigidBodyPartClass::instance());
    ProvidePartClass("FixedConstraint", FixedConstraintPartClass::instance());
}

} // namespace tarnel::game
