// The player's plasma shot as the game's content defines it, in a physics world with the game's
// collision groups: fired along +Z at a sphere of each group 5 m ahead, it meets enemies, the
// level's walls and ground, obstacles, trash and destructibles, and passes through the mount
// that fires it, pickups, triggers, debris and the dead. The enemies' shots the other way round:
// they meet the mount and the level, never an enemy, a pickup or a trigger. Steps of 1/64 s.
#include "Core/io/io_MemStream.h"
#include "Engine/Game/g_EntityTestSupport.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/parts/g_EntityPart_Collider.h"
#include "Engine/Game/parts/g_EntityPart_Projectile.h"
#include "Engine/Physics20/phys_World.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using game::Handle;

std::string content_text(const char* path)
{
    std::ifstream in(std::string(TARNEL_SOURCE_DIR "/content/") + path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const da::Node* find_node(const da::Node* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    if (node->name() != nullptr && std::string(node->name()) == name)
        return node;
    for (u32 i = 0; i < node->child_count(); ++i)
        if (const da::Node* found = find_node(node->child(i), name))
            return found;
    return nullptr;
}

struct HitKeeper final : game::EventListener {
    void on_event(const game::Event& e) override
    {
        if (e.id == ShortName("quarn.BulletHit")) {
            points.push_back(e.get_vector3(core::hash_string("point")));
            parts.push_back(e.get_handle(core::hash_string("part")));
        }
    }
    std::vector<Vector3> points;
    std::vector<Handle> parts;
};

// The physics world of the game's groups with the Collider and Projectile parts.
class ShotTest : public EntityTest {
protected:
    void SetUp() override
    {
        phys::world_scale = 1.0f;
        const std::string app = content_text("Vesk-app.tc");
        io::MemInputStream in(app.data(), u32(app.size()));
        ASSERT_TRUE(da::parse_stream(&in, _app_config));
        const da::Node* physics = find_node(_app_config.root(), "PhysWorld");
        ASSERT_NE(physics, nullptr);
        ASSERT_TRUE(phys::world()->start(physics));
        EntityTest::SetUp();
        game::ColliderPart::Desc::register_types();
        game::ProjectilePart::Desc::register_types();
        game::RegisterPartClass(game::ColliderPartClass::instance(), game::DefaultPartClassUpdatePriority() + 100);
        game::RegisterPartClass(game::ProjectilePartClass::instance(), game::DefaultPartClassUpdatePriority());
        for (const char* tag : {"PlayerProjectile", "Rocket", "HumanControlled"})
            game::RegisterEntityTag(tag);
        // The looks (a billboard, the rocket's smoke) play no part in a flight.
        static FakePartClass* billboard = new FakePartClass("Billboard");
        static FakePartClass* effect = new FakePartClass("VisualFX");
        game::RegisterPartClassDefault(*billboard);
        game::RegisterPartClassDefault(*effect);
        game::World::instance().listeners().add(&keeper);
    }
    void TearDown() override
    {
        game::World::instance().listeners().remove(&keeper);
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        phys::world()->update(1000.0f / 60.0f);
        EntityTest::TearDown();
        phys::world()->stop();
    }
    // Prototypes outlive the fixture: every definition takes a fresh name.
    static std::string fresh(const char* stem)
    {
        static int n = 0;
        return std::string(stem) + std::to_string(n++);
    }
    // Defines the entity of that type from a content file (which may hold several) under a fresh
    // name of this fixture's own, so that its filter is read against these groups; the new name,
    // empty when the file has no such entity.
    std::string define_content(const char* file, const char* type)
    {
        const std::string text = content_text(file);
        const std::string name = std::string("type:s = \"") + type + "\"";
        const size_t at = text.find(name);
        const size_t begin = at != std::string::npos ? text.rfind("entity", at) : std::string::npos;
        if (begin == std::string::npos)
            return {};
        size_t end = text.find('{', begin);
        for (int depth = 0; end != std::string::npos && end < text.size(); ++end) {
            depth += text[end] == '{' ? 1 : text[end] == '}' ? -1 : 0;
            if (depth == 0)
                break;
        }
        if (end == std::string::npos || end >= text.size())
            return {};
        std::string entity = text.substr(begin, end + 1 - begin);
        const std::string renamed = fresh((std::string(type) + "-").c_str());
        entity.replace(at - begin, name.size(), "type:s = \"" + renamed + "\"");
        return define(entity) == 1 ? renamed : std::string();
    }
    // A sphere of radius 0.9 in that group.
    std::string target_of(const char* group)
    {
        const std::string target = fresh("target-");
        const int made =
            define("entity { type:s = \"" + target + "\" part { type:s = \"Collider\" collision { group:s = \"" +
                   group + "\" shape { type:s = \"Sphere\" extent { x = 0.9 } } } } }");
        return made == 1 ? target : std::string();
    }
    HitKeeper keeper;

private:
    da::Tree _app_config;
};

class PlayerShotTest : public ShotTest {
protected:
    void SetUp() override
    {
        ShotTest::SetUp();
        shot_type = define_content("config/entity/p-plasma-p1.tc", "P-Plasma-P1");
        ASSERT_FALSE(shot_type.empty());
    }
    std::string shot_type;
};

TEST_F(PlayerShotTest, the_plasma_meets_what_it_is_fired_at_and_passes_its_own_mount)
{
    const struct {
        const char* group;
        bool hit;
    } rows[] = {{"enemy", true},    {"world", true},        {"ground", true},  {"obstacle", true},
                {"trash", true},    {"destructible", true}, {"player", false}, {"pickup", false},
                {"trigger", false}, {"debris", false},      {"dead", false}};
    for (const auto& row : rows) {
        const std::string target = fresh("target-");
        ASSERT_EQ(define("entity { type:s = \"" + target + "\" part { type:s = \"Collider\" collision { group:s = \"" +
                         row.group + "\" shape { type:s = \"Sphere\" extent { x = 0.9 } } } } }"),
                  1);
        const Handle thing = spawn(target.c_str(), at(0.0f, 0.0f, 5.0f));
        phys::world()->update(1000.0f / 60.0f);
        keeper.points.clear();
        const Handle shot = spawn(shot_type.c_str());
        ASSERT_TRUE(game::IsEntityAlive(shot));
        // Half a second: 20 m at 40 m/s, short of the end of its life.
        for (int i = 0; i < 32 && game::IsEntityAlive(shot); ++i)
            game::UpdateEntities(1.0f / 64.0f);
        EXPECT_EQ(keeper.points.size(), row.hit ? 1u : 0u) << row.group;
        if (!keeper.points.empty()) {
            EXPECT_NEAR(keeper.points[0].z, 4.1f, 0.1f) << row.group;
        }
        EXPECT_EQ(game::IsEntityAlive(shot), !row.hit) << row.group;
        game::KillEntity(shot);
        game::KillEntity(thing);
        game::UpdateEntities(0.0f);
    }
}

// A small target (a drone's 0.9 sphere) that crosses the plasma's line on a straight course at
// its own speed, timed by when the shot would reach the crossing: moved to its place for the end
// of each step before the shots' update (as the mount is) or after it (as the enemies' behaviours
// move them), one physics update a step. At 1/64 s steps and at 160 ms frames (the shot flies 6.4
// m a frame, past the sphere) the same rows are met: those that cross the line within reach of
// the shot as it passes, never those that cross before or after it or pass beside it.
TEST_F(PlayerShotTest, a_small_target_crossing_the_shot_is_met_alike_at_short_and_long_steps)
{
    const struct {
        const char* what;
        Vector3 crossing; // where it is when the shot's tip reaches crossing.z
        Vector3 velocity; // metres a second
        f32 late;         // seconds it reaches the crossing after the shot does
        bool hit;
    } rows[] = {
        {"across at a drone's pace", Vector3(0, 0, 8), Vector3(10, 0, 0), 0.0f, true},
        {"across at a dash", Vector3(0, 0, 10), Vector3(-30, 0, 0), 0.0f, true},
        {"up through the line", Vector3(0, 0, 12), Vector3(0, 15, 0), 0.0f, true},
        {"across and towards the shot", Vector3(0, 0, 9), Vector3(12, 0, -12), 0.0f, true},
        {"head-on", Vector3(0, 0, 10), Vector3(0, 0, -20), 0.0f, true},
        {"across just within reach", Vector3(0, 0.8f, 8), Vector3(20, 0, 0), 0.0f, true},
        {"across behind the shot", Vector3(0, 0, 8), Vector3(10, 0, 0), 0.3f, false},
        {"across before the shot", Vector3(0, 0, 8), Vector3(10, 0, 0), -0.3f, false},
        {"across beside the line", Vector3(0, 1.6f, 8), Vector3(20, 0, 0), 0.0f, false},
        {"alongside the shot", Vector3(1.5f, 0, 8), Vector3(0, 0, 40), 0.0f, false},
    };
    const std::string target = target_of("enemy");
    ASSERT_FALSE(target.empty());
    const f32 speed = 40.0f;
    for (const auto& row : rows) {
        for (const bool moved_first : {true, false}) {
            // The hits at each step: whether one was made and the part it named.
            std::vector<std::pair<size_t, bool>> seen;
            for (const f32 dt : {1.0f / 64.0f, 0.16f}) {
                SCOPED_TRACE(std::string(row.what) + (moved_first ? ", moved before the shots" : ", moved after them") +
                             (dt > 0.1f ? ", 160 ms" : ", 1/64 s"));
                const f32 meet = (row.crossing.z - 0.25f) / speed + row.late;
                const auto place = [&](f32 t) { return row.crossing + row.velocity * (t - meet); };
                const Vector3 start = place(0.0f);
                const Handle thing = spawn(target.c_str(), at(start.x, start.y, start.z));
                phys::world()->update(1000.0f / 60.0f);
                keeper.points.clear();
                keeper.parts.clear();
                const Handle shot = spawn(shot_type.c_str());
                ASSERT_TRUE(game::IsEntityAlive(shot));
                Handle volume = game::InvalidHandle;
                game::FindPartByClass(&volume, thing, ShortName("Collider"));
                Vector3 where; // the target's place when the shot met it
                f32 t = 0.0f;
                for (int i = 0; t < 0.8f && game::IsEntityAlive(shot); ++i) {
                    t = f32(i + 1) * dt;
                    if (moved_first)
                        game::SetEntityPosition(thing, place(t));
                    game::UpdateEntities(dt);
                    where = position(thing);
                    if (!moved_first)
                        game::SetEntityPosition(thing, place(t));
                    phys::world()->update(dt * 1000.0f);
                }
                const bool met = keeper.points.size() == 1 && keeper.parts[0] == volume;
                EXPECT_EQ(met, row.hit);
                EXPECT_LE(keeper.points.size(), 1u);
                // On the sphere where it stood.
                if (met) {
                    EXPECT_NEAR((keeper.points[0] - where).length(), 0.9f, 0.05f);
                }
                EXPECT_EQ(game::IsEntityAlive(shot), !met);
                seen.emplace_back(keeper.points.size(), met);
                game::KillEntity(shot);
                game::KillEntity(thing);
                game::UpdateEntities(0.0f);
            }
            EXPECT_EQ(seen[0], seen[1]) << row.what;
        }
    }
}

// The shots the enemies' weapons fire: the turrets' rocket and ball (the hail storm's too), the
// boss's beam, the drones' beam and the guardian's rocket and ball.
const struct {
    const char* file;
    const char* type;
} kEnemyShots[] = {{"config/entity/turrets.tc", "R-Rocket-E1"}, {"config/entity/turrets.tc", "R-Ball-S1"},
                   {"config/entity/turrets.tc", "R-Beam-S4"},   {"config/entity/beam-p1.tc", "beam-p1"},
                   {"config/entity/rocket-e4.tc", "rocket-e4"}, {"config/entity/ball-s1.tc", "ball-s1"}};

using EnemyShotTest = ShotTest;

TEST_F(EnemyShotTest, an_enemy_shot_meets_the_mount_and_the_level_and_nothing_else)
{
    const struct {
        const char* group;
        bool hit;
    } rows[] = {{"player", true},  {"world", true},    {"ground", true},      {"obstacle", true}, {"enemy", false},
                {"pickup", false}, {"trigger", false}, {"projectile", false}, {"debris", false},  {"dead", false}};
    for (const auto& shot_row : kEnemyShots) {
        SCOPED_TRACE(shot_row.type);
        const std::string shot_type = define_content(shot_row.file, shot_row.type);
        ASSERT_FALSE(shot_type.empty());
        for (const auto& row : rows) {
            const std::string target = target_of(row.group);
            ASSERT_FALSE(target.empty());
            const Handle thing = spawn(target.c_str(), at(0.0f, 0.0f, 5.0f));
            phys::world()->update(1000.0f / 60.0f);
            const Handle shot = spawn(shot_type.c_str());
            ASSERT_TRUE(game::IsEntityAlive(shot));
            // Half a second: 9 m and more at the slowest shot's 18 m/s, short of every shot's life.
            for (int i = 0; i < 32 && game::IsEntityAlive(shot); ++i)
                game::UpdateEntities(1.0f / 64.0f);
            EXPECT_EQ(game::IsEntityAlive(shot), !row.hit) << row.group;
            game::KillEntity(shot);
            game::KillEntity(thing);
            game::UpdateEntities(0.0f);
        }
    }
}

// One shot down a line of an enemy, a pickup and a trigger before the mount: it flies through the
// first three and ends at the mount, 0.9 short of its centre.
TEST_F(EnemyShotTest, an_enemy_shot_passes_an_enemy_a_pickup_and_a_trigger_and_ends_at_the_mount)
{
    const std::string enemy = target_of("enemy"), pickup = target_of("pickup"), trigger = target_of("trigger");
    const std::string mount = target_of("player");
    ASSERT_FALSE(enemy.empty() || pickup.empty() || trigger.empty() || mount.empty());
    for (const auto& shot_row : kEnemyShots) {
        SCOPED_TRACE(shot_row.type);
        const std::string shot_type = define_content(shot_row.file, shot_row.type);
        ASSERT_FALSE(shot_type.empty());
        const Handle things[4] = {
            spawn(enemy.c_str(), at(0.0f, 0.0f, 4.0f)), spawn(pickup.c_str(), at(0.0f, 0.0f, 7.0f)),
            spawn(trigger.c_str(), at(0.0f, 0.0f, 10.0f)), spawn(mount.c_str(), at(0.0f, 0.0f, 13.0f))};
        phys::world()->update(1000.0f / 60.0f);
        const Handle shot = spawn(shot_type.c_str());
        ASSERT_TRUE(game::IsEntityAlive(shot));
        // A second and a half: 27 m at the slowest shot's 18 m/s, past the mount had it not ended there.
        Vector3 last;
        for (int step = 0; step < 96 && game::IsEntityAlive(shot); ++step) {
            Matrix4 m;
            game::GetEntityXform(&m, shot);
            last = m.get_translation();
            game::UpdateEntities(1.0f / 64.0f);
        }
        EXPECT_FALSE(game::IsEntityAlive(shot));
        // Its last position before the end lies past the pickup and short of the mount's sphere (the
        // longest shot reaches 1.5 ahead of its position and flies at most 1.1 m a step).
        EXPECT_GT(last.z, 9.0f);
        EXPECT_LT(last.z, 12.1f);
        for (const Handle h : things) {
            EXPECT_TRUE(game::IsEntityAlive(h));
            game::KillEntity(h);
        }
        game::KillEntity(shot);
        game::UpdateEntities(0.0f);
    }
}

} // namespace
} // namespace tarnel::test
