// The Projectile part: flies its entity along its heading, may home on tagged entities and spin
// about its heading, tests every move against the physics world, reports a hit at once and runs
// an energy curve that fades the entity's fading parts and ends its life.
//
// Contract: each update (while entity life times run) takes the entity transform set since the
// last one, turns the heading toward the homing course, moves by velocity × dt along the stored
// Z axis (a scaled transform flies faster), spins, writes the entity transform and tests the
// move: a sweep of the desc's shape when it has one and the shape is convex, else a ray that
// reaches length / 2 behind the old and ahead of the new position. A hit broadcasts the contact
// event (also with an empty name) with "point", "normal", "part" (the hit part for owner kinds
// 20, 31 and 32, else InvalidHandle) and "self_part"; then, with die_on_contact, the entity is
// killed unless a listener already killed it. When the move meets nothing, it is tested again
// as seen from each swept mover in the mask (phys::Phantom::set_swept: the mount's body, the
// enemies' volumes): a mover that moved since the last physics update, from where the shot stood
// relative to the mover's place at that update to where it stands now; a mover that stands where
// that update found it (one moved after the shots in a frame), the shot's last move (when it was
// made in the step that update closed) from where it started relative to the mover's way in that
// step: a long frame in which shot and mover cross or close in cannot let them pass, a crossing
// after the shots is met one update late. A frame with a hit does not advance the energy
// curve. The curve runs over the desc's points in list order; a segment whose time span is not
// positive is never interpolated (the energy holds until its end time, then the curve moves
// on); reaching the last point's time kills the entity. With fade_by_energy the energy goes to
// FadeEntityParts. Homing searches the entity tree every selection interval once the activation
// delay has run out; a target is chosen by the tests listed in the .cpp, the nearest in the XZ
// plane winning (the earlier of equal ones). Since every update takes the part's own transform
// write back as a new pickup, which resets the course to the heading, the heading turns only in
// the updates that choose a target, by dt / course_correction_interval of the angle (capped at
// all of it). The sweep object never enters the physics world. Main thread only; the target
// search shares one candidate list and is not reentrant.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CArray.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"
#include "Core/math/Blended.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Physics20/phys_CollisionDesc.h"

namespace tarnel::phys {
class CollisionObject;
class CollisionShape;
} // namespace tarnel::phys

namespace tarnel::game {

struct Entity;

struct ProjectilePart {
    struct Desc : da::Serializable<Desc, PartDesc> {
        struct Movement : da::Serializable<Movement> {
            TARNEL_REFLECT(Movement, "movement", "movement");
            f32 velocity; // world units per second
        };
        struct Targeting : da::Serializable<Targeting> {
            TARNEL_REFLECT(Targeting, "targeting", "targeting");
            bool enabled;
            bool front_only;
            f32 activation_delay;
            f32 lockon_range;
            f32 lockon_angle; // degrees, half-angle of the cone
            f32 lockon_lookahead;
            f32 cutoff_distance;
            f32 target_selection_interval;
            f32 course_correction_interval;
            da::TagSetValue entity_tags; // "game.Entity.Tags"
        };
        struct Rotation : da::Serializable<Rotation> {
            TARNEL_REFLECT(Rotation, "rotation", "rotation");
            bool enabled;
            f32 speed; // degrees per second
        };
        struct Point : da::Serializable<Point> {
            TARNEL_REFLECT(Point, "point", "point");
            f32 time;
            f32 energy;
        };
        struct Decay : da::Serializable<Decay> {
            static constexpr u32 MaxPoints = 4;
            TARNEL_REFLECT(Decay, "decay", "decay");
            bool fade_by_energy;
            CArray<Point, MaxPoints> point;
        };
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_Projectile", "game.EntityPart.Projectile.Desc");
        phys::CollisionDesc collision;
        void check_values(const char* part_class) { collision.check_values(part_class); }
        f32 length;
        ShortName contact_event;
        bool die_on_contact;
        Movement movement;
        Targeting targeting;
        Rotation rotation;
        Decay decay;

        // The create functions of the six types, description first.
        static void register_types();
    };

    static constexpr u32 TypeCode = ProjectileTypeCode;
    static constexpr const char* ClassName = "Projectile";
    enum TargetingBits : u8 { HomingOn = 1, FrontOnly = 2 };
    // XformHeld: set_xform stored the entity's world transform in _xform, so the next update
    // takes it from there instead of reading the entity again.
    // MoveKept: _move_from and _move_pass hold the last move tested against the movers.
    enum StateBits : u8 { XformPending = 1, FadeByEnergy = 2, DieOnContact = 4, XformHeld = 8, MoveKept = 16 };

