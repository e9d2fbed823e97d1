/*
 * Stages the fights in which groups of enemies enter around a marker entity. An encounter waits
 * for the player, spawns its enemies into slots, removes their own behaviours, flies them in and
 * then orders their movement and attack parts directly. A slot holds the handles of one enemy and
 * the token of its entrance; the token is polled, and release gives the fighting orders. The swarm
 * differs: it moves its enemies itself along random curves. Slots must be cleared or discarded,
 * not just overwritten, so that no token is lost.
 */
#include "Vesk/behaviours/vesk_BehaviourEncounters.h"

#include "Core/base/StringUtil.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPart_SkeletalMesh.h"
#include "Engine/Game/g_World.h"
#include "Quarn/quarn_ClassRandom.h"

#include <cmath>
#include <cstring>

namespace tarnel::vesk {

namespace {

const Vector3 Up(0.0f, 1.0f, 0.0f);
// The player flies toward positive z, so enemies looking along negative z face it as it comes.
const Vector3 Ahead(0.0f, 0.0f, -1.0f);

// The default timing record with both bounds of the active and pause ranges set where named.
AttackTiming timing(f32 active, f32 pause)
{
    AttackTiming t;
    // An active time of 0 means "keep the default", while the pause is always overwritten.
    if (active > 0.0f)
        t.active_lo = t.active_hi = active;
    t.pause_lo = t.pause_hi = pause;
    return t;
}

// Adds a weapon part of the prototype to the entity; the part or the invalid handle.
game::Handle add_weapon(game::Handle entity, const char* prototype)
{
    // The fallback of -1 and a failed lookup end in the same branch, so the cast to unsigned below
    // sees no negative number.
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

Matrix4 facing_ahead(const Vector3& at)
{
    Matrix4 m;
    Matrix4::from_forward_up(m, Ahead, Up);
    m.set_translation(at);
    return m;
}

} // namespace

// ---- Slots and the common steps.

void EncounterSlot::drop_finish()
{
    if (finish != game::InvalidHandle) {
        game::ReleaseBehaviourEvent(finish);
        finish = game::InvalidHandle;
    }
}

void EncounterSlot::clear()
{
    // Lets go of the enemy without killing it; only the entrance token is released.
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
    // Answers true once per entrance, because the token is dropped as soon as it has been
    // answered.
    if (finish == game::InvalidHandle || !game::ReleaseBehaviourEventRefCheck(finish))
        return false;
    drop_finish();
    return true;
}

// With its Behaviour parts gone the enemy no longer runs a script of its own that could contradict
// the encounter's orders.
void encounter_take_over(game::Handle enemy) { game::RemovePartsOfClass(enemy, ShortName("Behaviour")); }

bool encounter_spawn(EncounterSlot& slot, const char* type, const Vector3& at)
{
    // Releases a token left by an earlier use of the slot, but does not kill the enemy that was in
    // it.
    slot.clear();
    game::SpawnEntityAt(&slot.enemy, ShortName(type), facing_ahead(at));
    if (slot.enemy == game::InvalidHandle) {
        report_requirement("enemy.is_valid()");
        return false;
    }
    slot.movement = find_part(slot.enemy, "vesk.Movement");
    slot.attack = find_part(slot.enemy, "vesk.Attack");
    // Orders go to both parts, so an enemy lacking either is killed here and not left hanging in
    // the scene.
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
    ops::call(entrance.rises ? &BehaviourOps::ascend : &BehaviourOps::descend, slot.movement, at, entrance.height,
              duration, &slot.finish);
    // The token is the only sign of arrival. Without it the enemy would wait for its release
    // forever, so it is discarded.
    if (slot.finish != game::InvalidHandle)
        return true;
    report_requirement("_enemy[i].finish_evt != game::InvalidHandle");
    slot.discard();
    return false;
}

bool encounter_arm(ActivationTrigger& trigger, game::Handle entity)
{
    const f32 t = var_number(entity, "activation_time", 2.0f);
    // The negated comparison refuses NaN as well as zero and negative times. The trigger then
    // stays unarmed.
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
    // At most sizeof(text) - 1 characters are taken, which leaves room for the closing zero. A
    // text of exactly that length fits whole and gives no warning.
    const size_t k = n < sizeof(text) - 1 ? n : sizeof(text) - 1;
    std::memcpy(text, t, k);
    text[k] = 0;
}

// ---- EncounterTest.

u32 EncounterTest::spawn_row()
{
    bring_in(_enemy[0], "Squid-1", _position + Vector3(-2.0f, 0.0f, 0.0f), {true, 50.0f, 1.8f, 0.5f});
    return 1;
}

bool EncounterTest::release(EncounterSlot& s)
{
    // The number passed on lies between 10 and 20, drawn anew for each encounter.
    ops::call(&BehaviourOps::follow_player_xy, s.movement, 10.0f + _random.next_float(10.0f));
    fire_auto(s.attack, 9.0f, 0.4f);
    return false;
}

// ---- EncounterAmbush1.

void EncounterAmbush1::read_settings(game::Handle entity)
{
    _encounter_range = var_number(entity, "encounter_range", 200.0f);
    _enemy_types.set(entity, "enemy_type", "Squid-3");
}

u32 EncounterAmbush1::spawn_row()
{
    // The variable may hold a list: "Squid-1;Squid-3" gives two names, and one of them is drawn.
    core::TokenArray<4, 32> types(_enemy_types.text, ",;");
    const char* type = types[u32(_random.next_int(i32(types.count)))];
    const Vector3 p = Behaviours::player_position();
    // The enemy enters at the player's height but not below the marker: with the marker at 10, a
    // player at 25 gives 25 and a player at 4 gives 10.
    bring_in(_enemy[0], type, Vector3(_position.x, Mathf::max(p.y, _position.y), _position.z), {false, 100.0f, 1.7f, 0.5f});
    return 1;
}

bool EncounterAmbush1::release(EncounterSlot& s)
{
    Behaviours::arm_drone(s.enemy, "r-vulcan--ball-s1");
    // The two drawn numbers lie between 20 and 30 and between 7 and 12, so no two ambushes weave
    // quite alike.
    ops::call(&BehaviourOps::zigzag, s.movement, Ahead, 20.0f + _random.next_float(10.0f),
              7.0f + _random.next_float(5.0f));
    ops::call(&BehaviourOps::set_follow_player_height, s.movement, true);
    ops::call(&BehaviourOps::face_player, s.movement, 0.37f, 0.16f);
    ops::call(&BehaviourOps::set_aim_rise_limit, s.movement, 0.7f);
    Behaviours::parse_shot_mode(s.enemy, s.attack);
    return true; // watched until it dies or vanishes
}

// Example: with the player at z 100, an enemy at 103 gives -3 and stops firing, while one at 110
// gives -10 and goes on.
void EncounterAmbush1::fight(EncounterSlot& s)
{
    // Once the enemy is less than 5 units ahead of the player, or behind, it holds its fire.
    if (Behaviours::player_position().z - entity_position(s.enemy).z > -5.0f)
        ops::call(&BehaviourOps::stop_fire, s.attack);
}

// ---- EncounterAmbush3.

void EncounterAmbush3::read_settings(game::Handle entity)
{
    _encounter_range = var_number(entity, "encounter_range", 200.0f);
    _min_count = 1;
    _max_count = SlotCount;
    // A value of its own for "not set" is needed because 0 is a count the level may give.
    const u32 absent = 0xFFFFFFFFu;
    const u32 fixed = var_count(entity, "enemy_count", absent);
    // A fixed count wins, and the two range variables are then not read at all.
    if (fixed != absent) {
        _min_count = _max_count = fixed;
    } else {
        _min_count = var_count(entity, "encounter_min_count", 1);
        _max_count = var_count(entity, "encounter_max_count", SlotCount);
        if (_max_count < _min_count) {
            report_requirement("_max_count >= _min_count");
            // The minimum wins over a smaller maximum: 4 and 2 become 4 and 4, so the span drawn
            // from in spawn_row is not negative.
            _max_count = _min_count;
        }
    }
    if (_max_count > SlotCount) {
        log::warning(BehaviourChannel, "encounter enemy count %u is above %u, it takes %u\n", _max_count, SlotCount,
                     SlotCount);
        _max_count = SlotCount;
        // The minimum is lowered along with the maximum. Afterwards the count drawn in spawn_row
        // cannot exceed the slots it indexes.
        if (_min_count > SlotCount)
            _min_count = SlotCount;
    }
}

u32 EncounterAmbush3::spawn_row()
{
    const f32 interval = var_number(_entity, "enemy_interval", 7.0f);
    EncounterText candidates[3];
    candidates[0].set(_entity, "enemy_type_1", "Squid-1");
    candidates[1].set(_entity, "enemy_type_2", "Squid-1");
    candidates[2].set(_entity, "enemy_type_3", "Squid-1");
    // One type serves the whole row. The pointer leads into candidates, which must therefore live
    // until the loop below is done.
    const char* type = candidates[_random.next_int(3)].text;
    // Both ends can be drawn: 1 and 3 give 1 + (0 to 2). With equal bounds the draw is from one
    // value and adds 0.
    const u32 count = _min_count + u32(_random.next_int(i32(_max_count - _min_count + 1)));
    const f32 y = Mathf::max(Behaviours::player_position().y, _position.y);
    for (u32 i = 0; i < count; ++i) {
        const f32 j = _random.range(-0.2f, 0.2f);
        // With 2 enemies, an interval of 7 and the marker at x 0, the places are -7 and 0. Each is
        // shifted by up to 1.4, so neighbours stay at least 4.2 apart.
        const f32 x = _position.x - 0.5f * f32(count) * interval + f32(i) * interval + j * interval;
        bring_in(_enemy[i], type, Vector3(x, y, _position.z), {false, 200.0f, 1.7f, 0.5f});
    }
    return count;
}

bool EncounterAmbush3::release(EncounterSlot& s)
{
    // The enemy's own weapon goes first, so that the one added below takes its place.
    const game::Handle old = find_part(s.enemy, "quarn.Weapon");
    if (old != game::InvalidHandle)
        game::RemovePart(s.enemy, old);
    // The size of the row sets the tactics: a lone enemy follows the player with automatic fire, a
    // pair advances with bursts, and a larger row advances with single shots.
    if (_enemy_count == 1) {
        add_weapon(s.enemy, "r-vulcan--ball-s1");
        ops::call(&BehaviourOps::follow_player_xy, s.movement, 10.0f + _random.next_float(10.0f));
        fire_auto(s.attack, 9.0f, 0.4f);
        return false;
    }
    add_weapon(s.enemy, "r-gun--beam-p1");
    ops::call(&BehaviourOps::advance, s.movement, Ahead, 10.0f + _random.next_float(10.0f));
    ops::call(&BehaviourOps::set_follow_player_height, s.movement, true);
    if (_enemy_count == 2)
        fire_burst(s.attack, 0.6f);
    else
        fire_single(s.attack, 0.0f, 0.4f);
    return false;
}

// ---- EncounterSwarm.

void EncounterSwarm::start(game::Handle entity)
{
    begin(entity);
    arm_by_time(entity);
    _enemy_type.set(entity, "enemy_type", "Squid-2");
    _enemy_count = var_count(entity, "enemy_count", 1);
    // The count is brought into 1 to SlotCount - 1, so the loops over _enemy stay inside the
    // array.
    if (_enemy_count == 0) {
        report_requirement("_enemy_count > 0");
        log::warning(BehaviourChannel, "swarm enemy_count 0 takes 1\n");
        _enemy_count = 1;
    } else if (_enemy_count >= SlotCount) {
        report_requirement("_enemy_count < (sizeof(_enemy)/sizeof(_enemy[0]))");
        log::warning(BehaviourChannel, "swarm enemy_count %u takes %u\n", _enemy_count, SlotCount - 1);
        _enemy_count = SlotCount - 1;
    }
    const f32 speed = var_number(entity, "enemy_speed", 20.0f);
    // Two draws of up to a quarter each are added: a speed of 20 ends between 20 and 30, more
    // often near the middle than one draw would give. The whole swarm shares the result.
    _enemy_speed = speed + 0.25f * _random.next_float(speed);
    _enemy_speed += 0.25f * _random.next_float(speed);
    _swarm_radius = var_number(entity, "swarm_radius", 15.0f);
    _swarm_length = var_number(entity, "swarm_length", 100.0f);
    for (u32 i = 0; i < _enemy_count; ++i)
        _enemy[i].enemy = game::InvalidHandle;
}

void EncounterSwarm::build_swarm()
{
    const Vector3 p0 = _position;
    Matrix4 m;
    game::GetEntityXform(&m, _entity);
    Vector3 ax, ay, az;
    m.get_axes(ax, ay, az);
    const f32 R = _swarm_radius, L = _swarm_length;
    for (u32 i = 0; i < _enemy_count; ++i) {
        Enemy& e = _enemy[i];
        const f32 a = _random.next_float(R);
        const f32 b = _random.next_float(R);
        const f32 u = _random.next_float(L);
        // Five control points in the marker's own axes make the flight: they start 100 behind it
        // and high up, dip toward it, cross it and leave to 300 beyond. Fresh side offsets and
        // height shifts keep the enemies' curves apart.
        Vector3 c[5];
        c[0] = p0 + ax * b + ay * (100.0f + a * u) - az * 100.0f;
        c[1] = p0 + ax * b + ay * 20.0f - az * 50.0f;
        const f32 r2 = _random.range(-R, R);
        // The height varies by a quarter of the radius either way: a radius of 15 gives up to 3.75
        // around a.
        const f32 j2 = _random.range(-0.25f * R, 0.25f * R);
        c[2] = p0 + ax * r2 + ay * (a + j2);
        const f32 r3 = _random.range(-R, R);
        const f32 j3 = _random.range(-0.25f * R, 0.25f * R);
        c[3] = p0 + ax * r3 + ay * (a + j3) + az * 100.0f;
        const f32 s = _random.range(1.0f, 1.5f);
        const f32 j4 = _random.range(-0.25f * R, 0.25f * R);
        // The side offset of the start returns, stretched by 1 to 1.5, so the curves spread out
        // again at the end.
        c[4] = p0 + ax * (b * s) + ay * (a + j4) + az * 300.0f;
        e.path.clear();
        e.path.add_bezier(c, 5);
        e.distance = 0.0f;
        // A Bezier curve begins at its first control point, so position and distance 0 agree here.
        e.position = c[0];
        game::SpawnEntityAt(&e.enemy, ShortName(_enemy_type.text), Matrix4::make_translation(c[0].x, c[0].y, c[0].z));
        const f32 theta = _random.next_float(6.2831855f);
        const f32 k = _random.range(0.55f, 1.15f);
        const game::Handle sm = e.enemy != game::InvalidHandle ? find_part(e.enemy, "SkeletalMesh") : game::InvalidHandle;
        if (sm == game::InvalidHandle) {
            report_requirement("sm");
        } else {
            Matrix4 local, scale;
            game::SkeletalMeshPart::get_local_xform(local, sm);
            scale.set_uniform_scale(k);
            // The random roll and size go into the mesh's local transform, because update
            // overwrites the entity's own transform on each step and would erase them there.
            game::SkeletalMeshPart::set_local_xform(sm, Matrix4::multiplied(local, Matrix4::multiplied(Matrix4::rotation_z(theta), scale)));
        }
        if (e.enemy != game::InvalidHandle)
            encounter_take_over(e.enemy);
    }
}

void EncounterSwarm::update(f32 dt)
{
    if (asleep()) {
        if (!wakes_now())
            return;
        // The swarm is built in the waking update and takes its first step in that same update.
        build_swarm();
    }
    u32 alive = 0;
    const f32 step = _enemy_speed * dt;
    for (u32 i = 0; i < _enemy_count; ++i) {
        Enemy& e = _enemy[i];
        if (!Behaviours::is_entity_active(e.enemy))
            continue;
        e.distance += step;
        const Vector3 t = e.path.tangent_at(e.distance);
        // The position is the sum of the tangent steps and is not read off the curve: at speed 20
        // and a dt of 0.05 both it and the distance are advanced with a step of 1.
        e.position = e.position + t * step;
        Matrix4 m;
        Matrix4::from_forward_up(m, t, Up);
        m.set_translation(e.position);
        game::SetEntityXform(e.enemy, m);
        ++alive;
    }
    // Enemies that failed to spawn count as gone too, so a swarm with none left ends at once.
    if (alive == 0)
        end();
}

// ---- EncounterGuardian.

void EncounterGuardian::start(game::Handle entity)
{
    begin(entity);
    arm_by_time(entity);
    _guardian_type = ShortName("Demon19G");
    var_short_name(entity, "guardian_type", &_guardian_type);
    _guardian_count = var_count(entity, "guardian_count", 2);
    // Only the upper end is limited. A count of 0 is kept, and the encounter then ends in its
    // first active update after waking.
    if (_guardian_count >= SlotCount) {
        report_requirement("_guardian_count < (sizeof(_guardian)/sizeof(_guardian[0]))");
        log::warning(BehaviourChannel, "guardian_count %u takes %u\n", _guardian_count, SlotCount - 1);
        _guardian_count = SlotCount - 1;
    }
    _guardian_hp = var_count(entity, "guardian_hp", 10);
    if (_guardian_hp == 0) {
        report_requirement("_guardian_hp > 0");
        _guardian_hp = 10;
    }
    for (u32 i = 0; i < _guardian_count; ++i) {
        Guardian& g = _guardian[i];
        g.unit.clear();
        g.strong_attack = game::InvalidHandle;
        // The states are 0 for not yet spawned, 1 for dropping in and 2 for fighting under
        // command.
        g.state = 0;
        g.spawned = false;
        g.attack_mode = None;
    }
    _spawned_count = 0;
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    // The marker's y scale serves as the height of the arena: at y 50 with a scale of 40 the
    // guardians keep between 30 and 70.
    const f32 s = m.get_axis_y().length();
    _height_min = _position.y - 0.5f * s;
    _height_max = _position.y + 0.5f * s;
    _drop_height = 200.0f;
}

void EncounterGuardian::spawn_guardian(u32 i)
{
    Guardian& g = _guardian[i];
    const Vector3 p = Behaviours::player_position();
    // The group shifts toward the player by at most 20: with the marker at 0 and the player at 35,
    // x is 20.
    const f32 x = _position.x + Mathf::clamp(p.x - _position.x, -20.0f, 20.0f);
    const f32 sign = (i & 1) == 0 ? 1.0f : -1.0f;
    // The places alternate sides and move outward: guardians 0, 1 and 2 stand at +17.5, -35 and
    // +52.5 from x.
    g.slot_position = Vector3(x + sign * f32(i + 1) * 0.5f * 35.0f, Mathf::max(p.y, _height_min), _position.z);
    // In a group of three the second one is placed 35 higher: with the player at 10 and a lower
    // bound of 30 it gets 65, the others 30.
    if (_guardian_count == 3 && i == 1)
        g.slot_position.y = Mathf::max(p.y + 35.0f, _height_min + 35.0f);
    // Marked and counted before the spawn can fail, so a guardian that cannot be made is passed
    // over by update and not tried again.
    g.spawned = true;
    g.state = 1;
    ++_spawned_count;

    // Spawned in the encounter's own frame, high above its slot; taken over as it is.
    Matrix4 m;
    game::GetEntityXform(&m, _entity);
    m.set_translation(g.slot_position + Vector3(0.0f, _drop_height, 0.0f));
    EncounterSlot& u = g.unit;
    u.clear();
    game::SpawnEntityAt(&u.enemy, _guardian_type, m);
    if (!arm_guardian(g)) {
        // The slot knows nothing of the second attack part, so its handle has to be reset by hand
        // wherever the slot is emptied.
        g.strong_attack = game::InvalidHandle;
        u.discard();
        return;
    }
    ops::call(&BehaviourOps::lock_z, u.movement, _position.z);
    ops::call(&BehaviourOps::set_height_range, u.movement, _height_min, _height_max);
    ops::call(&BehaviourOps::face_forward, u.movement, 0.3f);
    const EncounterEntrance drop{false, _drop_height, 1.5f, 1.8f - 1.5f};
    // On failure encounter_enter has already discarded the slot, which leaves only the extra
    // handle to reset.
    if (!encounter_enter(u, g.slot_position, drop, entrance_duration(drop))) {
        g.strong_attack = game::InvalidHandle;
        return;
    }
    encounter_announce("vesk.BossAppearing", u.enemy);
}

bool EncounterGuardian::arm_guardian(Guardian& g)
{
    EncounterSlot& u = g.unit;
    // After a failed spawn both lookups are skipped and stay invalid, so it takes the same exit as
    // an enemy lacking its parts. The caller does the killing.
    u.movement = u.enemy != game::InvalidHandle ? find_part(u.enemy, "vesk.Movement") : game::InvalidHandle;
    const game::Handle hp = u.enemy != game::InvalidHandle ? find_part(u.enemy, "quarn.Health") : game::InvalidHandle;
    if (u.movement == game::InvalidHandle)
        report_requirement("g->movement.is_valid()");
    if (hp == game::InvalidHandle)
        report_requirement("hp.is_valid()");
    if (u.movement == game::InvalidHandle || hp == game::InvalidHandle)
        return false;
    ops::call(&BehaviourOps::set_max_hp, hp, i32(_guardian_hp));

    const ShortName attack_class("vesk.Attack");
    // Two parts of the same class are added, so the handles are kept from AddPart; a lookup by
    // class name could not tell them apart.
    game::AddPart(&g.strong_attack, u.enemy, attack_class, Behaviours::default_attack_prototype());
    game::AddPart(&u.attack, u.enemy, attack_class, Behaviours::default_attack_prototype());
    const game::Handle strong_weapon = add_weapon(u.enemy, "r-launcher--rocket-e4");
    const game::Handle fast_weapon = add_weapon(u.enemy, "r-vulcan--ball-s1");
    if (g.strong_attack == game::InvalidHandle || u.attack == game::InvalidHandle ||
        strong_weapon == game::InvalidHandle || fast_weapon == game::InvalidHandle) {
        log::error(BehaviourChannel, "guardian \"%s\" could not be armed, it gets no orders\n", _guardian_type.c_str());
        return false;
    }
    ops::call(&BehaviourOps::set_barrels, strong_weapon, "shot_strong", 1);
    ops::call(&BehaviourOps::set_barrels, fast_weapon, "shot_fast", 1);
    // Each attack part is tied to its own weapon and socket: the rocket launcher to strong_attack,
    // the ball gun to the slot's attack.
    ops::call(&BehaviourOps::set_weapon, g.strong_attack, strong_weapon);
    ops::call(&BehaviourOps::set_weapon, u.attack, fast_weapon);
    return true;
}

void EncounterGuardian::command(Guardian& g)
{
    EncounterSlot& u = g.unit;
    const Vector3 gp = entity_position(u.enemy);
    const f32 dx = std::fabs(gp.x - Behaviours::player_position().x);
    // Between 20 and 30 the guardian keeps its mode.
    const i32 mode = dx < 20.0f ? Near : (dx > 30.0f ? Far : g.attack_mode);
    if (mode == g.attack_mode)
        return;
    // The old mode is undone before the new one starts, or both weapons would fire together.
    if (g.attack_mode == Near || g.attack_mode == Far) {
        ops::call(&BehaviourOps::stop_fire, g.attack_mode == Near ? u.attack : g.strong_attack);
        ops::call(&BehaviourOps::stop, u.movement);
        ops::call(&BehaviourOps::face_forward, u.movement, 0.3f);
    }
    if (mode == Near) {
        fire_auto(u.attack, 0.9f, 0.2f);
        ops::call(&BehaviourOps::evade_player, u.movement, 20.0f, 5.0f);
        ops::call(&BehaviourOps::face_player_level, u.movement, 0.13f);
    } else if (mode == Far) {
        Vector3 t = gp;
        const f32 d = _random.range(20.0f, 30.0f);
        // The target keeps the guardian's x and z and moves only in height: a slot at 50 with d 25
        // gives 75 or 25, at even odds.
        t.y = (_random.next_int(65535) & 1) == 0 ? g.slot_position.y + d : g.slot_position.y - d;
        fire_single(g.strong_attack, 0.9f, 0.3f);
        // No token is asked for, since nothing waits for this move to end and there is then none
        // to release.
        ops::call(&BehaviourOps::move_to, u.movement, t, _random.range(10.0f, 15.0f), static_cast<game::Handle*>(nullptr));
        ops::call(&BehaviourOps::face_player, u.movement, 0.1f, 0.3f);
    }
    // Stored last, because the steps above still need the old mode. An unchanged mode returns
    // early, so orders go out once per change.
    g.attack_mode = mode;
}

void EncounterGuardian::update(f32 dt)
{
    (void)dt;
    if (asleep()) {
        wakes_now(); // the guardians spawn in the update after waking
        return;
    }
    if (!Behaviours::is_active()) {
        // Firing goes on by itself once ordered, so both attack parts are stopped before the
        // encounter ends.
        for (u32 i = 0; i < _guardian_count; ++i) {
            if (_guardian[i].strong_attack != game::InvalidHandle)
                ops::call(&BehaviourOps::stop_fire, _guardian[i].strong_attack);
            if (_guardian[i].unit.attack != game::InvalidHandle)
                ops::call(&BehaviourOps::stop_fire, _guardian[i].unit.attack);
        }
        end();
        return;
    }
    u32 alive = 0;
    for (u32 i = 0; i < _guardian_count; ++i) {
        Guardian& g = _guardian[i];
        EncounterSlot& u = g.unit;
        // A dead guardian's handles are dropped only once the whole group has been spawned. After
        // that neither orders nor stop_fire reach its parts.
        if (_spawned_count == _guardian_count && u.enemy != game::InvalidHandle &&
            !Behaviours::is_entity_active(u.enemy)) {
            u.clear();
            g.strong_attack = game::InvalidHandle;
        }
        // Covers the failed and the dead alike: they run no state and are not counted as alive.
        if (g.spawned && u.enemy == game::InvalidHandle)
            continue;
        switch (g.state) {
        case 0: spawn_guardian(i); break;
        case 1:
            if (u.arrived()) {
                g.state = 2;
                // This broadcast carries the encounter's entity, while "vesk.BossAppearing"
                // carried the guardian. Fighting orders begin with the next update.
                encounter_announce("vesk.BossAppeared", _entity);
            }
            break;
        default: command(g); break;
        }
        if (u.enemy != game::InvalidHandle)
            ++alive;
    }
    // The first test keeps an encounter that has not yet spawned its group from ending for lack of
    // living guardians.
    if (_spawned_count == _guardian_count && alive == 0)
        end();
}

// ---- EncounterSlide5.

Random& EncounterSlide5::lane_random()
{
    static quarn::ClassRandom r;
    return r;
}

EncounterSlide5::~EncounterSlide5()
{
    // The probes are submitted in start and may still be pending when the encounter goes away.
    _left_probe.cancel();
    _right_probe.cancel();
}

void EncounterSlide5::start(game::Handle entity)
{
    begin(entity);
    _encounter_range = var_number(entity, "encounter_range", 200.0f);
    _interval = var_number(entity, "enemy_interval", 7.0f);
    for (EncounterSlot& s : _enemy)
        s.clear();
    _spawned_count = 0;
    _state = 0;
    // Gives 3 to 6 enemies.
    _planned_count = 3 + u32(_random.next_int(4));
    _spawn_timer = 0.0f;
    EncounterText candidates[2];
    candidates[0].set(entity, "enemy_type_1", "Squid-1");
    candidates[1].set(entity, "enemy_type_2", "Squid-1");
    _speed = 20.0f + _random.next_float(10.0f);
    // The whole text is copied, because candidates ends with this function while the type is
    // needed for later spawns.
    _enemy_type = candidates[_random.next_int(2)];
    // Both probes run from the marker, 50 units to either side, and are sent early so that their
    // answers can be ready when the player arrives.
    _left_probe.submit(_position, _position - Vector3(50.0f, 0.0f, 0.0f), 5.0f);
    _right_probe.submit(_position, _position + Vector3(50.0f, 0.0f, 0.0f), 5.0f);
}

void EncounterSlide5::update(f32 dt)
{
    switch (_state) {
    case 0:
        _spawn_timer = 0.0f;
        if (_position.z - Behaviours::player_position().z < _encounter_range)
            _state = 1;
        break;
    case 1: {
        // Both ends are needed for the lane, so the encounter stays in this state and asks again
        // in the next update.
        if (!_left_probe.ready() || !_right_probe.ready())
            break;
        // The lane ends 3 units inside each result: results at -50 and 50 give -47 and 47.
        const f32 lx = _left_probe.result_position().x + 3.0f;
        const f32 rx = _right_probe.result_position().x - 3.0f;
        _lane_start = Vector3(lx, _position.y, _position.z);
        _lane_end = Vector3(rx, _position.y, _position.z);
        Random& coin = lane_random();
        coin.ensure_seeded();
        // Swapping the ends turns the direction round, since enemies enter at _lane_start and
        // advance toward _lane_end.
        if (coin.chance(0.5f)) {
            const Vector3 t = _lane_start;
            _lane_start = _lane_end;
            _lane_end = t;
        }
        _state = 2;
        slide(dt);
        break;
    }
    default: slide(dt); break;
    }
}

void EncounterSlide5::slide(f32 dt)
{
    watch(_enemy, _spawned_count, &game::IsEntityAlive);
    while (_spawned_count < _planned_count) {
        _spawn_timer -= dt;
        if (_spawn_timer >= 0.0f)
            break;
        // The slot is counted before the enemy is brought in, so a failed one uses up its place in
        // the plan and the loop goes on to the next.
        EncounterSlot& s = _enemy[_spawned_count++];
        // A distance divided by the speed gives the wait: an interval of 7 at speed 20 means 0.35
        // to 0.455 s, or 7 to 9.1 units of lane between enemies.
        _spawn_timer = (_interval + _random.next_float(0.3f * _interval)) / _speed;
        const bool sent = bring_in(s, _enemy_type.text, _lane_start, {false, 100.0f, 1.3f, 0.0f}, [](EncounterSlot& e) {
            // Every weapon part is removed, so the beam gun added next is the only one its attack
            // part can use.
            game::RemovePartsOfClass(e.enemy, ShortName("quarn.Weapon"));
            add_weapon(e.enemy, "r-gun--beam-p1");
        });
        if (sent)
            break;
    }
    // The second test matters between spawns, when no enemy may be left although more are still
    // due.
    if (!follow(_enemy, _spawned_count) && _spawned_count == _planned_count)
        end();
}

bool EncounterSlide5::release(EncounterSlot& s)
{
    // The enemies share one direction and one speed, so the spacing made by the spawn timer is
    // kept along the lane.
    ops::call(&BehaviourOps::advance, s.movement, _lane_end - _lane_start, _speed);
    ops::call(&BehaviourOps::face_player, s.movement, 0.1f, 0.2f);
    ops::call(&BehaviourOps::set_follow_player_height, s.movement, true);
    fire_burst(s.attack, 0.6f);
    return false;
}

} // namespace tarnel::vesk
