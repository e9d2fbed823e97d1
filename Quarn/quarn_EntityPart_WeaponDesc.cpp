// The member lists of the weapon description.
#include "Quarn/quarn_EntityPart_WeaponDesc.h"
#include "Core/da/da_Reflect.h"

namespace tarnel::quarn {

namespace {

// Shared by the burst deviation, the auto deviation and the blast spread, so the three angle
// members carry the same unit note.
constexpr const char* kDegrees = "in degrees";

} // namespace

void WeaponDesc::da_describe(da::TypeOf<WeaponDesc>& t)
{
    t.add("projectile_type", &WeaponDesc::projectile_type, "");
    t.add("projectile_offset", &WeaponDesc::projectile_offset, 0.0f);
    // A nested record gets no key or default here: its name comes from its TARNEL_REFLECT line and
    // its defaults from its own member list below.
    t.add_struct(&WeaponDesc::firing);
    t.add_struct(&WeaponDesc::shot);
}

void WeaponDesc::Firing::da_describe(da::TypeOf<Firing>& t)
{
    t.add("fire_straight_forward", &Firing::fire_straight_forward, true);
    t.add("focused_shot", &Firing::focused_shot, true);
    t.add_struct(&Firing::single_mode);
    t.add_struct(&Firing::burst_mode);
    t.add_struct(&Firing::auto_mode);
    t.add_struct(&Firing::blast_mode);
}

void WeaponDesc::SingleMode::da_describe(da::TypeOf<SingleMode>& t)
{
    // Single is the one mode available by default; burst, auto and blast each start as false, so a
    // description has to turn them on.
    t.add("available", &SingleMode::available, true);
    t.add("min_interval", &SingleMode::min_interval, 0.1f);
}

void WeaponDesc::BurstMode::da_describe(da::TypeOf<BurstMode>& t)
{
    t.add("available", &BurstMode::available, false);
    t.add("min_interval", &BurstMode::min_interval, 0.1f);
    // With the defaults, a burst fires at 0, 0.1 and 0.2 s after the press. The count is
    // independent of the shot array, which starts empty and holds at most MaxShots entries, so a
    // count of 6 still has at most 4 deviations.
    t.add("count", &BurstMode::count, 3);
    t.add_array(&BurstMode::shot);
}

void WeaponDesc::BurstShot::da_describe(da::TypeOf<BurstShot>& t)
{
    t.add("deviation", &BurstShot::deviation, 0.0f, "", kDegrees);
}

void WeaponDesc::AutoMode::da_describe(da::TypeOf<AutoMode>& t)
{
    t.add("available", &AutoMode::available, false);
    t.add("min_interval", &AutoMode::min_interval, 0.1f);
    t.add_array(&AutoMode::shot);
}

void WeaponDesc::AutoShot::da_describe(da::TypeOf<AutoShot>& t)
{
    t.add("deviation", &AutoShot::deviation, 0.0f, "", kDegrees);
}

void WeaponDesc::BlastMode::da_describe(da::TypeOf<BlastMode>& t)
{
    t.add("available", &BlastMode::available, false);
    t.add("min_interval", &BlastMode::min_interval, 1.5f);
    t.add("projectile_type", &BlastMode::projectile_type, "");
    t.add("shot_count", &BlastMode::shot_count, 5);
    t.add("spread", &BlastMode::spread, 60.0f, "", kDegrees);
}

void WeaponDesc::Shot::da_describe(da::TypeOf<Shot>& t)
{
    t.add("fx_type", &Shot::fx_type, "");
    t.add_struct(&Shot::attach_pos, nullptr, "", "", "vector3f");
    t.add_struct(&Shot::attach_locator);
}

void WeaponDesc::AttachPos::da_describe(da::TypeOf<AttachPos>& t)
{
    t.add("x", &AttachPos::x, 0.0f);
    t.add("y", &AttachPos::y, 0.0f);
    t.add("z", &AttachPos::z, 0.0f);
}

void WeaponDesc::AttachLocator::da_describe(da::TypeOf<AttachLocator>& t)
{
    t.add("name", &AttachLocator::name, "");
}

void WeaponDesc::register_types()
{
    // The order matters: BurstShot, AutoShot and Shot all register under "shot", and the first one
    // listed keeps the name. Putting AutoShot or Shot ahead of BurstShot would change which record
    // that name creates. A new nested record needs an entry here as well as its own member list.
    da::register_types<WeaponDesc, Firing, SingleMode, BurstMode, BurstShot, AutoMode, AutoShot, BlastMode, Shot,
                       AttachPos, AttachLocator>();
}

} // namespace tarnel::quarn
