// Collision objects: filters, enabling, transforms and the conversions to and from Bullet.
#include "Engine/Physics20/phys_CollisionObject.h"

#include "Core/base/StringUtil.h"
#include "Core/da/da_TagSet.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_Phantom.h"

#include <cstring>

namespace tarnel::phys {

namespace {

// Holds a shape's place in the Bullet world: its filter words, enabled state and transform.
// filter_words decides the bits, add_to_world and insert_filtered hand them to Bullet, and
// _enabled records whether the object is in. Bullet units differ from engine units by world_scale,
// so positions are converted on the way in and out. Construction attaches the object to the world,
// and destruction detaches it unless the world stopped first. Moves of plain objects also end in
// keep_awake_if_plain, so that the next step treats them as awake.
constexpr const char* ObjectChannel = "CollisionObject";

// Warns about every name of a tag list that is not a "CollisionGroup" tag.
void warn_unknown_groups(const char* names)
{
    if (names == nullptr)
        return;
    const char* p = names;
    u32 tokens = 0;
    // Checks at most eight names; empty entries do not count.
    while (*p && tokens < 8) {
        // Blanks are skipped only before a name: "Wall, Player" gives "Wall" and "Player", while
        // "Wall ,Player" gives "Wall " with its blank.
        while (*p == ',' || *p == ';' || *p == ' ' || *p == '\t')
            ++p;
        const char* start = p;
        while (*p && *p != ',' && *p != ';')
            ++p;
        const size_t length = size_t(p - start);
        if (length == 0)
            continue;
        ++tokens;
        char token[64];
        // Names longer than 63 characters are cut to leave room for the terminator.
        const size_t n = length < sizeof(token) - 1 ? length : sizeof(token) - 1;
        std::memcpy(token, start, n);
        token[n] = 0;
        if (!da::TagSet::has_tag("CollisionGroup", token))
            log::warning(ObjectChannel, "ignoring unknown collision-group \"%s\"\n", token);
    }
}

} // namespace

void to_bt_transform(const Matrix4& m, btTransform& out)
{
    // The scale is taken out of a copy; the translation below is still read from m.
    Matrix4 unit = m;
    unit.extract_scale();
    out.getBasis().setValue(unit.m[0], unit.m[1], unit.m[2], unit.m[4], unit.m[5], unit.m[6], unit.m[8], unit.m[9],
                            unit.m[10]);
    out.setOrigin(btVector3(m.m[3], m.m[7], m.m[11]) * world_scale);
}

Matrix4 from_bt_transform(const btTransform& t)
{
    Matrix4 m;
    const btMatrix3x3& b = t.getBasis();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[4 * r + c] = b[r][c];
    const btVector3 o = t.getOrigin() / world_scale;
    m.m[3] = o.x();
    m.m[7] = o.y();
    m.m[11] = o.z();
    return m;
}

CollisionObject* CollisionObject::create(CollisionShape* shape, u32 group, u32 mask)
{
    if (!world()->is_started()) {
        log::error(ObjectChannel, "the physics world is not started, no collision object made\n");
        return nullptr;
    }
    if (shape == nullptr || shape->bt_shape() == nullptr) {
        log::error(ObjectChannel, "no collision shape given, no collision object made\n");
        return nullptr;
    }
    return new CollisionObject(shape, group, mask);
}

void CollisionObject::destroy(CollisionObject* object)
{
    // A phantom may be in the middle of a pass: it goes at the end of the physics update.
    if (Phantom* phantom = dynamic_cast<Phantom*>(object)) {
        Phantom::release(phantom);
        return;
    }
    delete object;
}

CollisionObject::CollisionObject(u32 group, u32 mask) : _group(group), _mask(mask)
{
    _default_filter = group == 0 || mask == 0;
    world()->attach(this);
}

// Delegating with all ones leaves those words in place when the caller asks for the default
// filter: group 0 with mask 4 sets _default_filter, and both words stay 0xFFFFFFFF.
CollisionObject::CollisionObject(CollisionShape* shape, u32 group, u32 mask) : CollisionObject(0xFFFFFFFFu, 0xFFFFFFFFu)
{
    _shape = shape;
    _bt_object = new btCollisionObject;
    _owns_bt_object = true;
    _bt_object->setCollisionShape(shape->bt_shape());
    _bt_object->setUserPointer(this);
    // Must be settled before add_to_world, which reads it through filter_words.
    _default_filter = group == 0 || mask == 0;
    if (!_default_filter) {
        _group = group;
        _mask = mask;
    }
    add_to_world();
    // Bullet makes the object awake.
    keep_awake_if_plain();
}

CollisionObject::~CollisionObject()
{
    const btCollisionObject* bt_object = _bt_object;
    if (_owns_bt_object) {
        // Bullet's world holds a raw pointer, so the object leaves it before the delete.
        // set_enabled also accepts an object that is already out.
        set_enabled(false);
        delete _bt_object;
        _bt_object = nullptr;
        _owns_bt_object = false;
    }
    if (!_detached)
        world()->detach(this);
    // Compared only: the Bullet object is gone already.
    Phantom::forget_object(bt_object);
}

void CollisionObject::filter_words(i32& group, i32& mask) const
{
    if (!_default_filter) {
        group = i32(_group);
        mask = i32(_mask);
        return;
    }
    // Bullet's own choice for an object added without a filter.
    const bool dynamic = _bt_object && _bt_object->getInternalType() == btCollisionObject::CO_RIGID_BODY &&
                         !_bt_object->isStaticOrKinematicObject();
    // Bullet's DefaultFilter is 1, StaticFilter 2 and AllFilter -1. A dynamic body gets 1 and -1,
    // anything else 2 and -3, so two static objects fail the test (2 & -3 is 0) and make no pair.
    group = dynamic ? i32(btBroadphaseProxy::DefaultFilter) : i32(btBroadphaseProxy::StaticFilter);
    mask = dynamic ? i32(btBroadphaseProxy::AllFilter)
                   : i32(btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
}

void CollisionObject::add_to_world()
{
    i32 group = 0, mask = 0;
    filter_words(group, mask);
    btDiscreteDynamicsWorld* bt_world = world()->dynamics_world();
    // Rigid bodies need Bullet's own call, which also applies gravity and lists them for
    // simulation. A type outside the three returns before _enabled is set.
    switch (_bt_object->getInternalType()) {
    case btCollisionObject::CO_COLLISION_OBJECT:
    case btCollisionObject::CO_GHOST_OBJECT: bt_world->addCollisionObject(_bt_object, group, mask); break;
    case btCollisionObject::CO_RIGID_BODY:
        bt_world->addRigidBody(static_cast<btRigidBody*>(_bt_object), group, mask);
        break;
    default: return;
    }
    _enabled = true;
}

void CollisionObject::remove_from_world()
{
    btDiscreteDynamicsWorld* bt_world = world()->dynamics_world();
    switch (_bt_object->getInternalType()) {
    case btCollisionObject::CO_COLLISION_OBJECT:
    case btCollisionObject::CO_GHOST_OBJECT: bt_world->removeCollisionObject(_bt_object); break;
    case btCollisionObject::CO_RIGID_BODY: bt_world->removeRigidBody(static_cast<btRigidBody*>(_bt_object)); break;
    default: return;
    }
    _enabled = false;
}

void CollisionObject::apply_enabled(bool on)
{
    // Tested before add_to_world or remove_from_world, which use the world and the object without
    // a check.
    if (_detached || _bt_object == nullptr) {
        log::warning(ObjectChannel, "the physics world has stopped, ignoring\n");
        return;
    }
    if (on) {
        TARNEL_ASSERT(!_enabled);
        add_to_world();
    } else {
        TARNEL_ASSERT(_enabled);
        remove_from_world();
    }
}

void CollisionObject::set_enabled(bool on)
{
    if (on != _enabled)
        apply_enabled(on);
}

void CollisionObject::insert_filtered(i32 group, i32 mask)
{
    // An object out of the world has nothing to re-insert; the next add_to_world picks up the
    // stored filter.
    if (!_enabled || _detached)
        return;
    btDiscreteDynamicsWorld* bt_world = world()->dynamics_world();
    switch (_bt_object->getInternalType()) {
    case btCollisionObject::CO_COLLISION_OBJECT:
    case btCollisionObject::CO_GHOST_OBJECT:
        // Bullet takes the filter when an object is added, so a change means remove and add.
        // _enabled stays true throughout.
        bt_world->removeCollisionObject(_bt_object);
        bt_world->addCollisionObject(_bt_object, group, mask);
        break;
    case btCollisionObject::CO_RIGID_BODY:
        bt_world->removeRigidBody(static_cast<btRigidBody*>(_bt_object));
        bt_world->addRigidBody(static_cast<btRigidBody*>(_bt_object), group, mask);
        break;
    default: break;
    }
}

void CollisionObject::set_filter(u32 group, u32 mask)
{
    _group = group;
    _mask = mask;
    // From here on a zero word is taken literally, unlike in the constructor, where it selects
    // Bullet's default.
    _default_filter = false;
    insert_filtered(i32(group), i32(mask));
}

void CollisionObject::set_filter_by_names(const char* group_names, const char* mask_names)
{
    warn_unknown_groups(group_names);
    warn_unknown_groups(mask_names);
    set_filter(da::TagSet::parse("CollisionGroup", group_names ? group_names : ""),
               da::TagSet::parse("CollisionGroup", mask_names ? mask_names : ""));
}

void CollisionObject::set_collidable(bool on)
{
    i32 group = 0, mask = 0;
    filter_words(group, mask);
    // The zero mask is not stored, so a later reinsert or enable brings the full mask back. While
    // the object is disabled the call changes nothing.
    insert_filtered(group, on ? mask : 0);
}

void CollisionObject::reinsert()
{
    i32 group = 0, mask = 0;
    // Worked out afresh: with the default filter, a body changed from static to dynamic goes from
    // group 2 to group 1.
    filter_words(group, mask);
    insert_filtered(group, mask);
}

void CollisionObject::activate(bool force)
{
    if (_bt_object) {
        _bt_object->activate(force);
        keep_awake_if_plain();
    }
}

void CollisionObject::keep_awake_if_plain()
{
    // isActive is false for a sleeping or simulation-disabled object, so callers that wake the
    // object must do so before this call.
    if (_bt_object->getInternalType() == btCollisionObject::CO_COLLISION_OBJECT && _bt_object->isActive())
        world()->keep_awake_for_step(this);
}

void CollisionObject::refresh_bounds()
{
    btDiscreteDynamicsWorld* bt_world = world()->dynamics_world();
    if (bt_world != nullptr && _bt_object != nullptr && _bt_object->getBroadphaseHandle() != nullptr)
        bt_world->updateSingleAabb(_bt_object);
}

bool CollisionObject::is_active() const
{
    return _bt_object != nullptr && bt_active(*_bt_object);
}

u32 CollisionObject::userdata(u32 userdata_i) const
{
    TARNEL_ASSERT(userdata_i < (sizeof(_userdata) / sizeof(_userdata[0])));
    // The range test repeats the assertion, so that execution going on past it reads 0 instead of
    // memory behind the array.
    return userdata_i < 2 ? _userdata[userdata_i] : 0;
}

void CollisionObject::set_userdata(u32 value, u32 userdata_i)
{
    TARNEL_ASSERT(userdata_i < (sizeof(_userdata) / sizeof(_userdata[0])));
    if (userdata_i < 2)
        _userdata[userdata_i] = value;
}

void CollisionObject::set_xform(const Matrix4& m)
{
    if (_bt_object == nullptr) {
        if (core::report_assertion("_obj", "", __FILE__, __LINE__, false))
            TARNEL_DEBUG_BREAK();
        return;
    }
    to_bt_transform(m, _bt_object->getWorldTransform());
    // true wakes static and kinematic bodies too, which Bullet otherwise leaves as they are.
    _bt_object->activate(true);
    keep_awake_if_plain();
}

namespace {

// A plain object moved while asleep would not have its pairs with sleeping bodies tested where it
// went: it stays awake for the next step, as a moved object does.
void wake_plain_for_step(btCollisionObject* o)
{
    if (o->getInternalType() == btCollisionObject::CO_COLLISION_OBJECT && o->getActivationState() == ISLAND_SLEEPING)
        o->setActivationState(ACTIVE_TAG);
}

} // namespace

void CollisionObject::set_rotation(const Vector3& x, const Vector3& y, const Vector3& z)
{
    // setValue takes rows, so each axis is spread over three of them. A quarter turn about z, x =
    // (0, 1, 0) and y = (-1, 0, 0), gives the rows (0, -1, 0), (1, 0, 0), (0, 0, 1).
    _bt_object->getWorldTransform().getBasis().setValue(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    wake_plain_for_step(_bt_object);
    keep_awake_if_plain();
}

void CollisionObject::set_position(float x, float y, float z)
{
    _bt_object->getWorldTransform().setOrigin(btVector3(x, y, z) * world_scale);
    wake_plain_for_step(_bt_object);
    keep_awake_if_plain();
}

Matrix4 CollisionObject::get_xform() const
{
    // Goes through the virtual get_bt_transform, so an override of it also changes get_rotation
    // and get_aabb.
    return from_bt_transform(get_bt_transform());
}

Matrix3 CollisionObject::get_rotation() const
{
    const btMatrix3x3& b = get_bt_transform().getBasis();
    Matrix3 r;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r.m[3 * row + c] = b[row][c];
    return r;
}

const btTransform& CollisionObject::get_bt_transform() const
{
    return _bt_object->getWorldTransform();
}

AABB CollisionObject::get_aabb() const
{
    btVector3 lo(0, 0, 0), hi(0, 0, 0);
    // Asks the shape, not the broadphase, so the box is current even before refresh_bounds.
    // Without a shape it stays a zero box at the world origin.
    if (_shape && _shape->bt_shape())
        _shape->bt_shape()->getAabb(get_bt_transform(), lo, hi);
    const float inv = 1.0f / world_scale;
    AABB box;
    box.min_pt = from_bt(lo) * inv;
    box.max_pt = from_bt(hi) * inv;
    return box;
}

void CollisionObject::get_world_bounds(float out[6]) const
{
    const AABB box = get_aabb();
    out[0] = box.min_pt.x;
    out[1] = box.min_pt.y;
    out[2] = box.min_pt.z;
    out[3] = box.max_pt.x;
    out[4] = box.max_pt.y;
    out[5] = box.max_pt.z;
}

} // namespace tarnel::phys
