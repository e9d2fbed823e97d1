// vesk::MissionAim: aiming and the player's shots. The target list and its selection, run once
// per update (primary targets ahead of the player near the reticle, visible from the camera;
// secondary ones when no primary is found; else a free-aim point along the reticle's ray), the
// targets' ageing, the aim point handed to the weapon, the reticles and the reticle's smoothed
// pixel, the shot heat and the overload flash, and the proximity debug drawing.
//
// Contract: owned by the mission stage, which hands it its inputs (Input) and answers its Owner;
// set_up once the tags are registered, reset at a run's start. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/log/Log.h"
#include "Core/math/Blended.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector2.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Handle.h"
#include "Engine/Physics20/phys_World.h"
#include "Vesk/behaviours/vesk_Shaker.h"

namespace tarnel::cam {
class Camera;
}

namespace tarnel::game {
class Event;
}

namespace tarnel::vesk {

class Shaker;

// A reticle image by name.
struct ReticleEntry {
    ShortName name;
    const char* image = nullptr;
};

// Removes count entries at `at` of an array of used entries; a range past the end is cut with
// the assertion text "at + count < _used".
template <typename T>
u32 remove_entries(T* items, u32 used, u32 at, u32 count)
{
    if (at >= used)
        return used;
    if (at + count > used) {
        log::error("vesk", "assertion failed: at + count < _used\n");
        count = used - at;
    }
    for (u32 i = at + count; i < used; ++i)
        items[i - count] = items[i];
    return used - count;
}

// What aiming and the player's shots ask of the world, replaceable by tests; a null entry goes
// to the engine (the owner's ray test, the keyframed motion part).
struct MissionAimOps {
    bool (*ray_test)(const phys::RayQuery& query, phys::RayQueryResult& result) = nullptr;
    void (*play_motion)(game::Handle part, const ShortName& motion, f32 blend) = nullptr;
    // A shattered replacement's clip ("fracture_anim") on its keyframed motion part.
    void (*play_clip)(game::Handle part, const char* clip, f32 blend) = nullptr;
};

class MissionAim {
public:
    // What aiming reads of the run, handed in by the stage with each call that needs it
    // (MissionStage::aim_input builds it): the camera the targets are seen and projected with
    // (required); the player's mount, flight control (the heat), weapon (the aim point) and
    // additive motion part (the shot's motion), invalid when there is none; where the HUD's
    // reticle stands on the screen (pixels); a Tutorial run (no secondary targets); the
    // developer's god mode (no heat) and aiming view (the proximity radii drawn).
    struct Input {
        cam::Camera* camera = nullptr;
        game::Handle player = game::InvalidHandle;
        game::Handle player_ctrl = game::InvalidHandle;
        game::Handle player_weapon = game::InvalidHandle;
        game::Handle player_motion_add = game::InvalidHandle;
        Vector2 reticle_screen_pos;
        bool tutorial_mode = false;
        bool god_mode = false;
        bool show_aiming_debug = false;
    };
    // What aiming does to the mission: its ray test (the stage's, replaceable by its tests) and a
    // 2D sound.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual bool ray_test(const phys::RayQuery& query, phys::RayQueryResult& result) = 0;
        virtual void play(const char* cue, f32 gain) = 0;
    };

    struct Target {
        // What the target is: free aim (no entity), a secondary or a primary target.
        enum class Kind : i32 { FreeAim = 0, Secondary = 1, Primary = 2 };
        // The flag of the target this update picked.
        static constexpr u32 Selected = 1u;
        bool selected() const { return (flags & Selected) != 0; }

        game::Handle entity = game::InvalidHandle;
        u32 flags = 0;
        f32 lockon = 0.0f;
        f32 fade = 0.0f;
        // Where to aim (while the entity is invalid), the lock-on offset, radius and marker lift.
        Vector3 aim;
        Vector3 offset;
        f32 lockon_radius = 0.0f;
        Kind kind = Kind::FreeAim;
        f32 ui_offset = 0.0f;
        Vector3 aim_position() const;
        f32 lockon_fraction() const;
        f32 fade_fraction() const;
    };
    static constexpr u32 ReticleCount = 5;

