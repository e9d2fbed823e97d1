// The game's parameter database "vesk_Param": six fly camera configurations and the blend time
// between them, the gameplay rules (vesk_ParamGameplay.h), the list of levels
// (vesk_ParamLevel.h), the lighting set-ups (vesk_ParamVisual.h) and the user interface styles
// (vesk_ParamUi.h). The game reads the fields directly (ParamDB.gameplay.score_calc...), so a
// reload of the file shows at the next read.
//
// Contract: one flat record of 44 reflected types (plus the fly camera's and the lighting
// records it embeds), no pointers; every array is a CArray stored in place, so the whole database
// is one block (large: hold it in static or heap storage). Its nested types are reached as
// Param::<Type>. A constructed record is all zero with empty texts and arrays; set_defaults() gives
// every scalar its declared default and every array slot, at every depth, its element defaults,
// leaving every array empty. Loading, saving, printing, member paths, data objects and bound
// properties are the reflection machinery's (Core/README-reflection.md): a block read from a file
// rebuilds that block's own arrays from its element blocks (at most their capacity, each element
// from its type's defaults) while nested blocks the file leaves out keep their values.
// Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Vesk/tuning/vesk_FlyCameraConfig.h"
#include "Vesk/tuning/vesk_ParamGameplay.h"
#include "Vesk/tuning/vesk_ParamLevel.h"
#include "Vesk/tuning/vesk_ParamUi.h"
#include "Vesk/tuning/vesk_ParamVisual.h"

namespace tarnel::vesk {

// The record types are defined in the namespace tuning, in the headers of this folder, before the
// database that holds them; callers reach every one of them as Param::<Type>.
namespace tuning {

// Blend times of the fly camera's configuration switches.
struct CameraTransition : da::Serializable<CameraTransition> {
    TARNEL_REFLECT(CameraTransition, "camera_transition", "camera_transition");
    f32 blendin_duration = 0.0f;  // seconds
    f32 blendout_duration = 0.0f; // seconds
};

} // namespace tuning

struct Param : da::Serializable<Param> {
    using CameraTransition = tuning::CameraTransition;
    using Gameplay = tuning::Gameplay;
    using TargetSelection = tuning::TargetSelection;
    using DifficultyLevel = tuning::DifficultyLevel;
    using ScoreCalc = tuning::ScoreCalc;
    using Multiplier = tuning::Multiplier;
    using Achievement = tuning::Achievement;
    using DistanceBonus = tuning::DistanceBonus;
    using NohitBonus = tuning::NohitBonus;
    using ParryBonus = tuning::ParryBonus;
    using EnemyKillBonus = tuning::EnemyKillBonus;
    using MultiKill = tuning::MultiKill;
    using Bonus = tuning::Bonus;
    using ObstacleEvadeBonus = tuning::ObstacleEvadeBonus;
    using LevelUp = tuning::LevelUp;
    using PlayerWeapon = tuning::PlayerWeapon;
    using Single = tuning::Single;
    using Burst = tuning::Burst;
    using FullAuto = tuning::FullAuto;
    using Blast = tuning::Blast;
    using ItemDrop = tuning::ItemDrop;
    using Probability = tuning::Probability;
    using PlayerAbility = tuning::PlayerAbility;
    using AbilityParam = tuning::AbilityParam;
    using Unlock = tuning::Unlock;
    using Upgrade = tuning::Upgrade;
    using MaterialCost = tuning::MaterialCost;
    using Level = tuning::Level;
    using TargetLevel = tuning::TargetLevel;
    using Visual = tuning::Visual;
    using Lighting = tuning::Lighting;
    using Ui = tuning::Ui;
    using Hud = tuning::Hud;
    using HudMap = tuning::HudMap;
    using HudWarning = tuning::HudWarning;
    using TextColor = tuning::TextColor;
    using Notification = tuning::Notification;
    using AchievementStyle = tuning::AchievementStyle;
    using PickupStyle = tuning::PickupStyle;
    using InfoStyle = tuning::InfoStyle;
    using ScoreNotification = tuning::ScoreNotification;

    TARNEL_REFLECT(Param, "vesk_Param", "vesk_Param");

    FlyCameraConfig base_camera; // the standing configuration
    FlyCameraConfig glide_camera;
    FlyCameraConfig hitfall_camera;   // when the hit points run out
    FlyCameraConfig deathfall_camera; // when the fuel runs out
    FlyCameraConfig gate_camera;      // approaching a gate
    FlyCameraConfig end_camera;       // just before the level end
    CameraTransition camera_transition;
    Gameplay gameplay;
    CArray<Level, 64> level;
    Visual visual;
    Ui ui;
};

// The 44 record types of the database in their registration order (the factory table keeps the
// first type of a name: "distance_bonus" is Param::DistanceBonus, "level" Param::AbilityParam::Level).
// The embedded fly camera and lighting records register with their own owners.
void register_param_types();

} // namespace tarnel::vesk
