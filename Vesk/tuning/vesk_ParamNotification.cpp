// Member lists of the notification styles.
#include "Vesk/tuning/vesk_ParamNotification.h"

namespace tarnel::vesk::tuning {

// Describes the styles that notifications take their look and timing from. Notification gathers
// the three style lists, which stay empty until a file fills them, while ScoreNotification stands
// alone as a single record.
void AchievementStyle::da_describe(da::TypeOf<AchievementStyle>& t)
{
    t.add("uid", &AchievementStyle::uid, "");
    t.add("font", &AchievementStyle::font, "");
    // Fully opaque white; the constructed value 0 would have an alpha of 0.
    t.add_color("color1", &AchievementStyle::color1, 0xFFFFFFFFu);
    t.add_color("color2", &AchievementStyle::color2, 0xFFFFFFFFu);
    t.add("image", &AchievementStyle::image, "");
    t.add("animation", &AchievementStyle::animation, "");
}

void PickupStyle::da_describe(da::TypeOf<PickupStyle>& t)
{
    t.add("uid", &PickupStyle::uid, "");
    t.add("font", &PickupStyle::font, "");
    // A fraction of the screen height, so the size follows the resolution: 0.02 of 1080 lines is
    // 21.6 pixels.
    t.add("height", &PickupStyle::height, 0.02f, "", "relative to screen-height");
    t.add_color("color", &PickupStyle::color, 0xFFFFFFFFu);
    t.add("duration", &PickupStyle::duration, 5.0f);
    t.add("fadein_duration", &PickupStyle::fadein_duration, 0.3f);
    // The fade-out lies inside duration, not after it: at the defaults it runs from second 4 to
    // second 5. A shorter duration therefore cuts into the time at full strength.
    t.add("fadeout_duration", &PickupStyle::fadeout_duration, 1.0f);
}

void InfoStyle::da_describe(da::TypeOf<InfoStyle>& t)
{
    t.add("uid", &InfoStyle::uid, "");
    t.add("font", &InfoStyle::font, "");
    t.add_color("text_color", &InfoStyle::text_color, 0xFFFFFFFFu);
    t.add("duration", &InfoStyle::duration, 5.0f);
    t.add("blendin_duration", &InfoStyle::blendin_duration, 0.5f);
    t.add("blendout_duration", &InfoStyle::blendout_duration, 0.5f);
}

void Notification::da_describe(da::TypeOf<Notification>& t)
{
    t.add_array(&Notification::achievement_style);
    t.add_array(&Notification::pickup_style);
    t.add_array(&Notification::info_style);
}

void ScoreNotification::da_describe(da::TypeOf<ScoreNotification>& t)
{
    t.add("font", &ScoreNotification::font, "");
    t.add_color("color_normal", &ScoreNotification::color_normal, 0xFFFFFFFFu);
    // Same default as color_normal, so the latest notification differs in colour only once the
    // file sets one of the two.
    t.add_color("color_hilite", &ScoreNotification::color_hilite, 0xFFFFFFFFu);
}

} // namespace tarnel::vesk::tuning
