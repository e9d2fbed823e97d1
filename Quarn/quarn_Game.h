// quarn::Game: the one game object of the shared gameplay layer. It holds the mission's copy of
// the level, builds the run-time state of every section when a level starts, streams tiles of
// environment prefabs along +z ahead of the reference position (joining each tile's begin locator
// to an end locator of the tile before, moving from section to section once enough track of one
// is placed), releases the tiles the camera has left behind into a pool of built instances, and
// answers the ground, path and world-limit queries of the placed track. Log lines go to
// "quarn.Game".
//
// Contract: one static object, reached through quarn::game(); main thread only, no locks.
// Life cycle: start (or begin_section for the level already started), restart_progress, then
// update once per frame; set_finished or finish end a run, shutdown leaves the level (the shape
// cache stays until free_collision_shapes). The level is file data: names that resolve to
// nothing (env prefab, visual, marker set, graph set, collision geometry) are logged and left
// out, never dereferenced. A level without sections does not start: start logs, answers false and
// the object stays idle (update returns at once) until a start that succeeds. A section aborted
// by a missing env prefab is passed over as if placed (an aborted final section completes the
// level). At most MaxTilesPerUpdate tiles are placed in one update. Once the level is complete,
// get_status reports the section count as the index and length 0, and restart_progress restarts
// the section that completed it. The tiles' collision objects need the physics world started;
// without it the tiles have visuals and paths only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/math/AABB.h"
#include "Core/math/Curve.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Core/script/script_Shadow.h"
#include "Quarn/quarn_Level.h"

namespace tarnel::cam {
class Camera;
}
namespace tarnel::game {
class PropSet;
}
namespace tarnel::l3d {
class Graph;
class Marker;
class MarkerSet;
} // namespace tarnel::l3d
namespace tarnel::phys {
class CollisionObject;
class CollisionShape;
} // namespace tarnel::phys
namespace tarnel::viz3 {
class StaticSceneObject;
}

namespace tarnel::quarn {

// The plain base of the game object.
class GameObjectBase {
public:
    virtual ~GameObjectBase();
};

// The script-visible base: its type-info "quarn" (no members) is registered once.
class GameScriptable : public ScriptableBase {
public:
    static constexpr const char* ScriptTypeName = "quarn";
    GameScriptable();
    ~GameScriptable() override;
    static const ScriptTypeInfo& type_info();
};

// The holder of the log channel every line of the game object goes to.
class GameLogChannel {
public:
    static constexpr const char* Channel = "quarn.Game";
    virtual ~GameLogChannel();
    static const char* channel() { return Channel; }
};

class Game final : public GameObjectBase, public GameScriptable, public GameLogChannel {
public:
    static constexpr u32 MaxVisuals = 2;
    static constexpr u32 MaxMarkerSets = 4;
    static constexpr u32 MaxTilesPerUpdate = 64;
    // Owner kind of the tiles' world collision objects.
    static constexpr u32 WorldOwnerKind = 40;
    // Spawning: types per spot and spawner, the props-set pool, the cursor step, the probe budget
    // of one update and the largest backlog of a spawner that finds no spot (the spawns past it
    // are dropped, with one warning for the spawner).
    static constexpr u32 MaxSpotTypes = 16;
    static constexpr u32 MaxSpotNames = 4;
    static constexpr u32 MaxMacroTypes = 16;
    static constexpr u32 PropsSetCount = 1024;
    static constexpr f32 SpawnStep = 0.25f;
    static constexpr u32 MaxProbeAttempts = 1000;
    static constexpr u32 PendingWarnLimit = 300;
    // Cursor steps of one update at most (a far jump or a cursor past float precision goes on
    // in the next update instead of hanging this one).
    static constexpr u32 MaxSpawnStepsPerUpdate = 4096;
    // The spotless searches of one update try at most this many spots (each one to five ground
    // rays); a search that runs out goes on in the next update where it stopped, with the rest of
    // its update's spawning, and the updates that come meanwhile wait (their tiles placed, their
    // spawning done, in order, once it has finished): the tiles and spawns are those of searching
    // all at once, a few frames later. Past MaxWaitingUpdates waiting updates the searches
    // catch up at once.
    static constexpr u32 ProbeAttemptsPerUpdate = 200;
    // A tile's no_ground_top while no whole spotless search on it has missed the ground.
    static constexpr f32 NoGroundTop = -1e30f;
    static constexpr u32 MaxWaitingUpdates = 30;

