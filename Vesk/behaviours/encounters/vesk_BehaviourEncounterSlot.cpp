/*
 * Takes an enemy from spawning to firing on behalf of an encounter, with its handles kept in one
 * EncounterSlot. encounter_spawn fills the slot, encounter_enter starts the entrance and stores
 * its token, and arrived answers for that token; the weapon and fire helpers arm the enemy. A
 * failed spawn or entrance leaves the slot cleared, so a caller needs to test only the returned
 * bool.
 */
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlot.h"

#include "Core/base/StringUtil.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_World.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

#include <cstring>

namespace tarnel::vesk {

namespace {

// The default timing record with both bounds of the active and pause ranges set where named.
AttackTiming timing(f32 active, f32 pause)
{
    AttackTiming t;
    // An active time of 0 keeps the record's default range, which is how fire_burst names only its
    // pause; the pause is overwritten even by 0.
    if (active > 0.0f)
        t.active_lo = t.active_hi = active;
    t.pause_lo = t.pause_hi = pause;
    return t;
}

Matrix4 facing_ahead(const Vector3& at)
{
    Matrix4 m;
    Matrix4::from_forward_up(m, encounter::Ahead, encounter::Up);
    m.set_translation(at);
    return m;
}

} // namespace

namespace encounter {

// Adds a weapon part of the prototype to the entity; the part or the invalid handle.
game::Handle add_weapon(game::Handle entity, const char* prototype)
{
    // The fallback of -1 makes a lookup that could not be carried out end in the same error as an
    // unknown prototype.
    const i32 uid = ops::call_or(-1, &BehaviourOps::find_weapon_prototype, core::hash_string(prototype));
    if (uid < 0) {
        log::error(BehaviourChannel, "no weapon prototype \"%s\"\n", prototype);
        return game::InvalidHandle;
    }
    game::Handle part = game::InvalidHandle;
    game::AddPart(&part, entity, ShortName("quarn.Weapon"), u32(uid));
    return part;
}

void fire_auto(game::Handle attack, f32 active, f32 pause)
{
    const AttackTiming t = timing(active, pause);
    ops::call(&BehaviourOps::fire_auto, attack, &t);
}
void fire_single(game::Handle attack, f32 active, f32 pause)
{
    const AttackTiming t = timing(active, pause);
    ops::call(&BehaviourOps::fire_single, attack, &t);
}
void fire_burst(game::Handle attack, f32 pause)
{
    const AttackTiming t = timing(0.0f, pause);
    ops::call(&BehaviourOps::fire_burst, attack, &t);
}

} // namespace encounter

void EncounterSlot::drop_finish()
{
    // The handle is made invalid with the release, so clear, arrived and the destructor can all
    // come through here without giving the one reference back twice.
    if (finish != game::InvalidHandle) {
        game::ReleaseBehaviourEvent(finish);
        finish = game::InvalidHandle;
    }
}

void EncounterSlot::clear()
{
    // The token has to be released while its handle is still known. The enemy is only forgotten
    // here, not killed.
    drop_finish();
    enemy = movement = attack = game::InvalidHandle;
    released = false;
}

void EncounterSlot::discard()
{
    // The kill comes before clear, which wipes the handle it needs.
    if (enemy != game::InvalidHandle)
        game::KillEntity(enemy);
    clear();
}

bool EncounterSlot::arrived()
{
    // False means either that there is no token or that the entrance is still running; callers
    // cannot tell the two apart.
    if (finish == game::InvalidHandle || !game::ReleaseBehaviourEventRefCheck(finish))
        return false;
    drop_finish();
    return true;
}

void encounter_take_over(game::Handle enemy)
{
    game::RemovePartsOfClass(enemy, ShortName("Behaviour"));
}

bool encounter_spawn(EncounterSlot& slot, const char* type, const Vector3& at)
{
    // Clearing first releases a token left from earlier use and leaves finish invalid, which
    // encounter_enter relies on.
    slot.clear();
    game::SpawnEntityAt(&slot.enemy, ShortName(type), facing_ahead(at));
    if (slot.enemy == game::InvalidHandle) {
        report_requirement("enemy.is_valid()");
        return false;
    }
    slot.movement = find_part(slot.enemy, "vesk.Movement");
    slot.attack = find_part(slot.enemy, "vesk.Attack");
    // Both parts are required, because the entrance and later orders go to Movement and the fire
    // modes to Attack. An enemy lacking both is reported as lacking only "vesk.Movement".
    if (slot.movement == game::InvalidHandle || slot.attack == game::InvalidHandle) {
        log::error(BehaviourChannel, "enemy \"%s\" lacks its %s part, it gets no orders\n", type,
                   slot.movement == game::InvalidHandle ? "vesk.Movement" : "vesk.Attack");
        slot.discard();
        return false;
    }
    encounter_take_over(slot.enemy);
    return true;
}

bool encounter_enter(EncounterSlot& slot, const Vector3& at, const EncounterEntrance& entrance, f32 duration)
{
    // finish must be invalid on entry: it is the only sign of success, so an old token would pass
    // for a new one and its reference could be lost.
    ops::call(entrance.rises ? &BehaviourOps::ascend : &BehaviourOps::descend, slot.movement, at, entrance.height,
              duration, &slot.finish);
    if (slot.finish != game::InvalidHandle)
        return true;
    report_requirement("_enemy[i].finish_evt != game::InvalidHandle");
    slot.discard();
    return false;
}

bool encounter_arm(ActivationTrigger& trigger, game::Handle entity)
{
    const f32 t = var_number(entity, "activation_time", 2.0f);
    // Written as a negated comparison so that NaN is refused too; t <= Epsilon would let it
    // through to the trigger.
    if (!(t > Mathf::Epsilon)) {
        const ShortName* type = game::GetEntityType(entity);
        log::warning(BehaviourChannel, "%s: activation_time %g is not above 0, the encounter never wakes\n",
                     type != nullptr ? type->c_str() : "encounter", double(t));
        return false;
    }
    trigger.arm(entity, t);
    return true;
}

void encounter_announce(const char* name, game::Handle entity)
{
    game::Event e(name);
    e.add_object_prop(core::hash_string("entity"), "entity", entity);
    game::World::instance().listeners().notify(e);
}

void EncounterText::set(game::Handle entity, const char* name, const char* fallback)
{
    const char* t = var_text(entity, name, fallback);
    const size_t n = std::strlen(t);
    if (n >= sizeof(text))
        log::warning(BehaviourChannel, "%s \"%s\" is longer than %u characters, it is cut\n", name, t,
                     u32(sizeof(text) - 1));
    // One byte is kept for the terminator: 31 characters fit whole without a warning, while 40 are
    // warned about and cut to 31.
    const size_t k = n < sizeof(text) - 1 ? n : sizeof(text) - 1;
    std::memcpy(text, t, k);
    text[k] = 0;
}

} // namespace tarnel::vesk
