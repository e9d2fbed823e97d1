// The notification styles of the mission HUD: achievement, pickup and info styles (up to four of
// each) and the font and colours of the score notifications. The blocks "notification" and
// "score_notification" of the block "ui".
//
// Contract: plain records, the member lists in vesk_ParamNotification.cpp. Colours are packed:
// byte 0 red ... byte 3 alpha. A notification copies its style's values when it is queued.
// Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::vesk::tuning {

struct AchievementStyle : da::Serializable<AchievementStyle> {
    TARNEL_REFLECT(AchievementStyle, "achievement_style", "achievement_style");
    ShortName uid;
    ShortName font;
    u32 color1 = 0;
    u32 color2 = 0;
    CharBuffer<64> image;
    CharBuffer<64> animation;
};

struct PickupStyle : da::Serializable<PickupStyle> {
    TARNEL_REFLECT(PickupStyle, "pickup_style", "pickup_style");
    ShortName uid; // the first style in use with this name is taken
    ShortName font;
    f32 height = 0.0f; // screen heights
    u32 color = 0;     // unless the notification brings its own
    f32 duration = 0.0f;
    f32 fadein_duration = 0.0f;
    f32 fadeout_duration = 0.0f; // ends when duration runs out
};

struct InfoStyle : da::Serializable<InfoStyle> {
    TARNEL_REFLECT(InfoStyle, "info_style", "info_style");
    ShortName uid;
    ShortName font;
    u32 text_color = 0;
    f32 duration = 0.0f;
    f32 blendin_duration = 0.0f;
    f32 blendout_duration = 0.0f;
};

struct Notification : da::Serializable<Notification> {
    TARNEL_REFLECT(Notification, "notification", "notification");
    CArray<AchievementStyle, 4> achievement_style;
    CArray<PickupStyle, 4> pickup_style;
    CArray<InfoStyle, 4> info_style;
};

struct ScoreNotification : da::Serializable<ScoreNotification> {
    TARNEL_REFLECT(ScoreNotification, "score_notification", "score_notification");
    ShortName font;
    u32 color_normal = 0; // the list's entries; alpha scaled by their fade
    u32 color_hilite = 0; // the latest notification
};

} // namespace tarnel::vesk::tuning
