/*
 * Gives an entity a collision volume and turns its overlaps and contacts into listener events and
 * behaviour actions. init picks either a phantom or a plain collision object; _object refers to
 * the volume in both cases, while _phantom is set only for a phantom. sync_xform places the volume
 * from the entity node, whereas an attached one is placed by update from its attach node. on_enter
 * and on_leave go through notify, whose receivers may shut this part down in the middle, so the
 * active state is tested again after sends. shutdown takes everything apart and leaves the slot
 * ready for another init.
 */
#include "Engine/Game/parts/g_EntityPart_Collider.h"

#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PartCollisionShape.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/parts/g_CollisionEventProps.h"
#include "Engine/Visualization30/v3_Node3D.h"

namespace tarnel::game {

namespace {

// The part another object names in user word 0, for the owner kinds that mark parts.
Handle other_part_of(const phys::CollisionObject* other)
{
    if (other == nullptr)
        return InvalidHandle;
    // Word 0 is read as a handle only for kinds known to store one there; for other kinds its
    // content could be something else.
    switch (other->owner_kind()) {
    case phys::OwnerColliderLegacy:
    case phys::OwnerRigidBody:
    case phys::OwnerPhantom:
    case phys::OwnerColliderObject: return Handle(other->userdata(0));
    default: return InvalidHandle;
    }
}

// Sends the action to the first Behaviour part of the entity, when it has a live one.
void send_action(Handle entity, const ShortName& action)
{
    static const ShortName behaviour_class(BehaviourPart::ClassName);
    Handle part = InvalidHandle;
    FindPartByClass(&part, entity, behaviour_class);
    // The type is compared before the pool is asked, so the Behaviour pool only ever sees handles
    // of its own type.
    if (part == InvalidHandle || handle_type(part) != BehaviourPart::TypeCode || !BehaviourPool::is_valid(part))
        return;
    Event e(action);
    SendBehaviourEvent(part, e);
}

// Shared by the enter and leave notices, which keeps their fields and defaults identical.
template <class B>
void describe_notice(da::TypeOf<B>& t)
{
    t.add("target_host_entity", &B::target_host_entity, false);
    t.add("target_other_entity", &B::target_other_entity, false);
    t.add("action", &B::action, "");
}

// translation(offset) × rz × ry × rx × scaling(scale), the angles in degrees.
Matrix4 local_xform_of(const PartDesc::LocalXform& l)
{
    const Matrix4 rz = Matrix4::rotation_z(Mathf::deg_to_rad(l.rotation.z));
    const Matrix4 ry = Matrix4::rotation_y(Mathf::deg_to_rad(l.rotation.y));
    const Matrix4 rx = Matrix4::rotation_x(Mathf::deg_to_rad(l.rotation.x));
    Matrix4 m = Matrix4::make_translation(l.offset.x, l.offset.y, l.offset.z);
    m = Matrix4::multiplied(m, rz);
    m = Matrix4::multiplied(m, ry);
    m = Matrix4::multiplied(m, rx);
    // Scaling comes last in the product and so acts first on a point. With scale 2, a z rotation
    // of 180 degrees and offset (5, 0, 0), the point (1, 0, 0) goes to (2, 0, 0), then (-2, 0, 0),
    // then (3, 0, 0).
    return Matrix4::multiplied(m, Matrix4::scaling(l.scale.x, l.scale.y, l.scale.z));
}

} // namespace

void ColliderPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("inherit_entity_scale", &Desc::inherit_entity_scale, false);
    t.add("collision_response_enabled", &Desc::collision_response_enabled, true);
    t.add_struct(&Desc::collision, "collision");
    t.add("enter_event", &Desc::enter_event, "");
    t.add("leave_event", &Desc::leave_event, "");
    t.add("contact_event", &Desc::contact_event, "");
    t.add_struct(&Desc::enter_behaviour, nullptr, "", "collapsed_by_default=yes;");
    t.add_struct(&Desc::leave_behaviour, nullptr, "", "collapsed_by_default=yes;");
}

void ColliderPart::Desc::EnterBehaviour::da_describe(da::TypeOf<EnterBehaviour>& t)
{
    describe_notice(t);
}
void ColliderPart::Desc::LeaveBehaviour::da_describe(da::TypeOf<LeaveBehaviour>& t)
{
    describe_notice(t);
}

void ColliderPart::Desc::register_types()
{
    da::register_types<Desc, EnterBehaviour, LeaveBehaviour>();
}

// Decides in init whether the volume needs a phantom with a listener. A new kind of notice has to
// be added here too, or a part using only that one would never be called back.
bool ColliderPart::Desc::raises_anything() const
{
    return !enter_event.is_empty() || !leave_event.is_empty() || !contact_event.is_empty() ||
           !enter_behaviour.action.is_empty() || !leave_behaviour.action.is_empty();
}

ColliderPartClass& ColliderPartClass::instance()
{
    static ColliderPartClass part_class;
    return part_class;
}

