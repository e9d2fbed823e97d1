// A floating mine: hovers above the ground below its spawn point, bobs, tumbles and blinks
// through its mesh's "GlowIntensity"; explodes ("vesk.MineExplosion", broadcast at once, then its
// entity is killed) when the player comes within range, less than 5 units above it and with the
// mine in view, or when an armed fuse has burnt. Commands: "push" (glide to push_pos_*),
// "set_timer" (arm the fuse), "die" (drop its effects).
//
// Contract: the fast blink applies while the fuse burns or the player approaches along +z
// (forward speed above 1e-6) within 4.1 s; otherwise, and for a time that is not finite, the calm
// blink. A bob period that is not above 0 takes 2 with a warning. A listener may kill the mine
// inside its broadcast: the mine then kills nothing more.
#pragma once
#include "Core/math/Blended.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"

namespace tarnel::vesk {

class Mine final : public BehaviourOf<Mine> {
public:
    static constexpr const char* RegistryName = "vesk.Mine";

    void start(game::Handle entity) override;
    void update(f32 dt) override;
    void on_event(const game::Event& event) override;

    game::Handle _entity = game::InvalidHandle;
    game::Handle _mesh = game::InvalidHandle;
    Vector3 _base{0.0f, 0.0f, 0.0f};
    bool _skip_next_update = false;
    f32 _detonation_range = 0.0f;
    f32 _timer = 0.0f;
    bool _timer_armed = false;
    bool _pushing = false;
    f32 _push_elapsed = 0.0f;
    f32 _push_duration = 0.0f;
    Vector3 _push_from{0.0f, 0.0f, 0.0f};
    Vector3 _push_to{0.0f, 0.0f, 0.0f};
    f32 _clock = 0.0f;
    core::FadeEnvelope _glow;
    f32 _bob_period = 2.0f;
    f32 _bob_amplitude = 0.0f;
    f32 _yaw = 0.0f;
    f32 _yaw_speed = 0.0f;
    f32 _roll = 0.0f;
    f32 _roll_speed = 0.0f;
    Random _random;

private:
    void apply_xform();
    void next_glow_cycle();
    bool should_explode() const;
};

} // namespace tarnel::vesk
