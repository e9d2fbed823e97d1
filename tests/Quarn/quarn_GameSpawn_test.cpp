// Spawning along the streamed track: the spawn markup of the tiles, entity-type macros, spawn-once,
// always-spawn and distance-driven spawners, spot and spotless searches, the props-set pool, and
// each mended fault of spawning. Entities are of part-less prototypes; the world steps are whole.
#include "quarn_GameTestSupport.h"

#include "Core/math/Random.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_EntityVar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace tarnel::test {
namespace {

using quarn::Game;
using quarn::game;

// One marker variable: a string, or a bool when text is null.
struct VarSpec {
    const char* name;
    const char* text;
    bool value = true;
};

struct SpotSpec {
    const char* group;
    Vector3 position;
    std::vector<VarSpec> vars = {};
    Vector3 extent = Vector3(0.5f, 0.5f, 0.5f);
};

struct Spawned {
    std::string type;
    Vector3 position;
    game::Handle handle;
};

class GameSpawn : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        snapshot = game::SaveEntitySystem();
        game::StartEntitySystem(nullptr);
        for (const char* t : {"crate", "pylon", "gate", "beacon", "rock"}) {
            trees.push_back(std::make_unique<da::Tree>());
            ASSERT_TRUE(parse_tc(std::string("entity { type:s = \"") + t + "\" }\n", *trees.back()).ok);
            ASSERT_TRUE(game::RegisterPrototype(trees.back()->root()->child(0)));
        }
        // The flat tile: 20 deep, a floor in the world group at y 0 (what the spawn probe sees).
        add_visual("flat", AABB(-5, 0, 0, 5, 3, 20));
        add_geometry("flat.floor", {{0, 0, 20}}, false);
        order_free_entity_slots();
        forget();
    }
    void TearDown() override
    {
        game().set_probe_budget(Game::ProbeAttemptsPerUpdate);
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        game::RestoreEntitySystem(snapshot);
        GameTest::TearDown();
    }

    // A marker set of the flat tile's locators plus the given markers (ids 3 on).
    void add_spots(const char* name, const std::vector<SpotSpec>& spots)
    {
        std::vector<l3d::MarkerSource> m(spots.size() + 2);
        std::vector<std::vector<l3d::MarkerSource::Var>> vars(spots.size());
        m[0].group = "locator_begin";
        m[0].name = "b";
        m[0].id = 1;
        m[1].group = "locator_end";
        m[1].name = "e";
        m[1].id = 2;
        m[1].position[2] = 20.0f;
        for (size_t i = 0; i < spots.size(); ++i) {
            l3d::MarkerSource& s = m[i + 2];
            s.group = spots[i].group;
            s.name = "spot";
            s.id = u32(i + 3);
            s.position[0] = spots[i].position.x;
            s.position[1] = spots[i].position.y;
            s.position[2] = spots[i].position.z;
            s.extent[0] = spots[i].extent.x;
            s.extent[1] = spots[i].extent.y;
            s.extent[2] = spots[i].extent.z;
            for (const VarSpec& v : spots[i].vars) {
                l3d::MarkerSource::Var var;
                var.name = v.name;
                if (v.text != nullptr) {
                    var.type = l3d::VarString;
                    var.text = v.text;
                } else {
                    var.type = l3d::VarBool;
                    var.value = v.value ? 1 : 0;
                }
                vars[i].push_back(var);
            }
            s.vars = vars[i].data();
            s.var_count = u32(vars[i].size());
        }
        io::MemOutputStream out;
        ASSERT_TRUE(l3d::MarkerSet::write_payload(&out, m.data(), u32(m.size())));
        add_record("MarkerSet2", name, l3d::MarkerSet::DataVersion, out.data(), out.size());
    }
    // The flat prefab with that marker set.
    void add_flat_prefab(const char* uid, const char* markers)
    {
        add_prefab(uid, "flat", markers, "", "flat.floor", "");
    }
    static quarn::Level::Spawner& add_spawner(quarn::Level::Section& s, f32 period,
                                              const std::vector<std::pair<const char*, i32>>& types)
    {
        quarn::Level::Spawner& sp = *s.entity.insert(s.entity.count());
        sp.period = period;
        sp.type.set_count(u32(types.size()));
        for (u32 i = 0; i < types.size(); ++i) {
            sp.type[i].id = types[i].first;
            sp.type[i].weight = types[i].second;
        }
        return sp;
    }
    static void spotless(quarn::Level::Spawner& sp, f32 radius, bool add_volume = false)
    {
        sp.spotless_spawn.enabled = true;
        sp.spotless_spawn.radius = radius;
        sp.spotless_spawn.height = 1.0f;
        sp.spotless_spawn.max_y = 1.0f;
        sp.spotless_spawn.add_nospawn_volume = add_volume;
    }
    void add_macro(const char* name, const char* value)
    {
        quarn::Level::EntityTypeMacro& m = *level->entity_type_macro.insert(level->entity_type_macro.count());
        m.name = name;
        m.value = value;
    }
    bool start()
    {
        if (!records.empty())
            load_records();
        const bool ok = game().start(*level, 0xDEADBABEu);
        game().restart_progress();
        return ok;
    }
    // The entity pool hands out the slot freed last first, so the slots earlier cases freed come
    // back in the order those cases happened to free them. Every free slot, taken and given back
    // from the highest down, comes back lowest first: from here on slot order is spawn order.
    static void order_free_entity_slots()
    {
        game::EntityPool::collect_zombies();
        std::vector<game::Handle> taken;
        for (u32 n = game::EntityPool::core().capacity() - game::EntityPool::used_count(); n > 0; --n) {
            const game::Handle h = game::EntityPool::alloc();
            if (h == game::InvalidHandle)
                break;
            taken.push_back(h);
        }
        std::sort(taken.begin(), taken.end(),
                  [](game::Handle a, game::Handle b) { return game::handle_index(a) > game::handle_index(b); });
        for (game::Handle h : taken)
            ASSERT_TRUE(game::EntityPool::free(h));
    }
    // The live entities, by spawn order (slot order, see order_free_entity_slots).
    static std::vector<Spawned> spawned()
    {
        std::vector<Spawned> out;
        for (auto it = game::EntityPool::active().begin(); it != game::EntityPool::active().end(); ++it) {
            Matrix4 m;
            game::GetEntityXform(&m, it.handle());
            out.push_back({it->type.c_str(), m.get_translation(), it.handle()});
        }
        std::sort(out.begin(), out.end(), [](const Spawned& a, const Spawned& b) {
            return game::handle_index(a.handle) < game::handle_index(b.handle);
        });
        return out;
    }
    static u32 count_of(const char* type)
    {
        u32 n = 0;
        for (const Spawned& s : spawned())
            n += s.type == type ? 1u : 0u;
        return n;
    }

    game::EntitySystemSnapshot* snapshot = nullptr;
    std::vector<std::unique_ptr<da::Tree>> trees;
};

