// Spawning along the streamed track: entity-type macros, the props-set pool, the spawn markup of
// the tiles' marker sets, the spawner records of the sections, the always-spawn and spawn-once
// spawns of a placed tile and the distance-driven spawners run with the spawn cursors.
#include "Quarn/quarn_Game.h"
#include "Quarn/quarn_GameText.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Physics20/phys_World.h"

#include <cmath>
#include <cstring>
#include <new>
#include <span>
#include <strings.h>

namespace tarnel::quarn {

// One slot of the pool. Spawner records refer to a slot by its index, not by pointer. The type is
// complete only from here on, so code that creates, indexes or deletes the array has to come after
// it.
struct Game::PropsEntry {
    game::PropSet set;
    bool in_use = false;
};

namespace {

// Rejects NaN as well as infinity in any element. Always-spawn spots are used later with no
// further test, so a bad matrix has to be stopped while the markup is read.
bool finite_xform(const Matrix4& m)
{
    for (float f : m.m)
        if (!std::isfinite(f))
            return false;
    return true;
}

// The candidates of a spot search, reused by every call.
Array<u32>& spot_scratch()
{
    // A single list without a lock: a user clears it before filling it and must be finished with
    // it before another search can start.
    static Array<u32> list;
    return list;
}

// The weights of activate_section, reused by every call.
Array<f32>& weight_scratch()
{
    static Array<f32> list;
    return list;
}

// Holds pointers into a marker set, so read_spawn_markup empties it after each use and no pointer
// outlives the set.
Array<const l3d::Marker*>& spawn_marker_scratch()
{
    static Array<const l3d::Marker*> list;
    return list;
}

} // namespace

// ---- Entity-type macros

void Game::clear_entity_type_macros()
{
    // Macros are expanded while the markup is read, so clearing them does not change spots that
    // were read before.
    _macros.clear();
    log::note_verbose(Channel, "cleared entity-type macros\n");
}

// Returns a pointer into _macros, to be used before the array is changed again.
const Game::TypeMacro* Game::find_macro(u32 name_hash) const
{
    for (const TypeMacro& m : _macros)
        if (m.name.id() == name_hash)
            return &m;
    return nullptr;
}

// The first definition of a name wins. A macro has to be added before the markup that uses it is
// read, because read_spawn_markup otherwise takes its name for a plain entity type.
void Game::add_entity_type_macro(const char* name, const char* value)
{
    const ShortName n(name != nullptr ? name : "");
    if (find_macro(n.id()) != nullptr) {
        log::warning(Channel, "entity-type macro \"%s\" duplicate detected, ignoring second definition\n", n.c_str());
        return;
    }
    const i32 at = _macros.append(1);
    if (at < 0) {
        log::error(Channel, "out of memory for entity-type macro \"%s\"\n", n.c_str());
        return;
    }
    TypeMacro& m = _macros[u32(at)];
    m.name = n;
    m.types.clear();
    ShortName names[MaxMacroTypes];
    const u32 count = detail::split_names(value, names, MaxMacroTypes);
    for (u32 i = 0; i < count; ++i)
        m.types.push_back(names[i]);
    log::note_verbose(Channel, "added entity-type macro \"%s\" = \"%s\"\n", n.c_str(), value != nullptr ? value : "");
}

// ---- Props sets

i32 Game::alloc_props_set()
{
    // The pool is made on first use. A failed allocation is reported as -1, which props_set later
    // turns into null, so the entity is requested without variables.
    if (_props == nullptr) {
        _props = new (std::nothrow) PropsEntry[PropsSetCount];
        if (_props == nullptr) {
            log::error(Channel, "out of memory for the props-sets\n");
            return -1;
        }
    }
    for (u32 i = 0; i < PropsSetCount; ++i)
        if (!_props[i].in_use) {
            _props[i].in_use = true;
            // Values of an earlier owner are wiped before the slot is handed out.
            _props[i].set.clear();
            return i32(i);
        }
    log::error(Channel, "can't alloc more than %u props-sets\n", PropsSetCount);
    return -1;
}

// Accepts any index, including the -1 of a type without variables, so spawn_request can pass its
// index on unchecked.
game::PropSet* Game::props_set(i32 index)
{
    if (_props == nullptr || index < 0 || u32(index) >= PropsSetCount || !_props[index].in_use)
        return nullptr;
    return &_props[index].set;
}

u32 Game::props_sets_in_use() const
{
    u32 n = 0;
    for (u32 i = 0; _props != nullptr && i < PropsSetCount; ++i)
        n += _props[i].in_use ? 1u : 0u;
    return n;
}

// Empties the slots but keeps the array. Indices held by spawner records give null from now on,
// until alloc_props_set hands the slot out again; they would then reach another owner's values, so
// the records have to be rebuilt along with the pool.
void Game::free_props_sets()
{
    for (u32 i = 0; _props != nullptr && i < PropsSetCount; ++i) {
        _props[i].in_use = false;
        _props[i].set.clear();
    }
}

void Game::delete_props_sets()
{
    // The pointer is reset so that the next alloc_props_set makes a new pool and the other methods
    // see that there is none.
    delete[] _props;
    _props = nullptr;
}

// ---- Build time

bool Game::first_unknown_type(const ShortName& type)
{
    // Answers true once for each type and remembers it. Callers test HasPrototype first: the other
    // way round, valid types would be entered as unknown.
    for (const u32 id : _unknown_types)
        if (id == type.id())
            return false;
    _unknown_types.push_back(type.id());
    return true;
}

// Turns "Entity" markers into spots and "nospawn" markers into volumes. Spots add up over several
// calls for the same element, while volumes are replaced. Spots and their types sit in parallel
// arrays, ordinary and always-spawn ones apart, so the same index must mean the same spot in both
// arrays of a pair.
void Game::read_spawn_markup(EnvElement& e, const l3d::MarkerSet& set, u32 section_index)
{
    const char* visual = e.visual_count > 0 ? e.visual[0].c_str() : "";
    Array<const l3d::Marker*>& list = spawn_marker_scratch();
    list.clear();
    set.find_by_group("Entity", &list);
    for (const l3d::Marker* m : list) {
        bool duplicate = false;
        for (u32 c = 0; c < e.spawn_spot.count(); ++c) {
            const Vector3 t = e.spawn_spot[c].get_translation();
            // Compared with the ordinary spots kept so far, from this set or an earlier one, to
            // within 0.0001 on each axis. The test runs before the variables are read, so an
            // always-spawn marker lying on an ordinary spot is dropped as well.
            if (Mathf::abs(t.x - m->position.x) < 0.0001f && Mathf::abs(t.y - m->position.y) < 0.0001f &&
                Mathf::abs(t.z - m->position.z) < 0.0001f) {
                log::warning(Channel, "duplicate Entity-spot detected in \"%s\", ignoring dup (%u == %u)\n", visual, c,
                             m->id);
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            continue;
        SpotTypes hashes;
        SpotNames names;
        bool keep_scale = false;
        bool always = false;
        for (u32 v = 0; v < m->var_count(); ++v) {
            const char* var = m->var_name(v);
            if (var == nullptr)
                continue;
            // Variable names match in any letter case. If one occurs twice, the later value
            // replaces the earlier one.
            if (strcasecmp(var, "type") == 0) {
                ShortName t[MaxSpotNames];
                const u32 tc = detail::split_names(m->var_string(v), t, MaxSpotNames);
                hashes.count = 0;
                names.count = 0;
                if (tc == 0) {
                    detail::report_game_check("t.count()", __LINE__);
                    continue;
                }
                // The hashes say which types an ordinary spot accepts; the names are what an
                // always-spawn spot draws from. A plain list gives all its hashes but only its
                // first name, whereas a macro replaces the names by its own types. With M = X, Y
                // the text "A, M" gives the hashes A, X, Y and the names X, Y.
                names.name[0] = t[0];
                names.count = 1;
                bool dropped = false;
                for (u32 k = 0; k < tc; ++k) {
                    const TypeMacro* macro = find_macro(t[k].id());
                    if (macro != nullptr) {
                        names.count = 0;
                        for (const ShortName& mt : macro->types) {
                            // An unknown type is reported once but still stored with the spot.
                            if (!game::HasPrototype(mt.c_str()) && first_unknown_type(mt)) {
                                log::error(Channel, "invalid entity-type \"%s\" in section-%u spawner-spot\n",
                                           mt.c_str(), section_index);
                                detail::report_game_check("invalid entity-type", __LINE__);
                            }
                            // A macro name is added only together with its hash, so this one limit
                            // bounds both lists.
                            if (hashes.count >= MaxSpotTypes) {
                                dropped = true;
                                continue;
                            }
                            hashes.hash[hashes.count++] = mt.id();
                            names.name[names.count++] = mt;
                        }
                        continue;
                    }
                    if (!game::HasPrototype(t[k].c_str()) && first_unknown_type(t[k])) {
                        log::error(Channel, "invalid entity-type \"%s\" in in section-%u spawner-spot\n", t[k].c_str(),
                                   section_index);
                        detail::report_game_check("invalid entity-type", __LINE__);
                    }
                    if (hashes.count >= MaxSpotTypes) {
                        dropped = true;
                        continue;
                    }
                    hashes.hash[hashes.count++] = t[k].id();
                }
                if (dropped)
                    log::warning(Channel,
                                 "Entity-spot \"%s\" (id %u) in \"%s\" names more than %u types, dropping the rest\n",
                                 m->name != nullptr ? m->name : "", m->id, visual, MaxSpotTypes);
            } else if (strcasecmp(var, "keep_scale") == 0) {
                keep_scale = m->var_bool(v);
            } else if (strcasecmp(var, "always_spawn") == 0) {
                always = m->var_bool(v);
            }
        }
        Matrix4 x;
        // Scale is stripped unless the marker asks to keep it, because the spot's matrix is
        // multiplied into the spawned entity's transform.
        if (keep_scale)
            m->world_xform(&x);
        else
            m->world_xform_unscaled(&x);
        if (!finite_xform(x)) {
            log::warning(Channel, "Entity-spot \"%s\" (id %u) in \"%s\" has no finite transform, dropping it\n",
                         m->name != nullptr ? m->name : "", m->id, visual);
            continue;
        }
        if (always) {
            if (names.count == 0)
                log::warning(Channel, "always-spawn spot \"%s\" (id %u) in \"%s\" names no type, it spawns nothing\n",
                             m->name != nullptr ? m->name : "", m->id, visual);
            if (e.always_spot.push_back(x) < 0) {
                log::error(Channel, "out of memory for the spawn spots of \"%s\"\n", visual);
            } else if (e.always_types.push_back(names) < 0) {
                log::error(Channel, "out of memory for the spawn spots of \"%s\"\n", visual);
                // Takes back the spot whose types could not be stored; otherwise every later spot
                // would be paired with its neighbour's types.
                e.always_spot.erase(e.always_spot.count() - 1, 1u);
            }
        } else {
            if (e.spawn_spot.push_back(x) < 0) {
                log::error(Channel, "out of memory for the spawn spots of \"%s\"\n", visual);
            } else if (e.spot_types.push_back(hashes) < 0) {
                log::error(Channel, "out of memory for the spawn spots of \"%s\"\n", visual);
                e.spawn_spot.erase(e.spawn_spot.count() - 1, 1u);
            }
        }
    }
    list.clear();
    // The volumes of this set replace those of an earlier one.
    e.nospawn.clear();
    set.find_by_group("nospawn", &list);
    for (const l3d::Marker* m : list) {
        NoSpawnVolume v;
        // The centre stays relative to the tile; find_spotless_spot adds the tile's position when
        // it tests the volume.
        v.centre = m->position;
        // The wider horizontal extent becomes the radius, so a box marker gives an upright round
        // volume. Extents of 2, 1 and 3 in x, y and z give a squared radius of 9 and a half height
        // of 1.
        const f32 r = m->extent.x > m->extent.z ? m->extent.x : m->extent.z;
        v.radius_sq = r * r;
        v.half_height = m->extent.y;
        if (!std::isfinite(v.centre.x) || !std::isfinite(v.centre.y) || !std::isfinite(v.centre.z) ||
            !std::isfinite(v.radius_sq) || !std::isfinite(v.half_height)) {
            log::warning(Channel, "nospawn volume \"%s\" (id %u) in \"%s\" is not finite, dropping it\n",
                         m->name != nullptr ? m->name : "", m->id, visual);
            continue;
        }
        e.nospawn.push_back(v);
    }
    list.clear();
}

// Rejected spawners leave no record, so a record's index can be lower than its index in the
// config. That is why both are handed to report_unmarked_types: the record for the lookup, the
// config index for the message.
void Game::build_spawners(const Level::Section& config, SectionState& state, u32 index)
{
    state.spawners.clear();
    state.always_picks.clear();
    for (u32 i = 0; i < config.entity.count(); ++i) {
        const Level::Spawner& cfg = config.entity[i];
        // Written as a negation so that NaN is refused too. A period of zero would keep the loop
        // in run_spawn_pass that subtracts it from the accumulated distance running for ever.
        if (!(cfg.period > Mathf::Epsilon)) {
            log::error(Channel, "section-%u spawner-set %u: period %g is not above the epsilon, ignoring the spawner\n",
                       index, i, double(cfg.period));
            detail::report_game_check("cfg.entity[i].period > Mathf::Epsilon", __LINE__);
            continue;
        }
        if (cfg.type.count() == 0) {
            log::error(Channel, "section-%u spawner-set %u has no entity types, ignoring the spawner\n", index, i);
            detail::report_game_check("cfg.entity[i].type.count()", __LINE__);
            continue;
        }
        const i32 at = state.spawners.append(1);
        if (at < 0) {
            log::error(Channel, "out of memory for the spawners of section-%u\n", index);
            return;
        }
        SpawnerRecord& r = state.spawners[u32(at)];
        r.period = cfg.period;
        r.type_count = cfg.type.count();
        for (u32 j = 0; j < r.type_count; ++j) {
            const Level::SpawnType& t = cfg.type[j];
            r.type[j] = t.id;
            // A negative weight counts as zero.
            r.weight[j] = t.weight > 0 ? f32(t.weight) : 0.0f;
            r.props[j] = -1;
            if (t.var.count() > 0) {
                // Each type with variables takes a slot of its own. If the pool is used up the
                // index stays -1 and the type spawns without its variables.
                r.props[j] = alloc_props_set();
                if (game::PropSet* set = props_set(r.props[j]))
                    for (const Level::Var& v : t.var)
                        set->set_float_by_name(v.name.c_str(), v.value);
            }
            // A type the level names but no prototype has is data, not a fault of the code: said,
            // not asserted; its turns spawn nothing.
            if (!game::HasPrototype(t.id.c_str()) && first_unknown_type(t.id))
                log::error(Channel, "invalid entity-type \"%s\" in section-%u spawner-set %u (type %u)\n", t.id.c_str(),
                           index, i, j);
        }
        r.spotless = cfg.spotless_spawn.enabled;
        r.spawn_once = cfg.spawn_once;
        report_unmarked_types(state, u32(at), index, i);
        r.add_nospawn = cfg.spotless_spawn.add_nospawn_volume;
        r.radius = cfg.spotless_spawn.radius;
        r.height = cfg.spotless_spawn.height;
        r.max_y = cfg.spotless_spawn.max_y;
    }
}

// Looks at ordinary spots only; always-spawn spots choose their own types and do not serve
// spawners.
bool Game::spot_names(const SectionState& state, const ShortName& type)
{
    const u32 h = type.id();
    for (const EnvElement& e : state.env_elem)
        for (const SpotTypes& spot : e.spot_types)
            if (spot.accepts(h))
                return true;
    return false;
}

void Game::report_unmarked_types(const SectionState& state, u32 record, u32 index, u32 spawner)
{
    // A spawner at spots (every spawn-once one too) spawns a type only at a spot of the section's
    // tiles whose marker names it, or names none: without one it waits for ever, and would say
    // so only after 300 periods of its backlog.
    const SpawnerRecord& r = state.spawners[record];
    if (r.spotless && !r.spawn_once)
        return;
    for (u32 j = 0; j < r.type_count; ++j) {
        if (spot_names(state, r.type[j]))
            continue;
        // Said once a section: an earlier spawner at spots of the same type said it.
        bool said = false;
        for (u32 k = 0; k <= record && !said; ++k) {
            const SpawnerRecord& o = state.spawners[k];
            // Earlier records are searched in full, the record itself only up to the type in
            // question. For type 1 of record 2 that means all types of records 0 and 1, then type
            // 0 of record 2.
            const u32 types = k < record ? o.type_count : j;
            for (u32 m = 0; m < types && !said; ++m)
                said = (!o.spotless || o.spawn_once) && o.type[m] == r.type[j];
        }
        if (!said)
            log::warning(Channel,
                         "section-%u spawner-set %u (type %u): no spawn spot of the section's tiles names \"%s\", "
                         "it spawns none\n",
                         index, spawner, j, r.type[j].c_str());
    }
}

// Replaces the whole active list with fresh spawners, so distance and backlog gathered by the
// section before are dropped. Spawn-once records are left out, as spawn_on_placed_tile handles
// them.
void Game::activate_section(SectionState& section)
{
    _active.clear();
    u32 n = 0;
    for (const SpawnerRecord& r : section.spawners)
        n += r.spawn_once ? 0u : 1u;
    if (n == 0)
        return;
    if (!_active.resize(n)) {
        log::error(Channel, "out of memory for %u active spawners\n", n);
        return;
    }
    u32 k = 0;
    Array<f32>& weights = weight_scratch();
    for (const SpawnerRecord& r : section.spawners) {
        if (r.spawn_once)
            continue;
        ActiveSpawner& a = _active[k++];
        a.type_count = r.type_count;
        for (u32 j = 0; j < r.type_count; ++j) {
            a.type[j] = r.type[j];
            a.props[j] = r.props[j];
        }
        a.period = r.period;
        a.radius = r.radius;
        a.height = r.height;
        a.max_y = r.max_y;
        a.spotless = r.spotless;
        a.add_nospawn = r.add_nospawn;
        a.accumulated = 0.0f;
        a.pending = 0;
        a.backlog_said = false;
        // The seed depends on _seed alone, so a given _seed starts the choices of a section the
        // same way each time it is activated.
        a.chooser.seed(_seed ^ 0xADADADADu);
        weights.clear();
        weights.append(r.type_count, r.weight);
        a.chooser.set_weights(std::span<const f32>(weights.data(), weights.count()));
    }
    weights.clear();
}

// Puts both cursors back to zero and drops queued passes together with the state of a half-done
// search, which would otherwise resume at a spawner of the old list.
void Game::reset_spawning()
{
    _active.clear();
    _spawning = nullptr;
    _spawn_cursor = 0.0f;
    _ahead_cursor = 0.0f;
    _spawn_passes.clear();
    _waiting.clear();
    _pass_steps = 0;
    _probe_attempts = 0;
    _resume_spawner = -1;
    _search_open = false;
    if (_current != nullptr) {
        activate_section(*_current);
        // Marks the work as done, so that run_spawn_pass does not activate the section again when
        // it first meets one of its tiles.
        _current->activated = true;
    }
}

// ---- Spot searches

bool Game::find_spawn_spot(const ShortName& type, f32 range, const Vector3& point, Matrix4* out)
{
    PlacedTile* tile = tile_at_mut(point);
    return tile != nullptr && find_spawn_spot_on(*tile, type, range, point, out);
}

// Picks at random among the tile's unused spots that accept the type and lie within range of the
// point along z; x and y are not compared. A random number is drawn only if there is a candidate.
bool Game::find_spawn_spot_on(PlacedTile& tile_ref, const ShortName& type, f32 range, const Vector3& point,
                              Matrix4* out)
{
    PlacedTile* tile = &tile_ref;
    if (tile->element == nullptr)
        return false;
    const EnvElement& e = *tile->element;
    const Matrix4& base = tile->placement;
    const u32 h = type.id();
    Array<u32>& candidates = spot_scratch();
    candidates.clear();
    // The shorter count is used, so a spot without a used flag on this placed tile is left alone.
    const u32 n = e.spawn_spot.count() < tile->spot_used.count() ? e.spawn_spot.count() : tile->spot_used.count();
    for (u32 c = 0; c < n; ++c) {
        if (tile->spot_used[c] != 0 || !e.spot_types[c].accepts(h))
            continue;
        const Vector3 t = Vector3::transformed(e.spawn_spot[c].get_translation(), base);
        if (Mathf::abs(point.z - t.z) < range)
            candidates.push_back(c, 32);
    }
    if (candidates.count() == 0)
        return false;
    const u32 pick = candidates[u32(_placement_random.next_int(i32(candidates.count())))];
    candidates.clear();
    if (out != nullptr)
        *out = Matrix4::multiplied(base, e.spawn_spot[pick]);
    // The flag belongs to the placed tile, not to its element, so other placements of the same
    // element keep their spots. The spot is spent as soon as it is found, whether or not the
    // caller then spawns something.
    tile->spot_used[pick] = 1;
    return true;
}

// Works like probe_ground but with the spawn mask, and it reports a miss by returning false. The
// point is then set to the configured default ground height, which the corner test in
// find_spotless_spot relies on.
bool Game::probe_spawn_ground(const Vector3& position, f32 raise, Vector3* out_point, Vector3* out_normal) const
{
    phys::RayQuery query;
    query.from = Vector3(position.x, position.y + raise, position.z);
    query.to = Vector3(position.x, ground_y_at(position) - 10.0f, position.z);
    query.set_group_mask(_spawn_probe_mask);
    phys::RayQueryResult hit;
    phys::World* world = phys::world();
    if (world->is_started() && world->ray_test(query, hit)) {
        if (out_point)
            *out_point = Vector3(query.from.x, query.from.y - hit.distance, query.from.z);
        if (out_normal)
            *out_normal = hit.normal;
        return true;
    }
    if (out_point)
        *out_point = Vector3(query.to.x, _cfg.entity_placing.default_ground_y, query.to.z);
    if (out_normal)
        *out_normal = Vector3(0.0f, 1.0f, 0.0f);
    return false;
}

// Draws random x positions across the track at the point's z until one has ground that is free of
// nospawn volumes, low enough, not too steep and level around it. _probe_attempts is not reset
// here, so all searches of a pass share MaxProbeAttempts; once they are used up, further searches
// fail at once.
bool Game::find_spotless_spot(const Vector3& point, f32 radius, f32 height, f32 max_y, Matrix4* out)
{
    PlacedTile* tile = tile_at_mut(point);
    if (tile == nullptr)
        return false;
    // A search that ran out of its update's spots goes on with what it had seen.
    if (!_search_open) {
        // Remembers where the search began, because only one that had all the attempts to itself
        // may mark the tile as having no ground.
        _search_from = _probe_attempts;
        _search_met_ground = false;
    }
    _search_open = false;
    // Where a whole search met no ground, rays from no higher are not cast again: every spot is
    // still drawn and counted, so the generator and the attempts run as when each ray missed,
    // and the spots cost no ray and none of the update's budget.
    const f32 top = point.y + height;
    // After a search from height 15 met nothing, one from 12 casts no rays, while one from 20
    // does.
    const bool no_ground = top <= tile->no_ground_top;
    const f32 ext = _cfg.entity_placing.spotless_spawn_range_extension;
    // With limits of -5 and 5 and an extension of 2, x is drawn between -7 and 7.
    const f32 lo = _cfg.world_limit.x_min - ext;
    const f32 hi = _cfg.world_limit.x_max + ext;
    const Vector3 origin = tile->placement.get_translation();
    while (_probe_attempts < MaxProbeAttempts) {
        if (no_ground) {
            _spotless_random.next_float(hi - lo);
            ++_probe_attempts;
            continue;
        }
        // Out of this update's spots: the search goes on from here in the next update.
        if (_budgeted && _update_attempts >= _probe_budget) {
            _out_of_budget = true;
            _search_open = true;
            return false;
        }
        ++_update_attempts;
        const f32 x = lo + _spotless_random.next_float(hi - lo);
        ++_probe_attempts;
        Vector3 hp, n;
        if (!probe_spawn_ground(Vector3(x, point.y, point.z), height, &hp, &n))
            continue;
        _search_met_ground = true;
        bool blocked = false;
        if (tile->element != nullptr)
            for (const NoSpawnVolume& v : tile->element->nospawn) {
                NoSpawnVolume w = v;
                // Volumes from the markup are relative to the tile and are shifted by its
                // position. Those in tile->nospawn are in world space already and are tested as
                // they are.
                w.centre = v.centre + origin;
                if (w.contains(hp)) {
                    blocked = true;
                    break;
                }
            }
        for (u32 i = 0; !blocked && i < tile->nospawn.count(); ++i)
            blocked = tile->nospawn[i].contains(hp);
        if (blocked)
            continue;
        // The height limit is relative to the tile: ground at 2 and max_y of 3 accept hits below
        // 5. A normal with y above 0.6 leans less than about 53 degrees. Both tests are negated so
        // that NaN is rejected.
        if (!(hp.y < tile->ground_height + max_y) || !(n.y > 0.6f))
            continue;
        // Builds two directions lying in the slope. For a flat normal (0, 1, 0), a is the x axis
        // and b the z axis. The slope test above keeps the normal away from the z axis, so the
        // cross product cannot vanish.
        const Vector3 a = Vector3::normalized_copy(Vector3::cross(n, Vector3(0.0f, 0.0f, 1.0f)));
        const Vector3 b = Vector3::normalized_copy(Vector3::cross(a, n));
        const Vector3 corners[4] = {hp + a * radius, hp - a * radius, hp + b * radius, hp - b * radius};
        bool level_enough = true;
        for (const Vector3& c : corners) {
            Vector3 ch;
            // Corner rays count neither as attempts nor against the budget. A corner without
            // ground gets the default ground height, so a spot at an edge fails when that height
            // differs from the hit by more than height.
            probe_spawn_ground(c, height, &ch, nullptr);
            if (Mathf::abs(ch.y - hp.y) > height) {
                level_enough = false;
                break;
            }
        }
        if (!level_enough)
            continue;
        // The normal becomes the up axis, so the entity stands at right angles to the slope.
        if (out != nullptr) {
            *out = Matrix4::from_axes(a, n, b);
            out->set_translation(hp);
        }
        return true;
    }
    // A whole search of its own thousand spots that met no ground: the tile has none under the
    // track's width for rays from that high (no world surface there: a search cannot succeed).
    if (!no_ground && _search_from == 0 && !_search_met_ground)
        tile->no_ground_top = top;
    return false;
}

// The volume has to be in world space, since it is tested without being moved. An index out of
// range is ignored.
void Game::add_tile_nospawn(u32 placed_index, const NoSpawnVolume& v)
{
    if (placed_index < _placed.count())
        _placed[placed_index].nospawn.push_back(v);
}

// ---- Run time

void Game::spawn_request(const ShortName& type, const Matrix4& xform, i32 props)
{
    game::SpawnRequest request;
    request.type = type;
    request.transform = xform;
    // Null for an index of -1 or a slot no longer in use; the request is then sent without
    // variables.
    request.vars = props_set(props);
    game::SpawnEntity(nullptr, request);
}

// Run for a tile that has just been placed; it needs a valid index and a tile with both element
// and section, as neither is checked. It first serves every always-spawn spot, then the section's
// spawn-once spawners if they have not had their turn.
void Game::spawn_on_placed_tile(u32 placed_index)
{
    PlacedTile& tile = _placed[placed_index];
    const EnvElement& e = *tile.element;
    SectionState& section = *const_cast<SectionState*>(tile.section);
    const Matrix4 base = tile.placement;
    // Always-spawn spots.
    for (u32 p = 0; p < e.always_spot.count() && p < e.always_types.count(); ++p) {
        const SpotNames& names = e.always_types[p];
        if (names.count == 0)
            continue;
        // Picks are kept per spot index for the whole section, so the same index on the next tile
        // knows what was spawned before it. New entries start at -1, which matches no name.
        while (section.always_picks.count() <= p)
            if (section.always_picks.push_back(-1) < 0)
                return;
        const i32 previous = section.always_picks[p];
        i32 k = 0;
        // Redraws up to ten times to avoid repeating the last pick. With two names a repeat gets
        // through about once in 1024; with one name it is unavoidable, and the limit ends the
        // loop.
        for (u32 draw = 0; draw < 10; ++draw) {
            k = _placement_random.next_int(i32(names.count));
            if (k != previous)
                break;
        }
        game::SpawnEntityAt(nullptr, names.name[k], Matrix4::multiplied(base, e.always_spot[p]));
        section.always_picks[p] = k;
    }
    // Spawn-once spawners, on the section's first tile: the spots of the tile just placed, not of
    // the tile before it that ends where this one begins.
    if (section.spawn_once_done)
        return;
    const Vector3 origin = base.get_translation();
    for (const SpawnerRecord& r : section.spawners) {
        if (!r.spawn_once)
            continue;
        // All types are equally likely here; the weights serve only the distance-driven spawners.
        const i32 k = _placement_random.next_int(i32(r.type_count));
        Matrix4 at;
        if (find_spawn_spot_on(tile, r.type[k], 1000.0f, origin, &at))
            spawn_request(r.type[k], at, r.props[k]);
    }
    // Set even if a search found no spot, so a spawn-once spawner gets a single try per section.
    section.spawn_once_done = true;
}

// Spawns nothing itself: it moves the ahead cursor on and queues a pass for run_spawn_passes. The
// pass carries its own copy of the reference point, direction and distance, so its positions stay
// the same even if it is worked off after these have changed.
void Game::spawn_with_cursors(const Vector3& dir0, f32 advance, f32 look_ahead)
{
    if (std::isfinite(advance))
        _ahead_cursor += advance;
    const f32 wanted = _distance + look_ahead + 5.0f;
    // The step limit bounds the catching up in one call; what is still lacking is made up by later
    // calls.
    for (u32 n = 0; n < MaxSpawnStepsPerUpdate && _ahead_cursor < wanted; ++n)
        _ahead_cursor += SpawnStep;
    _spawn_passes.push_back(SpawnPass{_ahead_cursor, _last_ref, dir0, _distance}, 2);
}

// Works the passes off oldest first, since they share one spawn cursor. False means the probe
// budget ran out: the front pass stays queued with its step count, and the next call goes on
// inside it.
bool Game::run_spawn_passes()
{
    while (_spawn_passes.count() > 0) {
        // Each pass searches with a thousand spots of its own, as each update did.
        if (_pass_steps == 0 && _resume_spawner < 0)
            _probe_attempts = 0;
        if (!run_spawn_pass(_spawn_passes[0]))
            return false;
        _spawn_passes.erase(0u);
        _pass_steps = 0;
    }
    return true;
}

// Walks the spawn cursor towards the end of the pass in fixed steps. Each step finds the tile at
// the cursor, switches section if needed, credits every active spawner with the distance and
// spawns what is due. False means a search was cut short and the same step has to be continued.
bool Game::run_spawn_pass(const SpawnPass& pass)
{
    // A configured range of 0.1 or less is replaced by 0.5.
    const f32 range = _cfg.entity_placing.spot_search_range > 0.1f ? _cfg.entity_placing.spot_search_range : 0.5f;
    // The count has no start value here, so a resumed pass keeps the steps it has already used.
    // With 2.5 steps left to the end two are taken, and the last half waits for a later pass.
    for (; _pass_steps < MaxSpawnStepsPerUpdate && pass.ahead_end - _spawn_cursor > SpawnStep; ++_pass_steps) {
        // The cursor is a distance along the track, made into a position relative to the reference
        // point. A cursor of 120 at a distance of 100 lies 20 ahead along dir0.
        const Vector3 point = pass.last_ref + pass.dir0 * (_spawn_cursor - pass.distance);
        PlacedTile* tile = tile_at_mut(point);
        if (tile != nullptr && tile->section != _spawning) {
            SectionState* s = const_cast<SectionState*>(tile->section);
            // A section is activated once. Meeting it again only makes it current and leaves
            // _active as it is.
            if (!s->activated) {
                activate_section(*s);
                s->activated = true;
            }
            _spawning = s;
        }
        // A step that a search left unfinished goes on at its spawner, already advanced.
        const u32 first = _resume_spawner >= 0 ? u32(_resume_spawner) : 0u;
        for (u32 i = first; i < _active.count(); ++i) {
            ActiveSpawner& a = _active[i];
            // The spawner at which a search stopped was credited for this step before the break,
            // and doing it again would make it spawn too often.
            if (i32(i) != _resume_spawner) {
                a.accumulated += SpawnStep;
                // Several periods can fall due at once: 25 accumulated with a period of 10 gives
                // two pending spawns and leaves 5.
                while (a.accumulated > a.period) {
                    ++a.pending;
                    a.accumulated -= a.period;
                }
            }
            // Cleared as soon as the spawner is taken up again; otherwise the next step would
            // start from this spawner instead of the first.
            _resume_spawner = -1;
            while (a.pending > 0) {
                // A type chosen before the interruption is used again, so one spawn costs one draw
                // of the chooser.
                const i32 k = a.picked >= 0 ? a.picked : a.chooser.pick();
                a.picked = -1;
                if (k < 0 || u32(k) >= a.type_count)
                    break;
                Matrix4 at;
                bool found = false;
                if (a.spotless) {
                    _budgeted = true;
                    // Cleared before each search, because it is what separates a search that was
                    // cut short from one that failed.
                    _out_of_budget = false;
                    found = find_spotless_spot(point, a.radius, a.height, a.max_y, &at);
                    _budgeted = false;
                    if (_out_of_budget) {
                        // Saves what the next call needs: the type already chosen and the spawner
                        // to go on with. The cursor has not moved yet, so the search resumes at
                        // the same point.
                        a.picked = k;
                        _resume_spawner = i32(i);
                        return false;
                    }
                } else {
                    found = find_spawn_spot(a.type[k], range, point, &at);
                }
                if (!found) {
                    // More asked of the tiles than their spots take: what is past the limit is
                    // dropped, so that the backlog stays bounded, and that is said once for the
                    // spawner, not at every step that fails.
                    if (a.pending > PendingWarnLimit) {
                        if (!a.backlog_said)
                            log::warning(
                                Channel,
                                "can't spawn entity \"%s\" for too long, probably wrong/missing spawn-marker(s)\n",
                                a.type[k].c_str());
                        a.backlog_said = true;
                        // The backlog is cut back to the limit, and the spawner tries again at the
                        // next step with a newly chosen type.
                        a.pending = PendingWarnLimit;
                    }
                    break;
                }
                spawn_request(a.type[k], at, a.props[k]);
                --a.pending;
                if (tile != nullptr && a.add_nospawn) {
                    NoSpawnVolume v;
                    v.centre = at.get_translation();
                    v.radius_sq = a.radius * a.radius;
                    v.half_height = 100.0f;
                    tile->nospawn.push_back(v);
                }
            }
        }
        // Moves on only after every active spawner has had its turn at this point.
        _spawn_cursor += SpawnStep;
    }
    return true;
}

} // namespace tarnel::quarn
