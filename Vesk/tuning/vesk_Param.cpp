// Member lists of the parameter database's root and the registration of its record types.
#include "Vesk/tuning/vesk_Param.h"

namespace tarnel::vesk {

// Describes the root of the tuning database and the camera blend times, and offers the database's
// record types to the factory table. The root's list ties together the six cameras, the blend,
// gameplay, levels, visuals and interface as blocks of one record. Registration has to run before
// that of the level and save data, because the table keeps the first type registered under a name.
void tuning::CameraTransition::da_describe(da::TypeOf<CameraTransition>& t)
{
    t.add("blendin_duration", &CameraTransition::blendin_duration, 0.5f);
    t.add("blendout_duration", &CameraTransition::blendout_duration, 0.5f);
}

void Param::da_describe(da::TypeOf<Param>& t)
{
    // All six cameras are given explicit names: the fly camera's record calls itself "Config",
    // which could not tell one camera's block from another's.
    t.add_struct(&Param::base_camera, "base_camera");
    t.add_struct(&Param::glide_camera, "glide_camera");
    t.add_struct(&Param::hitfall_camera, "hitfall_camera");
    t.add_struct(&Param::deathfall_camera, "deathfall_camera");
    t.add_struct(&Param::gate_camera, "gate_camera");
    t.add_struct(&Param::end_camera, "end_camera");
    t.add_struct(&Param::camera_transition);
    t.add_struct(&Param::gameplay);
    t.add_array(&Param::level);
    t.add_struct(&Param::visual);
    t.add_struct(&Param::ui);
}

// Going first lets this database keep "gameplay" and "level", names that the game's level
// description and the save data also use for types of their own. The fly camera's four records are
// not in the list; register_fly_camera_config_types() offers them.
void register_param_types()
{
    da::register_types<Param, Param::CameraTransition, Param::Gameplay, Param::TargetSelection, Param::DifficultyLevel,
                       Param::ScoreCalc, Param::Multiplier, Param::Achievement, Param::DistanceBonus, Param::NohitBonus,
                       Param::ParryBonus, Param::EnemyKillBonus, Param::MultiKill, Param::Bonus,
                       Param::EnemyKillBonus::DistanceBonus, Param::ObstacleEvadeBonus, Param::LevelUp,
                       Param::PlayerWeapon, Param::Single, Param::Burst, Param::FullAuto, Param::Blast, Param::ItemDrop,
                       Param::Probability, Param::PlayerAbility, Param::AbilityParam, Param::AbilityParam::Level,
                       Param::Unlock, Param::Upgrade, Param::MaterialCost, Param::Level, Param::TargetLevel,
                       Param::Visual, Param::Lighting, Param::Ui, Param::Hud, Param::HudMap, Param::HudWarning,
                       Param::TextColor, Param::Notification, Param::AchievementStyle, Param::PickupStyle,
                       Param::InfoStyle, Param::ScoreNotification>();
}

} // namespace tarnel::vesk