    // A point is inside when its xz distance from the centre is below the radius and its y is
    // less than the half height off.
    struct NoSpawnVolume {
        Vector3 centre;
        f32 radius_sq = 0.0f;
        f32 half_height = 0.0f;
        bool contains(const Vector3& p) const
        {
            const f32 dx = p.x - centre.x, dz = p.z - centre.z;
            const f32 dy = p.y - centre.y;
            return dx * dx + dz * dz < radius_sq && (dy < 0.0f ? -dy : dy) < half_height;
        }
    };

    // The types a spawn spot accepts, by name hash; none accepts every type.
    struct SpotTypes {
        u32 hash[MaxSpotTypes];
        u32 count = 0;
        bool accepts(u32 h) const
        {
            if (count == 0)
                return true;
            for (u32 i = 0; i < count; ++i)
                if (hash[i] == h)
                    return true;
            return false;
        }
    };

    // The types an always-spawn spot draws from.
    struct SpotNames {
        ShortName name[MaxSpotTypes];
        u32 count = 0;
    };

    struct SpawnerRecord {
        ShortName type[Level::MaxSpawnTypes];
        i32 props[Level::MaxSpawnTypes];
        f32 weight[Level::MaxSpawnTypes];
        u32 type_count = 0;
        f32 period = 0.0f;
        f32 radius = 0.0f;
        f32 height = 0.0f;
        f32 max_y = 0.0f;
        bool spotless = false;
        bool spawn_once = false;
        bool add_nospawn = false;
    };

    struct ActiveSpawner {
        ShortName type[Level::MaxSpawnTypes];
        i32 props[Level::MaxSpawnTypes];
        u32 type_count = 0;
        f32 period = 0.0f;
        f32 radius = 0.0f;
        f32 height = 0.0f;
        f32 max_y = 0.0f;
        bool spotless = false;
        bool add_nospawn = false;
        f32 accumulated = 0.0f;
        u32 pending = 0;
        // Whether the backlog went past PendingWarnLimit, which was said (once per spawner).
        bool backlog_said = false;
        core::WeightedRandom chooser;
        // The type drawn for a search that ran out of its update's attempts, or -1.
        i32 picked = -1;
    };

    // An update that waits for the spawning before it: its reference and look-ahead.
    struct StreamInput {
        Vector3 position;
        f32 look_ahead;
    };
    // One update's cursor pass: how far it spawns and the reference it takes the points from.
    struct SpawnPass {
        f32 ahead_end;
        Vector3 last_ref;
        Vector3 dir0;
        f32 distance;
    };

    struct TypeMacro {
        ShortName name;
        Array<ShortName> types;
    };

    // One entry of a section's environment list.
    struct EnvElement {
        ShortName uid;
        u32 visual_count = 0;
        ShortName visual[MaxVisuals];
        ShortName collision_world;
        ShortName collision_ground;
        ShortName path;
        ShortName trigger_set;
        ShortName spawner_set;
        const l3d::Marker* loc_begin = nullptr;
        Array<const l3d::Marker*> loc_end;
        Array<const l3d::Marker*> loc_start;
        f32 limit_x_min = 0.0f;
        f32 limit_x_max = 0.0f;
        f32 weight = 0.0f;
        // Spawn markup in prefab space.
        Array<Matrix4> spawn_spot;
        Array<SpotTypes> spot_types;
        Array<Matrix4> always_spot;
        Array<SpotNames> always_types;
        Array<NoSpawnVolume> nospawn;
    };

    struct SectionState {
        f32 length = 0.0f;
        Array<EnvElement> env_elem;
        core::WeightedRandom chooser;
        Array<SpawnerRecord> spawners;
        // The type index last spawned at each always-spawn spot index, -1 for none yet.
        Array<i32> always_picks;
        bool activated = false;
        bool spawn_once_done = false;
        bool last = false;
        // Building stopped at a missing env prefab: the chooser has no weights.
        bool aborted = false;
    };

