// The collision rule: one projectile hit or collider contact, decided by the tags of the entity
// that was hit (the object) and of the hitter (the self): damage to an enemy or to the player,
// an enemy's death, an exploding fuel tank, a shattered destructible, a struck breakable obstacle
// or an impact on the world. It spawns the impact effect and removes what dies at once. The
// branch is a table walked in order, each row the tags the object must have, the tags it and the
// hitter must not have and the handler of that kind; the enemies' kinds are a table of their own.
#include "Vesk/mission/vesk_MissionRules.h"

#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Random.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/parts/g_CollisionEventProps.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Quarn/quarn_EntityPart_Health.h"
#include "Vesk/mission/vesk_ScoreCalc.h"

namespace tarnel::vesk {

// The tag masks the rule tests, looked up once per event (the tag set may be registered anew).
struct CollisionTags {
    u32 invincible = game::ParseEntityTags("Invincible");
    u32 dying = game::ParseEntityTags("Dying");
    u32 vanishing = game::ParseEntityTags("Vanishing");
    u32 rocket = game::ParseEntityTags("Rocket");
    u32 fuel = game::ParseEntityTags("Fuel");
    u32 breakable = game::ParseEntityTags("Breakable");
    u32 player_projectile = game::ParseEntityTags("PlayerProjectile");
    u32 boss = game::ParseEntityTags("Boss");
};

// One hit as the handlers see it: the two entities, the point, the world's normal there, the tag
// masks, the object's hit points left after an enemy's damage, and what the hit leaves: the impact
// effect and where, which of the two entities are removed at once, whether the object was
// destroyed by the rule.
struct CollisionHit {
    CollisionHit(const MissionRules::Input& input, const CollisionTags& tags) : in(input), t(tags) {}

    // The call's record.
    const MissionRules::Input& in;
    const CollisionTags& t;
    game::Handle object = game::InvalidHandle;
    game::Handle self = game::InvalidHandle;
    Vector3 point;
    Vector3 normal;
    bool self_rocket = false;
    i32 hp_left = 0;
    const char* impact = nullptr;
    Vector3 impact_at;
    bool remove_object = true;
    bool remove_self = true;
    bool destroyed = false;
};

namespace {

// The entity variables of a destructible's vanishing.
struct VanishVars {
    u32 vanish_type = core::hash_string("vanish_type");
    u32 fracture_anim = core::hash_string("fracture_anim");
};

bool has(game::Handle entity, u32 mask)
{
    return entity != game::InvalidHandle && game::EntityHasTag(entity, mask);
}

// A row of a rule table: the tags the object has every one of, the tags it has none of and the
// tags the hitter has none of (each a list of names, "" for no test), and the handler of the kind.
struct CollisionRule {
    const char* object_has;
    const char* object_lacks;
    const char* self_lacks;
    void (MissionRules::*handle)(CollisionHit&);

