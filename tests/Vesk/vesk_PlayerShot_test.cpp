// The player's plasma shot as the game's content defines it, in a physics world with the game's
// collision groups: fired along +Z at a sphere of each group 5 m ahead, it meets enemies, the
// level's walls and ground, obstacles, trash and destructibles, and passes through the mount
// that fires it, pickups, triggers, debris and the dead. Steps of 1/64 s.
#include "Core/io/io_MemStream.h"
#include "Engine/Game/g_EntityPart_Collider.h"
#include "Engine/Game/g_EntityPart_Projectile.h"
#include "Engine/Game/g_World.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Game/g_EntityTestSupport.h"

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
        if (e.id == ShortName("quarn.BulletHit"))
            points.push_back(e.get_vector3(core::hash_string("point")));
    }
    std::vector<Vector3> points;
};

class PlayerShotTest : public EntityTest {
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
        game::RegisterEntityTag("PlayerProjectile");
        static FakePartClass* billboard = new FakePartClass("Billboard");
        game::RegisterPartClassDefault(*billboard);
        game::World::instance().listeners().add(&keeper);
        // The prototype under a name of this fixture's own: its filter is read against these groups.
        std::string shot = content_text("config/entity/p-plasma-p1.tc");
        const std::string name = "type:s = \"P-Plasma-P1\"";
        const size_t at = shot.find(name);
        ASSERT_NE(at, std::string::npos);
        shot_type = fresh("P-Plasma-P1-");
        shot.replace(at, name.size(), "type:s = \"" + shot_type + "\"");
        ASSERT_EQ(define(shot), 1);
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
    std::string shot_type;
    HitKeeper keeper;

private:
    da::Tree _app_config;
};

TEST_F(PlayerShotTest, the_plasma_meets_what_it_is_fired_at_and_passes_its_own_mount)
{
    const struct {
        const char* group;
        bool hit;
    } rows[] = {{"enemy", true},   {"world", true},  {"ground", true},  {"obstacle", true},
                {"trash", true},   {"destructible", true}, {"player", false}, {"pickup", false},
                {"trigger", false}, {"debris", false}, {"dead", false}};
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
        if (!keeper.points.empty())
            EXPECT_NEAR(keeper.points[0].z, 4.1f, 0.1f) << row.group;
        EXPECT_EQ(game::IsEntityAlive(shot), !row.hit) << row.group;
        game::KillEntity(shot);
        game::KillEntity(thing);
        game::UpdateEntities(0.0f);
    }
}

} // namespace
} // namespace tarnel::test
