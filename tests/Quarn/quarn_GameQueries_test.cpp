// The game object's queries over tiles made by the record writers, in the physics world with the
// game's collision groups: ground probes, tiles by depth, world limits, path height, the start
// point and the cache of collision shapes.
#include "quarn_GameTestSupport.h"

namespace tarnel::test {
namespace {

using quarn::Game;
using quarn::game;

class GameQueries : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        add_straight_records();
        add_visual("plain", AABB(-5, -1, 0, 5, 1, 16));
        add_geometry("plain.floor", {{0, 0, 16}}, false);
    }
    void start_level()
    {
        ASSERT_TRUE(game().start(*level, 0xDEADBABEu));
        game().restart_progress();
        step(0, 0, 0);
    }
};

TEST_F(GameQueries, queries_over_no_tile_give_their_fallbacks)
{
    load_records();
    level->start_pos.x = 1.0f;
    level->start_pos.y = 2.0f;
    level->start_pos.z = 3.0f;
    EXPECT_EQ(game().tile_at(Vector3(0, 0, 0)), nullptr);
    EXPECT_EQ(game().ground_y_at(Vector3(0, 0, 5)), -100.0f);
    f32 x[2] = {7, 7}, y[2] = {7, 7};
    EXPECT_FALSE(game().world_limit_at(Vector3(0, 0, 5), x, y));
    EXPECT_EQ(x[0], 7.0f);
    EXPECT_EQ(game().path_height_at(5.0f), 0.0f);
    Vector3 hit, normal;
    game().probe_ground(Vector3(3, 0, 5), 1.5f, &hit, &normal);
    EXPECT_EQ(hit.x, 3.0f);
    EXPECT_EQ(hit.y, -110.0f);
    EXPECT_EQ(hit.z, 5.0f);
    EXPECT_EQ(normal.y, 1.0f);
    add_prefab("plain", "plain");
    add_section(1e9f, {{"plain", 1}});
    ASSERT_TRUE(game().start(*level, 1u));
    const Vector3 s = game().start_point(0);
    EXPECT_EQ(s.x, 1.0f);
    EXPECT_EQ(s.y, 2.0f);
    EXPECT_EQ(s.z, 3.0f);
}

TEST_F(GameQueries, a_probe_passes_the_walls_hits_the_floor_and_falls_past_nothing)
{
    load_records();
    add_straight_prefab();
    add_prefab("plain", "plain", "", "", "", "plain.floor");
    add_section(40.0f, {{"straight", 1}});
    add_section(1e9f, {{"plain", 1}});
    start_level();
    Vector3 hit, normal;
    // On the wall's line at x 5 the ray runs along the wall ("world") and hits the floor.
    game().probe_ground(Vector3(4.9f, 3.0f, 10.0f), 1.5f, &hit, &normal);
    EXPECT_NEAR(hit.y, 0.0f, 1e-3f);
    EXPECT_NEAR(normal.y, 1.0f, 1e-3f);
    EXPECT_EQ(hit.x, 4.9f);
    // The plain tile (from z 60, ground height -1) has a floor at 0 too.
    game().probe_ground(Vector3(0, 5, 65), 0.0f, &hit, nullptr);
    EXPECT_NEAR(hit.y, 0.0f, 1e-3f);
    // Below every surface: 10 under the tile's ground height, the normal up.
    game().probe_ground(Vector3(0, -20, 65), 0.0f, &hit, &normal);
    EXPECT_EQ(hit.y, -11.0f);
    EXPECT_EQ(normal.x, 0.0f);
    EXPECT_EQ(normal.y, 1.0f);
    game().probe_ground(Vector3(0, -20, 65), 0.0f, nullptr, nullptr);
    // The walls stop what their mask names: a ray of the group "player" hits them.
    phys::RayQuery q;
    q.from = Vector3(0, 1, 10);
    q.to = Vector3(10, 1, 10);
    q.set_group_mask(da::TagSet::parse("CollisionGroup", "world"));
    phys::RayQueryResult r;
    ASSERT_TRUE(phys::world()->ray_test(q, r));
    EXPECT_NEAR(r.distance, 5.0f, 1e-3f);
    ASSERT_NE(r.object, nullptr);
    EXPECT_EQ(r.object->owner_kind(), Game::WorldOwnerKind);
    EXPECT_EQ(r.object->mask(), da::TagSet::parse("CollisionGroup", "player,enemy,dead"));
}

