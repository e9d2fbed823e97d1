// The Collider part: an entity's collision volume, either a solid object that bodies collide
// with or a phantom that reports what enters, touches and leaves it.
//
// Contract: a Collider whose desc names an enter, leave or contact event or an enter or leave
// action is a tracked phantom (owner kind phys::OwnerPhantom) listened to by its own record;
// otherwise collision_response_enabled gives a solid object (phys::OwnerColliderObject) or an
// untracked phantom that raises nothing; either of these two with a mask of its own has its way
// between two physics updates swept for the tracked phantoms (phys::Phantom::set_swept), so a
// long frame cannot jump it past a trigger or a pickup. User word 0 of the object is the part's handle. The
// volume stands at the entity node's world matrix × the local transform, or, with an attach
// locator, follows the attach node (hung on the entity's skeletal mesh) at every class update.
// The shape is scaled by the entity's world scale (inherit_entity_scale) or by the local
// transform's. Enter, leave and contact events are broadcast at once to the world's listeners
// with the properties listed in the .cpp; enter and leave actions go to the first Behaviour part
// of the host entity and/or of the other object's entity. A listener may kill the Collider's own
// entity during a notification: the part then calls and sends nothing more. Shutdown releases
// the phantom (leave notifications for what is still inside), deletes the shape and takes the
// attach node off its skeletal mesh. Without a shape (physics world not started) the part holds
// no object and every operation on it does nothing. Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Physics20/phys_CollisionDesc.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Visualization30/v3_NullNode.h"

namespace tarnel::game {

struct ColliderPart final : phys::PhantomListener {
    // What one notification sends to Behaviour parts.
    struct BehaviourNotice {
        bool target_host_entity;
        bool target_other_entity;
        ShortName action; // empty: nothing is sent
    };
    struct Desc : da::Serializable<Desc, PartDesc> {
        struct EnterBehaviour : BehaviourNotice, da::Serializable<EnterBehaviour> {
            TARNEL_REFLECT(EnterBehaviour, "enter_behaviour", "enter_behaviour");
        };
        struct LeaveBehaviour : BehaviourNotice, da::Serializable<LeaveBehaviour> {
            TARNEL_REFLECT(LeaveBehaviour, "leave_behaviour", "leave_behaviour");
        };
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_Collider", "game.EntityPart.Collider.Desc");
        bool inherit_entity_scale;
        bool collision_response_enabled;
        phys::CollisionDesc collision;
        void check_values(const char* part_class) { collision.check_values(part_class); }
        ShortName enter_event;
        ShortName leave_event;
        ShortName contact_event;
        EnterBehaviour enter_behaviour;
        LeaveBehaviour leave_behaviour;

        // True when the desc makes a tracked phantom: an event name or an action is set.
        bool raises_anything() const;
        // The create functions of the three types, description first.
        static void register_types();
    };

    static constexpr u32 TypeCode = ColliderTypeCode;
    static constexpr const char* ClassName = "Collider";
    enum Flags : u8 { Active = 1, Attached = 2, Swept = 4 };

    void init(const Desc& desc, viz3::Node3D* entity_node, EntityScene* scene);
    // The part-class template's release hook: the shutdown below.
    void release(EntityScene* scene);
    void shutdown();
    void update(f32 dt);
    void set_xform(const Matrix4& world);
    void sync_xform();
    void dump(u32 indent);
    void* query(Event& request);

    void on_enter(phys::CollisionObject* other) override;
    void on_contact(phys::CollisionObject* other, Vector3 point, Vector3 normal, float distance) override;
    void on_leave(phys::CollisionObject* other) override;

    Handle handle() const;
    bool is_active() const { return (_flags & Active) != 0; }

    // Game code: each takes the handle of a live Collider part (others are refused by the pool).
    static void set_enabled(Handle part, bool on);
    static void set_local_xform(Handle part, const Matrix4& local);
    // Minimum x, y, z then maximum x, y, z; zeros for a part without an object.
    static void get_bounds(Handle part, float out[6]);

    const Desc* _desc = nullptr;
    phys::CollisionShape* _shape = nullptr;
    phys::CollisionObject* _object = nullptr;
    phys::Phantom* _phantom = nullptr;
    viz3::Node3D* _entity_node = nullptr;
    viz3::NullNode _attach_node;
    Matrix4 _local_xform;
    u8 _flags = 0;

private:
    // The enter and leave notifications: event id, property order and behaviour block differ.
    void notify(phys::CollisionObject* other, const ShortName& event_id, bool collider_first,
                const BehaviourNotice& behaviour);
};

class ColliderPartClass final : public EntityImpl<ColliderPart> {
public:
    static ColliderPartClass& instance();
};

using ColliderPool = ColliderPartClass::Pool;

} // namespace tarnel::game