Handle ColliderPart::handle() const
{
    return ColliderPool::handle_of(this);
}

// Takes a slot that is new or was shut down. Without a shape there is no volume: _object stays
// null, and the other methods test for that.
void ColliderPart::init(const Desc& d, viz3::Node3D* entity_node, EntityScene*)
{
    _desc = &d;
    _flags = 0;
    _object = nullptr;
    _phantom = nullptr;
    _shape = BuildPartCollisionShape(d.collision);
    const u32 group = d.collision.group.mask();
    const u32 mask = d.collision.mask.mask();
    const Handle self = handle();
    if (_shape != nullptr) {
        // Notices take precedence over collision_response_enabled: a collider that raises anything
        // becomes a phantom even when that setting is true.
        if (d.raises_anything()) {
            _phantom = phys::Phantom::create(_shape, 0.0f);
            if (_phantom != nullptr) {
                _phantom->set_filter(group, mask);
                _phantom->set_owner_kind(phys::OwnerPhantom);
                phys::Phantom::set_listener(_phantom, this);
            }
        } else if (d.collision_response_enabled) {
            _object = phys::CollisionObject::create(_shape, group, mask);
            if (_object != nullptr)
                _object->set_owner_kind(phys::OwnerColliderObject);
        } else {
            _phantom = phys::Phantom::create_for(_shape, group, mask);
            if (_phantom != nullptr)
                _phantom->set_owner_kind(phys::OwnerPhantom);
        }
        // The alias lets placement, bounds and filter code work on _object alone. It also means a
        // phantom must be released once, through _phantom, as shutdown does.
        if (_phantom != nullptr)
            _object = _phantom;
        // other_part_of reads this word when another collider meets this one.
        if (_object != nullptr)
            _object->set_userdata(self, 0);
    }
    _local_xform = local_xform_of(d.local_xform);
    if (!d.attach.locator.is_empty()) {
        AttachEntityToSkeletalMesh(self, &_attach_node, d.attach.target, d.attach.locator.c_str(), Matrix4());
        _flags |= Attached;
    }
    _entity_node = entity_node;
    // Needs _local_xform, _entity_node and the Attached flag, so it comes after all three are set.
    sync_xform();
    // A volume that names the groups it meets and raises nothing itself (the mount's body) has
    // its way between two physics updates swept for the tracked phantoms, so that a long step
    // cannot jump past a trigger or a pickup.
    if (_object != nullptr && (_phantom == nullptr || !_phantom->is_tracked()) && mask != 0 &&
        phys::Phantom::set_swept(_object, true))
        _flags |= Swept;
    // Set last: on_enter, on_leave and on_contact ignore calls until the part is completely set
    // up.
    _flags |= Active;
}

void ColliderPart::sync_xform()
{
    // A volume exists only if a shape was built, so this test covers the uses of _shape below as
    // well.
    if (_object == nullptr)
        return;
    const bool has_node = _entity_node != nullptr;
    // The two scales are alternatives and are not multiplied. With an entity scale of 2 and a
    // local scale of 3, the shape gets 2 when it inherits and 3 when it does not. Inheriting
    // without a node gives 1.
    if (_desc->inherit_entity_scale)
        _shape->set_scale(has_node ? node::world_matrix(_entity_node).get_scale() : Vector3(1.0f, 1.0f, 1.0f));
    else
        _shape->set_scale(_local_xform.get_scale());
    // An attached volume gets only its scale here; its position comes from the attach node in
    // update.
    if (!(_flags & Attached) && has_node)
        _object->set_world_xform(Matrix4::multiplied(node::world_matrix(_entity_node), _local_xform));
    // Queries made before the next physics update (the shots) find a swept volume where it is.
    if (_flags & Swept)
        _object->refresh_bounds();
}

// The matrix passed in is not used: sync_xform reads the world matrix from the entity node, which
// therefore has to be current by the time of this call.
void ColliderPart::set_xform(const Matrix4&)
{
    sync_xform();
}

// Only attached volumes are moved every update, since their attach node can move without the
// entity. Others move through set_xform and set_local_xform.
void ColliderPart::update(f32)
{
    if ((_flags & Attached) && _object != nullptr) {
        _object->set_world_xform(Matrix4::multiplied(_attach_node.world_matrix(), _local_xform));
        if (_flags & Swept)
            _object->refresh_bounds();
    }
}

