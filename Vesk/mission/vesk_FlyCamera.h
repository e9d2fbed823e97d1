// The chase camera of a flight: follows one target node (the player's mount) from behind and
// above, looks at a point ahead of it along its horizontal heading, turns with a capped rate,
// banks and sways with the strafe input, shifts its look point with the heading and pitch
// inputs, blends between configurations along a smoothstep, plays short camera animations by
// name (impacts, explosions), can hold its reference orientation while the target tumbles and
// can freeze its height.
//
// Contract: a camera controller (cam::CameraBase): the base cuts each frame into sub-steps of at
// most 1/15 s and runs step() once per sub-step; step does nothing until set_active(true), nor
// without a target, nor (reported "cam") without an attached camera. set_active calls reset.
// The pose comes from the base configuration while steady; blend_to / blend_to_base start a
// blend that never ends by itself (past its duration the blend target simply holds) until
// reset. apply_config and set_config change the current configuration too only while steady.
// Durations and periods that are not above 0 (blend durations, strafe.period,
// strafe.offset.period, angular_motion.full_slerp_time and hold_restoration_duration) count as
// 1e-4, with one warning per call or configuration. set_hold, set_freeze_offset and every pose
// computation want exactly one target ("_target.count()==1" otherwise): with several they use
// the first, with none they change nothing. The ground probe is the owner's (none installed:
// the look point is never raised). Camera animations are the generic animations of the data
// table (channels "x_offset", "y_offset", "z_offset", "banking", "pitch"), in 8 slots.
// Target nodes, the camera and the probe's context are not owned. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/math/Quaternion.h"
#include "Core/math/Vector3.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Visualization30/cam_CameraBase.h"
#include "Vesk/tuning/vesk_FlyCameraConfig.h"

namespace tarnel::viz3 {
class Node3D;
}

namespace tarnel::vesk {

class FlyCamera final : public cam::CameraBase {
public:
    using Config = FlyCameraConfig;

    static constexpr const char* Channel = "vesk.FlyCamera";
    static constexpr u32 AnimSlotCount = 8;
    static constexpr u32 AnimValueCount = 5;
    static constexpr f32 MinDuration = 1e-4f;
    static constexpr f32 GroundProbeRaise = 0.2f;

    enum AnimFlag : u8 {
        AnimMirror = 0x01, // the x offset negated
        AnimKeep = 0x02,   // the slot keeps adding its last values after the end
    };

    // What a caller passes to play_animation: the time scale, the value scale and the flags.
    struct AnimParams {
        f32 speed = 1.0f;
        f32 scale = 1.0f;
        u32 flags = 0;
    };

    struct AnimSlot {
        ani2::GenericAnimation animation;
        f32 speed = 1.0f;
        f32 scale = 1.0f;
        u8 flags = 0;
        bool active = false;
    };

    // The ground point below point, the ray starting raise above it; false when there is none.
    using GroundProbe = bool (*)(void* context, const Vector3& point, f32 raise, Vector3* ground);

    FlyCamera();
    ~FlyCamera() override;
    FlyCamera(const FlyCamera&) = delete;
    FlyCamera& operator=(const FlyCamera&) = delete;

    // ---- Configurations.
    void apply_config(const Config& config);
    bool set_config(const da::Node* node) { return load_config(node); }
    void blend_to(const Config& config, f32 duration);
    void blend_to_base(f32 duration);

    // ---- Inputs, each clamped to -1..1: strafe, heading and pitch.
    void set_input_x(f32 v);
    void set_input_y(f32 v);
    void set_input_z(f32 v);

    void set_hold(bool on);
    void set_freeze_offset(bool on);

    // The slot 0-7 of the started animation; -1 when every slot is busy or no data has the name.
    i32 play_animation(const char* name, const AnimParams& params);
    void stop_animations();

    // The shared gameplay layer's probe (quarn::Game::probe_ground), context the const quarn::Game*.
    static bool game_ground_probe(void* game, const Vector3& point, f32 raise, Vector3* ground);

    void set_ground_probe(GroundProbe probe, void* context)
    {
        _probe = probe;
        _probe_context = context;
    }

    // Inputs, banking, sway and the restoration timer to 0, the next step snaps, steady again,
    // every animation slot free. Configurations, targets, hold and freeze stay.
    void reset();

    // ---- cam::CameraBase.
    bool sync() override { return false; }
    bool load_config(const da::Node* node) override;
    bool save_config(const char* path) override;
    void on_activate(bool on) override
    {
        (void)on;
        reset();
    }
    void step(float milliseconds) override;
    // The targets are viz3::Node3D.
    void set_target(void* target) override;
    void clear_targets() override { _target.clear(); }
    void add_target(void* target) override;
    void remove_target(void* target) override;
    void drop_targets() override { clear_targets(); }

    // ---- State, for owners and tests.
    const Config& base_config() const { return _base_config; }
    const Config& config() const { return _config; }
    bool is_steady() const { return _steady; }
    u32 target_count() const { return _target.count(); }
    Vector3 position() const { return _position; }
    Vector3 wanted_position() const { return _wanted_position; }
    Quaternion orientation() const { return _orientation; }
    Quaternion wanted_orientation() const { return _wanted_orientation; }
    // The look point of the last pose computed (of the blend target while blending).
    Vector3 look_point() const { return _look_point; }
    f32 bank() const { return _bank; }
    f32 sway() const { return _sway; }
    bool is_holding() const { return _hold; }
    bool is_restoring() const { return _restoring; }
    f32 restore_time() const { return _restore_time; }
    bool is_frozen() const { return _freeze; }
    bool anim_active(u32 slot) const { return slot < AnimSlotCount && _anim[slot].active; }

private:
    struct Pose {
        Vector3 wanted_position;
        Quaternion wanted_orientation;
        Vector3 position;
        Quaternion orientation;
        Vector3 look_point;
    };

    // The one target node, reporting when there is not exactly one; null without any.
    viz3::Node3D* single_target();
    Pose compute_pose(const Config& cfg, f32 dt);
    // The configuration with its durations and periods made usable (one warning when mended).
    static Config usable(const Config& config, const char* what);
    static f32 usable_duration(f32 duration, const char* what);
    // Advances the active slots by dt and sums their offsets, banking and pitch.
    void advance_animations(f32 dt, Vector3* offset, f32* banking, f32* pitch);

    Config _base_config;
    Config _config;
    Config _blend_from;
    Config _blend_to;
    bool _steady = true;
    f32 _blend_time = 0.0f;
    f32 _blend_duration = 1.0f;
    Array<viz3::Node3D*> _target;
    bool _snap = true;
    Vector3 _position{0.0f, 0.0f, 0.0f};
    Vector3 _wanted_position{0.0f, 0.0f, 0.0f};
    Quaternion _orientation;
    Quaternion _wanted_orientation;
    f32 _input_x = 0.0f;
    f32 _input_y = 0.0f;
    f32 _input_z = 0.0f;
    f32 _bank = 0.0f;
    f32 _bank_target = 0.0f;
    f32 _sway = 0.0f;
    f32 _sway_target = 0.0f;
    Quaternion _held_orientation;
    bool _hold = false;
    bool _restoring = false;
    f32 _restore_time = 0.0f;
    Vector3 _frozen_position{0.0f, 0.0f, 0.0f};
    bool _freeze = false;
    AnimSlot _anim[AnimSlotCount];
    Vector3 _look_point{0.0f, 0.0f, 0.0f};
    GroundProbe _probe = nullptr;
    void* _probe_context = nullptr;
};

} // namespace tarnel::vesk
