// Fuzz target: the gameplay layer's part descriptions (player control, weapon, look-at, health,
// HUD, placement) and the dynamic music definition in configuration text (any format the front
// detects), each read over its defaults from its own block, then written by the text writer and
// read back. What the parts use must survive, and the player-control check must hold after
// every read. Seeds: descriptions written by that writer.
#include "Core/base/CharBuffer.h"
#include "Core/da/da_Reflect.h"
#include "Quarn/quarn_DynMusicDef.h"
#include "Quarn/quarn_EntityPart_HUDDesc.h"
#include "Quarn/quarn_EntityPart_HealthDesc.h"
#include "Quarn/quarn_EntityPart_LookAtDesc.h"
#include "Quarn/quarn_EntityPart_PlacementDesc.h"
#include "Quarn/quarn_EntityPart_PlayerCtrlDesc.h"
#include "Quarn/quarn_EntityPart_WeaponDesc.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PartDescFuzz.h"
#include "fuzz/PhysicsSeeds.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace tarnel;

namespace {

// Compares the text up to the terminator, so bytes left in the buffer behind it do not count. Both
// buffers must have the same capacity S for the call to compile.
template <u32 S>
bool same_chars(const CharBuffer<S>& a, const CharBuffer<S>& b)
{
    return std::strcmp(a.c_str(), b.c_str()) == 0;
}

// What the player-control part cannot take never comes out of a read.
bool checked(const quarn::PlayerCtrlDesc& d)
{
    // Every comparison with a NaN is false, so a NaN width or duration fails here without an
    // isfinite call. A width of 0 passes and MaxMoveWidth itself does not; a duration of 0 fails.
    const f32 w = d.touch.ctrl_zone.move_width;
    return w >= 0.0f && w < quarn::PlayerCtrlDesc::MaxMoveWidth && d.death_fall.ground.duration > 0.0f;
}

// The comparison for the player-control round trip. A description outside the range rule traps at
// once, while a mere difference between the two is returned as false. The move width and the
// ground duration are range-checked but not compared.
bool same_ctrl(const quarn::PlayerCtrlDesc& a, const quarn::PlayerCtrlDesc& b)
{
    if (!checked(a) || !checked(b))
        __builtin_trap();
    const auto& ma = a.movement;
    const auto& mb = b.movement;
    // Collision shapes are compared by count alone, the mask by its whole value. A new motion
    // field goes unchecked until it is added to this chain.
    return fuzz::same_text(ma.idle_motion, mb.idle_motion) && ma.auto_advance == mb.auto_advance &&
           ma.use_strafing == mb.use_strafing && ma.speedup_enabled == mb.speedup_enabled &&
           ma.slowdown_enabled == mb.slowdown_enabled && fuzz::same_text(ma.run.motion, mb.run.motion) &&
           fuzz::same_text(ma.run.left_motion, mb.run.left_motion) &&
           fuzz::same_text(ma.run.right_motion, mb.run.right_motion) &&
           fuzz::same_text(ma.run.forward_motion, mb.run.forward_motion) &&
           fuzz::same_text(ma.glide.motion, mb.glide.motion) && fuzz::same_text(ma.brake.motion, mb.brake.motion) &&
           fuzz::same_text(ma.jump.motion, mb.jump.motion) &&
           fuzz::same_text(a.hit_response.motion, b.hit_response.motion) &&
           fuzz::same_text(a.death_fall.air.motion, b.death_fall.air.motion) &&
           fuzz::same_text(a.death_fall.ground.motion, b.death_fall.ground.motion) &&
           a.collision.mask.mask() == b.collision.mask.mask() && a.collision.shape.count() == b.collision.shape.count();
}

bool same_weapon(const quarn::WeaponDesc& a, const quarn::WeaponDesc& b)
{
    const auto& fa = a.firing;
    const auto& fb = b.firing;
    // The limit is tested on the first description only; the count comparisons below then hold the
    // second to it as well.
    if (fa.burst_mode.shot.count() > quarn::WeaponDesc::MaxShots ||
        fa.auto_mode.shot.count() > quarn::WeaponDesc::MaxShots)
        return false;
    // For the burst and auto shots only the number of entries is compared, so a change inside an
    // entry passes.
    return fuzz::same_text(a.projectile_type, b.projectile_type) &&
           fa.fire_straight_forward == fb.fire_straight_forward && fa.focused_shot == fb.focused_shot &&
           fa.single_mode.available == fb.single_mode.available && fa.burst_mode.available == fb.burst_mode.available &&
           fa.burst_mode.count == fb.burst_mode.count && fa.burst_mode.shot.count() == fb.burst_mode.shot.count() &&
           fa.auto_mode.available == fb.auto_mode.available && fa.auto_mode.shot.count() == fb.auto_mode.shot.count() &&
           fa.blast_mode.available == fb.blast_mode.available &&
           fuzz::same_text(fa.blast_mode.projectile_type, fb.blast_mode.projectile_type) &&
           fa.blast_mode.shot_count == fb.blast_mode.shot_count && fuzz::same_text(a.shot.fx_type, b.shot.fx_type) &&
           same_chars(a.shot.attach_locator.name, b.shot.attach_locator.name);
}

bool same_music(const quarn::DynMusicDef& a, const quarn::DynMusicDef& b)
{
    // The counts must agree before the loop, because it indexes both lists with a bound taken from
    // the first.
    if (a.groups.count() > quarn::DynMusicDef::MaxGroups || a.groups.count() != b.groups.count())
        return false;
    for (u32 i = 0; i < a.groups.count(); ++i) {
        const auto& ga = a.groups[i];
        const auto& gb = b.groups[i];
        // The same order one level down: with 3 fragments against 2 this returns before the inner
        // loop could read a third one from the second group.
        if (ga.fragments.count() > quarn::DynMusicDef::MaxFragments || ga.fragments.count() != gb.fragments.count() ||
            !fuzz::same_text(ga.semantic, gb.semantic))
            return false;
        for (u32 k = 0; k < ga.fragments.count(); ++k)
            if (!same_chars(ga.fragments[k].file, gb.fragments[k].file))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A larger size would wrap when narrowed to u32: 0x100000001 would become 1.
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    // The comma expression runs the registration once per process, at the first input to get here
    // and ahead of the first read; the bool only gives the static something to hold.
    static const bool names = (fuzz::register_collision_desc_names(), true);
    (void)names;
    // The same bytes go to every description type in turn, so one input can carry blocks for
    // several of them.
    fuzz::desc_round_trip<quarn::PlayerCtrlDesc>(data, size, same_ctrl);
    fuzz::desc_round_trip<quarn::WeaponDesc>(data, size, same_weapon);
    fuzz::desc_round_trip<quarn::LookAtDesc>(data, size, [](const auto& a, const auto& b) {
        return fuzz::same_text(a.motion, b.motion) && fuzz::same_text(a.heading.bone_name, b.heading.bone_name) &&
               fuzz::same_text(a.pitch.bone_name, b.pitch.bone_name);
    });
    fuzz::desc_round_trip<quarn::HealthDesc>(data, size,
                                             [](const auto& a, const auto& b) { return a.max_hp == b.max_hp; });
    // The comparison accepts any pair, so no HUD value is checked to survive.
    fuzz::desc_round_trip<quarn::HudDesc>(data, size, [](const auto&, const auto&) { return true; });
    fuzz::desc_round_trip<quarn::PlacementDesc>(data, size, [](const auto& a, const auto& b) {
        return a.enabled == b.enabled && a.snap_to_ground == b.snap_to_ground && a.scale.uniform == b.scale.uniform;
    });
    fuzz::desc_round_trip<quarn::DynMusicDef>(data, size, same_music);
    return 0;
}