    // A built prefab instance, pooled and reused by prefab.
    struct TileInstance {
        i32 key = -1;
        ShortName uid;
        ShortName visual_name[MaxVisuals];
        viz3::StaticSceneObject* visual[MaxVisuals] = {nullptr, nullptr};
        u32 visual_count = 0;
        Matrix4 loc_begin;
        Array<Matrix4> loc_end;
        const l3d::Graph* path_graph = nullptr;
        Curve* path_curve = nullptr;
        phys::CollisionShape* world_shape = nullptr;
        phys::CollisionObject* world_object = nullptr;
        phys::CollisionShape* ground_shape = nullptr;
        phys::CollisionObject* ground_object = nullptr;
        bool is_used = false;
    };

    // A tile on the track.
    struct PlacedTile {
        i32 key = -1;
        const EnvElement* element = nullptr;
        const SectionState* section = nullptr;
        Matrix4 placement;
        Matrix4 inv_placement;
        viz3::StaticSceneObject* visual[MaxVisuals] = {nullptr, nullptr};
        u32 visual_count = 0;
        const l3d::Graph* path_graph = nullptr;
        const Curve* path_curve = nullptr;
        Matrix4 loc_begin;
        Array<Matrix4> loc_end;
        f32 ground_height = 0.0f;
        // The tile's bounds (tile_bounds), taken by the first tile_at that reaches the tile and
        // kept: a placed tile never moves.
        mutable AABB bounds;
        mutable bool bounds_kept = false;
        // One flag per spawn spot of the element; volumes added by spawns on this tile.
        Array<u8> spot_used;
        Array<NoSpawnVolume> nospawn;
        // The highest start of the rays of a spotless search on this tile that met no ground in
        // all its thousand spots (NoGroundTop while none): later searches whose rays start no
        // higher draw and count their spots without casting (find_spotless_spot).
        f32 no_ground_top = NoGroundTop;
    };

    struct Status {
        u32 tile_instance_count = 0;
        u32 placed_tile_count = 0;
        u32 section_index = 0;
        f32 placed_length = 0.0f;
        f32 section_length = 0.0f;
        CharBuffer<32> text;
    };

    Game();
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // ---- Life cycle.
    // Resets the level copy to its defaults, copies level into it and builds the sections with
    // seed; false (logged, object idle) for a level without sections.
    bool start(const Level& level, u32 seed);
    // Starts the level again from its first section (tiles released, flags cleared).
    void begin_section();
    // Restarts the track at the current section: distance 0, tiles released, "section %u\n".
    void restart_progress();
    // The per-frame step: camera, a translation to the reference position, the look-ahead.
    void update(cam::Camera& camera, const Matrix4& reference, f32 look_ahead);
    void set_finished() { _finished = true; }
    void finish();
    // Leaves the level: its tiles, sections and spawners go, distance and placed length return to 0.
    void shutdown();
    f32 distance() const { return _distance; }
    void get_status(Status* out) const;

    // ---- Streaming.
    void release_tile(i32 key);
    void release_all_tiles();
    f32 furthest_tile_z() const;
    Vector3 track_direction(const Vector3& position) const;

    // ---- Queries and collision set-up.
    void set_default_collision_groups();
    void set_world_collision(const char* group_tags, const char* mask_tags);
    void set_ground_collision(const char* group_tags, const char* mask_tags);
    // A closest-hit ray down from position + (0, raise, 0) to 10 below the ground height there;
    // on a miss the ray's end and (0, 1, 0). Either output may be null.
    void probe_ground(const Vector3& position, f32 raise, Vector3* out_point, Vector3* out_normal) const;
    f32 ground_y_at(const Vector3& position) const;
    const PlacedTile* tile_at(const Vector3& position) const;
    // The x and y ranges (min, max) allowed at position; false, outputs untouched, without a
    // tile with a path graph there.
    bool world_limit_at(const Vector3& position, f32 out_x[2], f32 out_y[2]) const;
    void world_limit_x(f32 out[2]) const;
    void world_limit_y(f32 out[2]) const;
    f32 path_height_at(f32 z) const;
    Vector3 start_point(u32 i) const;
    // The triangle-mesh shape of a collision geometry, cached by name; null (logged once per
    // name) for a geometry that does not resolve or has no faces.
    phys::CollisionShape* collision_shape(const ShortName& geometry_name);
    // Deletes the cached shapes (application end, after shutdown, while the physics world runs).
    void free_collision_shapes();

