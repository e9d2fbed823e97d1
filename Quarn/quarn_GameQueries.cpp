// The game object's queries over the placed track (ground, tiles, world limits, path height, start
// point), the collision groups of the tiles and probes, and the cache of triangle-mesh shapes.
#include "Quarn/quarn_Game.h"

#include "Core/da/da_TagSet.h"
#include "Core/log/Log.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_World.h"

namespace tarnel::quarn {

namespace {
constexpr const char* GroupTagSet = "CollisionGroup";
}

// Two probes with different targets are set up here. probe_ground hits anything tagged ground,
// obstacle or debris, while probe_spawn_ground hits world alone, so an entity is never placed on
// top of an obstacle or debris that lacks the world tag.
void Game::set_default_collision_groups()
{
    _probe_mask = da::TagSet::parse(GroupTagSet, "ground,obstacle,debris");
    _spawn_probe_mask = da::TagSet::parse(GroupTagSet, "world");
    set_world_collision("world", "player,enemy,dead");
    set_ground_collision("ground", "trash,debris");
}

// A null string is parsed as an empty tag list, so a caller may leave out either side. The new
// sets replace the old ones and are not merged with them.
void Game::set_world_collision(const char* group_tags, const char* mask_tags)
{
    _world_group = da::TagSet::parse(GroupTagSet, group_tags ? group_tags : "");
    _world_mask = da::TagSet::parse(GroupTagSet, mask_tags ? mask_tags : "");
}

void Game::set_ground_collision(const char* group_tags, const char* mask_tags)
{
    _ground_group = da::TagSet::parse(GroupTagSet, group_tags ? group_tags : "");
    _ground_mask = da::TagSet::parse(GroupTagSet, mask_tags ? mask_tags : "");
}

// Casts a vertical ray from raise above the position down to 10 below the tile's ground height.
// The outputs are filled on a miss too, with the ray's lower end and an upward normal, so the
// caller cannot tell a miss from a hit. With a ground height of 2 a miss gives y = -8, and with no
// tile there it gives -110.
void Game::probe_ground(const Vector3& position, f32 raise, Vector3* out_point, Vector3* out_normal) const
{
    phys::RayQuery query;
    query.from = Vector3(position.x, position.y + raise, position.z);
    query.to = Vector3(position.x, ground_y_at(position) - 10.0f, position.z);
    query.set_group_mask(_probe_mask);
    phys::RayQueryResult hit;
    phys::World* world = phys::world();
    if (world->is_started() && world->ray_test(query, hit)) {
        // The ray is vertical, so the hit keeps x and z and lies hit.distance below the start.
        if (out_point)
            *out_point = Vector3(query.from.x, query.from.y - hit.distance, query.from.z);
        if (out_normal)
            *out_normal = hit.normal;
        return;
    }
    if (out_point)
        *out_point = query.to;
    if (out_normal)
        *out_normal = Vector3(0.0f, 1.0f, 0.0f);
}

f32 Game::ground_y_at(const Vector3& position) const
{
    const PlacedTile* tile = tile_at(position);
    return tile != nullptr ? tile->ground_height : -100.0f;
}

// Tiles are told apart by z alone; x and y play no part. The bounds are worked out on the first
// query and kept in the tile even though the method is const, so code that moves a tile has to
// clear bounds_kept. The 0.01 margin makes neighbours overlap at a seam, where the earlier entry
// of _placed wins.
const Game::PlacedTile* Game::tile_at(const Vector3& position) const
{
    for (const PlacedTile& p : _placed) {
        if (!p.bounds_kept) {
            p.bounds = tile_bounds(p);
            p.bounds_kept = true;
        }
        if (p.bounds.min_pt.z - 0.01f < position.z && position.z < p.bounds.max_pt.z + 0.01f)
            return &p;
    }
    return nullptr;
}

// The limits follow the track: they are offsets from the path point found for the position, not
// fixed world coordinates. With the path at x = 3, x_min = -5 and a tile offset of 1, the lower
// limit is -1. On false the output arrays are left untouched.
bool Game::world_limit_at(const Vector3& position, f32 out_x[2], f32 out_y[2]) const
{
    const PlacedTile* tile = tile_at(position);
    if (tile == nullptr || tile->path_graph == nullptr)
        return false;
    // The path graph is stored in tile space, so the position goes in through the inverse
    // placement and the curve point comes back through the placement.
    const Vector3 local = Vector3::transformed(position, tile->inv_placement);
    f32 t = 0.0f;
    const i32 edge = tile->path_graph->path_point(local, 100.0f, &t);
    if (edge < 0)
        return false;
    const Vector3 p = Vector3::transformed(tile->path_graph->edge(u32(edge)).curve->position_at(t), tile->placement);
    const Level::WorldLimit& w = _cfg.world_limit;
    const f32 off_min = tile->element != nullptr ? tile->element->limit_x_min : 0.0f;
    const f32 off_max = tile->element != nullptr ? tile->element->limit_x_max : 0.0f;
    if (out_x) {
        out_x[0] = p.x + w.x_min + off_min;
        out_x[1] = p.x + w.x_max + off_max;
    }
    if (out_y) {
        out_y[0] = p.y + w.y_min;
        out_y[1] = p.y + w.y_max;
    }
    return true;
}

void Game::world_limit_x(f32 out[2]) const
{
    out[0] = _cfg.world_limit.x_min;
    out[1] = _cfg.world_limit.x_max;
}

void Game::world_limit_y(f32 out[2]) const
{
    out[0] = _cfg.world_limit.y_min;
    out[1] = _cfg.world_limit.y_max;
}

// Interpolates linearly between a tile's begin and its first end locator. From z 10, y 2 to z 30,
// y 6, a z of 15 is a quarter of the way and gives 3. Where no tile covers z the result is 0,
// which looks the same as a real height of 0.
f32 Game::path_height_at(f32 z) const
{
    for (const PlacedTile& p : _placed) {
        if (p.loc_end.count() == 0)
            continue;
        const Vector3 a = p.loc_begin.get_translation();
        const Vector3 b = p.loc_end[0].get_translation();
        if (!(a.z < z && z < b.z + 0.000001f))
            continue;
        const f32 span = b.z - a.z;
        // The small margin at the end can let in a tile of zero length, so the division is guarded
        // and such a tile gives its begin height.
        return span > 0.0f ? a.y + (z - a.z) / span * (b.y - a.y) : a.y;
    }
    return 0.0f;
}

// Start marker i of the first placed tile comes first. Without it the configured position is
// returned, the same one for every i.
Vector3 Game::start_point(u32 i) const
{
    const Level::StartPos& s = _cfg.start_pos;
    if (_placed.count() > 0) {
        const PlacedTile& first = _placed[0];
        if (first.element != nullptr && first.element->loc_start.count() > i)
            return Vector3::transformed(first.element->loc_start[i]->position, first.placement);
    }
    return Vector3(s.x, s.y, s.z);
}

// The result can be null, and the name then stays null for as long as its entry is in _shapes,
// even if the geometry becomes available later. A shape is shared by all callers that ask for the
// same name.
phys::CollisionShape* Game::collision_shape(const ShortName& geometry_name)
{
    for (const ShapeEntry& e : _shapes)
        if (e.name == geometry_name)
            return e.shape;
    ShapeEntry entry;
    entry.name = geometry_name;
    const phys::CollisionGeometry* g =
        phys::CollisionGeometry::resolve(phys::CollisionGeometry::find(geometry_name.c_str()));
    // A name the loaded packages do not hold is data, not a fault of the code: said, not asserted.
    if (g == nullptr) {
        log::error(Channel, "collision geometry \"%s\" not found, its tiles go without that collision\n",
                   geometry_name.c_str());
    } else if (g->point_count() == 0 || g->face_count() == 0) {
        log::error(Channel, "collision geometry \"%s\" has no faces, its tiles go without that collision\n",
                   geometry_name.c_str());
    } else {
        entry.shape = phys::CollisionShape::create_trimesh(g->points(), g->point_count(), g->faces(), g->face_count(),
                                                           g->face_attributes());
        if (entry.shape == nullptr)
            log::error(Channel, "collision geometry \"%s\" makes no shape, its tiles go without that collision\n",
                       geometry_name.c_str());
    }
    // A failed name is kept too, so that it is logged once.
    _shapes.push_back(entry);
    return entry.shape;
}

} // namespace tarnel::quarn
