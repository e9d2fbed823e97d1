// The game object's life cycle and level streaming over tiles made by the record writers: the
// environment choice, placement and chaining of tiles, sections, releasing behind the camera,
// restarts and the status, with each mended fault of the streaming.
#include "quarn_GameTestSupport.h"

#include <cmath>

namespace tarnel::test {
namespace {

using quarn::Game;
using quarn::game;

// Drives the shared game object through start, restart_progress and update on levels built by each
// test, then checks which tiles stand where. Records are only queued by the add_* helpers, so a
// test adds its own, calls load_records once, and then names them in prefabs and sections. After
// that, start takes the level and a seed, restart_progress opens the current section, and each
// step is one update that may release tiles behind the camera and place new ones ahead. Tests look
// at the result through placed tiles, status, log lines and recorded asserts. Tile sizes are round
// numbers, so positions and counts can be worked out by hand.
class GameStreaming : public GameTest {
protected:
    // The straight tile and a plain tile (16 deep, no locators, no path).
    void SetUp() override
    {
        // The base set-up must come first: it registers the resource classes, starts the physics
        // world and makes mesh_desc, which add_visual needs for its meshes.
        GameTest::SetUp();
        add_straight_records();
        add_visual("plain", AABB(-5, 0, 0, 5, 1, 16));
        add_geometry("plain.floor", {{0, 0, 16}}, false);
    }
};

// Records the whole sequence of chosen entries over a 2000 unit run. One long section with three
// entries keeps the choice open at each tile.
TEST_F(GameStreaming, the_same_level_and_seed_choose_the_same_entries_and_never_repeat_one)
{
    add_visual("tall", AABB(-5, 0, 0, 5, 6, 20));
    load_records();
    add_straight_prefab();
    add_prefab("plain", "plain");
    add_prefab("tall", "tall");
    add_section(1e9f, {{"straight", 1}, {"plain", 3}, {"tall", 2}});
    auto choices = [&]() {
        // EXPECT and not ASSERT, because ASSERT returns from a void function only and this lambda
        // returns the list.
        EXPECT_TRUE(game().start(*level, 0xDEADBABEu));
        game().restart_progress();
        std::vector<std::string> seen;
        for (f32 z = 0.0f; z < 2000.0f; z += 20.0f) {
            // Tiles are released at the front of the row while others are added at its end, so a
            // count alone can't tell which are new. The key of the last tile before the update
            // marks the place instead.
            const u32 before = game().placed_tile_count();
            const i32 last_key = before ? game().placed_tile(before - 1).key : -1;
            step(0, 0, z);
            // The tiles placed in this update come after the last one known.
            u32 first_new = 0;
            // If no tile has that key, first_new stays 0 and the whole row counts as new. This is
            // the case on the first update, where last_key is -1.
            for (u32 i = 0; i < game().placed_tile_count(); ++i)
                if (game().placed_tile(i).key == last_key)
                    first_new = i + 1;
            for (u32 i = first_new; i < game().placed_tile_count(); ++i)
                seen.push_back(game().placed_tile(i).element->uid.c_str());
        }
        return seen;
    };
    const std::vector<std::string> a = choices(), b = choices();
    // Tiles are at most 20 deep, so the run gives about a hundred. The bound also keeps the range
    // a.begin() + c.size() below valid, since c covers little more than 400 units with tiles at
    // least 16 deep.
    ASSERT_GT(a.size(), 50u);
    EXPECT_EQ(a, b);
    for (size_t i = 1; i < a.size(); ++i)
        EXPECT_NE(a[i], a[i - 1]) << i;
    // Another seed chooses otherwise.
    ASSERT_TRUE(game().start(*level, 7u));
    game().restart_progress();
    step(0, 0, 0, 400.0f);
    std::vector<std::string> c = placed_uids();
    EXPECT_NE(std::vector<std::string>(a.begin(), a.begin() + c.size()), c);
}

// The rule against repeating an entry has to give way when there is no other entry to choose, be
// it a lone entry or one whose rivals have weight zero.
TEST_F(GameStreaming, one_entry_comes_every_time_and_weights_one_and_zero_give_the_weighted_one)
{
    load_records();
    add_straight_prefab();
    add_prefab("plain", "plain");
    for (u32 section = 0; section < 2; ++section) {
        // Empties the level's section list, so that each pass starts with exactly one section.
        level->section.set_count(0);
        if (section == 0)
            add_section(1e9f, {{"plain", 1}});
        else
            add_section(1e9f, {{"straight", 1}, {"plain", 0}});
        ASSERT_TRUE(game().start(*level, 1u));
        game().restart_progress();
        step(0, 0, 0, 300.0f);
        // Tiles up to 20 deep need at least 15 to cover 300 units, so more than ten proves that
        // the same entry came many times in a row.
        ASSERT_GT(game().placed_tile_count(), 10u);
        for (const std::string& uid : placed_uids())
            EXPECT_EQ(uid, section == 0 ? "plain" : "straight");
    }
}

TEST_F(GameStreaming, the_first_tile_stands_at_the_distance_and_tiles_chain_by_locators_or_boxes)
{
    load_records();
    add_straight_prefab();
    add_prefab("plain", "plain");
    add_section(40.0f, {{"straight", 1}});
    add_section(1e9f, {{"plain", 1}});
    ASSERT_TRUE(game().start(*level, 1u));
    game().restart_progress();
    // The reference stands off the axis at x 7 to show that the first tile ignores its sideways
    // position and is placed at x 0, unturned.
    step(7.0f, 0, 0);
    ASSERT_GE(game().placed_tile_count(), 4u);
    const Game::PlacedTile& first = game().placed_tile(0);
    EXPECT_EQ(first.placement.get_translation().x, 0.0f);
    EXPECT_EQ(first.placement.get_translation().z, 0.0f);
    EXPECT_EQ(first.placement.get_axis_x().x, 1.0f);
    EXPECT_EQ(first.placement.get_axis_z().z, 1.0f);
    // Straight tiles at 0, 20 and 40 (the third completes the 40 of the first section), then
    // plain tiles chained by their boxes: 60, 76, ...
    EXPECT_EQ(tile_origin(1).z, 20.0f);
    EXPECT_EQ(tile_origin(2).z, 40.0f);
    EXPECT_EQ(tile_origin(3).z, 60.0f);
    EXPECT_EQ(game().placed_tile(3).element->uid, ShortName("plain"));
    // A fourth tile already reaches 60 + 16 = 76, past the look-ahead of 60, so a fifth is checked
    // only if it was placed.
    if (game().placed_tile_count() > 4) {
        EXPECT_EQ(tile_origin(4).z, 76.0f);
    }
    EXPECT_GE(game().furthest_tile_z(), 65.0f);
    // The line for an advance has a space before its line end, in the place where "(last)" stands
    // for a last section. The line written by restart_progress has no such space.
    EXPECT_TRUE(all_text().find("section 1 \n") != std::string::npos) << all_text();
}

// Three end locators compete here. From the reference (3, 0, 0) the left one is about 38.6 away
// and the two on the right about 20.02, so distance rules out the left and order decides between
// the others.
TEST_F(GameStreaming, the_next_tile_begins_at_the_nearest_end_locator_turned_with_it)
{
    add_visual("turn", AABB(-5, 0, 0, 5, 3, 20));
    add_markers("turn.markers", {{"b", "locator_begin", Vector3(0, 0, 0)},
                                 {"left", "locator_end_l", Vector3(-30, 0, 20), 15.0f},
                                 {"right", "locator_end_r", Vector3(4, 0, 20), 15.0f},
                                 {"right2", "locator_end", Vector3(4, 0, 20), -15.0f}});
    // The begin locator is away from the prefab's origin, so placing the tile's origin on the end
    // locator would give a different result from placing its begin locator there.
    add_markers("offset.markers", {{"b", "locator_begin", Vector3(0, 0, 3)}, {"e", "locator_end", Vector3(0, 0, 23)}});
    load_records();
    add_prefab("turn", "turn", "turn.markers");
    add_prefab("offset", "straight", "offset.markers");
    add_section(20.0f, {{"turn", 1}});
    add_section(1e9f, {{"offset", 1}});
    ASSERT_TRUE(game().start(*level, 1u));
    game().restart_progress();
    // A look-ahead of 30 goes beyond the first tile's depth of 20 and so forces a second one.
    step(3.0f, 0, 0, 30.0f);
    ASSERT_GE(game().placed_tile_count(), 2u);
    // Of the ends, (4, 0, 20) lies nearest the reference (3, 0, 0); of the two there, the earlier
    // (turned +15 degrees) stays. The new tile is placed by end × inverse(begin): its begin
    // locator (z 3 in the prefab) lands on the end locator.
    const Game::PlacedTile& next = game().placed_tile(1);
    const Vector3 begin = next.loc_begin.get_translation();
    EXPECT_NEAR(begin.x, 4.0f, 1e-4f);
    EXPECT_NEAR(begin.z, 20.0f, 1e-4f);
    // A yaw of t turns the z axis to (sin t, 0, cos t), so atan2(x, z) gives the angle back:
    // 0.2588 and 0.9659 give 15 degrees.
    const f32 angle = std::atan2(next.placement.get_axis_z().x, next.placement.get_axis_z().z) * 180.0f / 3.14159265f;
    EXPECT_NEAR(angle, 15.0f, 1e-3f);
    // The track turns with the tile.
    const Vector3 d = game().track_direction(next.loc_end[0].get_translation() - Vector3(0, 0, 0.5f));
    EXPECT_NEAR(std::atan2(d.x, d.z) * 180.0f / 3.14159265f, 15.0f, 0.5f);
}

// The only end locator is about 1500 units from the reference. The search for the nearest must
// accept it whatever the distance, or the chain would have nowhere to go on.
TEST_F(GameStreaming, an_end_locator_far_away_is_still_taken_when_none_is_nearer)
{
    add_visual("far", AABB(-5, 0, 0, 5, 3, 20));
    add_markers("far.markers", {{"b", "locator_begin", Vector3(0, 0, 0)}, {"e", "locator_end", Vector3(1500, 0, 20)}});
    load_records();
    add_prefab("far", "far", "far.markers");
    add_section(1e9f, {{"far", 1}});
    ASSERT_TRUE(game().start(*level, 1u));
    game().restart_progress();
    step(0, 0, 0, 30.0f);
    ASSERT_GE(game().placed_tile_count(), 2u);
    EXPECT_NEAR(tile_origin(1).x, 1500.0f, 1e-3f);
    EXPECT_NEAR(tile_origin(1).z, 20.0f, 1e-3f);
}

// Distance adds up the forward moves between updates and is not the position: 0 to 30 gives 30, 30
// back to 10 adds nothing, and 10 to 12 adds 2. The result is 32 at z 12, which needs the last
// reference to follow the backward move.
TEST_F(GameStreaming, a_reference_moving_back_changes_nothing_but_the_last_reference)
{
    load_records();
    add_straight_prefab();
    add_section(1e9f, {{"straight", 1}});
    ASSERT_TRUE(game().start(*level, 1u));
    game().restart_progress();
    step(0, 0, 0);
    step(0, 0, 30);
    const u32 placed = game().placed_tile_count();
    const i32 first_key = game().placed_tile(0).key;
    const f32 distance = game().distance();
    EXPECT_FLOAT_EQ(distance, 30.0f);
    step(0, 0, 10);
    EXPECT_EQ(game().placed_tile_count(), placed);
    EXPECT_EQ(game().placed_tile(0).key, first_key);
    EXPECT_EQ(game().distance(), distance);
    EXPECT_EQ(game().last_reference().z, 10.0f);
    step(0, 0, 12);
    EXPECT_FLOAT_EQ(game().distance(), 32.0f);
}

TEST_F(GameStreaming, sections_advance_and_a_last_one_completes_the_level)
{
    load_records();
    add_straight_prefab();
    add_prefab("plain", "plain");
    add_section(40.0f, {{"straight", 1}});
    add_section(30.0f, {{"plain", 1}}, true);
    add_section(1e9f, {{"straight", 1}});
    ASSERT_TRUE(game().start(*level, 1u));
    game().restart_progress();
    // The look-ahead of 200 is far more than the level can fill, so placing stops because the
    // level is complete and not because the distance is covered.
    step(0, 0, 0, 200.0f);
    EXPECT_TRUE(all_text().find("section 1 (last)\n") != std::string::npos) << all_text();
    // Three straight tiles (60 > 40), then two plain ones (32 > 30) complete the level.
    EXPECT_EQ(placed_uids(), (std::vector<std::string>{"straight", "straight", "straight", "plain", "plain"}));
    // The index goes to the section count, 3, although the section marked last has index 1. The
    // third section is never entered, and with no current section the length reads 0.
    EXPECT_EQ(game().current_section_index(), 3u);
    Game::Status st;
    game().get_status(&st);
    EXPECT_EQ(st.section_index, 3u);
    EXPECT_EQ(st.section_length, 0.0f);
    char expect[32];
    // The status text is the key of the last placed tile, padded to three digits, followed by its
    // element's uid.
    std::snprintf(expect, sizeof(expect), "{%03u} plain", u32(game().placed_tile(4).key));
    EXPECT_STREQ(st.text.c_str(), expect);
    // Moving on places nothing more, and the tiles behind are still released.
    for (f32 z = 0.0f; z <= 200.0f; z += 10.0f)
        step(0, 0, z, 200.0f);
    // The row ends at z 92, while the camera gets to z 194, so tiles must have gone. They go from
    // the oldest end, so a tile that is left can't be a straight one.
    EXPECT_LT(game().placed_tile_count(), 5u);
    for (const std::string& uid : placed_uids())
        EXPECT_EQ(uid, "plain");
}

// Passing the length of 40 does not end the level, since there is no next section and this one
// isn't marked last. The index therefore stays 0.
TEST_F(GameStreaming, a_final_section_not_marked_last_goes_on_for_ever)
{
    load_records();
    add_straight_prefab();
    add_section(40.0f, {{"straight", 1}});
    ASSERT_TRUE(game().start(*level, 1u));
    game().restart_progress();
    for (f32 z = 0.0f; z <= 1000.0f; z += 20.0f)
        step(0, 0, z);
    EXPECT_EQ(game().current_section_index(), 0u);
    // The bound is strict: 20 deep tiles end on multiples of 20, so a row ending exactly at 1000 +
    // 60 would fail and one more tile, to 1080, is needed.
    EXPECT_GT(game().furthest_tile_z(), 1060.0f);
    EXPECT_FLOAT_EQ(game().distance(), 1000.0f);
}

TEST_F(GameStreaming, tiles_behind_are_released_out_of_view_and_their_instances_reused)
{
    load_records();
    add_straight_prefab();
    add_section(1e9f, {{"straight", 1}});
    ASSERT_TRUE(game().start(*level, 1u));
    game().restart_progress();
    step(0, 0, 0);
    const i32 first_key = game().placed_tile(0).key;
    // Looking back at the first tile from far ahead: it stays while in the frustum.
    camera.set_position(Vector3(0, 4, 100));
    camera.look_at(Vector3(0, 0, 0));
    // Calls update directly, because step would turn the camera to look forward. The first tile is
    // about 100 away, within the far plane of 200.
    game().update(camera, Matrix4::make_translation(0, 0, 100), 60.0f);
    EXPECT_EQ(game().placed_tile(0).key, first_key);
    const u32 instances = game().tile_instance_count();
    // Looking ahead from z 95: the tiles whose box ends more than 15 behind the camera go; the
    // tile ending at 80 (15 behind) stays.
    step(0, 0, 101);
    EXPECT_EQ(tile_origin(0).z, 60.0f);
    EXPECT_EQ(game().tile_instance_count(), instances);
    // Further on, new tiles are backed by the released instances (the first one's key again).
    step(0, 0, 130);
    bool reused = false;
    for (u32 i = 0; i < game().placed_tile_count(); ++i)
        reused = reused || game().placed_tile(i).key == first_key;
    EXPECT_TRUE(reused);
    EXPECT_EQ(game().tile_instance_count(), instances);
    // A tile whose box still reaches within 15 of the camera stays.
    for (u32 i = 0; i < game().placed_tile_count(); ++i)
        EXPECT_GE(Game::tile_bounds(game().placed_tile(i)).max_pt.z, 124.0f - 15.0f);
}

TEST_F(GameStreaming, restart_progress_places_the_current_section_from_distance_zero)
{
    load_records();
    add_straight_prefab();
    add_prefab("plain", "plain");
    add_section(20.0f, {{"straight", 1}});
    add_section(20.0f, {{"plain", 1}});
    add_section(1e9f, {{"straight", 1}});
    ASSERT_TRUE(game().start(*level, 1u));
    game().restart_progress();
    // The short look-ahead of 10 lets the sections pass one by one. Two straight tiles (40 > 20)
    // and two plain ones (32 > 20) end at z 72, and the third section goes on from there.
    for (f32 z = 0.0f; z <= 100.0f; z += 10.0f)
        step(0, 0, z, 10.0f);
    ASSERT_EQ(game().current_section_index(), 2u);
    EXPECT_TRUE(game().section(0).activated);
    // Clears the log first, so that the line looked for below comes from the restart.
    forget();
    game().restart_progress();
    EXPECT_TRUE(all_text().find("section 2\n") != std::string::npos) << all_text();
    EXPECT_EQ(game().placed_tile_count(), 0u);
    EXPECT_EQ(game().distance(), 0.0f);
    EXPECT_TRUE(game().section(0).activated); // earlier flags kept
    EXPECT_TRUE(game().section(2).activated);
    step(0, 0, 0, 10.0f);
    EXPECT_EQ(tile_origin(0).z, 0.0f);
    EXPECT_EQ(game().placed_tile(0).element->uid, ShortName("straight"));
    // A placed tile points at the game's own section entry, so the addresses are compared.
    EXPECT_EQ(game().placed_tile(0).section, &game().section(2));
}

TEST_F(GameStreaming, status_names_the_last_tile_and_leaves_the_text_without_one)
{
    load_records();
    add_straight_prefab();
    add_section(1e9f, {{"straight", 1}});
    ASSERT_TRUE(game().start(*level, 1u));
    game().restart_progress();
    Game::Status st;
    // A marker value: get_status writes the text only if a tile is placed, so a caller that reuses
    // the structure keeps its old text otherwise.
    st.text = "untouched";
    game().get_status(&st);
    EXPECT_STREQ(st.text.c_str(), "untouched");
    EXPECT_EQ(st.placed_tile_count, 0u);
    step(0, 0, 0);
    game().get_status(&st);
    const Game::PlacedTile& last = game().placed_tile(game().placed_tile_count() - 1);
    char expect[32];
    std::snprintf(expect, sizeof(expect), "{%03u} straight", u32(last.key));
    EXPECT_STREQ(st.text.c_str(), expect);
    EXPECT_EQ(st.placed_tile_count, game().placed_tile_count());
    EXPECT_EQ(st.tile_instance_count, game().tile_instance_count());
    EXPECT_EQ(st.section_length, 1e9f);
    // set_finished keeps the tiles; finish releases them.
    game().set_finished();
    // At z 500 a running update would release these tiles and place others, so an unchanged count
    // shows that update does nothing once finished.
    step(0, 0, 500);
    EXPECT_EQ(game().placed_tile_count(), st.placed_tile_count);
    game().finish();
    EXPECT_EQ(game().placed_tile_count(), 0u);
}

// ---- mended faults

TEST_F(GameStreaming, a_level_without_sections_does_not_start_and_leaves_the_object_idle)
{
    load_records();
    add_straight_prefab();
    EXPECT_FALSE(game().start(*level, 1u));
    EXPECT_TRUE(asserts.saw("_cfg.section.count()"));
    EXPECT_TRUE(game().is_idle());
    // After the failed start both calls must do nothing. The same level then starts normally once
    // it has a section, so the failure leaves no state behind that blocks it.
    game().restart_progress();
    step(0, 0, 0);
    EXPECT_EQ(game().placed_tile_count(), 0u);
    add_section(1e9f, {{"straight", 1}});
    EXPECT_TRUE(game().start(*level, 1u));
    game().restart_progress();
    step(0, 0, 0);
    EXPECT_GT(game().placed_tile_count(), 0u);
}

// With no current section left, restart_progress goes back to the last one, index 1, and not to
// the start of the level. Two plain tiles (32 > 20) then complete it again.
TEST_F(GameStreaming, a_complete_level_reports_the_section_count_and_restarts_its_last_section)
{
    load_records();
    add_straight_prefab();
    add_prefab("plain", "plain");
    add_section(20.0f, {{"straight", 1}});
    add_section(20.0f, {{"plain", 1}}, true);
    ASSERT_TRUE(game().start(*level, 1u));
    game().restart_progress();
    step(0, 0, 0, 200.0f);
    Game::Status st;
    game().get_status(&st);
    EXPECT_EQ(st.section_index, 2u);
    EXPECT_EQ(st.section_length, 0.0f);
    forget();
    game().restart_progress();
    EXPECT_TRUE(all_text().find("section 1\n") != std::string::npos) << all_text();
    step(0, 0, 0, 200.0f);
    EXPECT_EQ(placed_uids(), (std::vector<std::string>{"plain", "plain"}));
}

TEST_F(GameStreaming, a_section_aborted_for_a_missing_prefab_is_passed_over)
{
    load_records();
    add_straight_prefab();
    add_prefab("plain", "plain");
    add_section(20.0f, {{"straight", 1}});
    // One bad name drops the whole section, including its valid "straight" entry. The start itself
    // still succeeds, and the names are looked up there, so the errors are logged before any
    // update.
    add_section(20.0f, {{"straight", 1}, {"nowhere", 1}});
    add_section(20.0f, {{"plain", 1}});
    add_section(20.0f, {{"nowhere", 1}});
    ASSERT_TRUE(game().start(*level, 1u));
    EXPECT_TRUE(logged('E', "there's no env.prefab named \"nowhere\" in level, aborting section-1\n"));
    EXPECT_TRUE(logged('E', "aborting section-3"));
    game().restart_progress();
    step(0, 0, 0, 300.0f);
    // Section 1 gives no tile; section 3, aborted and final, completes the level.
    EXPECT_EQ(placed_uids(), (std::vector<std::string>{"straight", "straight", "plain", "plain"}));
    EXPECT_EQ(game().current_section_index(), 4u);
}

TEST_F(GameStreaming, tiles_without_extent_stop_at_the_cap_with_one_line)
{
    // Begin and end coincide, so each next tile moves on by 5 - 5 = 0. The row never reaches the
    // look-ahead and only the cap ends the placing.
    add_markers("flat.markers", {{"b", "locator_begin", Vector3(0, 0, 5)}, {"e", "locator_end", Vector3(0, 0, 5)}});
    load_records();
    add_prefab("flat", "nothing-loads", "flat.markers");
    add_section(1e9f, {{"flat", 1}});
    ASSERT_TRUE(game().start(*level, 1u));
    EXPECT_TRUE(logged('E', "begin-end locators too close (marker-set \"flat.markers\")"));
    EXPECT_TRUE(asserts.saw("invalid tile markup"));
    game().restart_progress();
    // Forgets the errors logged by start. The failed visual reported below is therefore logged by
    // the update that places the tiles.
    forget();
    step(0, 0, 0);
    EXPECT_EQ(game().placed_tile_count(), Game::MaxTilesPerUpdate);
    EXPECT_EQ(count_logged('E', "tiles in one update"), 1u);
    EXPECT_TRUE(logged('E', "visual \"nothing-loads\" of env.prefab \"flat\" did not load"));
    for (u32 i = 0; i < game().placed_tile_count(); ++i)
        EXPECT_TRUE(std::isfinite(tile_origin(i).z));
}

// Both paths leave track_direction without a usable horizontal tangent: one has no length, the
// other runs straight up. Without the fixed answer (0, 0, 1), normalizing would divide by zero.
TEST_F(GameStreaming, track_direction_stops_its_back_step_at_the_curve_start)
{
    // A path of one point twice: no tangent anywhere.
    add_path("dot.path", Vector3(0, 1, 0), Vector3(0, 1, 0));
    add_path("up.path", Vector3(0, 0, 0), Vector3(0, 20, 0));
    load_records();
    add_prefab("dot", "straight", "straight.markers", "dot.path");
    add_prefab("up", "straight", "straight.markers", "up.path");
    add_section(1e9f, {{"dot", 1}});
    ASSERT_TRUE(game().start(*level, 1u));
    game().restart_progress();
    step(0, 0, 0);
    Vector3 d = game().track_direction(Vector3(0, 1, 0));
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.z, 1.0f);
    // A vertical path has no horizontal length: (0, 0, 1).
    level->section[0].environment[0].prefab = "up";
    ASSERT_TRUE(game().start(*level, 1u));
    game().restart_progress();
    step(0, 0, 0);
    d = game().track_direction(Vector3(0, 5, 0));
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_EQ(d.z, 1.0f);
}

} // namespace
} // namespace tarnel::test
