// vesk::MissionRules: the rules of a run. The world's events, each name one row of a table with
// its handler; the collision rule by the kinds of the objects hit; the damage rules, two tables
// (the fuel each kind of hit costs, and the feedback that goes with it); the death sequence of
// what the rules destroy; the loot (material and chip pickups, the item drop, the pickups' rise);
// the key word's letters; and the ends the rules decide (the finish, the loss of power). Its state
// is the run's end flags, the end's position, the finish countdown and the drops with their
// generators, set through calls that say what happens to the run.
//
// Contract: owned by the mission stage, which hands it its record (Input) with each call that
// reads the run and answers its Owner: what the rules ask of the world and the run (spawns, the
// two ends in flight, the run's end, sounds). The parts the rules tell what happened (the chase
// camera, the score, the boss fight, aiming, the tutorial, the results) come as Parts, one
// interface each, at construction, and outlive the rules. The record is passed down the call and never kept: a hit that empties the fuel
// reaches the rules again, through the fuel's broadcast, before the first call returns, with a
// record of its own; what can change meanwhile (the death or the drift out, the end) is asked of
// the Owner at each read. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include "Core/math/Color.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Handle.h"
#include "Vesk/app/vesk_GameMode.h"
#include "Vesk/behaviours/vesk_Shaker.h"
#include "Vesk/mission/vesk_FlagByte.h"
#include "Vesk/mission/vesk_MissionBoss.h"

#include <span>

namespace tarnel::game {
class Event;
class PropSet;
} // namespace tarnel::game

namespace tarnel::vesk {

struct FlyCameraConfig;
struct CollisionHit;

class MissionRules {
public:
    // The flags of the run's end (flags()).
    enum class Flag : u8 { Finishing = 1, Succeeded = 2, PreEnd = 4, Hardcore = 8, EndApproach = 16 };
    friend constexpr Flag operator|(Flag a, Flag b) { return Flag(u8(a) | u8(b)); }
    // How a run ends.
    enum class Result : i32 { Success = 1, Failure = 2, Abort = 3 };
    // From the finish entity's event to the won end.
    static constexpr f32 FinishDelay = 0.5f;

    // A level's drop of pickups: the item types, their weights and the generator picking one.
    struct DropPicker {
        Array<u32> types;
        Array<f32> weights;
        core::WeightedRandom picker;
    };

    // A row of a level's drop: an item type and its weight.
    struct DropRow {
        u32 type;
        f32 weight;
    };

    // The rules' state over a run, read by the stage and the tests; the calls below set it.
    struct State {
        FlagByte<Flag> flags;
        Vector3 end_pos;
        f32 finish_timer = 0.0f;
        DropPicker chip_drop;
        DropPicker material_drop;
    };

    // What the rules read of the run, handed in by the stage with each call (MissionStage's
    // rules_input builds it): the player's mount and its flight control (invalid handles when
    // there is none); the run's mode; the mission clock (the log's lines); the difficulty's damage
    // scale; the game's folder (the pickups' rise prototype beside it; "" when unknown).
    struct Input {
        game::Handle player = game::InvalidHandle;
        game::Handle player_ctrl = game::InvalidHandle;
        GameMode mode = GameMode::Campaign;
        f32 mission_time = 0.0f;
        f32 damage_scale = 1.0f;
        const char* game_dir = "";
    };

    // What the rules ask of the world and the run: an entity spawned at a transform (invalid when
    // it could not be); the two ends in flight (the death fall, the drift out) and the run ended;
    // a 2D sound by cue name and gain.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual game::Handle spawn_at(const char* type, const Matrix4& at) = 0;
        virtual bool dying() = 0;
        virtual bool drifting_out() = 0;
        virtual void set_dying() = 0;
        virtual void set_drifting_out() = 0;
        virtual bool ended() = 0;
        virtual void end_mission(Result result) = 0;
        virtual void play(const char* cue, f32 gain) = 0;
    };

    // The chase camera as the rules move it: an animation or a blend (name: the configuration's,
    // for the log of the requests), its own configuration; the loss of power stops the animations
    // and holds the camera; the player's death turns it off.
    class Camera {
    public:
        virtual ~Camera() = default;
        virtual void camera_anim(const char* name, f32 speed, f32 amplitude) = 0;
        virtual void camera_blend(const FlyCameraConfig& config, const char* name, f32 seconds) = 0;
        virtual const FlyCameraConfig& chase_camera() = 0;
        virtual void stop_camera() = 0;
        virtual void hold_camera() = 0;
        virtual void camera_off() = 0;
    };
    // The score: a kill's and a break's bonus (by: who did it), the player hit.
    class Score {
    public:
        virtual ~Score() = default;
        virtual void kill_bonus(game::Handle object, game::Handle by) = 0;
        virtual void break_bonus(game::Handle object, game::Handle by) = 0;
        virtual void player_hit() = 0;
    };
    // The boss fight: a boss spawned, one destroyed, the world's word of its appearance.
    class Bosses {
    public:
        virtual ~Bosses() = default;
        virtual void add_boss(game::Handle entity) = 0;
        virtual void remove_boss(game::Handle entity) = 0;
        virtual void mark_boss(MissionBossFight::Flag flag) = 0;
    };
    // Aiming: a target destroyed, the player's shot; a motion part's clip (a breakable's break,
    // played through aim's clip seam when one is set).
    class Aim {
    public:
        virtual ~Aim() = default;
        virtual void forget_target(game::Handle entity) = 0;
        virtual void player_shot(const game::Event& event) = 0;
        virtual void play_clip(game::Handle motion, const char* clip) = 0;
    };
    // The tutorial: its step, a counted step, the hint of the step shown.
    class Tutorial {
    public:
        virtual ~Tutorial() = default;
        virtual i32 tutorial_step() = 0;
        virtual void tutorial_count() = 0;
        virtual void tutorial_hint() = 0;
    };
    // The results list: an item picked up.
    class Results {
    public:
        virtual ~Results() = default;
        virtual void book_item(u32 type) = 0;
    };
    // The run's other parts the rules tell what happened, each through its own interface, and
    // the shaker the hits on the player start (the stage's, which the HUD shows).
    struct Parts {
        Camera& camera;
        Score& score;
        Bosses& bosses;
        Aim& aim;
        Tutorial& tutorial;
        Results& results;
        Shaker& hit_shaker;
    };