    // hit_shaker: the shake an overheated shot starts (the stage's, which the rules' hits start too
    // and the HUD shows).
    MissionAim(Owner& owner, Shaker& hit_shaker) : _owner(owner), _hit_shaker(hit_shaker) {}

    // The world's collision group and the reticles (once the tags are registered).
    void set_up();
    // A run's start: no targets, no heat, the reticle at the centre of a client area of w x h.
    void reset(i32 w, i32 h);
    void update_targets(const Input& in);
    // Targets age: a selected one locks on and fades in, the others fade out and leave the list
    // once their lock-on has run out; a dead entity's target stays with its entity cleared.
    void age_targets(f32 dt);
    // The aim point to the weapon, the reticle smoothed toward its pixel.
    void update_aim(const Input& in, f32 dt);
    // The shot interval and the overload flash over the step.
    void age_heat(f32 dt)
    {
        _shot_interval += dt;
        _overload_flash -= dt;
    }
    // The point of the candidate p's way across the screen over the step (from where the camera
    // saw it at the last selection to now, its screen point) nearest the reticle; now itself
    // before a second selection or when the camera did not see it then.
    Vector2 nearest_on_way(const Vector3& p, const Vector2& now);
    // Keeps the camera's view for the next selection's sweep.
    void keep_view();
    bool aim_point(Vector3* out) const;
    // The target of a dead entity leaves the list.
    void forget(game::Handle entity);
    void set_reticle(const char* name);
    void on_player_shot(const Input& in, const game::Event& event);
    void draw_debug(const Input& in);
    void set_aim_ops(const MissionAimOps& seams) { _aim_ops = seams; }
    const MissionAimOps& aim_ops() const { return _aim_ops; }

    Array<Target>& targets() { return _targets; }
    const Array<Target>& targets() const { return _targets; }
    const ReticleEntry* current_reticle() const { return _current_reticle; }
    const ReticleEntry* reticles() const { return _reticles; }
    // The current reticle's index in reticles() (current_reticle() must be set).
    u32 reticle_index() const { return u32(_current_reticle - _reticles); }
    const core::Smoothed& reticle_pos(u32 axis) const { return _reticle_pos[axis]; }
    // The time since the last shot (restarted by each shot) and the overload flash's time left.
    f32 shot_interval() const { return _shot_interval; }
    f32 overload_flash() const { return _overload_flash; }
    f32 overload_flash_duration() const { return _overload_flash_duration; }

private:
    // The picker over count candidates: true with the best one written.
    struct Pick {
        game::Handle entity = game::InvalidHandle;
        Vector3 aim, offset;
        f32 lockon_radius = 0.0f, ui_offset = 0.0f, distance = 1000000.0f;
    };
    bool pick_target(const game::Handle* candidates, i32 count, const Vector3& origin, bool visibility, f32 height,
                     Pick& best);
    bool cast_ray(const phys::RayQuery& query, phys::RayQueryResult& result);

    Owner& _owner;
    Shaker& _hit_shaker;
    // The inputs of the latest call that took them, for the steps it runs.
    Input _in;
    MissionAimOps _aim_ops;
    Array<Target> _targets;
    core::Smoothed _reticle_pos[2];
    ReticleEntry _reticles[ReticleCount];
    const ReticleEntry* _current_reticle = nullptr;
    u32 _world_mask = 0;
    Array<game::Handle> _debug_entities;
    f32 _shot_interval = 0.0f;
    f32 _overload_flash = 0.0f;
    f32 _overload_flash_duration = 1.1f;
    // The camera's view at the last selection, and what takes a point to where the camera
    // then saw it, as seen by the camera now (valid from the second selection on).
    Matrix4 _last_view;
    Matrix4 _to_last_view;
    u8 _views_kept = 0;
};

} // namespace tarnel::vesk
