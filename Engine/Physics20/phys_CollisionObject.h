// Collision objects: a collision shape placed in the physics world with a group word, a mask word,
// an owner kind and two user-data words that lead query results back to their owner.
//
// Contract: objects exist only while the physics world is started; create answers null (logged)
// otherwise. Group and mask are 32-bit sets of "CollisionGroup" bits and reach Bullet whole. An
// object made with a zero group or mask takes Bullet's default filter for its kind, and every
// later re-insertion (enable, reinsert, collidable, body type) uses that default again; the stored
// words then read all ones for plain objects and as given for derived ones. When the world stops
// first, it takes its live objects out of Bullet: they can still be destroyed, nothing else. The
// shape is not owned and must outlive the object. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Core/math/AABB.h"
#include "Core/math/Matrix3.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"

class btCollisionObject;
class btTransform;

namespace tarnel::phys {

class CollisionShape;

// What an object's owner kind says user word 0 holds: a part handle for every kind but none and
// world geometry. The Collider also accepts ColliderLegacy.
enum OwnerKind : u32 {
    OwnerNone = 0,
    OwnerColliderLegacy = 10,
    OwnerRigidBody = 20, // RigidBody parts and BreakableMesh bodies (word 1: the bone)
    OwnerPhantom = 31,
    OwnerColliderObject = 32,
    OwnerWorldGeometry = 40,
};

class CollisionObject {
public:
    // Bullet's internal object types that the engine tells apart.
    enum BtType : i32 { btTypeObject = 1, btTypeRigidBody = 2, btTypeGhost = 4 };

    // A plain object, enabled in the world; null when the world is not started or shape is null.
    static CollisionObject* create(CollisionShape* shape, u32 group, u32 mask);
    // Deletes through the virtual destructor (a phantom is released: it goes at the end of the
    // physics update); null is ignored. The object leaves every phantom's overlap list.
    static void destroy(CollisionObject* object);

    // The world transform from an engine matrix (scale dropped); wakes the object.
    virtual void set_xform(const Matrix4& m);
    // The basis gets the three axes as columns; the origin stays; no wake-up (a plain object is
    // kept awake for the next step all the same, so that the step takes its new place).
    virtual void set_rotation(const Vector3& x, const Vector3& y, const Vector3& z);
    // The origin in engine units; the basis stays; no wake-up (as set_rotation).
    virtual void set_position(float x, float y, float z);
    virtual Matrix4 get_xform() const;
    virtual Matrix3 get_rotation() const;
    virtual ~CollisionObject();
    // The Bullet world transform, Bullet units.
    virtual const btTransform& get_bt_transform() const;

    void set_world_xform(const Matrix4& m) { set_xform(m); }
    void get_world_xform(Matrix4& out) const { out = get_xform(); }
    // Minimum x, y, z then maximum x, y, z in engine units.
    void get_world_bounds(float out[6]) const;
    AABB get_aabb() const;

    // Stores both words and re-inserts the object with exactly these bits.
    void set_filter(u32 group, u32 mask);
    // Group and mask from tag lists of "CollisionGroup"; unknown names warn and add no bit.
    void set_filter_by_names(const char* group_names, const char* mask_names);
    // Re-inserts with the object's filter, or with mask 0 (colliding with nothing) when off.
    void set_collidable(bool on);
    void reinsert();
    // Adds to or takes out of the world; nothing when the state is the requested one.
    void set_enabled(bool on);
    // The same without the state test: a repeated call is reported as an assertion.
    void apply_enabled(bool on);
    void activate(bool force);
    // Brings the object's broadphase bounds to its transform now (else the next physics update
    // does), so that queries before that update find it where it stands; nothing out of the world.
    void refresh_bounds();
    // False while Bullet has the object asleep or its simulation disabled. A plain object sleeps
    // from the first simulation step after it was made, moved or woken (phys_World.h).
    bool is_active() const;

    u32 userdata(u32 userdata_i) const;
    void set_userdata(u32 value, u32 userdata_i);
    u32 owner_kind() const { return kind; }
    void set_owner_kind(u32 k) { kind = k; }

    u32 group() const { return _group; }
    u32 mask() const { return _mask; }
    bool is_enabled() const { return _enabled; }
    CollisionShape* shape() const { return _shape; }
    btCollisionObject* bt_object() const { return _bt_object; }
    // True once the world has stopped under the object.
    bool is_detached() const { return _detached; }

    u32 kind = 0; // the owner's object type code

protected:
    // Base of the derived objects: the words are stored as given; the derived class makes its
    // Bullet object and adds it.
    CollisionObject(u32 group, u32 mask);
    // Adds the Bullet object with the object's filter (set_filter's words, or Bullet's default
    // for the object's kind when made with a zero word).
    void add_to_world();
    void remove_from_world();
    // The filter the object is inserted with.
    void filter_words(i32& group, i32& mask) const;

    u32 _userdata[2] = {0, 0};
    u32 _group = 0;
    u32 _mask = 0;
    bool _enabled = false;
    bool _default_filter = false;
    bool _detached = false;
    bool _owns_bt_object = false;
    bool _awake_for_step = false; // in the world's list of plain objects to put to sleep
    CollisionShape* _shape = nullptr;
    btCollisionObject* _bt_object = nullptr;

private:
    friend class World;
    CollisionObject(CollisionShape* shape, u32 group, u32 mask);
    void insert_filtered(i32 group, i32 mask);
    // A plain object awake for the next step (made, moved or woken); other kinds are Bullet's.
    void keep_awake_if_plain();
};

// Engine matrix to Bullet transform: axes normalised (scale dropped), translation times the world
// scale; and back, translation divided by it.
void to_bt_transform(const Matrix4& m, btTransform& out);
Matrix4 from_bt_transform(const btTransform& t);

} // namespace tarnel::phys