TEST_F(GameQueries, a_depth_on_the_boundary_of_two_tiles_belongs_to_the_older)
{
    load_records();
    add_straight_prefab();
    add_section(1e9f, {{"straight", 1}});
    start_level();
    ASSERT_GE(game().placed_tile_count(), 2u);
    EXPECT_EQ(game().tile_at(Vector3(0, 0, 20.0f)), &game().placed_tile(0));
    EXPECT_EQ(game().tile_at(Vector3(0, 0, 20.02f)), &game().placed_tile(1));
    EXPECT_EQ(game().tile_at(Vector3(0, 0, -0.005f)), &game().placed_tile(0));
    EXPECT_EQ(game().tile_at(Vector3(0, 0, -0.02f)), nullptr);
    EXPECT_EQ(game().ground_y_at(Vector3(0, 0, 25)), 0.0f);
}

// tile_at keeps each tile's bounds from its first lookup: it answers as the bounds of the tiles
// taken at every query would, at depths across the placed tiles and after more are placed.
TEST_F(GameQueries, kept_bounds_find_the_tile_the_bounds_at_the_query_find)
{
    load_records();
    add_straight_prefab();
    add_section(1e9f, {{"straight", 1}});
    start_level();
    ASSERT_GE(game().placed_tile_count(), 2u);
    auto by_bounds_now = [](f32 z) -> const Game::PlacedTile* {
        for (u32 k = 0; k < game().placed_tile_count(); ++k) {
            const AABB box = Game::tile_bounds(game().placed_tile(k));
            if (box.min_pt.z - 0.01f < z && z < box.max_pt.z + 0.01f)
                return &game().placed_tile(k);
        }
        return nullptr;
    };
    const f32 depths[] = {-0.02f, -0.005f, 0.0f, 7.5f, 15.99f, 16.0f, 16.02f, 20.0f, 20.02f, 31.5f, 1000.0f};
    for (int round = 0; round < 2; ++round) {
        for (f32 z : depths)
            EXPECT_EQ(game().tile_at(Vector3(0, 0, z)), by_bounds_now(z)) << round << " " << z;
        // More of the track placed: the new tiles' bounds are taken, the old ones kept.
        for (int i = 0; i < 60; ++i)
            step(0, 0, 0);
    }
}

TEST_F(GameQueries, world_limits_follow_the_path_graph_only)
{
    add_path("narrows.path", Vector3(1, 1, 0), Vector3(1, 1, 20));
    load_records();
    add_straight_prefab();
    quarn::Level::EnvPrefab& n = add_prefab("narrows", "straight", "straight.markers", "narrows.path");
    n.world_limit_offset.x_min = 2.0f;
    n.world_limit_offset.x_max = -2.0f;
    add_prefab("plain", "plain");
    add_section(10.0f, {{"narrows", 1}});
    add_section(1e9f, {{"plain", 1}});
    start_level();
    f32 x[2] = {0, 0}, y[2] = {0, 0};
    ASSERT_TRUE(game().world_limit_at(Vector3(3, 2, 10), x, y));
    EXPECT_FLOAT_EQ(x[0], 1.0f - 5.0f + 2.0f);
    EXPECT_FLOAT_EQ(x[1], 1.0f + 5.0f - 2.0f);
    EXPECT_FLOAT_EQ(y[0], 1.0f - 2.0f);
    EXPECT_FLOAT_EQ(y[1], 1.0f + 12.0f);
    // The plain tile has only its fallback curve: false, outputs untouched.
    x[0] = 99.0f;
    EXPECT_FALSE(game().world_limit_at(Vector3(0, 0, 30), x, y));
    EXPECT_EQ(x[0], 99.0f);
    // Out of the path's reach.
    EXPECT_FALSE(game().world_limit_at(Vector3(500, 0, 10), x, y));
    f32 lx[2], ly[2];
    game().world_limit_x(lx);
    game().world_limit_y(ly);
    EXPECT_EQ(lx[0], -5.0f);
    EXPECT_EQ(ly[1], 12.0f);
}

TEST_F(GameQueries, path_height_interpolates_between_the_locators_just_past_the_end)
{
    add_visual("ramp", AABB(-5, 0, 0, 5, 3, 20));
    add_markers("ramp.markers", {{"b", "locator_begin", Vector3(0, 0, 0)}, {"e", "locator_end", Vector3(0, 1.5f, 20)}});
    load_records();
    add_prefab("ramp", "ramp", "ramp.markers");
    add_section(1e9f, {{"ramp", 1}});
    start_level();
    EXPECT_FLOAT_EQ(game().path_height_at(10.0f), 0.75f);
    EXPECT_NEAR(game().path_height_at(20.0000005f), 1.5f, 1e-5f);
    // The second tile starts at the first's end, 1.5 up.
    EXPECT_NEAR(game().path_height_at(30.0f), 2.25f, 1e-5f);
    EXPECT_EQ(game().path_height_at(-1.0f), 0.0f);
}