    MissionRules(Owner& owner, const Parts& parts)
        : _owner(owner), _camera(parts.camera), _score(parts.score), _bosses(parts.bosses), _aim(parts.aim),
          _tutorial(parts.tutorial), _results(parts.results), _hit_shaker(parts.hit_shaker)
    {}

    // A level begins: the end approach and the hardcore mode cleared, the material drop's
    // generator restarted (its rows stay until set_level gives the level's).
    void begin_level();
    // The level's own rules: its hardcore mode and its material drop (a weight not finite or not
    // above 0 counts as 0).
    void set_level(bool hardcore, std::span<const DropRow> material_drop);
    // A mode begins: the chip drop is the game's standard one, its generator restarted.
    void begin_mode();
    // A run begins: not won, not finishing, not before the end.
    void begin_run();
    // The run ended with its result: won (Succeeded) or not, until the stage is entered or left.
    void run_ended(Result result);
    // The stage entered or left: no run won.
    void forget_result();

    // A world event: the row of its name runs (names in no row are ignored).
    void on_event(const Input& in, const game::Event& event);
    // The death sequence of an entity the rules destroy (killer: invalid for none).
    void kill_entity(game::Handle entity, game::Handle killer);
    // The parameters' item drop of a destroyed entity in a campaign run: true when it left one.
    bool drop_item(const Input& in, game::Handle entity);
    // A pickup of a type rising out of the source entity (written to out; invalid when not spawned).
    game::Handle spawn_pickup(const Input& in, game::Handle* out, game::Handle source, const char* type);
    // A letter of the level's key word picked up (0: none).
    void on_key_pickup(const Input& in, char letter);
    // The loss of power (killed by a hit, or out of fuel): once per run, the fall or the drift out.
    void on_no_power(const Input& in, bool hit);
    // The end entity was passed: success after FinishDelay (once).
    void begin_finish();
    // A running run's frame: the end once the death fall or the drift out has played; the end
    // approach's speed (player: the mount's position); the finish countdown, won once it has run
    // out unless the power was lost first.
    void end_after_fall(const Input& in);
    void approach_end(const Input& in, const Vector3& player);
    void count_down_finish(f32 dt);

    // The vanish colour of a death by killer (none, a player shot or fuel, anything else).
    static Color death_color(game::Handle killer);
    // The speed factor of the end approach at distance d before the end entity.
    static f32 end_approach_factor(f32 d);

    const State& state() const { return _state; }

private:
    // The kinds of hit on the player (the rows of the damage tables).
    enum class Damage : u8 { Bullet, Obstacle, Graze, Lightning, Mine };
    // A hit of a kind: base the fuel before the difficulty's scale, at where the impact goes,
    // breaks the obstacle's behaviour the hit breaks apart (invalid for none).
    void take_hit(const Input& in, Damage kind, f32 base, const Vector3& at, game::Handle obstacle,
                  game::Handle breaks);
    void hit_by_bullet(const Input& in, const Vector3& point, game::Handle bullet);
    void hit_obstacle(const Input& in, game::Handle obstacle, bool graze);
    void hit_by_mine(const Input& in, game::Handle mine);
    void shake(i32 pulses);
    void blend_to_base_camera();

    // The collision rule (vesk_MissionCollision.cpp) and its handlers, one per kind of object hit.
    void on_collision(const Input& in, const game::PropSet& props);
    void hit_enemy(CollisionHit& h);
    void hit_mine(CollisionHit& h);
    void hit_rocket(CollisionHit& h);
    void hit_drone(CollisionHit& h);
    void hit_other_enemy(CollisionHit& h);
    void hit_player(CollisionHit& h);
    void hit_fuel_tank(CollisionHit& h);
    void hit_destructible(CollisionHit& h);
    void hit_world(CollisionHit& h);
    void strike_breakable(CollisionHit& h);
    void flash_shell(game::Handle entity);

    // The small rules of the events (vesk_MissionRules.cpp) and the loot (vesk_MissionPickups.cpp).
    void enemy_crash(game::Handle enemy);
    void body_collision(const Input& in, game::Handle enemy);
    void hp_depleted(const Input& in, game::Handle part);
    void fuel_pickup(const Input& in, game::Handle pickup);
    void lightning_strike(const Input& in, game::Handle entity);
    void key_pickup(const Input& in, const game::Event& event);
    void end_reached(const Input& in);
    void end_spawned(const game::Event& event);
    void pre_end(const Input& in);
    void pickup_material(const Input& in, const game::PropSet& props);
    void pickup_chip(const Input& in, const game::PropSet& props);

    Owner& _owner;
    Camera& _camera;
    Score& _score;
    Bosses& _bosses;
    Aim& _aim;
    Tutorial& _tutorial;
    Results& _results;
    Shaker& _hit_shaker;
    State _state;
    // The drops' rise (a Behaviour part prototype), loaded at the first drop; -1 until it loads.
    i32 _pickup_rise = -1;
};

} // namespace tarnel::vesk