    ProjectilePart() = default;
    ProjectilePart(const ProjectilePart&) = delete;
    ProjectilePart& operator=(const ProjectilePart&) = delete;

    void init(const Desc& desc, viz3::Node3D* node, EntityScene* scene);
    void release(EntityScene* scene);
    void update(f32 dt);
    void set_xform(const Matrix4& world);
    void dump(u32 indent);
    void find_target(f32 dt);

    Handle handle() const;

    // Game code: each takes the handle of a live Projectile part (others are refused by the pool).
    static void set_enabled(Handle part, bool on);
    static void set_activation_delay(Handle part, f32 seconds);

    phys::CollisionShape* _shape = nullptr;
    phys::CollisionObject* _collision_object = nullptr;
    u32 _group = 0;
    u32 _mask = 0;
    f32 _length = 0.0f;
    ShortName _contact_event;
    f32 _velocity = 0.0f;
    Handle _owner = InvalidHandle;
    u8 _targeting = 0;
    u32 _entity_tags = 0;
    f32 _lockon_range = 0.0f;
    f32 _lockon_cos = 0.0f;
    f32 _lockon_lookahead = 0.0f;
    f32 _cutoff_distance = 0.0f;
    f32 _selection_countdown = 0.0f;
    f32 _activation_countdown = 0.0f;
    f32 _selection_interval = 0.0f;
    f32 _correction_interval = 0.0f;
    BlendedVector3 _course;
    u8 _spin = 0;
    f32 _spin_speed = 0.0f;
    f32 _roll = 0.0f;
    Vector3 _reference;
    Matrix4 _xform;
    u8 _state = 0;
    f32 _energy = 1.0f;
    f32 _decay_time = 0.0f;
    const Desc::Point* _segment_start = nullptr;
    const Desc::Point* _segment_end = nullptr;
    const Desc::Point* _last_point = nullptr;
    Array<Handle> _ignored_targets;
    Vector3 _move_from;           // where the last move tested against the movers started
    u32 _move_pass = 0;           // phys::Phantom::pass_count() at that move
    Handle _self = InvalidHandle; // its own handle, kept: the pool works it out by division
    // The owner's record: a part lives no longer than its entity, so each update writes the
    // transform without looking the entity up.
    Entity* _entity = nullptr;

private:
    // The contact test of the move from p0 to p1; true when it ended this part's update.
    bool test_contact(const Vector3& p0, const Vector3& p1, const Vector3& z);
    // The contact event of a hit and the kill that may follow.
    void report_contact(phys::CollisionObject* hit, const Vector3& point, const Vector3& normal);
    // The first object of those groups on the move p0 -> p1 (heading z): false when none.
    bool query_move(const Vector3& p0, const Vector3& p1, const Vector3& z, u32 groups, phys::CollisionObject*& hit,
                    Vector3& point, Vector3& normal) const;
    // query_move of a part with a swept object.
    bool sweep_move(const Vector3& p0, const Vector3& p1, u32 groups, phys::CollisionObject*& hit, Vector3& point,
                    Vector3& normal) const;
    // The move p0 -> p1 as each swept mover in the mask saw it, against that mover only (see the
    // contract above); false when none is met. Only movers whose bounds the move comes within the
    // shot's reach of are queried. last_kept: the last move (from last_from to p0) was made in
    // the step the last physics update closed.
    bool query_movers(const Vector3& p0, const Vector3& p1, const Vector3& z, bool last_kept, const Vector3& last_from,
                      phys::CollisionObject*& hit, Vector3& point, Vector3& normal);
    // How far the shot's test reaches from its path: half its length for the ray, the bounding
    // sphere of its swept shape.
    f32 move_reach() const;
    void run_energy_curve(f32 dt);
};

class ProjectilePartClass final : public EntityImpl<ProjectilePart> {
public:
    static ProjectilePartClass& instance();
    // Nothing while entity life times are switched off.
    void update(f32 dt) override;
};

using ProjectilePool = ProjectilePartClass::Pool;

// Registers the Collider and Projectile description types and provides both part classes to
// the entity system.
void ProvideColliderAndProjectilePartClasses();

} // namespace tarnel::game
