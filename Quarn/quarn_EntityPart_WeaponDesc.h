// The weapon description ("quarn.EntityPart.Weapon.Desc", block "quarn_EntityPart_Weapon"): the
// projectile a weapon fires and from how far along the firing direction, its four firing modes
// (single, burst, auto, blast) with their cadences, per-shot deviations and blast spread, and the
// effect that goes with every volley.
//
// Contract: plain reflected records, one member list each (in the .cpp). Three types carry the
// name "shot": the elements of the burst and auto shot arrays (one "deviation" each, at most 4
// per array, further blocks ignored with a warning) and the volley effect of the description
// ("fx_type", "attach_pos", "attach_locator"). Construction empties names, texts and arrays and
// writes nothing else; set_defaults writes every declared default, all four slots of both shot
// arrays included, and leaves both arrays empty. Angles are degrees, intervals seconds. Main
// thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::quarn {

struct WeaponDesc : da::Serializable<WeaponDesc> {
    static constexpr u32 MaxShots = 4;

    struct SingleMode : da::Serializable<SingleMode> {
        TARNEL_REFLECT(SingleMode, "single_mode", "single_mode");
        bool available;
        f32 min_interval;
    };
    // One shot of a burst: its largest random deviation.
    struct BurstShot : da::Serializable<BurstShot> {
        TARNEL_REFLECT(BurstShot, "shot", "shot");
        f32 deviation;
    };
    struct BurstMode : da::Serializable<BurstMode> {
        TARNEL_REFLECT(BurstMode, "burst_mode", "burst_mode");
        bool available;
        f32 min_interval;
        i32 count;
        CArray<BurstShot, MaxShots> shot;
    };
    // One shot of an automatic sequence: its largest random deviation.
    struct AutoShot : da::Serializable<AutoShot> {
        TARNEL_REFLECT(AutoShot, "shot", "shot");
        f32 deviation;
    };
    struct AutoMode : da::Serializable<AutoMode> {
        TARNEL_REFLECT(AutoMode, "auto_mode", "auto_mode");
        bool available;
        f32 min_interval;
        CArray<AutoShot, MaxShots> shot;
    };
    struct BlastMode : da::Serializable<BlastMode> {
        TARNEL_REFLECT(BlastMode, "blast_mode", "blast_mode");
        bool available;
        f32 min_interval;
        ShortName projectile_type;
        i32 shot_count;
        f32 spread;
    };
    struct Firing : da::Serializable<Firing> {
        TARNEL_REFLECT(Firing, "firing", "firing");
        bool fire_straight_forward;
        bool focused_shot;
        SingleMode single_mode;
        BurstMode burst_mode;
        AutoMode auto_mode;
        BlastMode blast_mode;
    };
    struct AttachPos : da::Serializable<AttachPos> {
        TARNEL_REFLECT(AttachPos, "attach_pos", "attach_pos");
        f32 x;
        f32 y;
        f32 z;
    };
    struct AttachLocator : da::Serializable<AttachLocator> {
        TARNEL_REFLECT(AttachLocator, "attach_locator", "attach_locator");
        CharBuffer<64> name;
    };
    // The effect spawned with every volley.
    struct Shot : da::Serializable<Shot> {
        TARNEL_REFLECT(Shot, "shot", "shot");
        ShortName fx_type;
        AttachPos attach_pos;
        AttachLocator attach_locator;
    };

    TARNEL_REFLECT(WeaponDesc, "quarn_EntityPart_Weapon", "quarn.EntityPart.Weapon.Desc");
    ShortName projectile_type;
    f32 projectile_offset;
    Firing firing;
    Shot shot;

    // The create functions of the eleven records, the description first ("shot" stays the burst
    // element's).
    static void register_types();
};

} // namespace tarnel::quarn
