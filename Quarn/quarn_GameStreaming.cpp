// Level streaming: the environment part of section building, the pool of tile instances, the
// placement of tiles ahead of the reference position and their release behind the camera.
#include "Quarn/quarn_Game.h"
#include "Quarn/quarn_GameText.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Frustum.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/v3_StaticScene.h"

#include <cmath>
#include <cstring>

namespace tarnel::quarn {

namespace {

// Keys of built tile instances: the first gets 1, none is reused.
i32 g_next_tile_key = 0;

// The marker-group queries of section building collect here.
Array<const l3d::Marker*>& marker_scratch()
{
    // One list serves every caller, so what a query leaves here holds only until the next one;
    // clear it before searching and copy out whatever must last.
    static Array<const l3d::Marker*> list;
    return list;
}

// The locator's transform with its box's scale; without it when that does not invert.
Matrix4 locator_xform(const l3d::Marker& m)
{
    Matrix4 x;
    m.world_xform(&x);
    // place_tile inverts the begin locator made here, so a box flattened to zero size on one axis
    // must not leave its scale in the matrix.
    if (x.is_singular() || !std::isfinite(x.determinant()))
        m.world_xform_unscaled(&x);
    return x;
}

// The inverse of an affine transform; the identity (reported) when it has none.
Matrix4 inverse_of(const Matrix4& m)
{
    Matrix4 out;
    if (m.is_singular()) {
        log::error(Game::Channel, "a locator transform does not invert, taking the identity\n");
        return Matrix4();
    }
    m.inverted(out);
    return out;
}

bool finite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// Fills the runtime state of one section from its configuration. Each failure sets aborted and
// returns at once, so the chooser and the spawners stay unbuilt; place_tile refuses such a section
// and stream_input moves past it.
void Game::build_section(const Level::Section& config, SectionState& state, u32 index)
{
    state.length = config.length;
    state.last = config.is_last;
    state.activated = false;
    state.spawn_once_done = false;
    state.aborted = false;
    state.env_elem.clear();
    state.spawners.clear();
    state.always_picks.clear();
    const u32 count = config.environment.count();
    if (count == 0) {
        detail::report_game_check("section->env_elem.count()", __LINE__);
        log::error(Channel, "section-%u has no environment, aborting it\n", index);
        state.aborted = true;
        return;
    }
    // Placed tiles keep pointers to these elements, so the array gets its full size here and must
    // not be resized while tiles of the section are still placed.
    if (!state.env_elem.resize(count)) {
        log::error(Channel, "out of memory for the environments of section-%u, aborting it\n", index);
        state.aborted = true;
        return;
    }
    f32 weights[Level::MaxEnvironments];
    for (u32 i = 0; i < count; ++i) {
        const Level::Environment& entry = config.environment[i];
        const Level::EnvPrefab* prefab = nullptr;
        for (const Level::EnvPrefab& p : _cfg.env_prefab)
            if (p.uid == entry.prefab) {
                prefab = &p;
                break;
            }
        if (prefab == nullptr) {
            log::error(Channel, "there's no env.prefab named \"%s\" in level, aborting section-%u\n",
                       entry.prefab.c_str(), index);
            state.aborted = true;
            return;
        }
        EnvElement& e = state.env_elem[i];
        e.visual_count = detail::split_names(prefab->visual.c_str(), e.visual, MaxVisuals);
        if (e.visual_count == 0) {
            detail::report_game_check("vis.count()", __LINE__);
            log::error(Channel, "env.prefab \"%s\" names no visual, aborting section-%u\n", prefab->uid.c_str(), index);
            state.aborted = true;
            return;
        }
        e.uid = prefab->uid;
        e.path = prefab->path;
        e.collision_world = prefab->collision_world;
        e.collision_ground = prefab->collision_ground;
        e.trigger_set = prefab->trigger_set;
        e.spawner_set = prefab->spawner_set;
        e.limit_x_min = prefab->world_limit_offset.x_min;
        e.limit_x_max = prefab->world_limit_offset.x_max;
        e.weight = f32(entry.weight);
        // The weights run parallel to env_elem, which lets place_tile use the chooser's result
        // directly as an index into it.
        weights[i] = e.weight;
        // The locators start out empty because read_tile_markup runs once for each marker set
        // found and adds to the lists of the sets before it.
        e.loc_begin = nullptr;
        e.loc_end.clear();
        e.loc_start.clear();
        e.spawn_spot.clear();
        e.spot_types.clear();
        e.always_spot.clear();
        e.always_types.clear();
        e.nospawn.clear();

        ShortName sets[MaxMarkerSets];
        const u32 set_count = detail::split_names(prefab->marker_set.c_str(), sets, MaxMarkerSets);
        for (u32 k = 0; k < set_count; ++k) {
            const l3d::MarkerSet* set = l3d::MarkerSet::resolve(l3d::MarkerSet::get(sets[k].c_str()));
            // A name the loaded packages do not hold is data, not a fault of the code: said, not asserted.
            if (set == nullptr) {
                log::error(Channel, "marker-set \"%s\" of env.prefab \"%s\" not found, ignoring it\n", sets[k].c_str(),
                           prefab->uid.c_str());
                continue;
            }
            read_tile_markup(e, *set, sets[k].c_str(), index);
        }
    }
    // The product wraps at 32 bits: section 0 is seeded with _seed itself, section 1 with
    // 0xDEADBABE ^ _seed, section 2 with 0xBD5B757C ^ _seed. Sections of one game thus get
    // different seeds, and the same _seed gives the same ones again.
    state.chooser.seed((index * 0xDEADBABEu) ^ _seed);
    state.chooser.set_weights(std::span<const f32>(weights, count));
    state.chooser.advance_random(&_section_random, count);
    state.chooser.enable_no_repeat();
    // Comes last, when the markup of all environments has been read into env_elem.
    build_spawners(config, state, index);
}

// Adds the markup of one marker set to an element. End and start locators pile up over the sets of
// a prefab, while a begin locator found in a later set replaces the earlier one.
void Game::read_tile_markup(EnvElement& e, const l3d::MarkerSet& set, const char* set_name, u32 section_index)
{
    read_spawn_markup(e, set, section_index);
    Array<const l3d::Marker*>& scratch = marker_scratch();
    scratch.clear();
    if (set.find_by_group("locator_begin", &scratch) > 0)
        e.loc_begin = scratch[0];
    scratch.clear();
    set.find_by_group("locator_end*", &scratch);
    for (const l3d::Marker* m : scratch)
        e.loc_end.push_back(m);
    scratch.clear();
    set.find_by_group("locator_start", &scratch);
    for (const l3d::Marker* m : scratch)
        e.loc_start.push_back(m);
    scratch.clear();
    // Without a begin locator there is no distance to check; build_instance then takes the near
    // face of the first visual's box as the beginning.
    if (e.loc_begin == nullptr)
        return;
    for (const l3d::Marker* end : e.loc_end) {
        const f32 dz = e.loc_begin->position.z - end->position.z;
        // An end this close to the beginning, such as 10.0005 against 10.0, gives a tile that
        // hardly moves the track forward. It is reported but stays in loc_end.
        if (Mathf::abs(dz) < 0.001f) {
            log::error(Channel,
                       "begin-end locators too close (marker-set \"%s\") :\n  begin = \"%s\"\n  end   = \"%s\"\n"
                       "  dz    = %.3f\n",
                       set_name, e.loc_begin->name ? e.loc_begin->name : "", end->name ? end->name : "", double(dz));
            detail::report_game_check("invalid tile markup", __LINE__);
        }
    }
}

// Hands out a free instance of the same prefab, or builds one when none is free. The visuals of a
// reused instance are still disabled and its transforms are those of its last use until place_tile
// sets them. Null means that the pool could not grow.
Game::TileInstance* Game::acquire_tile(const EnvElement& element)
{
    for (TileInstance& t : _instances) {
        // Visuals, collision objects, locators and path belong to one prefab, so the uid has to
        // match. Sections that use the same prefab share its instances.
        if (t.is_used || !(t.uid == element.uid))
            continue;
        t.is_used = true;
        for (phys::CollisionObject* o : {t.world_object, t.ground_object}) {
            if (o == nullptr)
                continue;
            if (!o->is_enabled())
                o->apply_enabled(true);
            o->activate(true);
        }
        return &t;
    }
    return build_instance(element);
}

// Builds everything that stays the same over the uses of an instance, with locators and path in
// the tile's own space. A visual, graph or collision shape that fails leaves the tile without it,
// and the tile is still returned.
Game::TileInstance* Game::build_instance(const EnvElement& element)
{
    const i32 at = _instances.append(1);
    if (at < 0) {
        log::error(Channel, "out of memory for a tile of \"%s\"\n", element.uid.c_str());
        return nullptr;
    }
    TileInstance& t = _instances[u32(at)];
    t.key = ++g_next_tile_key;
    t.uid = element.uid;
    t.is_used = true;
    if (element.visual_count == 0)
        detail::report_game_check("tile->visual_count", __LINE__);
    // The loaded visuals are packed: if the second of three names fails, visual holds the first
    // and third with a count of 2, while visual_name keeps all three at their own indices. Do not
    // pair the two arrays by index.
    for (u32 v = 0; v < element.visual_count && v < MaxVisuals; ++v) {
        t.visual_name[v] = element.visual[v];
        viz3::StaticSceneObject* obj = new (std::nothrow) viz3::StaticSceneObject();
        if (obj == nullptr || !obj->load(element.visual[v].c_str())) {
            log::error(Channel, "visual \"%s\" of env.prefab \"%s\" did not load, the tile goes without it\n",
                       element.visual[v].c_str(), element.uid.c_str());
            delete obj;
            continue;
        }
        // The identity has to be set before the box is read below, because the default locators
        // and the path height taken from that box are in tile space.
        obj->set_xform(Matrix4());
        obj->set_enabled(false);
        t.visual[t.visual_count++] = obj;
    }
    AABB box(0, 0, 0, 0, 0, 0);
    if (t.visual_count > 0)
        box = t.visual[0]->box();
    // With no begin marker and a box from z -2 to z 30, the tile begins at -2 and, lacking end
    // markers too, ends at 30, so neighbours join at their box faces. With no visual either, both
    // lie at z 0.
    t.loc_begin = element.loc_begin != nullptr ? locator_xform(*element.loc_begin)
                                               : Matrix4::make_translation(0.0f, 0.0f, box.min_pt.z);
    t.loc_end.clear();
    for (const l3d::Marker* m : element.loc_end)
        t.loc_end.push_back(locator_xform(*m));
    if (t.loc_end.count() == 0)
        t.loc_end.push_back(Matrix4::make_translation(0.0f, 0.0f, box.max_pt.z));

    if (!element.path.is_empty()) {
        const l3d::GraphSet* set = l3d::GraphSet::resolve(l3d::GraphSet::get(element.path.c_str()));
        // find answers with a shared dummy graph when the name is missing, hence the comparison by
        // address. A missing or edgeless path is not logged and falls through to the straight
        // curve below.
        if (set == nullptr)
            log::error(Channel, "graph-set \"%s\" of env.prefab \"%s\" not found, the tile takes a straight path\n",
                       element.path.c_str(), element.uid.c_str());
        else if (const l3d::Graph& g = set->find("path"); &g != &l3d::Graph::dummy() && g.edge_count() > 0)
            t.path_graph = &g;
    }
    if (t.path_graph == nullptr) {
        t.path_curve = new (std::nothrow) Curve();
        if (t.path_curve != nullptr) {
            const f32 c = box.center().y;
            // The extra 0.1 keeps the two points apart even when begin and end coincide: with both
            // at z 0 the curve runs from 0 to 0.1 and still has a direction.
            const Vector3 points[2] = {Vector3(0.0f, c, t.loc_begin.get_translation().z),
                                       Vector3(0.0f, c, t.loc_end[0].get_translation().z + 0.1f)};
            t.path_curve->add_linear(points, 2);
        }
    }

    // A null result means a tile without that collision object, which is allowed; the code that
    // walks the two objects skips nulls.
    auto make_object = [&](const ShortName& name, u32 group, u32 mask, u32 owner) -> phys::CollisionObject* {
        if (name.is_empty())
            return nullptr;
        phys::CollisionShape* shape = collision_shape(name);
        if (shape == nullptr)
            return nullptr;
        phys::CollisionObject* o = phys::CollisionObject::create(shape, group, mask);
        if (o == nullptr)
            return nullptr;
        o->set_owner_kind(owner);
        if (group != 0 && mask != 0)
            o->set_filter(group, mask);
        o->activate(true);
        return o;
    };
    t.world_object = make_object(element.collision_world, _world_group, _world_mask, WorldOwnerKind);
    t.world_shape = t.world_object != nullptr ? t.world_object->shape() : nullptr;
    t.ground_object = make_object(element.collision_ground, _ground_group, _ground_mask, 0);
    t.ground_shape = t.ground_object != nullptr ? t.ground_object->shape() : nullptr;
    return &t;
}

// Puts an instance back into the pool, disabled but still loaded, for acquire_tile to reuse. The
// entry in _placed is not touched; release_tiles_behind erases it itself. An unknown key is
// ignored, and a second release is reported and does nothing.
void Game::release_tile(i32 key)
{
    TileInstance* t = nullptr;
    for (TileInstance& i : _instances)
        if (i.key == key) {
            t = &i;
            break;
        }
    if (t == nullptr)
        return;
    if (!t->is_used) {
        detail::report_game_check("t->is_used", __LINE__);
        return;
    }
    t->is_used = false;
    for (u32 v = 0; v < t->visual_count; ++v)
        t->visual[v]->set_enabled(false);
    for (phys::CollisionObject* o : {t->world_object, t->ground_object}) {
        if (o == nullptr)
            continue;
        if (o->is_enabled())
            o->apply_enabled(false);
        o->activate(false);
    }
}

// Frees the instances only; _placed keeps its entries, so the caller has to deal with those.
void Game::release_all_tiles()
{
    for (TileInstance& t : _instances)
        if (t.is_used)
            release_tile(t.key);
}

f32 Game::furthest_tile_z() const
{
    // The search starts at 0, so 0 is also the answer with no tiles or with all ends at negative
    // z. stream_input therefore tests for an empty _placed separately.
    f32 z = 0.0f;
    for (const PlacedTile& p : _placed)
        for (const Matrix4& m : p.loc_end)
            if (m.get_translation().z > z)
                z = m.get_translation().z;
    return z;
}

// The box is in world space, since the visuals and locators of a placed tile are. Without visuals
// only its z range means anything; x and y just span -1000 to 1000, and place_tile then gets a
// ground height of -1000.
AABB Game::tile_bounds(const PlacedTile& tile)
{
    if (tile.visual_count > 0) {
        AABB box = tile.visual[0]->box();
        for (u32 v = 1; v < tile.visual_count; ++v)
            box.merge(tile.visual[v]->box());
        return box;
    }
    if (tile.loc_end.count() == 0) {
        detail::report_game_check("loc_end.count()", __LINE__);
        return AABB(-1000.0f, -1000.0f, tile.loc_begin.get_translation().z, 1000.0f, 1000.0f,
                    tile.loc_begin.get_translation().z);
    }
    AABB box;
    box.min_pt = Vector3(-1000.0f, -1000.0f, tile.loc_begin.get_translation().z);
    box.max_pt = Vector3(1000.0f, 1000.0f, tile.loc_end[0].get_translation().z);
    return box;
}

// Gives the unit direction of the track in the xz plane at the path point nearest to the position,
// over all placed tiles. With no usable path it is +z, so callers can project onto the result
// without checking it.
Vector3 Game::track_direction(const Vector3& position) const
{
    // This is a squared distance: path points 1000 units away or further are not considered.
    f32 best = 1000000.0f;
    Vector3 dir(0.0f, 0.0f, 1.0f);
    for (const PlacedTile& p : _placed) {
        // The paths are in tile space, so the position goes into it for the search and the point
        // found comes back to world space, where distances to different tiles can be compared.
        const Vector3 local = Vector3::transformed(position, p.inv_placement);
        const Curve* curve = nullptr;
        f32 t = 0.0f;
        if (p.path_graph != nullptr) {
            const i32 e = p.path_graph->path_point(local, 50.0f, &t);
            if (e >= 0)
                curve = p.path_graph->edge(u32(e)).curve;
        } else if (p.path_curve != nullptr) {
            curve = p.path_curve;
            t = curve->closest_point(local, 50.0f, 1.0f, 0);
        }
        if (curve == nullptr)
            continue;
        const Vector3 at = Vector3::transformed(curve->position_at(t), p.placement);
        const f32 d2 = (at - position).length_sq();
        // Written as a negation so that a NaN distance is skipped too.
        if (!(d2 < best))
            continue;
        best = d2;
        Vector3 tangent = curve->tangent_at(t);
        // A vanishing tangent is taken a little further back, down to the curve's start.
        while (tangent.length() < 0.0001f && t > 0.0f) {
            t = t > 0.001f ? t - 0.001f : 0.0f;
            tangent = curve->tangent_at(t);
        }
        dir = p.placement.rotate_vector3(tangent);
    }
    const Vector3 flat(dir.x, 0.0f, dir.z);
    const f32 len = flat.length();
    // A purely vertical tangent flattens to zero length and, like a NaN, ends here instead of in
    // the division.
    if (!(len > 1e-6f) || !std::isfinite(len))
        return Vector3(0.0f, 0.0f, 1.0f);
    return flat * (1.0f / len);
}

// Places one tile of the current section at the end of the track. True means that exactly one
// entry was added to _placed; false means none was, for whatever reason, and stream_input answers
// it by advancing the section. _current must not be null.
bool Game::place_tile()
{
    SectionState& s = *_current;
    if (s.aborted || s.env_elem.count() == 0)
        return false;
    const i32 pick = s.chooser.next();
    if (pick < 0 || u32(pick) >= s.env_elem.count())
        return false;
    const EnvElement& element = s.env_elem[u32(pick)];
    TileInstance* t = acquire_tile(element);
    if (t == nullptr)
        return false;

    Matrix4 placement;
    if (_placed.count() > 0) {
        // The end locator of the last tile nearest the last reference in the xz plane, whatever
        // its distance; the earlier one on a tie.
        const PlacedTile& last = _placed[_placed.count() - 1];
        const Matrix4* chosen = nullptr;
        f32 best = 0.0f;
        for (const Matrix4& m : last.loc_end) {
            const Vector3 p = m.get_translation();
            const f32 dx = p.x - _last_ref.x, dz = p.z - _last_ref.z;
            const f32 d2 = dx * dx + dz * dz;
            if (chosen == nullptr || d2 < best) {
                chosen = &m;
                best = d2;
            }
        }
        // Solves placement * begin = end, so the new begin locator lands on the chosen end,
        // rotation included. Without rotation, an end at z 100 and a local begin at z -2 give a
        // placement at z 102, and 102 - 2 is 100 again.
        placement = chosen != nullptr ? Matrix4::multiplied(*chosen, inverse_of(t->loc_begin)) : last.placement;
    } else {
        // With no tile to join, the track starts again at the distance travelled so far; here it
        // is the tile's origin, not its begin locator, that lands there.
        placement = Matrix4::make_translation(0.0f, 0.0f, _distance);
    }
    // A bad value would not stay with this tile: its end locators are derived from the placement
    // and the next tile is joined to them.
    if (!finite(placement.get_translation())) {
        log::error(Channel, "placement of a tile of \"%s\" is not finite, placing it at the origin\n",
                   element.uid.c_str());
        placement = Matrix4();
    }
    for (u32 v = 0; v < t->visual_count; ++v) {
        t->visual[v]->set_xform(placement);
        t->visual[v]->set_enabled(true);
    }
    for (phys::CollisionObject* o : {t->world_object, t->ground_object}) {
        if (o == nullptr)
            continue;
        o->set_world_xform(placement);
        o->reinsert();
    }
    const i32 at = _placed.append(1);
    if (at < 0) {
        log::error(Channel, "out of memory for a placed tile\n");
        // No placed tile refers to the instance yet, so nothing else would ever free it.
        release_tile(t->key);
        return false;
    }
    PlacedTile& p = _placed[u32(at)];
    p.key = t->key;
    p.element = &element;
    p.section = _current;
    p.placement = placement;
    p.inv_placement = inverse_of(placement);
    p.visual_count = t->visual_count;
    for (u32 v = 0; v < MaxVisuals; ++v)
        p.visual[v] = t->visual[v];
    p.path_graph = t->path_graph;
    p.path_curve = t->path_curve;
    p.loc_begin = Matrix4::multiplied(placement, t->loc_begin);
    p.loc_end.clear();
    for (const Matrix4& m : t->loc_end)
        p.loc_end.push_back(Matrix4::multiplied(placement, m));
    // tile_bounds reads the visuals and locators of the record, so this has to follow their
    // assignment and the set_xform calls above.
    p.ground_height = tile_bounds(p).min_pt.y;
    p.no_ground_top = NoGroundTop;
    p.nospawn.clear();
    p.spot_used.clear();
    if (!p.spot_used.resize(element.spawn_spot.count()))
        log::error(Channel, "out of memory for the spot flags of a tile of \"%s\"\n", element.uid.c_str());
    for (u8& used : p.spot_used)
        used = 0;
    // Runs last because the record must be complete, with its spot flags cleared, before anything
    // spawns on it.
    spawn_on_placed_tile(u32(at));
    return true;
}

// Moves to the next section, or ends placement by handing the current one to _completing and
// clearing _current. The final array entry, if neither marked last nor aborted, simply stays
// current and goes on supplying tiles.
void Game::advance_section()
{
    if (_current == nullptr)
        return;
    const u32 i = index_of(_current);
    if (_current->last || (_current->aborted && i + 1 >= _sections.count())) {
        _completing = _current;
        _current = nullptr;
        return;
    }
    if (i + 1 < _sections.count()) {
        // The overshoot is not carried over: a section of length 100 filled with tiles of 30 ends
        // at 120, and the next one counts from 0, not from 20.
        _placed_length = 0.0f;
        _current = &_sections[i + 1];
        log::print("section %u %s\n", i + 1, _current->last ? "(last)" : "");
    }
}

void Game::release_tiles_behind(cam::Camera& camera)
{
    const Frustum& frustum = camera.get_frustum();
    const Vector3 eye = camera.get_position();
    const Vector3 forward = camera.get_direction();
    for (u32 i = 0; i < _placed.count();) {
        PlacedTile& p = _placed[i];
        AABB box;
        Vector3 origin;
        if (p.visual_count > 0) {
            box = p.visual[0]->box();
            origin = p.visual[0]->world_matrix().get_translation();
        } else {
            box = tile_bounds(p);
            origin = p.placement.get_translation();
        }
        // All three must hold: out of view, origin behind the eye, and more than 15 units of z
        // between the eye and the far face. With the eye at z 100, a tile ending at 84 can go
        // while one ending at 86 stays.
        const bool behind = frustum.intersects_box(box) == 0 && Vector3::dot(forward, origin - eye) < 0.0f &&
                            eye.z - box.max_pt.z > 15.0f;
        if (!behind) {
            ++i;
            continue;
        }
        for (u32 v = 0; v < p.visual_count; ++v)
            p.visual[v]->set_enabled(false);
        // p refers into _placed, so its key is used before the erase. The index then stays put, as
        // the next tile has moved into this slot.
        release_tile(p.key);
        _placed.erase(i);
    }
}

// Queues the new reference position and works through the queue as far as unfinished spawning lets
// it. Tiles are placed and released in stream_input, so an update may leave its own input for a
// later call.
void Game::update(cam::Camera& camera, const Matrix4& reference, f32 look_ahead)
{
    if (_finished || _idle)
        return;
    const Vector3 position = reference.get_translation();
    // Starting from the current position makes the first advance zero instead of a jump from some
    // unrelated point.
    if (_first_update) {
        _last_ref = position;
        _first_update = false;
    }
    const bool caught_up = _spawn_passes.count() == 0 && _waiting.count() == 0;
    // With nothing pending, a step back along z only moves the reference: no tile is placed or
    // released, and _distance keeps its value.
    if (caught_up && position.z < _last_ref.z) {
        _last_ref = position;
        return;
    }
    // An update behind unfinished spawning waits for it (one going backwards meanwhile is not
    // kept); too many waiting, and the spawning catches up now.
    const bool backwards = !caught_up && _waiting.count() > 0 && position.z < _waiting[_waiting.count() - 1].position.z;
    if (!backwards)
        _waiting.push_back(StreamInput{position, look_ahead}, MaxWaitingUpdates);
    // Each waiting update adds its own spots to this one's, so searching that fails update after
    // update costs what it did at once instead of piling up; past the limit it all catches up.
    const u32 budget = _probe_budget;
    // Computed in 64 bits so the product cannot wrap before the clamp. The count includes the
    // input just queued: a budget of 100 becomes 200 with one waiting and 400 with three.
    const u64 widened = u64(budget) * (1u + _waiting.count());
    _probe_budget = _waiting.count() > MaxWaitingUpdates || widened > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(widened);
    _update_attempts = 0;
    // Spawning from one input must finish before the next is streamed. After the last input the
    // condition runs the passes once more, so the spawning it started gets its turn in this update
    // too.
    while (run_spawn_passes() && _waiting.count() > 0) {
        const StreamInput input = _waiting[0];
        _waiting.erase(0u);
        stream_input(input, camera);
    }
    // The widened budget applies to this call alone; without restoring it, the next update would
    // multiply it again.
    _probe_budget = budget;
}

// Carries out one queued update: extends the track, releases what lies behind, then spawns along
// the distance advanced. _last_ref holds the previous position until the very end, because
// place_tile and the spawning steps work from it.
void Game::stream_input(const StreamInput& input, cam::Camera& camera)
{
    const Vector3& position = input.position;
    const Vector3 dir = track_direction(position);
    const f32 advance = Vector3::dot(position - _last_ref, dir);
    // At z 200 with a look-ahead of 100, tiles are added until some end locator reaches z 305.
    const f32 ahead_limit = position.z + input.look_ahead + 5.0f;
    bool need_tiles = furthest_tile_z() < ahead_limit;
    if (_placed.count() == 0)
        need_tiles = true;
    if (_current == nullptr)
        need_tiles = false;
    u32 placed_now = 0;
    while (need_tiles) {
        if (placed_now >= MaxTilesPerUpdate) {
            log::error(Channel,
                       "placed %u tiles in one update and the track still ends at z %.3f, holding until the next\n",
                       placed_now, double(furthest_tile_z()));
            break;
        }
        if (!place_tile()) {
            // A section with nothing to place (aborted while building) is passed over as if placed.
            advance_section();
            if (_current == nullptr)
                break;
            // Skipped sections count towards the limit too, so a run of them cannot keep the loop
            // going without bound.
            ++placed_now;
            continue;
        }
        ++placed_now;
        const PlacedTile& p = _placed[_placed.count() - 1];
        need_tiles = furthest_tile_z() < ahead_limit;
        const AABB box = p.visual_count > 0 ? p.visual[0]->box() : tile_bounds(p);
        const f32 depth = box.max_pt.z - box.min_pt.z;
        // One NaN added here would make the comparison below false from then on, and the section
        // would not end by length.
        if (std::isfinite(depth))
            _placed_length += depth;
        // The test is strict: tiles of 30 in a section of length 90 give four tiles, since 90 is
        // not greater than 90.
        if (_placed_length > _current->length)
            advance_section();
        if (_current == nullptr)
            break;
    }
    // Releasing comes after placing, so new tiles could still join the last one even if it goes
    // now; an empty _placed would have restarted the track at _distance.
    release_tiles_behind(camera);
    // Looked up again, since the set of placed tiles has changed, and this time at the previous
    // reference rather than the new position.
    const Vector3 dir0 = track_direction(_last_ref);
    game::KillEntitiesBeyond(dir0, _last_ref, 50.0f);
    spawn_with_cursors(dir0, advance, input.look_ahead);
    // place_tile uses _distance to start a new track, so a non-finite step must not get into it.
    if (std::isfinite(advance))
        _distance += advance;
    _last_ref = position;
}

} // namespace tarnel::quarn