// Sends in a fixed order: the listeners, then the host entity's behaviour, then the other
// entity's. The handles are taken at the start, so the later steps do not go back to `other`,
// which a receiver may have destroyed.
void ColliderPart::notify(phys::CollisionObject* other, const ShortName& event_id, bool collider_first,
                          const BehaviourNotice& behaviour)
{
    const Handle self = handle();
    const Handle other_part = other_part_of(other);
    if (!event_id.is_empty()) {
        const CollisionEventProps& p = collision_event_props();
        Event e(event_id);
        // Enter puts object_part first and leave puts collider_part first; the values are the same
        // either way.
        if (collider_first)
            e.add_object_prop(p.collider_part, "collider_part", self)
                .add_object_prop(p.object_part, "object_part", other_part);
        else
            e.add_object_prop(p.object_part, "object_part", other_part)
                .add_object_prop(p.collider_part, "collider_part", self);
        e.set_int(p.object_group, "object_group", i32(other ? other->group() : 0u));
        e.set_int(p.object_contact_count, "object_contact_count", i32(phys::Phantom::overlap_count(_phantom)));
        World::instance().listeners().notify(e);
        // A listener may have killed this part's entity: nothing more is sent for it.
        if (!is_active())
            return;
    }
    if (behaviour.action.is_empty())
        return;
    // The action is copied: a reload or a kill inside the first send must not change the second.
    const ShortName action = behaviour.action;
    const bool to_other = behaviour.target_other_entity;
    if (behaviour.target_host_entity) {
        send_action(GetPartOwnerV(self), action);
        if (!is_active())
            return;
    }
    // The other object may belong to no part, in which case there is no entity to address.
    if (to_other && other_part != InvalidHandle)
        send_action(GetPartOwnerV(other_part), action);
}

void ColliderPart::on_enter(phys::CollisionObject* other)
{
    if (is_active())
        notify(other, _desc->enter_event, false, _desc->enter_behaviour);
}

void ColliderPart::on_leave(phys::CollisionObject* other)
{
    if (is_active())
        notify(other, _desc->leave_event, true, _desc->leave_behaviour);
}

// Contacts go to listeners only; unlike enter and leave, they have no behaviour action. An empty
// contact_event ends the call before an event is built.
void ColliderPart::on_contact(phys::CollisionObject* other, Vector3 point, Vector3 normal, float distance)
{
    if (!is_active() || _desc->contact_event.is_empty())
        return;
    const CollisionEventProps& p = collision_event_props();
    Event e(_desc->contact_event);
    e.add_object_prop(p.object_part, "object_part", other_part_of(other))
        .add_object_prop(p.collider_part, "collider_part", handle());
    e.set_int(p.object_group, "object_group", i32(other ? other->group() : 0u));
    e.add_vector3_prop(p.point, "point", point).add_vector3_prop(p.normal, "normal", normal);
    e.set_float(p.distance, "distance", distance);
    World::instance().listeners().notify(e);
}

void ColliderPart::set_enabled(Handle part, bool on)
{
    ColliderPart* r = ColliderPartClass::resolve(part);
    if (r == nullptr || r->_object == nullptr)
        return;
    // A phantom is switched as a whole, whereas a plain object only has its collidable state
    // changed.
    if (r->_phantom != nullptr)
        r->_object->set_enabled(on);
    r->_object->set_collidable(on);
}

// Replaces the transform taken from the description until the next init. Without
// inherit_entity_scale, the scale in this matrix also becomes the shape's scale.
void ColliderPart::set_local_xform(Handle part, const Matrix4& local)
{
    if (ColliderPart* r = ColliderPartClass::resolve(part)) {
        r->_local_xform = local;
        r->sync_xform();
    }
}

void ColliderPart::get_bounds(Handle part, float out[6])
{
    // Cleared first, so a stale handle or a part without a volume yields six zeros instead of
    // leaving the caller's array unset.
    for (u32 i = 0; i < 6; ++i)
        out[i] = 0.0f;
    const ColliderPart* r = ColliderPartClass::resolve(part);
    if (r != nullptr && r->_object != nullptr)
        r->_object->get_world_bounds(out);
}

// Answers a single request, compared by hashed name. The pointer is returned untyped as a
// phys::CollisionObject, also for a phantom, and is null when there is no volume.
void* ColliderPart::query(Event& request)
{
    static const u32 get_object = core::hash_string("GetCollisionObject");
    return request.id.id() == get_object ? _object : nullptr;
}

void ColliderPart::dump(u32 indent)
{
    char pad[128];
    MakeDumpIndent(indent, pad);
    log::print_local("%s%s\n", pad, _phantom != nullptr ? "phantom" : "object");
    if (_object != nullptr)
        PrintPartCollisionFilter(indent, _object->group(), _object->mask());
}

void ColliderPart::release(EntityScene*)
{
    shutdown();
}

// The order matters: the volume goes first, while the flags still let on_leave through, then the
// shape it was built on, and the flags last. A listener called during the release therefore still
// finds the description and the shape in place.
void ColliderPart::shutdown()
{
    // The leave notifications of the release go out while the part is still active.
    if (_phantom != nullptr)
        phys::Phantom::release(_phantom);
    else
        phys::CollisionObject::destroy(_object);
    _object = nullptr;
    _phantom = nullptr;
    delete _shape;
    _shape = nullptr;
    // A slot taken again must not hang from this part's skeletal mesh.
    _attach_node.detach();
    _attach_node.reset_local_xform();
    _flags = 0;
}

} // namespace tarnel::game