    // ---- Spawning.
    void clear_entity_type_macros();
    // The first definition of a name stays; value gives at most 16 names split at ",;".
    void add_entity_type_macro(const char* name, const char* value);
    const TypeMacro* find_macro(u32 name_hash) const;
    u32 macro_count() const { return _macros.count(); }
    // The lowest free props set, marked in use; -1 (logged) when all are taken.
    i32 alloc_props_set();
    game::PropSet* props_set(i32 index);
    u32 props_sets_in_use() const;
    // Replaces the active spawners with those of the section that do not spawn once.
    void activate_section(SectionState& section);
    // A free spot of the tile under point, accepting the type, within range in z; marked used.
    bool find_spawn_spot(const ShortName& type, f32 range, const Vector3& point, Matrix4* out);
    // The same search on a given placed tile (the tile under the point is ambiguous where two
    // tiles meet).
    bool find_spawn_spot_on(PlacedTile& tile, const ShortName& type, f32 range, const Vector3& point, Matrix4* out);
    // A ground point across the level width at point's depth, clear of no-spawn volumes, flat
    // enough and below max_y over the tile ground; counts against the update's probe budget.
    bool find_spotless_spot(const Vector3& point, f32 radius, f32 height, f32 max_y, Matrix4* out);
    // The probe of spotless spawning: a ray down with the spawn-probe mask; on a miss the level's
    // default ground y, the normal (0, 1, 0) and false.
    bool probe_spawn_ground(const Vector3& position, f32 raise, Vector3* out_point, Vector3* out_normal) const;
    // Reads one marker set's spawn spots and no-spawn volumes into an element (section index for
    // the log lines).
    void read_spawn_markup(EnvElement& element, const l3d::MarkerSet& set, u32 section_index);
    // All of a tile's markup in one marker set: its spawn markup, then the begin, end and start
    // locators (the element keeps pointers into the set). The set's name is for the log lines.
    void read_tile_markup(EnvElement& element, const l3d::MarkerSet& set, const char* set_name, u32 section_index);
    u32 active_spawner_count() const { return _active.count(); }
    const ActiveSpawner& active_spawner(u32 i) const { return _active[i]; }
    const SectionState* spawning_section() const { return _spawning; }
    f32 spawn_cursor() const { return _spawn_cursor; }
    f32 ahead_cursor() const { return _ahead_cursor; }
    u32 probe_attempts() const { return _probe_attempts; }
    // Spots the spotless searches of one update may try (tests: a very large value searches
    // all at once, as before the spreading); ProbeAttemptsPerUpdate unless set.
    void set_probe_budget(u32 attempts) { _probe_budget = attempts > 0 ? attempts : 1; }
    // Updates whose streaming or spawning is still to finish (0 when caught up).
    u32 pending_spawn_passes() const { return _spawn_passes.count() + _waiting.count(); }
    // Spots the spotless searches of the last update tried.
    u32 update_attempts() const { return _update_attempts; }
    // Called by begin_section and restart_progress: the current section's spawners, cursors at 0.
    void reset_spawning();
    // Adds a volume to a placed tile (tests, spawns).
    void add_tile_nospawn(u32 placed_index, const NoSpawnVolume& v);

    // ---- Read access (tests, the debug overlay).
    const Level& level() const { return _cfg; }
    u32 section_count() const { return _sections.count(); }
    const SectionState& section(u32 i) const { return _sections[i]; }
    // Index of the current section, or the section count once the level is complete.
    u32 current_section_index() const;
    u32 placed_tile_count() const { return _placed.count(); }
    const PlacedTile& placed_tile(u32 i) const { return _placed[i]; }
    u32 tile_instance_count() const { return _instances.count(); }
    const TileInstance& tile_instance(u32 i) const { return _instances[i]; }
    u32 cached_shape_count() const { return _shapes.count(); }
    bool is_finished() const { return _finished; }
    bool is_idle() const { return _idle; }
    f32 placed_length() const { return _placed_length; }
    u32 seed() const { return _seed; }
    const Vector3& last_reference() const { return _last_ref; }
    // The tile's bounds as the queries take them (visual boxes, else the locator box).
    static AABB tile_bounds(const PlacedTile& tile);

private:
    struct ShapeEntry {
        phys::CollisionShape* shape = nullptr; // null: the geometry did not build (logged once)
        ShortName name;
    };

