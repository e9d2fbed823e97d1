// Loot of a run: material and chip pickups go into the profile's inventory and the results list,
// the parameter database's item drop decides what a destroyed entity leaves behind, and every
// pickup the rules spawn rises out of the entity that dropped it.
#include "Vesk/mission/vesk_MissionRules.h"

#include "Core/base/CharBuffer.h"
#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Random.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/parts/g_CollisionEventProps.h"
#include "Engine/Game/parts/g_EntityPart_Collider.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_Notifications.h"
#include "Vesk/mission/vesk_ScoreCalc.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <cmath>

namespace tarnel::vesk {

namespace {

// One key for both sides: drop_item writes the variable on the pickup and item_type_of reads it
// back.
const u32 ItemTypeName = core::hash_string("item_type");

// The event's properties name a collider part, and the pickup is the entity that owns it. Without
// a collider the answer is InvalidHandle, which callers test before they kill the pickup.
game::Handle pickup_of(const game::PropSet& props)
{
    const game::Handle part = props.get_handle(game::collision_event_props().collider_part);
    return part == game::InvalidHandle ? game::InvalidHandle : game::GetPartOwnerV(part);
}

// The pickup's "item_type" when it is a whole item type (1000 and above), else 0.
u32 item_type_of(game::Handle pickup)
{
    f32 v = 0.0f;
    if (pickup == game::InvalidHandle || !game::GetEntityVar(pickup, ItemTypeName, &v))
        return 0;
    // 4294967040 is the largest f32 below 2 to the 32nd, so the cast below cannot overflow. 1203.0
    // passes, while 1000.5 differs from its floor of 1000 and gives 0.
    if (!std::isfinite(v) || v < 1000.0f || v > 4294967040.0f || v != std::floor(v))
        return 0;
    return u32(v);
}

// Answers an index into drop.types, or -1 when there is nothing to take. An empty table returns
// before the picker draws.
i32 pick(MissionRules::DropPicker& drop)
{
    if (drop.types.count() == 0)
        return -1;
    const i32 i = drop.picker.pick();
    // The picker and the type list are separate, so an index the list does not hold becomes -1
    // here and callers can index without a test of their own.
    return i >= 0 && u32(i) < drop.types.count() ? i : -1;
}

void push_notification(const char* style, const Vector3& at, const char* format, const char* name)
{
    Notifications::Request r;
    r.set_style(style);
    r.set_position(at.x, at.y, at.z);
    r.set_rise_duration(2.3f);
    Notifications::instance().push(r, format, name);
    Notifications::instance().add_item_line(name, 1);
}

} // namespace

// The pickup's own item type goes first, and the level's material_drop is drawn from only when
// there is none. If both fail, a warning is logged and nothing is booked, but the pickup is still
// removed.
void MissionRules::pickup_material(const Input& in, const game::PropSet& props)
{
    const game::Handle pickup = pickup_of(props);
    u32 type = item_type_of(pickup);
    if (type == 0) {
        const i32 i = pick(_state.material_drop);
        if (i >= 0)
            type = _state.material_drop.types[u32(i)];
    }
    if (type != 0) {
        Vector3 at, player;
        game::GetEntityPosition(&at, pickup);
        if (in.player != game::InvalidHandle)
            game::GetEntityPosition(&player, in.player);
        // Placed over the pickup but at the player's height: a pickup at (10, 2, 50) and a player
        // at y 20 give (10, 23, 50).
        const Vector3 p(at.x, player.y + 3.0f, at.z);
        Common::add_item(i32(type));
        _results.book_item(type);
        const game::Handle fx = _owner.spawn_at("FX-PickupMaterial", Matrix4());
        // The item is already booked by now, so a failed spawn costs only the effect.
        if (fx != game::InvalidHandle && in.player != game::InvalidHandle)
            game::AttachEntity(in.player, fx);
        Matrix4 m;
        // The transform must be read while the pickup still exists; it is killed at the end of
        // this method.
        game::GetEntityXform(&m, pickup);
        _owner.spawn_at("FlowMaterial", m);
        const char* name = Common::item_name_b(i32(type));
        // A null pointer must not reach the %s of the log line and the notification.
        if (name == nullptr)
            name = "";
        mission_log(in.mission_time, "+1 %s", name);
        push_notification("material", p, "%s x 1", name);
    } else {
        log::warning("vesk", "level has no material-drop specified, ignoring material pickup\n");
    }
    if (pickup != game::InvalidHandle)
        game::KillEntity(pickup);
}

// The chip is drawn from the level's chip_drop. A failed draw books nothing and only warns, and
// the pickup is removed in either case.
void MissionRules::pickup_chip(const Input& in, const game::PropSet& props)
{
    const game::Handle pickup = pickup_of(props);
    const i32 i = pick(_state.chip_drop);
    if (i < 0) {
        log::warning("vesk", "level has no chip-drop specified, ignoring chip pickup\n");
    } else {
        const u32 type = _state.chip_drop.types[u32(i)];
        Vector3 at, player;
        game::GetEntityPosition(&at, pickup);
        if (in.player != game::InvalidHandle)
            game::GetEntityPosition(&player, in.player);
        Common::add_item(i32(type));
        const char* name = Common::item_name_b(i32(type));
        push_notification("chip", Vector3(at.x, player.y + 3.0f, at.z), "%s", name != nullptr ? name : "");
        _results.book_item(type);
    }
    if (pickup != game::InvalidHandle)
        game::KillEntity(pickup);
}

// True only when a pickup was spawned and given its item type; every earlier way out leaves the
// world without a new pickup.
bool MissionRules::drop_item(const Input& in, game::Handle entity)
{
    if (in.mode != GameMode::Campaign || entity == game::InvalidHandle)
        return false;
    const ShortName* type = game::GetEntityType(entity);
    if (type == nullptr)
        return false;
    const auto& rows = ParamDB.gameplay.item_drop;
    const Param::ItemDrop* row = nullptr;
    // The first row for the entity's type wins; a later row for the same type is not reached.
    for (u32 i = 0; i < rows.count(); ++i)
        if (rows[i].entity_type == *type) {
            row = &rows[i];
            break;
        }
    if (row == nullptr)
        return false;
    // A NaN chance never drops.
    const f32 chance = row->base_probability;
    // A chance within a millionth of 1 or above drops without a draw, and 0 or less never drops,
    // also without one. Only values between, such as 0.25, take a number from the shared
    // generator, so reordering these tests would shift its later draws.
    if (!(chance > 1.0f - 0.000001f) && !(chance > 0.0f && Common::shared_rng().chance(chance)))
        return false;
    const u32 count = row->probability.count();
    if (count == 0) {
        core::report_assertion("ParamDB.gameplay.item_drop[i].probability.count()", "", __FILE__, __LINE__, false);
        return false;
    }
    f32 weights[4];
    for (u32 i = 0; i < count && i < 4; ++i)
        weights[i] = row->probability[i].weight;
    // Seeded afresh before its one draw: a row always gives the same entry.
    core::WeightedRandom choice;
    // The span ends at the weights filled above: with two entries only two are read, not the unset
    // rest of the array. With more than four, those after the fourth are never chosen.
    choice.set_weights(std::span<const f32>(weights, count < 4 ? count : 4));
    choice.seed(0x5555555u);
    const i32 k = choice.pick();
    if (k < 0)
        return false;
    const i32 item = row->probability[u32(k)].type;
    // The chip range is half open: FirstMaterialType itself is already a material, and so is
    // anything below FirstChipType.
    const bool chip = item >= Common::FirstChipType && item < Common::FirstMaterialType;
    game::Handle pickup = game::InvalidHandle;
    spawn_pickup(in, &pickup, entity, chip ? "PickupChip" : "PickupMaterial");
    if (pickup == game::InvalidHandle)
        return false;
    // Stored as f32, which holds whole numbers exactly up to 16777216. A type below 1000 would
    // read back as 0 through item_type_of.
    game::SetEntityVarNumber(pickup, ItemTypeName, f32(item));
    return true;
}

// The new handle is both written to out and returned, InvalidHandle on failure. Only the source's
// position is used, not its rotation.
game::Handle MissionRules::spawn_pickup(const Input& in, game::Handle* out, game::Handle source, const char* type)
{
    static const u32 offset_name = core::hash_string("offset");
    Vector3 p;
    if (source != game::InvalidHandle)
        game::GetEntityPosition(&p, source);
    *out = _owner.spawn_at(type, Matrix4::make_translation(p.x, p.y, p.z));
    if (*out == game::InvalidHandle)
        return *out;
    // Beside the game, whatever the working folder; tried again until it loads.
    if (_pickup_rise < 0) {
        // A negative _pickup_rise means not loaded yet; once the load answers 0 or more, that
        // index is reused for later pickups.
        CharBuffer<1024> path;
        _pickup_rise = game::AddPartPrototypeFromFile(beside(path, in.game_dir, "config/part/bhv--pickup-spawn.tc"));
    }
    game::Handle behaviour = game::InvalidHandle;
    if (_pickup_rise >= 0)
        game::AddPart(&behaviour, *out, ShortName(game::BehaviourPart::ClassName), u32(_pickup_rise));
    // Kept when there is no source or the source has no collider.
    f32 rise = 12.0f;
    game::Handle collider = game::InvalidHandle;
    if (source != game::InvalidHandle)
        game::FindPartByClass(&collider, source, ShortName(game::ColliderPart::ClassName));
    if (collider != game::InvalidHandle) {
        f32 b[6] = {};
        game::ColliderPart::get_bounds(collider, b);
        // With b[1] = 0 and b[4] = 10 the half sum is 5, and the rise is 1.1 * 5 + 8 = 13.5.
        rise = 1.1f * (0.5f * (b[1] + b[4])) + 8.0f;
    }
    // Set before the event is sent, so that the value is in place when set_offset is handled.
    game::SetEntityVarNumber(*out, offset_name, rise);
    if (behaviour != game::InvalidHandle)
        game::SendBehaviourEvent(behaviour, game::Event("set_offset"));
    return *out;
}

} // namespace tarnel::vesk
