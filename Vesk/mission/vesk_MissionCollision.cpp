// The collision rule: one projectile hit or collider contact, decided by the tags of the entity
// that was hit (the object) and of the hitter (the self): damage to an enemy or to the player,
// an enemy's death, an exploding fuel tank, a shattered destructible, a struck breakable obstacle
// or an impact on the world. It spawns the impact effect and removes what dies at once.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Random.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Quarn/quarn_EntityPart_Health.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/mission/vesk_ScoreCalc.h"

namespace tarnel::vesk {

namespace {

// The tag masks the rule tests, looked up once per event (the tag set may be registered anew).
struct Tags {
    u32 enemy = game::ParseEntityTags("Enemy");
    u32 invincible = game::ParseEntityTags("Invincible");
    u32 dying = game::ParseEntityTags("Dying");
    u32 vanishing = game::ParseEntityTags("Vanishing");
    u32 mine = game::ParseEntityTags("Mine");
    u32 rocket = game::ParseEntityTags("Rocket");
    u32 drone = game::ParseEntityTags("Drone");
    u32 human = game::ParseEntityTags("HumanControlled");
    u32 fuel = game::ParseEntityTags("Fuel");
    u32 destructible = game::ParseEntityTags("Destructible");
    u32 breakable = game::ParseEntityTags("Breakable");
    u32 player_projectile = game::ParseEntityTags("PlayerProjectile");
    u32 boss = game::ParseEntityTags("Boss");
};

struct Props {
    u32 point = core::hash_string("point");
    u32 normal = core::hash_string("normal");
    u32 part = core::hash_string("part");
    u32 self_part = core::hash_string("self_part");
    u32 object_part = core::hash_string("object_part");
    u32 collider_part = core::hash_string("collider_part");
    u32 vanish_type = core::hash_string("vanish_type");
    u32 fracture_anim = core::hash_string("fracture_anim");
};

bool has(game::Handle entity, u32 mask) { return entity != game::InvalidHandle && game::EntityHasTag(entity, mask); }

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

// What a hit leaves: the impact effect and where, which of the two entities are removed at once,
// whether the object was destroyed by the rule.
struct HitOutcome {
    const char* impact = nullptr;
    Vector3 impact_at;
    bool remove_object = true;
    bool remove_self = true;
    bool destroyed = false;
};

// A dead object is gone already (nothing to remove); an invincible one stays.
void forget_dead_or_invincible(const Tags& t, game::Handle& object, HitOutcome& o)
{
    if (object != game::InvalidHandle && !game::IsEntityAlive(object)) {
        object = game::InvalidHandle;
        o.remove_object = false;
    }
    if (has(object, t.invincible))
        o.remove_object = false;
}

// The exceptions after the branch: a rocket always explodes at the point; an invincible fuel tank,
// a dying or vanishing object and a fuel hitter keep what they are and show no impact.
void spare_what_outlives_the_hit(const Tags& t, game::Handle object, game::Handle self, bool self_rocket,
                                 const Vector3& point, HitOutcome& o)
{
    if (self_rocket) {
        o.impact = "RocketExplosion";
        o.impact_at = point;
    }
    if (has(object, t.fuel) && has(object, t.invincible)) {
        o.remove_object = false;
        o.remove_self = false;
        o.impact = nullptr;
    }
    if (has(object, t.dying)) {
        o.remove_object = false;
        o.impact = nullptr;
    }
    if (has(object, t.vanishing) && !o.destroyed) {
        o.remove_object = false;
        o.impact = nullptr;
    }
    if (has(self, t.fuel)) {
        o.remove_self = false;
        o.impact = nullptr;
    }
}

// What dies at once: the object, and the hitter while it lives.
void remove_what_dies(game::Handle object, game::Handle self, const HitOutcome& o)
{
    if (o.remove_object && object != game::InvalidHandle)
        game::KillEntity(object);
    if (o.remove_self && self != game::InvalidHandle && game::IsEntityAlive(self))
        game::KillEntity(self);
}

} // namespace

void MissionStage::on_collision(const game::PropSet& props)
{
    static const Props n;
    const Tags t;
    // The two entities, from the projectile form or the collider form.
    const Vector3 point = props.get_vector3(n.point);
    game::Handle object = game::InvalidHandle;
    game::Handle self = game::InvalidHandle;
    if (props.has(n.part) && props.has(n.self_part)) {
        object = owner_entity(props.get_handle(n.part));
        self = owner_entity(props.get_handle(n.self_part));
    } else if (props.has(n.object_part) && props.has(n.collider_part)) {
        object = owner_entity(props.get_handle(n.object_part));
        self = owner_entity(props.get_handle(n.collider_part));
    } else {
        // Neither entity is known: nothing is spawned or removed.
        core::report_assertion("", "kaboom!", __FILE__, __LINE__, false);
        return;
    }
    HitOutcome o;
    o.impact_at = point;
    const bool self_rocket = has(self, t.rocket);
    forget_dead_or_invincible(t, object, o);
    // One branch, by the object's tags.
    if (has(object, t.enemy) && !has(object, t.invincible | t.dying | t.vanishing)) {
        // An enemy.
        game::Handle health = game::InvalidHandle;
        game::FindPartByClass(&health, object, ShortName(quarn::HealthPart::ClassName));
        const i32 left = health != game::InvalidHandle ? quarn::HealthPart::damage(health, 1) : 0;
        if (left > 0) {
            spawn_at("PlasmaHitMetal", Matrix4::make_translation(point.x, point.y, point.z));
            o.impact = "PlasmaHitMetal";
            o.impact_at = point;
            o.remove_object = false;
            flash_shell(object);
        }
        if (has(object, t.mine)) {
            o.impact = "PlasmaHitMetal";
            o.impact_at = position_of(object);
            kill_entity(object, self);
            o.remove_object = false;
            o.destroyed = true;
        } else if (has(object, t.rocket)) {
            o.impact = "RocketExplosion";
            o.impact_at = position_of(object);
            o.remove_object = true;
        } else if (has(object, t.drone)) {
            if (left <= 0) {
                o.impact = "PlasmaHitMetal";
                o.impact_at = position_of(object);
                if (!drop_item(object)) {
                    Random& r = drone_random();
                    if (r.chance(0.8f)) {
                        game::Handle pickup = game::InvalidHandle;
                        spawn_pickup(&pickup, object, r.chance(0.2f) ? "FuelSmall" : "FuelTiny");
                    }
                }
                if (self_rocket) {
                    o.remove_object = true;
                } else {
                    kill_entity(object, self);
                    o.remove_object = false;
                    o.destroyed = true;
                }
            }
        } else {
            o.impact = "PlasmaHitMetal";
            o.impact_at = point;
        }
        if (left <= 0) {
            _score.kill_bonus(object, self);
            if (_app.mode() == GameMode::Tutorial)
                _tutorial.count();
        }
    } else if (has(object, t.human)) {
        // The player.
        if (!_state.any(Dying | DriftingOut))
            hit_by_bullet(point, self);
        o.remove_object = false;
    } else if (has(object, t.fuel) && !has(self, t.fuel) && !has(object, t.invincible)) {
        // A fuel tank.
        spawn_at("ExplosionFuel", Matrix4::make_translation(point.x, 0.0f, point.z));
        o.impact = "FuelExplosion";
        o.impact_at = position_of(object);
        camera_anim("explosion.fuel", 1.2f, 1.0f);
    } else if (has(object, t.destructible)) {
        // A destructible.
        const char* vanish_type = nullptr;
        if (!game::GetEntityVarText(object, n.vanish_type, &vanish_type) || vanish_type == nullptr ||
            vanish_type[0] == 0)
            vanish_type = nullptr;
        _score.break_bonus(object, self);
        Random& r = destructible_random();
        if (r.chance(0.5f)) {
            const bool material = _app.mode() == GameMode::Campaign && r.chance(0.5f);
            game::Handle pickup = game::InvalidHandle;
            spawn_pickup(&pickup, object, material ? "PickupMaterial" : "FuelSmall");
        }
        if (vanish_type != nullptr) {
            Matrix4 m;
            game::GetEntityXform(&m, object);
            const game::Handle shattered = spawn_at(vanish_type, m);
            if (shattered != game::InvalidHandle) {
                game::Handle motion = game::InvalidHandle;
                game::FindPartByClass(&motion, shattered, ShortName(game::KeyframedMotionPart::ClassName));
                if (motion == game::InvalidHandle)
                    core::report_assertion("a.is_valid()", "", __FILE__, __LINE__, false);
                const char* anim = nullptr;
                if (!game::GetEntityVarText(shattered, n.fracture_anim, &anim) || anim == nullptr)
                    core::report_assertion("ani", "", __FILE__, __LINE__, false);
                else if (motion != game::InvalidHandle) {
                    // The variable names a clip of the game's package, played once as the only node.
                    if (_aim.seams().play_clip != nullptr)
                        _aim.seams().play_clip(motion, anim, 0.0f);
                    else
                        game::KeyframedMotionPart::play_clip(motion, anim, 0.0f);
                }
                kill_entity(shattered, self);
            }
        } else {
            kill_entity(object, self);
            o.remove_object = false;
            o.destroyed = true;
        }
    } else {
        // The world, or an entity no branch claims.
        o.impact = has(self, t.player_projectile) ? "PlasmaHitStone" : "LaserHitStone";
        o.impact_at = point + props.get_vector3(n.normal);
    }
    // A breakable obstacle is told.
    if (has(object, t.breakable)) {
        game::Handle behaviour = game::InvalidHandle;
        game::FindPartByClass(&behaviour, object, ShortName(game::BehaviourPart::ClassName));
        if (behaviour != game::InvalidHandle)
            game::SendBehaviourEvent(behaviour, game::Event("TakeHit"));
        if (has(self, t.player_projectile))
            _score.break_bonus(object, self);
        o.remove_object = false;
    }
    spare_what_outlives_the_hit(t, object, self, self_rocket, point, o);
    if (o.impact != nullptr && o.impact[0] != 0)
        spawn_at(o.impact, Matrix4::make_translation(o.impact_at.x, o.impact_at.y, o.impact_at.z));
    // A boss the hit removes leaves the fight first: a boss that stayed registered would hold the
    // mount in front of its empty place for the rest of the run.
    if (o.remove_object && has(object, t.boss))
        _boss_fight.remove_boss(object);
    remove_what_dies(object, self, o);
}

} // namespace tarnel::vesk