TEST_F(GameSpawn, a_spawner_of_period_two_fires_at_the_ninth_then_every_eighth_step)
{
    add_spots("flat.markers", {});
    add_flat_prefab("flat", "flat.markers");
    spotless(add_spawner(add_section(1e9f, {{"flat", 1}}), 2.0f, {{"rock", 1}}), 0.5f);
    ASSERT_TRUE(start());
    // A look-ahead of 5.25 puts the ahead cursor at 10.25: the spawn cursor moves 40 steps to 10.
    step(0, 0, 0, 5.25f);
    EXPECT_FLOAT_EQ(game().spawn_cursor(), 10.0f);
    const std::vector<Spawned> s = spawned();
    ASSERT_EQ(s.size(), 4u);
    // Spawn point z is the spawn cursor of the step: steps 9, 17, 25 and 33 stand at 2, 4, 6, 8.
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(s[i].type, "rock");
        EXPECT_FLOAT_EQ(s[i].position.z, 2.0f * f32(i + 1));
        EXPECT_NEAR(s[i].position.y, 0.0f, 1e-4f);
        EXPECT_GE(s[i].position.x, -5.0f);
        EXPECT_LE(s[i].position.x, 5.0f);
    }
    EXPECT_EQ(game().active_spawner(0).pending, 0u);
}

TEST_F(GameSpawn, spot_types_name_macros_or_plain_types_and_an_untyped_spot_takes_every_type)
{
    add_macro("obstacles", "crate;pylon");
    add_spots("flat.markers", {{"Entity", Vector3(0, 0, 5), {{"type", "obstacles"}}},
                               {"Entity", Vector3(0, 0, 10), {{"TYPE", "gate,beacon"}}},
                               {"Entity", Vector3(0, 0, 15)}});
    add_flat_prefab("flat", "flat.markers");
    add_section(1e9f, {{"flat", 1}});
    ASSERT_TRUE(start());
    const Game::EnvElement& e = game().section(0).env_elem[0];
    ASSERT_EQ(e.spot_types.count(), 3u);
    EXPECT_EQ(e.spot_types[0].count, 2u);
    const struct {
        const char* type;
        bool spot[3];
    } cases[] = {{"crate", {true, false, true}},
                 {"pylon", {true, false, true}},
                 {"gate", {false, true, true}},
                 {"beacon", {false, true, true}},
                 {"rock", {false, false, true}}};
    for (const auto& c : cases)
        for (u32 i = 0; i < 3; ++i)
            EXPECT_EQ(e.spot_types[i].accepts(ShortName(c.type).id()), c.spot[i]) << c.type << " at spot " << i;
    EXPECT_EQ(game().macro_count(), 1u);
}

TEST_F(GameSpawn, find_spawn_spot_uses_a_spot_once_and_a_replaced_tile_starts_with_every_spot_free)
{
    add_spots("flat.markers", {{"Entity", Vector3(1, 0, 5), {{"type", "gate"}}}, {"Entity", Vector3(-1, 0, 6)}});
    add_flat_prefab("flat", "flat.markers");
    add_section(1e9f, {{"flat", 1}});
    ASSERT_TRUE(start());
    step(0, 0, 0, 10.0f);
    Matrix4 at;
    ASSERT_TRUE(game().find_spawn_spot(ShortName("crate"), 2.0f, Vector3(0, 0, 5), &at));
    EXPECT_EQ(at.get_translation(), Vector3(-1, 0, 6));
    EXPECT_FALSE(game().find_spawn_spot(ShortName("crate"), 2.0f, Vector3(0, 0, 5), &at));
    ASSERT_TRUE(game().find_spawn_spot(ShortName("gate"), 2.0f, Vector3(0, 0, 5), &at));
    EXPECT_EQ(at.get_translation(), Vector3(1, 0, 5));
    EXPECT_FALSE(game().find_spawn_spot(ShortName("gate"), 2.0f, Vector3(0, 0, 5), &at));
    // Out of range in z, and with no tile there.
    game().restart_progress();
    step(0, 0, 0, 10.0f);
    EXPECT_FALSE(game().find_spawn_spot(ShortName("gate"), 0.5f, Vector3(0, 0, 7.5f), &at));
    EXPECT_FALSE(game().find_spawn_spot(ShortName("gate"), 1000.0f, Vector3(0, 0, -50), &at));
    // The re-placed instance of the prefab (the same instance, reused) has both spots free.
    EXPECT_EQ(game().tile_instance_count(), 1u);
    EXPECT_TRUE(game().find_spawn_spot(ShortName("crate"), 2.0f, Vector3(0, 0, 5), &at));
    EXPECT_TRUE(game().find_spawn_spot(ShortName("gate"), 2.0f, Vector3(0, 0, 5), &at));
}