TEST_F(GameQueries, start_point_is_the_first_tiles_start_locator_else_the_levels)
{
    load_records();
    add_straight_prefab();
    level->start_pos.z = -4.0f;
    add_section(1e9f, {{"straight", 1}});
    start_level();
    EXPECT_EQ(game().start_point(0).z, 2.0f);
    EXPECT_EQ(game().start_point(1).x, 2.0f);
    EXPECT_EQ(game().start_point(2).z, -4.0f);
}

TEST_F(GameQueries, instances_share_one_cached_shape_kept_over_shutdown)
{
    load_records();
    add_straight_prefab();
    add_section(1e9f, {{"straight", 1}});
    start_level();
    ASSERT_GE(game().tile_instance_count(), 2u);
    EXPECT_EQ(game().tile_instance(0).world_shape, game().tile_instance(1).world_shape);
    EXPECT_NE(game().tile_instance(0).world_shape, nullptr);
    EXPECT_NE(game().tile_instance(0).ground_shape, game().tile_instance(0).world_shape);
    const phys::CollisionShape* shape = game().tile_instance(0).world_shape;
    EXPECT_EQ(game().cached_shape_count(), 2u);
    game().shutdown();
    EXPECT_EQ(game().tile_instance_count(), 0u);
    EXPECT_EQ(game().cached_shape_count(), 2u);
    EXPECT_EQ(game().collision_shape(ShortName("straight.walls")), shape);
}

TEST_F(GameQueries, a_missing_or_empty_geometry_is_logged_once_and_its_tiles_go_without_it)
{
    phys::CollisionGeometrySource none;
    io::MemOutputStream out;
    ASSERT_TRUE(phys::CollisionGeometry::write_payload(&out, none));
    add_record("CollisionGeometry2", "empty", phys::CollisionGeometry::DataVersion, out.data(), out.size());
    load_records();
    add_prefab("a", "straight", "straight.markers", "straight.path", "no-such-geometry", "empty");
    add_section(1e9f, {{"a", 1}});
    start_level();
    // Outside data that names nothing is logged, never reported as a failed assertion.
    EXPECT_FALSE(asserts.saw("cdg"));
    EXPECT_EQ(count_logged('E', "\"no-such-geometry\" not found"), 1u);
    EXPECT_EQ(count_logged('E', "\"empty\" has no faces"), 1u);
    ASSERT_GE(game().tile_instance_count(), 2u);
    EXPECT_EQ(game().tile_instance(0).world_object, nullptr);
    EXPECT_EQ(game().tile_instance(1).ground_object, nullptr);
    EXPECT_EQ(game().tile_instance(0).visual_count, 1u);
    Vector3 hit;
    game().probe_ground(Vector3(0, 3, 10), 0.0f, &hit, nullptr);
    EXPECT_EQ(hit.y, -10.0f);
}

TEST_F(GameQueries, names_that_resolve_to_nothing_are_left_out)
{
    add_markers("bare.markers", {{"b", "locator_begin", Vector3(0, 0, 0)}});
    add_path("other.path", Vector3(0, 0, 0), Vector3(0, 0, 20), "not-path");
    load_records();
    add_prefab("a", "straight", "no-such-markers;bare.markers", "other.path");
    add_prefab("b", "missing-visual,straight", "", "no-such-graphs");
    add_section(20.0f, {{"a", 1}});
    add_section(1e9f, {{"b", 1}});
    start_level();
    EXPECT_FALSE(asserts.saw("marker_set"));
    EXPECT_EQ(count_logged('E', "marker-set \"no-such-markers\" of env.prefab \"a\" not found"), 1u);
    ASSERT_GE(game().placed_tile_count(), 2u);
    // "a": a begin locator, no end: one at its box's max z; a graph set without "path": the
    // fallback curve.
    EXPECT_EQ(game().placed_tile(0).path_graph, nullptr);
    EXPECT_NE(game().placed_tile(0).path_curve, nullptr);
    EXPECT_EQ(game().placed_tile(0).loc_end[0].get_translation().z, 20.0f);
    f32 x[2], y[2];
    EXPECT_FALSE(game().world_limit_at(Vector3(0, 0, 10), x, y));
    // "b": one visual of two loads; no graph set: the fallback curve at the box's mid height.
    EXPECT_EQ(game().placed_tile(1).visual_count, 1u);
    EXPECT_TRUE(logged('E', "visual \"missing-visual\" of env.prefab \"b\" did not load"));
    EXPECT_TRUE(logged('E', "graph-set \"no-such-graphs\""));
    const Vector3 d = game().track_direction(Vector3(0, 1.5f, 30));
    EXPECT_EQ(d.z, 1.0f);
}

} // namespace
} // namespace tarnel::test