    bool matches(game::Handle object, game::Handle self) const
    {
        if (object_has[0] != 0) {
            const u32 need = game::ParseEntityTags(object_has);
            for (u32 bit = 1; bit != 0; bit <<= 1)
                if ((need & bit) != 0 && !has(object, bit))
                    return false;
        }
        return (object_lacks[0] == 0 || !has(object, game::ParseEntityTags(object_lacks))) &&
               (self_lacks[0] == 0 || !has(self, game::ParseEntityTags(self_lacks)));
    }
};

// Walks the table to the first row that matches and runs its handler.
template <size_t N>
void walk(const CollisionRule (&rows)[N], MissionRules& rules, CollisionHit& h)
{
    for (const CollisionRule& r : rows) {
        if (r.matches(h.object, h.self)) {
            (rules.*r.handle)(h);
            return;
        }
    }
}

game::Handle owner_entity(game::Handle part)
{
    return part == game::InvalidHandle ? game::InvalidHandle : game::GetPartOwnerV(part);
}

Vector3 position_of(game::Handle entity)
{
    Vector3 p;
    game::GetEntityPosition(&p, entity);
    return p;
}

// Generators of the drone and destructible drops: class-wide, unseeded until their first draw of
// a run (the mission start resets them).
Random& drone_random()
{
    static quarn::ClassRandom r;
    return r;
}

Random& destructible_random()
{
    static quarn::ClassRandom r;
    return r;
}

// A dead object is gone already (nothing to remove); an invincible one stays.
void forget_dead_or_invincible(CollisionHit& h)
{
    if (h.object != game::InvalidHandle && !game::IsEntityAlive(h.object)) {
        h.object = game::InvalidHandle;
        h.remove_object = false;
    }
    if (has(h.object, h.t.invincible))
        h.remove_object = false;
}

// The exceptions after the branch: a rocket always explodes at the point; an invincible fuel tank,
// a dying or vanishing object and a fuel hitter keep what they are and show no impact.
void spare_what_outlives_the_hit(CollisionHit& h)
{
    const CollisionTags& t = h.t;
    if (h.self_rocket) {
        h.impact = "RocketExplosion";
        h.impact_at = h.point;
    }
    if (has(h.object, t.fuel) && has(h.object, t.invincible)) {
        h.remove_object = false;
        h.remove_self = false;
        h.impact = nullptr;
    }
    if (has(h.object, t.dying)) {
        h.remove_object = false;
        h.impact = nullptr;
    }
    if (has(h.object, t.vanishing) && !h.destroyed) {
        h.remove_object = false;
        h.impact = nullptr;
    }
    if (has(h.self, t.fuel)) {
        h.remove_self = false;
        h.impact = nullptr;
    }
}

// What dies at once: the object, and the hitter while it lives.
void remove_what_dies(const CollisionHit& h)
{
    if (h.remove_object && h.object != game::InvalidHandle)
        game::KillEntity(h.object);
    if (h.remove_self && h.self != game::InvalidHandle && game::IsEntityAlive(h.self))
        game::KillEntity(h.self);
}

} // namespace

void MissionRules::on_collision(const Input& in, const game::PropSet& props)
{
    // The kinds of object a hit can meet, by its tags and the hitter's; the last row claims the
    // world and any entity no other row claims.
    static constexpr CollisionRule Kinds[] = {
        {"Enemy", "Invincible,Dying,Vanishing", "", &MissionRules::hit_enemy},
        {"HumanControlled", "", "", &MissionRules::hit_player},
        {"Fuel", "Invincible", "Fuel", &MissionRules::hit_fuel_tank},
        {"Destructible", "", "", &MissionRules::hit_destructible},
        {"", "", "", &MissionRules::hit_world},
    };
    const game::CollisionEventProps& n = game::collision_event_props();
    const CollisionTags t;
    CollisionHit h{in, t};
    // The two entities, from the projectile form or the collider form.
    h.point = props.get_vector3(n.point);
    h.normal = props.get_vector3(n.normal);
    if (props.has(n.part) && props.has(n.self_part)) {
        h.object = owner_entity(props.get_handle(n.part));
        h.self = owner_entity(props.get_handle(n.self_part));
    } else if (props.has(n.object_part) && props.has(n.collider_part)) {
        h.object = owner_entity(props.get_handle(n.object_part));
        h.self = owner_entity(props.get_handle(n.collider_part));
    } else {
        // Neither entity is known: nothing is spawned or removed.
        core::report_assertion("", "kaboom!", __FILE__, __LINE__, false);
        return;
    }
    h.impact_at = h.point;
    h.self_rocket = has(h.self, t.rocket);
    forget_dead_or_invincible(h);
    walk(Kinds, *this, h);
    if (has(h.object, t.breakable))
        strike_breakable(h);
    spare_what_outlives_the_hit(h);
    if (h.impact != nullptr && h.impact[0] != 0)
        _owner.spawn_at(h.impact, Matrix4::make_translation(h.impact_at.x, h.impact_at.y, h.impact_at.z));
    // A boss the hit removes leaves the fight first: a boss that stayed registered would hold the
    // mount in front of its empty place for the rest of the run.
    if (h.remove_object && has(h.object, t.boss))
        _bosses.remove_boss(h.object);
    remove_what_dies(h);
}

void MissionRules::hit_enemy(CollisionHit& h)
{
    // The enemies' kinds; the last row claims any other enemy.
    static constexpr CollisionRule EnemyKinds[] = {
        {"Mine", "", "", &MissionRules::hit_mine},
        {"Rocket", "", "", &MissionRules::hit_rocket},
        {"Drone", "", "", &MissionRules::hit_drone},
        {"", "", "", &MissionRules::hit_other_enemy},
    };
    game::Handle health = game::InvalidHandle;
    game::FindPartByClass(&health, h.object, ShortName(quarn::HealthPart::ClassName));
    h.hp_left = health != game::InvalidHandle ? quarn::HealthPart::damage(health, 1) : 0;
    if (h.hp_left > 0) {
        _owner.spawn_at("PlasmaHitMetal", Matrix4::make_translation(h.point.x, h.point.y, h.point.z));
        h.impact = "PlasmaHitMetal";
        h.impact_at = h.point;
        h.remove_object = false;
        flash_shell(h.object);
    }
    walk(EnemyKinds, *this, h);
    if (h.hp_left <= 0) {
        _score.kill_bonus(h.object, h.self);
        if (h.in.mode == GameMode::Tutorial)
            _tutorial.tutorial_count();
    }
}

void MissionRules::hit_mine(CollisionHit& h)
{
    h.impact = "PlasmaHitMetal";
    h.impact_at = position_of(h.object);
    kill_entity(h.object, h.self);
    h.remove_object = false;
    h.destroyed = true;
}

void MissionRules::hit_rocket(CollisionHit& h)
{
    h.impact = "RocketExplosion";
    h.impact_at = position_of(h.object);
    h.remove_object = true;
}

void MissionRules::hit_drone(CollisionHit& h)
{
    if (h.hp_left > 0)
        return;
    h.impact = "PlasmaHitMetal";
    h.impact_at = position_of(h.object);
    if (!drop_item(h.in, h.object)) {
        Random& r = drone_random();
        if (r.chance(0.8f)) {
            game::Handle pickup = game::InvalidHandle;
            spawn_pickup(h.in, &pickup, h.object, r.chance(0.2f) ? "FuelSmall" : "FuelTiny");
        }
    }
    if (h.self_rocket) {
        h.remove_object = true;
    } else {
        kill_entity(h.object, h.self);
        h.remove_object = false;
        h.destroyed = true;
    }
}

void MissionRules::hit_other_enemy(CollisionHit& h)
{
    h.impact = "PlasmaHitMetal";
    h.impact_at = h.point;
}

void MissionRules::hit_player(CollisionHit& h)
{
    if (!_owner.dying() && !_owner.drifting_out())
        hit_by_bullet(h.in, h.point, h.self);
    h.remove_object = false;
}

void MissionRules::hit_fuel_tank(CollisionHit& h)
{
    _owner.spawn_at("ExplosionFuel", Matrix4::make_translation(h.point.x, 0.0f, h.point.z));
    h.impact = "FuelExplosion";
    h.impact_at = position_of(h.object);
    _camera.camera_anim("explosion.fuel", 1.2f, 1.0f);
}

void MissionRules::hit_destructible(CollisionHit& h)
{
    static const VanishVars n;
    const char* vanish_type = nullptr;
    if (!game::GetEntityVarText(h.object, n.vanish_type, &vanish_type) || vanish_type == nullptr || vanish_type[0] == 0)
        vanish_type = nullptr;
    _score.break_bonus(h.object, h.self);
    Random& r = destructible_random();
    if (r.chance(0.5f)) {
        const bool material = h.in.mode == GameMode::Campaign && r.chance(0.5f);
        game::Handle pickup = game::InvalidHandle;
        spawn_pickup(h.in, &pickup, h.object, material ? "PickupMaterial" : "FuelSmall");
    }
    if (vanish_type == nullptr) {
        kill_entity(h.object, h.self);
        h.remove_object = false;
        h.destroyed = true;
        return;
    }
    Matrix4 m;
    game::GetEntityXform(&m, h.object);
    const game::Handle shattered = _owner.spawn_at(vanish_type, m);
    if (shattered == game::InvalidHandle)
        return;
    game::Handle motion = game::InvalidHandle;
    game::FindPartByClass(&motion, shattered, ShortName(game::KeyframedMotionPart::ClassName));
    if (motion == game::InvalidHandle)
        core::report_assertion("a.is_valid()", "", __FILE__, __LINE__, false);
    const char* anim = nullptr;
    if (!game::GetEntityVarText(shattered, n.fracture_anim, &anim) || anim == nullptr)
        core::report_assertion("ani", "", __FILE__, __LINE__, false);
    else if (motion != game::InvalidHandle) {
        // The variable names a clip of the game's package, played once as the only node.
        _aim.play_clip(motion, anim);
    }
    kill_entity(shattered, h.self);
}

void MissionRules::hit_world(CollisionHit& h)
{
    h.impact = has(h.self, h.t.player_projectile) ? "PlasmaHitStone" : "LaserHitStone";
    h.impact_at = h.point + h.normal;
}

void MissionRules::strike_breakable(CollisionHit& h)
{
    game::Handle behaviour = game::InvalidHandle;
    game::FindPartByClass(&behaviour, h.object, ShortName(game::BehaviourPart::ClassName));
    if (behaviour != game::InvalidHandle)
        game::SendBehaviourEvent(behaviour, game::Event("TakeHit"));
    if (has(h.self, h.t.player_projectile))
        _score.break_bonus(h.object, h.self);
    h.remove_object = false;
}

} // namespace tarnel::vesk