TEST_F(GameSpawn, two_spawn_once_spawners_fire_on_the_first_tile_only_also_after_restart_progress)
{
    add_spots("flat.markers",
              {{"Entity", Vector3(0, 0, 5)}, {"Entity", Vector3(2, 0, 8)}, {"Entity", Vector3(-2, 0, 12)}});
    add_flat_prefab("flat", "flat.markers");
    quarn::Level::Section& s = add_section(1e9f, {{"flat", 1}});
    add_spawner(s, 1.0f, {{"gate", 1}}).spawn_once = true;
    add_spawner(s, 1.0f, {{"beacon", 1}}).spawn_once = true;
    ASSERT_TRUE(start());
    step(0, 0, 0, 100.0f);
    EXPECT_GT(game().placed_tile_count(), 3u);
    EXPECT_EQ(count_of("gate"), 1u);
    EXPECT_EQ(count_of("beacon"), 1u);
    EXPECT_EQ(spawned().size(), 2u);
    // On the first tile (z 0 to 20), at two different spots.
    const std::vector<Spawned> s0 = spawned();
    for (const Spawned& e : s0)
        EXPECT_LT(e.position.z, 20.0f);
    EXPECT_FALSE(s0[0].position == s0[1].position);
    EXPECT_EQ(game().active_spawner_count(), 0u);
    for (int pass = 0; pass < 2; ++pass) {
        game().restart_progress();
        step(0, 0, 0, 100.0f);
        for (f32 z = 1.0f; z < 40.0f; z += 1.0f)
            step(0, 0, z, 100.0f);
    }
    EXPECT_EQ(count_of("gate"), 1u);
    EXPECT_EQ(count_of("beacon"), 1u);
}

// A later section's spawn-once spawners take the spots of that section's own first tile, not those
// of the tile before it, which ends where the new one begins; a spot typed for one of them takes
// only that one.
TEST_F(GameSpawn, spawn_once_spawners_of_a_later_section_use_its_first_tile)
{
    add_spots("open.markers", {{"Entity", Vector3(0, 0, 12)}, {"Entity", Vector3(-1, 0, 17)}});
    add_spots("end.markers", {{"Entity", Vector3(0, 0, 10), {{"type", "gate"}}},
                              {"Entity", Vector3(0, 0, 1), {{"type", "beacon"}}},
                              {"Entity", Vector3(0, 0, 14), {{"type", "pylon"}}}});
    add_flat_prefab("open", "open.markers");
    add_flat_prefab("end", "end.markers");
    add_section(20.0f, {{"open", 1}});
    quarn::Level::Section& last = add_section(20.0f, {{"end", 1}}, true);
    for (const char* type : {"beacon", "pylon", "gate"})
        add_spawner(last, 10.0f, {{type, 1}}).spawn_once = true;
    ASSERT_TRUE(start());
    step(0, 0, 0, 100.0f);
    ASSERT_EQ(spawned().size(), 3u);
    // Each at its own spot of one tile of the landing prefab, which the open tile comes before.
    const struct {
        const char* type;
        f32 z;
    } expected[] = {{"beacon", 1.0f}, {"pylon", 14.0f}, {"gate", 10.0f}};
    f32 tile = -1.0f;
    for (const Spawned& s : spawned())
        if (s.type == "beacon")
            tile = s.position.z - 1.0f;
    EXPECT_GE(tile, 20.0f);
    EXPECT_NEAR(std::fmod(tile, 20.0f), 0.0f, 1e-4f);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.type);
        ASSERT_EQ(count_of(e.type), 1u);
        for (const Spawned& s : spawned()) {
            if (s.type == e.type) {
                EXPECT_NEAR(s.position.z, tile + e.z, 1e-4f);
            }
        }
    }
}


TEST_F(GameSpawn, always_spawn_spots_spawn_their_first_type_or_vary_among_a_macro)
{
    add_macro("obstacles", "crate;pylon");
    add_spots("flat.markers", {{"Entity", Vector3(-2, 0, 3), {{"type", "crate;pylon"}, {"always_spawn", nullptr}}},
                               {"Entity", Vector3(2, 0, 3), {{"type", "obstacles"}, {"Always_Spawn", nullptr}}},
                               {"Entity", Vector3(0, 0, 3), {{"type", "gate"}, {"always_spawn", nullptr, false}}}});
    add_flat_prefab("flat", "flat.markers");
    add_section(1e9f, {{"flat", 1}});
    ASSERT_TRUE(start());
    const Game::EnvElement& e = game().section(0).env_elem[0];
    EXPECT_EQ(e.always_spot.count(), 2u);
    EXPECT_EQ(e.spawn_spot.count(), 1u); // always_spawn 0 is an ordinary spot
    step(0, 0, 0, 155.0f);
    const u32 tiles = game().placed_tile_count();
    ASSERT_GE(tiles, 8u);
    std::vector<std::string> left, right;
    for (const Spawned& s : spawned()) {
        if (s.position.x < -1.0f)
            left.push_back(s.type);
        else if (s.position.x > 1.0f)
            right.push_back(s.type);
    }
    ASSERT_EQ(left.size(), tiles);
    ASSERT_EQ(right.size(), tiles);
    for (u32 i = 0; i < tiles; ++i) {
        EXPECT_EQ(left[i], "crate");
        EXPECT_TRUE(right[i] == "crate" || right[i] == "pylon") << right[i];
        // Ten draws of two types repeat the previous one with a chance of 1 in 1024.
        if (i > 0) {
            EXPECT_NE(right[i], right[i - 1]) << i;
        }
    }
}

TEST_F(GameSpawn, the_spot_range_is_the_level_setting_above_a_tenth_else_one_half)
{
    add_spots("flat.markers", {{"Entity", Vector3(0, 0, 5)}});
    add_flat_prefab("flat", "flat.markers");
    add_spawner(add_section(1e9f, {{"flat", 1}}), 0.25f, {{"crate", 1}});
    for (const f32 setting : {0.0f, 2.0f}) {
        SCOPED_TRACE(setting);
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        level->entity_placing.spot_search_range = setting;
        ASSERT_TRUE(start());
        // The ahead cursor at 4.75: the last point stepped is 4.25, 0.75 short of the spot.
        step(0, 0, 0, -0.25f);
        EXPECT_EQ(count_of("crate"), setting > 0.1f ? 1u : 0u);
        // The point 4.75 lies within one half.
        step(0, 0, 0.0f, 0.25f);
        EXPECT_EQ(count_of("crate"), 1u);
    }
}

