// vesk::MissionView: the mission stage's pure computations for what it shows: the post effect's
// blur centre and texcoord scale, the sky's colours and transform, the game-stats box's and the
// developer panels' texts. No state; any thread.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector2.h"
#include "Core/math/Vector3.h"
#include "Quarn/quarn_Game.h"

namespace tarnel::vesk {

struct MissionView {
    // The post effect's blur centre for the steering ratios, and the texcoord scale of a client
    // area on its render target.
    static Vector2 blur_center(f32 horz_ratio, f32 vert_ratio);
    static Vector2 texcoord_scale(const Vector2i& client, const Vector2i& target);
    // "mm:ss" of whole seconds.
    static void format_game_time(f32 seconds, CharBuffer<16>& out);
    // The game-stats box's text: the shared layer's status, the distance flown, the mission time.
    static void format_game_stats(const quarn::Game::Status& status, f32 distance, f32 mission_time,
                                  CharBuffer<320>& out);
    // The sky's colours of a level: the horizon's (the fog's far colour) blended toward the
    // background colour by its intensity, the two objects' colours with their intensities as
    // alpha (each intensity clamped to 0..1, NaN taken as 0); float4 each.
    struct SkyColors {
        f32 base_dark[4], base_lite[4], object1[4], object2[4];
    };
    static SkyColors sky_colors(u32 fog_far, u32 background, f32 background_intensity, u32 object1,
                                f32 object1_intensity, u32 object2, f32 object2_intensity);
    // The sky's transform for a camera position and the chase camera's far plane.
    static Matrix4 sky_xform(const Vector3& camera, f32 far_plane);
};

} // namespace tarnel::vesk
