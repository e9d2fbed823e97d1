// The attack part: its class, the weapon it uses, the firing cycle and the dump.
#include "Vesk/parts/vesk_EntityPart_Attack.h"

#include "Core/da/da_Reflect.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PartField.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Vesk/world/vesk_PlayerState.h"

namespace tarnel::vesk {

namespace {

// The static operations that change, stop or dump a part go through this lookup and treat a null
// result as a request to do nothing, so a stale handle held by a behaviour costs no more than the
// lookup.
AttackPart* live_attack(game::Handle part)
{
    return AttackPartClass::resolve(part);
}

bool attack_weapon_alive(game::Handle weapon)
{
    // The order matters: the weapon pool is asked only about handles that already carry the weapon
    // type code, not about those of another part class.
    return weapon != game::InvalidHandle && game::handle_type(weapon) == quarn::WeaponPart::TypeCode &&
           quarn::WeaponPartClass::Pool::is_valid(weapon);
}

void attack_set_target_point(game::Handle weapon, const Vector3& p)
{
    quarn::WeaponPart::set_target_point(weapon, p.x, p.y, p.z);
}

} // namespace

AttackOps AttackOps::engine()
{
    // Value-initialization nulls every entry first, so an operation added to the struct but not
    // filled here counts as absent.
    AttackOps s{};
    s.weapon_alive = attack_weapon_alive;
    s.set_mode = quarn::WeaponPart::set_mode;
    s.set_target_point = attack_set_target_point;
    s.press_trigger = quarn::WeaponPart::press_trigger;
    s.release_trigger = quarn::WeaponPart::release_trigger;
    return s;
}

void AttackPart::Desc::register_types()
{
    da::register_types<Desc>();
}

AttackPartClass& AttackPartClass::instance()
{
    static AttackPartClass* made = new AttackPartClass();
    return *made;
}

const AttackOps& AttackPart::attack_ops() const
{
    return AttackPartClass::instance().attack_ops();
}

game::Handle AttackPart::handle() const
{
    // The handle is found from the record's own address, so this works only for a record that
    // lives in the pool.
    return AttackPool::handle_of(this);
}

game::Handle AttackPart::owner() const
{
    return game::GetPartOwnerV(handle());
}

void AttackPart::init(const Desc&, viz3::Node3D*, game::EntityScene*)
{
    _weapon = game::InvalidHandle;
    _timing = Timing();
    _phase = Phase::Idle;
    _timer = 0.0f;
    _flags &= u8(~FlagActive);
    _random.seed(u32(handle()));
}

void AttackPart::release(game::EntityScene*)
{
    // An automatic weapon would otherwise go on firing for an owner that no longer attacks.
    const game::Handle w = current_weapon();
    // The lookup has to come before _weapon is cleared below, because current_weapon starts from
    // that field.
    if (w != game::InvalidHandle && attack_ops().release_trigger)
        attack_ops().release_trigger(w);
    _flags &= u8(~FlagActive);
    _weapon = game::InvalidHandle;
}

// A bound weapon that has died is passed over, not unbound, and the fallback is not stored, so a
// weapon the owner gains later is picked up at the next use.
game::Handle AttackPart::current_weapon() const
{
    const AttackOps& s = attack_ops();
    auto alive = [&](game::Handle h) { return h != game::InvalidHandle && s.weapon_alive && s.weapon_alive(h); };
    if (alive(_weapon))
        return _weapon;
    game::Handle found = game::InvalidHandle;
    game::FindPartByClass(&found, owner(), ShortName(WeaponClassName));
    // Only the first weapon part is considered: if it fails the check the answer is none, even if
    // the owner has a second one.
    return alive(found) ? found : game::InvalidHandle;
}

void AttackPart::aim(game::Handle weapon) const
{
    if (attack_ops().set_target_point == nullptr)
        return;
    Matrix4 m;
    game::GetEntityXform(&m, owner());
    // With the owner at (0, 5, 40) and its z axis along +z the target is (0, 5, 140). The point
    // moves with the owner, which is why the active phase sets it again at each update.
    attack_ops().set_target_point(weapon, m.get_translation() + m.get_axis_z() * AimDistance);
}

void AttackPart::fire(quarn::WeaponPart::Mode mode, const Timing* timing)
{
    // The record is copied, so the caller's may go away after the call; null selects the defaults,
    // 1 second active and 1 second pause.
    _timing = timing != nullptr ? *timing : Timing();
    _phase = Phase::Active;
    _timer = _timing.active_duration();
    _flags |= FlagActive;
    // Phase, timer and flag are already set here, so without a weapon the cycle still runs and a
    // weapon found later joins in.
    const game::Handle w = current_weapon();
    if (w == game::InvalidHandle)
        return;
    // Target and mode are handed over before the press, so the weapon has both when its trigger
    // goes down.
    aim(w);
    const AttackOps& s = attack_ops();
    if (s.set_mode)
        s.set_mode(w, mode);
    if (s.press_trigger)
        s.press_trigger(w);
}

void AttackPart::update(f32 dt)
{
    if (!is_active() || (_phase != Phase::Active && _phase != Phase::Pause))
        return;
    const AttackOps& s = attack_ops();
    _timer -= dt;
    if (_phase == Phase::Active) {
        const game::Handle w = current_weapon();
        if (_timer < 0.0f) {
            _phase = Phase::Pause;
            // Adding keeps the overshoot: a timer of 0.01 with a step of 0.03 falls to -0.02, and
            // a pause of 1 second then starts at 0.98.
            _timer += _timing.pause_duration();
            if (w != game::InvalidHandle && s.release_trigger)
                s.release_trigger(w);
        } else if (w != game::InvalidHandle) {
            aim(w);
        }
        return;
    }
    if (!(_timer < 0.0f))
        return;
    _phase = Phase::Active;
    _timer += _timing.active_duration();
    Matrix4 m;
    game::GetEntityXform(&m, owner());
    // Only the signed z distance counts: an owner at z 25 presses for a player at z 12, but not
    // for one at z 18. Without the press the active phase still runs its full time.
    if (m.get_translation().z - PlayerState::position().z > PressDistance) {
        const game::Handle w = current_weapon();
        if (w != game::InvalidHandle && s.press_trigger)
            s.press_trigger(w);
    }
}

void AttackPart::dump(u32 indent)
{
    // The cap also keeps a huge indent from turning into a negative int, which printf would read
    // as a left-justified width.
    const int n = int(indent < 127 ? indent : 127);
    log::print_local("%*sis_active : %s\n", n, "", is_active() ? "yes" : "no");
}

void AttackPart::set_weapon(game::Handle part, game::Handle weapon)
{
    if (AttackPart* p = live_attack(part))
        p->_weapon = weapon;
}

game::Handle AttackPart::weapon(game::Handle part)
{
    return game::part_field<AttackPartClass>(part, &AttackPart::current_weapon, game::InvalidHandle);
}

void AttackPart::fire_single(game::Handle part, const Timing* timing)
{
    if (AttackPart* p = live_attack(part))
        p->fire(quarn::WeaponPart::Mode::Single, timing);
}

void AttackPart::fire_burst(game::Handle part, const Timing* timing)
{
    if (AttackPart* p = live_attack(part))
        p->fire(quarn::WeaponPart::Mode::Burst, timing);
}

void AttackPart::fire_auto(game::Handle part, const Timing* timing)
{
    if (AttackPart* p = live_attack(part))
        p->fire(quarn::WeaponPart::Mode::Auto, timing);
}

// Only the flag is cleared. Phase and timer stay where they were, but update no longer advances
// them, and the next fire sets both anew.
void AttackPart::stop_fire(game::Handle part)
{
    AttackPart* p = live_attack(part);
    if (p == nullptr)
        return;
    const game::Handle w = p->current_weapon();
    if (w != game::InvalidHandle && p->attack_ops().release_trigger)
        p->attack_ops().release_trigger(w);
    p->_flags &= u8(~FlagActive);
}

void AttackPart::dump(game::Handle part, u32 indent)
{
    if (AttackPart* p = live_attack(part))
        p->dump(indent);
}

} // namespace tarnel::vesk