TEST_F(GameSpawn, a_second_macro_of_a_name_is_ignored_with_a_warning)
{
    add_macro("obstacles", "crate;pylon");
    add_macro("obstacles", "gate");
    add_macro("many", "a,b;c, d ,e;f;g;h;i;j;k;l;m;n;o;p;q;r");
    add_spots("flat.markers", {});
    add_flat_prefab("flat", "flat.markers");
    add_section(1e9f, {{"flat", 1}});
    ASSERT_TRUE(start());
    const Game::TypeMacro* m = game().find_macro(ShortName("obstacles").id());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->types.count(), 2u);
    EXPECT_EQ(std::string(m->types[0].c_str()), "crate");
    EXPECT_EQ(std::string(m->types[1].c_str()), "pylon");
    EXPECT_EQ(count_logged('W', "entity-type macro \"obstacles\" duplicate detected, ignoring second definition\n"),
              1u);
    const Game::TypeMacro* many = game().find_macro(ShortName("many").id());
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many->types.count(), 16u);
    EXPECT_EQ(std::string(many->types[3].c_str()), "d");
}

TEST_F(GameSpawn, two_entity_markers_within_a_ten_thousandth_make_one_spot_and_a_warning)
{
    add_spots("flat.markers", {{"Entity", Vector3(1, 0, 5)},
                               {"Entity", Vector3(1.00005f, 0, 5.00005f)},
                               {"Entity", Vector3(1.001f, 0, 5)},
                               {"Entity", Vector3(NAN, 0, 5)}});
    add_flat_prefab("flat", "flat.markers");
    add_section(1e9f, {{"flat", 1}});
    ASSERT_TRUE(start());
    EXPECT_EQ(game().section(0).env_elem[0].spawn_spot.count(), 2u);
    // The earlier spot's index and the dropped marker's id.
    EXPECT_EQ(count_logged('W', "duplicate Entity-spot detected in \"flat\", ignoring dup (0 == 4)\n"), 1u);
    EXPECT_EQ(count_logged('W', "has no finite transform"), 1u);
}