    void build_sections(u32 seed);
    void build_section(const Level::Section& config, SectionState& state, u32 index);
    TileInstance* acquire_tile(const EnvElement& element);
    TileInstance* build_instance(const EnvElement& element);
    void destroy_placed_tiles();
    void destroy_instance(TileInstance& t);
    // Places one tile of the current section; false when the section has nothing to place.
    bool place_tile();
    // Moves on from the current section once it is placed (or passed over).
    void advance_section();
    void release_tiles_behind(cam::Camera& camera);
    u32 index_of(const SectionState* s) const;
    void build_spawners(const Level::Section& config, SectionState& state, u32 index);
    // Whether a spot of the section's tiles takes the type.
    static bool spot_names(const SectionState& state, const ShortName& type);
    // Warns of each type of the spawner record that no spot of its section takes (spawner: its
    // index in the level's section, index: the section's).
    static void report_unmarked_types(const SectionState& state, u32 record, u32 index, u32 spawner);
    // True the first time in a run (since the last start) that a type no prototype has is named:
    // the caller reports it then, and only then.
    bool first_unknown_type(const ShortName& type);
    void free_props_sets();
    void delete_props_sets();
    PlacedTile* tile_at_mut(const Vector3& position) { return const_cast<PlacedTile*>(tile_at(position)); }
    // Steps 7.6 and 7.7 of the update for the tile just placed.
    void spawn_on_placed_tile(u32 placed_index);
    // Step 10 of the update.
    void spawn_with_cursors(const Vector3& dir0, f32 advance, f32 look_ahead);
    // Spawns the oldest pass's steps; false when a search ran out of this update's attempts.
    bool run_spawn_pass(const SpawnPass& pass);
    // The queued passes in order; false when one is left unfinished.
    bool run_spawn_passes();
    // One update's tile placement and cursor pass (queued).
    void stream_input(const StreamInput& input, cam::Camera& camera);
    void spawn_request(const ShortName& type, const Matrix4& xform, i32 props);

    // A property set with its in-use flag.
    struct PropsEntry;

    Level _cfg;
    Array<SectionState> _sections;
    SectionState* _current = nullptr;
    // The section whose placement completed the level (restart_progress restarts it).
    SectionState* _completing = nullptr;
    f32 _placed_length = 0.0f;
    Array<TileInstance> _instances;
    Array<PlacedTile> _placed;
    Array<ShapeEntry> _shapes;
    Vector3 _last_ref;
    Random _placement_random;
    Random _section_random;
    Random _spotless_random;
    u32 _seed = 0;
    u32 _probe_mask = 0;
    u32 _spawn_probe_mask = 0;
    u32 _world_group = 0;
    u32 _world_mask = 0;
    u32 _ground_group = 0;
    u32 _ground_mask = 0;
    bool _finished = false;
    bool _first_update = true;
    bool _idle = true;
    f32 _distance = 0.0f;
    u32 _probe_attempts = 0;
    // The spreading of the spotless searches over updates (see ProbeAttemptsPerUpdate).
    Array<SpawnPass> _spawn_passes; // the unfinished pass (at most one)
    Array<StreamInput> _waiting;    // the updates after it
    u32 _pass_steps = 0;            // cursor steps the oldest pass has taken
    u32 _update_attempts = 0;       // spots tried in this update
    u32 _probe_budget = ProbeAttemptsPerUpdate;
    i32 _resume_spawner = -1; // the spawner whose search ran out, or -1
    bool _budgeted = false;   // a search inside the spawning pass, under the budget
    bool _out_of_budget = false;
    // The spotless search under way: the attempt it began at, whether a ray of it met the
    // ground, and whether it ran out of its update's spots and goes on at the next call.
    u32 _search_from = 0;
    bool _search_met_ground = false;
    bool _search_open = false;
    Array<ActiveSpawner> _active;
    SectionState* _spawning = nullptr;
    f32 _spawn_cursor = 0.0f;
    f32 _ahead_cursor = 0.0f;
    PropsEntry* _props = nullptr;
    Array<TypeMacro> _macros;
    Array<u32> _unknown_types; // the ids of the types without a prototype reported in this run
};

// The game object.
Game& game();

} // namespace tarnel::quarn