TEST_F(GameSpawn, spotless_spots_stand_on_flat_ground_and_are_refused_where_they_must_not)
{
    add_spots("flat.markers", {});
    add_spots("blocked.markers", {{"nospawn", Vector3(0, 0, 10), {}, Vector3(1, 5, 6)}});
    add_flat_prefab("flat", "flat.markers");
    add_prefab("blocked", "flat", "blocked.markers", "", "flat.floor", "");
    add_section(30.0f, {{"flat", 1}});
    add_section(1e9f, {{"blocked", 1}});
    ASSERT_TRUE(start());
    step(0, 0, 0, 50.0f);
    ASSERT_GE(game().placed_tile_count(), 3u);
    Matrix4 at;
    ASSERT_TRUE(game().find_spotless_spot(Vector3(0, 0, 7), 0.5f, 1.0f, 1.0f, &at));
    const Vector3 t = at.get_translation();
    EXPECT_NEAR(t.y, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(t.z, 7.0f);
    EXPECT_TRUE(t.x >= -5.0f && t.x <= 5.0f);
    Matrix4 want = Matrix4::from_axes(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
    want.set_translation(t);
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(at.m[i], want.m[i], 1e-5f) << i;
    // At or above the tile ground + max_y.
    EXPECT_FALSE(game().find_spotless_spot(Vector3(0, 0, 7), 0.5f, 1.0f, 0.0f, &at));
    // Spent the update's budget: every later call fails at once; the next update probes again.
    EXPECT_EQ(game().probe_attempts(), 1000u);
    EXPECT_FALSE(game().find_spotless_spot(Vector3(0, 0, 7), 0.5f, 1.0f, 1.0f, &at));
    step(0, 0, 0, 50.0f);
    EXPECT_TRUE(game().find_spotless_spot(Vector3(0, 0, 7), 0.5f, 1.0f, 1.0f, &at));
    // A run-time volume over the whole width.
    Game::NoSpawnVolume v;
    v.centre = Vector3(0, 0, 7);
    v.radius_sq = 100.0f;
    v.half_height = 100.0f;
    game().add_tile_nospawn(0, v);
    step(0, 0, 0, 50.0f);
    EXPECT_FALSE(game().find_spotless_spot(Vector3(0, 0, 7), 0.5f, 1.0f, 1.0f, &at));
    EXPECT_EQ(game().probe_attempts(), 1000u);
    EXPECT_FALSE(game().find_spotless_spot(Vector3(0, 0, 12), 0.5f, 1.0f, 1.0f, &at));
    // The prefab's volume (relative to the tile origin at z 40) blocks its tile's middle.
    step(0, 0, 0, 50.0f);
    const Game::PlacedTile* blocked = game().tile_at(Vector3(0, 0, 50));
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(std::string(blocked->element->uid.c_str()), "blocked");
    EXPECT_FALSE(game().find_spotless_spot(Vector3(0, 0, 50), 0.5f, 1.0f, 1.0f, &at));
    step(0, 0, 0, 50.0f);
    EXPECT_TRUE(game().find_spotless_spot(Vector3(0, 0, 55), 0.5f, 1.0f, 1.0f, &at));
    // Without a tile.
    EXPECT_FALSE(game().find_spotless_spot(Vector3(0, 0, -30), 0.5f, 1.0f, 1.0f, &at));
}

// A floor of triangles over the tile's 20 units of depth, one strip per x range at its own heights
// at both ends (a slope when they differ).
struct FloorStrip {
    f32 x0, y0, x1, y1;
};

TEST_F(GameSpawn, spotless_spots_are_refused_on_steep_ground_and_where_a_corner_is_too_far_off)
{
    const auto floor = [&](const char* name, const std::vector<FloorStrip>& strips) {
        std::vector<f32> points;
        std::vector<u32> faces;
        for (const FloorStrip& s : strips) {
            const u32 base = u32(points.size() / 3);
            points.insert(points.end(), {s.x0, s.y0, 0, s.x1, s.y1, 0, s.x1, s.y1, 20, s.x0, s.y0, 20});
            faces.insert(faces.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
        phys::CollisionGeometrySource src;
        src.points = points.data();
        src.point_count = u32(points.size() / 3);
        src.faces = faces.data();
        src.face_count = u32(faces.size() / 3);
        io::MemOutputStream out;
        ASSERT_TRUE(phys::CollisionGeometry::write_payload(&out, src));
        add_record("CollisionGeometry2", name, phys::CollisionGeometry::DataVersion, out.data(), out.size());
    };
    // Slopes across the track, rising with x: gradient 1 (normal y 0.71) and 1.5 (0.55).
    floor("gentle.floor", {{-6, -6, 6, 6}});
    floor("steep.floor", {{-6, -9, 6, 9}});
    // Strips 0.4 wide, alternately at y 0 and -3: a spot of radius 0.5 always has a corner on the
    // other level.
    std::vector<FloorStrip> steps;
    for (int i = 0; i < 30; ++i) {
        const f32 x = -6.0f + 0.4f * f32(i), y = (i % 2) != 0 ? -3.0f : 0.0f;
        steps.push_back({x, y, x + 0.4f, y});
    }
    floor("stepped.floor", steps);
    add_spots("flat.markers", {});
    for (const char* uid : {"gentle", "steep", "stepped"})
        add_prefab(uid, "flat", "flat.markers", "", (std::string(uid) + ".floor").c_str(),
                   ""); // what the spawn probe sees
    // One tile each: a section moves on once more than its length is placed.
    add_section(10.0f, {{"gentle", 1}});
    add_section(10.0f, {{"steep", 1}});
    add_section(1e9f, {{"stepped", 1}});
    ASSERT_TRUE(start());
    step(0, 0, 0, 70.0f);
    ASSERT_GE(game().placed_tile_count(), 3u);
    for (const auto& [z, uid] : {std::pair<f32, const char*>{10.0f, "gentle"}, {30.0f, "steep"}, {50.0f, "stepped"}}) {
        ASSERT_NE(game().tile_at(Vector3(0, 0, z)), nullptr);
        EXPECT_STREQ(game().tile_at(Vector3(0, 0, z))->element->uid.c_str(), uid);
    }

    struct Case {
        const char* name;
        f32 z;
        f32 height; // the probe's raise and the corners' allowed offset
        bool found;
    };
    const Case cases[] = {
        {"a gradient of 1 is flat enough", 10.0f, 1.0f, true},
        {"a gradient of 1.5 has a normal y below 0.6", 30.0f, 1.0f, false},
        {"alternate strips put a corner 3 off", 50.0f, 1.0f, false},
        {"which a height above 3 allows", 50.0f, 3.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        step(0, 0, 0, 70.0f); // a fresh probe budget
        Matrix4 at;
        EXPECT_EQ(game().find_spotless_spot(Vector3(0, 0, c.z), 0.5f, c.height, 5.0f, &at), c.found);
        if (!c.found) {
            EXPECT_EQ(game().probe_attempts(), 1000u);
            continue;
        }
        // The spot's up axis is the ground's normal; it stands on the surface probed.
        const Vector3 up = at.get_axis_y(), t = at.get_translation();
        EXPECT_GT(up.y, 0.6f);
        if (c.z < 20.0f) {
            EXPECT_NEAR(up.y, std::sqrt(0.5f), 1e-4f);
            EXPECT_NEAR(t.y, t.x, 1e-3f);
        }
    }
}

// The spotless searches spread over updates (a few spots an update, going on where they stopped)
// place the same spawns, of the same types at the same spots in the same order, as searching all
// at once: over seeds, with searches that pass at once, searches that a volume of an earlier
// spawn refuses, a tile whose floor is blocked but for its edges, where searches run long, and
// tiles without a floor the probe sees, where they cannot succeed.
TEST_F(GameSpawn, spread_spotless_searches_place_the_spawns_of_searching_at_once)
{
    add_spots("flat.markers", {});
    add_flat_prefab("flat", "flat.markers");
    // Most of the floor's width blocked: a search there tries many spots, often past an update's.
    add_spots("narrow.markers", {{"nospawn", Vector3(0, 0, 10), {}, Vector3(6, 5, 50)}});
    add_prefab("narrow", "flat", "narrow.markers", "", "flat.floor", "");
    // A floor the spawn probe does not see (in the ground group only, as on the test track's ramp,
    // narrows and plain tiles): no search there finds a spot.
    add_prefab("bare", "flat", "flat.markers", "", "", "flat.floor");
    quarn::Level::Section& open = add_section(1e9f, {{"flat", 2}, {"narrow", 1}, {"bare", 1}});
    spotless(add_spawner(open, 3.0f, {{"rock", 2}, {"crate", 1}}), 1.5f, true);
    spotless(add_spawner(open, 5.0f, {{"pylon", 1}}), 0.5f);
    load_records();
    // One run: 60 updates forward half a metre each, then updates in place until spawning has
    // caught up; the spawns in order, the most spots any update tried, the longest queue.
    struct Run {
        std::vector<Spawned> spawns;
        u32 most_attempts = 0;
        u32 most_passes = 0; // the most updates waiting for their spawning
    };
    auto run = [&](u32 seed, u32 budget) {
        Run r;
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        order_free_entity_slots();
        game().set_probe_budget(budget);
        EXPECT_TRUE(game().start(*level, seed));
        game().restart_progress();
        for (int i = 0; i < 2000 && (i < 60 || game().pending_spawn_passes() > 0); ++i) {
            step(0, 0, 0.5f * f32(i < 60 ? i : 59), 20.0f);
            r.most_attempts = std::max(r.most_attempts, game().update_attempts());
            r.most_passes = std::max(r.most_passes, game().pending_spawn_passes());
        }
        EXPECT_EQ(game().pending_spawn_passes(), 0u);
        r.spawns = spawned();
        return r;
    };
    for (const u32 seed : {0xDEADBABEu, 1u, 77u, 0x12345678u}) {
        SCOPED_TRACE(seed);
        const Run once = run(seed, 1000000u);
        ASSERT_GT(once.spawns.size(), 5u);
        EXPECT_GT(once.most_attempts, Game::ProbeAttemptsPerUpdate) << "searches run long";
        for (const u32 budget : {Game::ProbeAttemptsPerUpdate, 120u}) {
            SCOPED_TRACE(budget);
            const Run spread = run(seed, budget);
            // An update tries its budget for itself and for each update waiting behind it (this
            // track's first updates each run a search to its thousand spots), and the waiting
            // never reaches the limit past which everything catches up in one update.
            EXPECT_GT(spread.most_passes, 1u) << "updates waited for the searches before them";
            EXPECT_LE(spread.most_passes, Game::MaxWaitingUpdates);
            EXPECT_LE(spread.most_attempts, budget * (1u + spread.most_passes));
            ASSERT_EQ(spread.spawns.size(), once.spawns.size());
            for (size_t i = 0; i < once.spawns.size(); ++i) {
                EXPECT_EQ(spread.spawns[i].type, once.spawns[i].type) << i;
                EXPECT_EQ(spread.spawns[i].position, once.spawns[i].position) << i;
            }
        }
    }
}

// Where the spawn probe sees no floor (the test track's ramp, narrows and plain tiles keep theirs
// in the ground group only), no spotless search can succeed. A tile's first whole search casts its
// thousand rays; later ones there from no higher draw and count their spots without a ray and
// without the update's budget, so the generator runs on as if each ray had missed: the spot found
// next on open ground is the one the draws after all those spots give.
TEST_F(GameSpawn, a_tile_without_ground_costs_one_search_of_rays_and_its_later_searches_cast_none)
{
    add_spots("flat.markers", {});
    add_flat_prefab("flat", "flat.markers");
    add_prefab("bare", "flat", "flat.markers", "", "", "flat.floor");
    add_section(40.0f, {{"bare", 1}});
    add_section(1e9f, {{"flat", 1}});
    ASSERT_TRUE(start());
    step(0, 0, 0, 60.0f);
    const auto uid_at = [](f32 z) {
        const Game::PlacedTile* tile = game().tile_at(Vector3(0, 0, z));
        return tile != nullptr ? std::string(tile->element->uid.c_str()) : std::string();
    };
    ASSERT_EQ(uid_at(5.0f), "bare");
    ASSERT_EQ(uid_at(25.0f), "bare");
    ASSERT_NE(game().tile_at(Vector3(0, 0, 5)), game().tile_at(Vector3(0, 0, 25)));
    ASSERT_EQ(uid_at(70.0f), "flat");
    struct Case {
        const char* name;
        f32 z, height;
        u32 rays;      // spots tried with a ray in the update
        f32 first_top; // the first bare tile's no-ground top afterwards
    };
    const Case cases[] = {
        {"the tile's first search", 5.0f, 1.0f, 1000u, 1.0f},
        {"further along the tile", 12.0f, 1.0f, 0u, 1.0f},
        {"from lower", 17.0f, 0.5f, 0u, 1.0f},
        {"from higher", 12.0f, 2.0f, 1000u, 2.0f},
        {"the next bare tile", 25.0f, 1.0f, 1000u, 2.0f},
    };
    u32 drawn = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        step(0, 0, 0, 60.0f); // a fresh probe budget
        Matrix4 at;
        EXPECT_FALSE(game().find_spotless_spot(Vector3(0, 0, c.z), 0.5f, c.height, 1.0f, &at));
        EXPECT_EQ(game().probe_attempts(), 1000u);
        EXPECT_EQ(game().update_attempts(), c.rays);
        EXPECT_FLOAT_EQ(game().tile_at(Vector3(0, 0, 5))->no_ground_top, c.first_top);
        drawn += 1000u;
    }
    // Open ground: the first spot drawn after those stands.
    step(0, 0, 0, 60.0f);
    Matrix4 at;
    ASSERT_TRUE(game().find_spotless_spot(Vector3(0, 0, 70), 0.5f, 1.0f, 1.0f, &at));
    EXPECT_EQ(game().probe_attempts(), 1u);
    Random replica;
    replica.seed(0xDEADBABEu ^ 0x22222222u);
    for (u32 i = 0; i < drawn; ++i)
        replica.next_float(10.0f);
    EXPECT_FLOAT_EQ(at.get_translation().x, -5.0f + replica.next_float(10.0f));
}

TEST_F(GameSpawn, a_spotless_spawner_over_a_blocked_width_probes_a_thousand_times_and_may_add_volumes)
{
    // The thousand spots of an update's searches tried at once.
    game().set_probe_budget(1000000u);
    add_spots("flat.markers", {});
    add_spots("blocked.markers", {{"nospawn", Vector3(0, 0, 10), {}, Vector3(50, 5, 50)}});
    add_prefab("blocked", "flat", "blocked.markers", "", "flat.floor", "");
    spotless(add_spawner(add_section(1e9f, {{"blocked", 1}}), 1.0f, {{"rock", 1}}), 0.5f);
    ASSERT_TRUE(start());
    step(0, 0, 0, 20.0f);
    EXPECT_EQ(game().probe_attempts(), 1000u);
    EXPECT_EQ(spawned().size(), 0u);
    EXPECT_GT(game().active_spawner(0).pending, 0u);
    step(0, 0, 0.5f, 20.0f);
    EXPECT_EQ(game().probe_attempts(), 1000u);

    // Over open ground each spawn leaves a volume of radius 2 and half height 100 on its tile.
    game::KillAllEntities();
    game::UpdateEntities(0.0f);
    level->section.clear();
    add_flat_prefab("flat", "flat.markers");
    quarn::Level::Section& open = add_section(1e9f, {{"flat", 1}});
    open.entity.clear(); // the reused slot keeps the spawner of before
    spotless(add_spawner(open, 4.0f, {{"rock", 1}}), 2.0f, true);
    ASSERT_TRUE(start());
    step(0, 0, 0, 5.0f);
    const std::vector<Spawned> s = spawned();
    ASSERT_EQ(s.size(), 2u);
    const Game::PlacedTile& tile = game().placed_tile(0);
    ASSERT_EQ(tile.nospawn.count(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(tile.nospawn[i].centre, s[i].position);
        EXPECT_FLOAT_EQ(tile.nospawn[i].radius_sq, 4.0f);
        EXPECT_FLOAT_EQ(tile.nospawn[i].half_height, 100.0f);
    }
}

// A spawner asked for more than its tiles' spots take keeps a backlog of at most 300: past it the
// spawns it cannot place are dropped, said once for the spawner, however far the track runs and
// whatever the frames' length (a flight at 40 m/s in steps of 1/64 s and in frames of 160 ms).
TEST_F(GameSpawn, a_spawner_without_a_spot_drops_its_backlog_past_three_hundred_and_says_so_once)
{
    add_spots("flat.markers", {{"Entity", Vector3(0, 0, 5), {{"type", "gate"}}}});
    add_flat_prefab("flat", "flat.markers");
    add_spawner(add_section(1e9f, {{"flat", 1}}), 0.25f, {{"crate", 1}});
    for (const f32 frame : {1.0f / 64.0f, 0.16f}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(start());
        forget();
        // 300 steps: the backlog reaches 299, no warning yet.
        step(0, 0, 0, 70.25f);
        EXPECT_EQ(game().active_spawner(0).pending, 299u);
        EXPECT_EQ(count_logged('W', "can't spawn entity \"crate\" for too long"), 0u);
        u32 most = 0;
        for (f32 z = 0.0f; z < 400.0f; z += 40.0f * frame) {
            step(0, 0, z, 70.25f);
            most = std::max(most, game().active_spawner(0).pending);
        }
        EXPECT_EQ(most, Game::PendingWarnLimit);
        EXPECT_EQ(game().active_spawner(0).pending, Game::PendingWarnLimit);
        EXPECT_EQ(
            count_logged('W', "can't spawn entity \"crate\" for too long, probably wrong/missing spawn-marker(s)\n"),
            1u);
        EXPECT_EQ(spawned().size(), 0u);
    }
}

// A spawner at spots whose type no spot of its section's tiles takes spawns nothing: that is said
// as the level starts, once a section and type, and not again while the track runs. A type a
// macro of a spot names, one an untyped spot takes and a spotless spawner's need no spot; a
// spotless spawner that spawns once does.
TEST_F(GameSpawn, a_spawner_whose_type_no_spot_takes_is_said_once_as_the_level_starts)
{
    add_macro("obstacles", "crate;pylon");
    add_spots("flat.markers", {{"Entity", Vector3(0, 0, 5), {{"type", "gate"}}},
                               {"Entity", Vector3(1, 0, 5), {{"type", "obstacles"}}}});
    add_spots("open.markers", {{"Entity", Vector3(0, 0, 5)}});
    add_flat_prefab("flat", "flat.markers");
    add_flat_prefab("open", "open.markers");
    quarn::Level::Section& s = add_section(1e9f, {{"flat", 1}});
    add_spawner(s, 1.0f, {{"gate", 1}, {"rock", 1}});
    add_spawner(s, 1.0f, {{"pylon", 1}, {"rock", 1}});
    spotless(add_spawner(s, 1.0f, {{"beacon", 1}}), 0.5f);
    quarn::Level::Spawner& once = add_spawner(s, 1.0f, {{"beacon", 1}});
    spotless(once, 0.5f);
    once.spawn_once = true;
    add_spawner(add_section(1e9f, {{"open", 1}}), 1.0f, {{"rock", 1}});
    ASSERT_TRUE(start());
    EXPECT_EQ(count_logged('W', "section-0 spawner-set 0 (type 1): no spawn spot of the section's tiles names "
                                "\"rock\", it spawns none\n"),
              1u);
    EXPECT_EQ(count_logged('W', "section-0 spawner-set 3 (type 0): no spawn spot of the section's tiles names "
                                "\"beacon\""),
              1u);
    EXPECT_EQ(count_logged('W', "no spawn spot"), 2u);
    for (f32 z = 0.0f; z < 40.0f; z += 1.0f)
        step(0, 0, z, 20.0f);
    EXPECT_GT(count_of("gate"), 0u);
    EXPECT_EQ(count_of("rock"), 0u);
    EXPECT_EQ(count_logged('W', "no spawn spot"), 2u);
}

TEST_F(GameSpawn, spawner_variables_reach_the_entity_and_repeated_starts_reuse_the_props_sets)
{
    add_spots("flat.markers", {{"Entity", Vector3(0, 0, 1)}, {"Entity", Vector3(0, 0, 2)}});
    add_flat_prefab("flat", "flat.markers");
    quarn::Level::Spawner& sp = add_spawner(add_section(1e9f, {{"flat", 1}}), 0.5f, {{"crate", 1}, {"pylon", -3}});
    sp.type[0].var.set_count(2);
    sp.type[0].var[0].name = "speed";
    sp.type[0].var[0].value = 3.5f;
    sp.type[0].var[1].name = "kill_distance";
    sp.type[0].var[1].value = 30.0f;
    ASSERT_TRUE(start());
    EXPECT_EQ(game().props_sets_in_use(), 1u);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(game().start(*level, 0xDEADBABEu));
    EXPECT_EQ(game().props_sets_in_use(), 1u);
    game().restart_progress();
    step(0, 0, 0, 0.0f);
    const std::vector<Spawned> s = spawned();
    ASSERT_EQ(s.size(), 2u);
    const u32 speed = game::RegisterEntityVarName("speed");
    const u32 kill = game::RegisterEntityVarName("kill_distance");
    for (const Spawned& e : s) {
        // A weight below 0 counts as 0: only crates come.
        EXPECT_EQ(e.type, "crate");
        f32 v = 0.0f;
        ASSERT_TRUE(game::GetEntityVar(e.handle, speed, &v));
        EXPECT_FLOAT_EQ(v, 3.5f);
        ASSERT_TRUE(game::GetEntityVar(e.handle, kill, &v));
        EXPECT_FLOAT_EQ(v, 30.0f);
    }
    game().shutdown();
    EXPECT_EQ(game().props_sets_in_use(), 0u);
}

TEST_F(GameSpawn, a_spawner_with_a_bad_period_or_no_types_is_reported_and_never_active)
{
    add_spots("flat.markers", {{"Entity", Vector3(0, 0, 5)}});
    add_flat_prefab("flat", "flat.markers");
    quarn::Level::Section& s = add_section(1e9f, {{"flat", 1}});
    add_spawner(s, 0.0f, {{"crate", 1}});
    add_spawner(s, -1.0f, {{"crate", 1}});
    add_spawner(s, 1.0f, {});
    add_spawner(s, 1.0f, {{"nosuch", 1}});
    ASSERT_TRUE(start());
    EXPECT_TRUE(asserts.saw("cfg.entity[i].period > Mathf::Epsilon"));
    EXPECT_TRUE(asserts.saw("cfg.entity[i].type.count()"));
    // A type no prototype has is outside data: logged, not reported as a failed assertion.
    EXPECT_FALSE(asserts.saw("invlaid entity-type"));
    EXPECT_EQ(count_logged('E', "section-0 spawner-set 0"), 1u);
    EXPECT_EQ(count_logged('E', "section-0 spawner-set 1"), 1u);
    EXPECT_EQ(count_logged('E', "section-0 spawner-set 2"), 1u);
    EXPECT_EQ(count_logged('E', "invalid entity-type \"nosuch\" in section-0 spawner-set 3 (type 0)\n"), 1u);
    ASSERT_EQ(game().active_spawner_count(), 1u);
    EXPECT_EQ(std::string(game().active_spawner(0).type[0].c_str()), "nosuch");
    // The update ends (no endless loop on a zero period).
    step(0, 0, 0, 20.0f);
    EXPECT_EQ(spawned().size(), 0u);
}

TEST_F(GameSpawn, spot_type_lists_past_sixteen_are_cut_and_an_untyped_always_spot_spawns_nothing)
{
    add_macro("m1", "crate;pylon;gate;beacon;rock;crate;pylon;gate;beacon;rock");
    add_macro("m2", "crate;pylon;gate;beacon;rock;crate;pylon;gate;beacon;rock");
    add_spots("flat.markers", {{"Entity", Vector3(0, 0, 5), {{"type", "m1;m2;crate;pylon;gate"}}},
                               {"Entity", Vector3(1, 0, 5), {{"always_spawn", nullptr}}},
                               {"Entity", Vector3(2, 0, 5), {{"type", ";,"}}},
                               {"Entity", Vector3(3, 0, 5), {{"type", "nosuch"}}}});
    add_flat_prefab("flat", "flat.markers");
    add_section(1e9f, {{"flat", 1}});
    ASSERT_TRUE(start());
    const Game::EnvElement& e = game().section(0).env_elem[0];
    ASSERT_EQ(e.spot_types.count(), 3u);
    EXPECT_EQ(e.spot_types[0].count, 16u);
    EXPECT_EQ(count_logged('W', "names more than 16 types"), 1u);
    EXPECT_EQ(count_logged('W', "names no type, it spawns nothing"), 1u);
    EXPECT_TRUE(asserts.saw("t.count()"));
    EXPECT_EQ(e.spot_types[1].count, 0u); // no names: every type
    EXPECT_TRUE(asserts.saw("invalid entity-type"));
    EXPECT_EQ(count_logged('E', "invalid entity-type \"nosuch\" in in section-0 spawner-spot\n"), 1u);
    step(0, 0, 0, 10.0f);
    EXPECT_EQ(spawned().size(), 0u);
}

// A type no prototype has, named by two spawners in each of two sections and by a spot of the
// tile both sections stream, is said once in a run (its error line and the check once between
// them); the next start is a new run that says it again.
TEST_F(GameSpawn, a_type_without_a_prototype_is_said_once_a_run_wherever_the_level_names_it)
{
    add_spots("flat.markers", {{"Entity", Vector3(0, 0, 5), {{"type", "nosuch"}}},
                               {"Entity", Vector3(1, 0, 5), {{"type", "nosuch;other"}}}});
    add_flat_prefab("flat", "flat.markers");
    for (int i = 0; i < 2; ++i) {
        quarn::Level::Section& s = add_section(1e9f, {{"flat", 1}});
        add_spawner(s, 1.0f, {{"nosuch", 1}});
        add_spawner(s, 2.0f, {{"crate", 1}, {"nosuch", 1}});
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        forget();
        ASSERT_TRUE(start());
        EXPECT_EQ(count_logged('E', "invalid entity-type \"nosuch\""), 1u);
        EXPECT_EQ(count_logged('E', "invalid entity-type \"other\""), 1u);
        EXPECT_EQ(count_logged('E', "invalid entity-type"), 2u);
        game().shutdown();
    }
}

} // namespace
} // namespace tarnel::test
