// The entity system's start (the 21 engine classes, pool sizes) and update (class order, life
// times, the watch of changed entity files, watched paths).
#include "Core/io/io_FileSystem.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_DebugPart.h"
#include "g_EntityTestSupport.h"

#include <filesystem>
#include <limits>
#include <thread>

namespace tarnel::test {
namespace {

using game::Handle;

// This suite sits on PartTest instead of EntityTest, whose set-up already registers three fakes
// and starts the entity system. Here each test makes that start itself, after choosing what is
// provided or configured.
class EntitySystemStart : public PartTest {};

// The order is read from the shared call log: a fake appends its name with ".update" when updated,
// so one pass leaves the sequence in which the classes were visited.
TEST_F(EntitySystemStart, fakes_under_the_21_names_update_by_priority_then_registry_slot)
{
    // Each fake is held by pointer so that its address stays put while the vector grows;
    // ProvidePartClass is handed a reference to it.
    std::vector<std::unique_ptr<FakePartClass>> fakes;
    const game::EnginePartClassRow* rows = game::EnginePartClassTable();
    for (u32 i = 0; i < game::EnginePartClassCount; ++i) {
        fakes.push_back(std::make_unique<FakePartClass>(rows[i].name));
        EXPECT_TRUE(game::ProvidePartClass(rows[i].name, *fakes.back()));
    }
    // A name that is not in the table is refused. The fake passed along only fills the reference
    // parameter.
    EXPECT_FALSE(game::ProvidePartClass("Teapot", *fakes.back()));
    game::StartEntitySystem(nullptr);
    // Calls logged before this point are dropped, so the list below holds one update pass and
    // nothing else.
    fake_calls().clear();
    game::UpdateEntities(0.25f);
    // Higher priorities come first: Collider with 1100 is near the front and Behaviour with 900
    // closes the list. The whole list is compared, so a missing, doubled or extra call fails as
    // well as a swapped one.
    const std::vector<std::string> expected = {
        "RigidBody",     "Collider",     "SimulatedMotion", "Debug",          "FixedConstraint",  "ParticleSystem",
        "Sound3D",       "Projectile",   "SkeletalTracker", "XformAnimation", "KeyframedMotion",  "Billboard",
        "StaticMesh",    "StaticScene",  "SpineModel",      "VisualFX",       "SegmentBillboard", "Animation",
        "BreakableMesh", "SkeletalMesh", "Behaviour"};
    std::vector<std::string> order;
    // Cuts each entry at the dot: "RigidBody.update" becomes "RigidBody".
    for (const std::string& c : fake_calls())
        order.push_back(c.substr(0, c.find('.')));
    EXPECT_EQ(order, expected);
    EXPECT_EQ(fakes[0]->last_dt, 0.25f);
    // One update also asks the class once to collect its zombies.
    EXPECT_EQ(fakes[0]->collections, 1u);
    EXPECT_EQ(PartClassUpdatePriority(ShortName("Behaviour")), 900);
    EXPECT_EQ(PartClassUpdatePriority(ShortName("Collider")), 1100);
}

TEST_F(EntitySystemStart, an_empty_row_is_skipped_with_a_note_and_the_framework_classes_register)
{
    // Only the framework's own classes are provided here, so the remaining table rows stay empty.
    game::ProvideFrameworkPartClasses();
    game::StartEntitySystem(nullptr);
    EXPECT_EQ(count('i', "no \"Animation\" part class provided, skipped\n"), 1);
    // 21 rows less the 19 skipped leaves two classes, Debug and Behaviour, which the next checks
    // look up.
    EXPECT_EQ(count('i', "skipped\n"), 19);
    EXPECT_NE(game::PartClassRegistry::instance().find(ShortName("Debug").id()), nullptr);
    // The priority belongs to the name: it is the same 900 that the fake called Behaviour had, and
    // a fake states no priority.
    EXPECT_EQ(PartClassUpdatePriority(ShortName("Behaviour")), 900);
    EXPECT_EQ(game::PartClassRegistry::instance().find(ShortName("Animation").id()), nullptr);
}

TEST_F(EntitySystemStart, part_pool_sizes_that_no_pool_can_take_are_refused)
{
    // One good default, one good size of its own (Debug, 64) and three bad ones: below zero,
    // 1048575, which is 2^20 - 1, and 2000000.
    const da::Node* node = parse("entity\n{\n part_pool_size\n {\n  default = 300\n  Mesh = -5\n  Brain = 1048575\n"
                                 "  Light = 2000000\n  Debug = 64\n }\n}\n",
                                 "entity");
    ASSERT_NE(node, nullptr);
    // A binary configuration can carry what the text cannot: a size that is not finite.
    const u32 sizes = node->find_child("part_pool_size")->id();
    // The attribute goes into the tree the node came from, and has to be there before the start
    // reads the sizes.
    trees.back()->add_attribute(sizes, "Behaviour")->set_number(std::numeric_limits<f32>::infinity());
    game::StartEntitySystem(node);
    EXPECT_EQ(game::PartClassRegistry::instance().default_pool_size(), 300u);
    EXPECT_EQ(count('W', "part_pool_size \"Mesh\""), 1);
    EXPECT_EQ(count('W', "part_pool_size \"Brain\""), 1);
    EXPECT_EQ(count('W', "part_pool_size \"Light\""), 1);
    // This check includes the printed value, so the warning must show the size as inf.
    EXPECT_EQ(count('W', "part_pool_size \"Behaviour\" = inf refused"), 1);
    // Both classes are registered after the start, so the log lines below show which size the
    // configuration left for each name: Mesh lost its -5 and gets the default 300, Debug keeps 64.
    FakePartClass mesh("Mesh"), debug("Debug");
    forget();
    game::RegisterPartClassDefault(mesh);
    game::RegisterPartClassDefault(debug);
    EXPECT_TRUE(logged('i', "added \"Mesh\" part-class (pool-sz= 300)\n"));
    EXPECT_TRUE(logged('i', "added \"Debug\" part-class (pool-sz= 64)\n"));
}

using EntityUpdate = EntityTest;

// The steps add up to 0.2, 0.4 and 0.6 seconds; only the third sum is past 0.5.
TEST_F(EntityUpdate, a_life_of_half_a_second_at_steps_of_a_fifth_ends_in_the_third_update)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"spark\"\n life_duration = 0.5\n part\n {\n  type:s = \"Mesh\"\n }\n}\n"),
              1);
    const Handle h = spawn("spark");
    game::UpdateEntities(0.2f);
    game::UpdateEntities(0.2f);
    EXPECT_TRUE(game::IsEntityAlive(h));
    // The timed entity has one entry in the life time list, and the entry must go when the life
    // ends.
    EXPECT_EQ(game::EntityLifeTimeList().count(), 1u);
    game::UpdateEntities(0.2f);
    EXPECT_FALSE(game::IsEntityAlive(h));
    EXPECT_EQ(game::EntityLifeTimeList().count(), 0u);
    EXPECT_EQ(cls("Mesh").destroyed.size(), 1u);
    EXPECT_EQ(game::EntityPool::used_count(), 0u); // collected in the same update
}

// The poll runs about once a second of update time, not of real time, so the steps passed to
// UpdateEntities decide when the file is looked at.
TEST_F(EntityUpdate, a_file_touched_twice_within_a_second_is_read_once)
{
    TempDir dir;
    const std::string file = dir / "units.tc";
    // The life time serves as a version number: the prototype's life_duration later tells which
    // text was read.
    const auto text = [](int life) {
        return "entity\n{\n type:s = \"unit\"\n life_duration = " + std::to_string(life) +
               "\n part\n {\n  type:s = \"Mesh\"\n }\n}\n";
    };
    write_bytes(file, text(1));
    game::LoadEntityConfig(file.c_str());
    ASSERT_EQ(game::WatchedFileCount(), 1u);
    game::UpdateEntities(1.01f); // the first poll: nothing changed
    // The write time is set by hand to a different future second for each version, so the change
    // shows even when the writes follow each other faster than the file clock ticks.
    const auto touch = [&](int life, int seconds_later) {
        write_bytes(file, text(life));
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() +
                                                   std::chrono::seconds(seconds_later));
    };
    touch(2, 10);
    // 0.4 and 0.8 seconds stay below the poll interval; the third step reaches 1.2.
    game::UpdateEntities(0.4f);
    touch(3, 11);
    game::UpdateEntities(0.4f);
    EXPECT_TRUE(cls("Mesh").reloaded.empty());
    game::UpdateEntities(0.4f); // a second has passed: one read, of the latest text
    // The uid is 0 because the fake numbers its descriptions from 0 and this prototype has one
    // part.
    EXPECT_EQ(cls("Mesh").reloaded, std::vector<u32>{0});
    EXPECT_EQ(game::FindPrototype(ShortName("unit"))->life_duration, 3.0f);
    game::UpdateEntities(1.1f); // unchanged since: not read again
    EXPECT_EQ(cls("Mesh").reloaded.size(), 1u);
}

TEST_F(EntityUpdate, paths_over_251_characters_are_not_watched_and_a_path_is_watched_once)
{
    // 5 characters of "/tmp/", 247 letters and 3 of ".tc" make 255, which is over the limit.
    const std::string long_path = "/tmp/" + std::string(247, 'a') + ".tc";
    game::AddWatchedFile(long_path.c_str());
    EXPECT_EQ(game::WatchedFileCount(), 0u);
    EXPECT_TRUE(logged('W', "characters not watched (at most 251)"));
    game::AddWatchedFile("/tmp/Units.tc");
    // The same path with other separators and letter case must count as the one already watched.
    game::AddWatchedFile("\\tmp\\units.tc");
    EXPECT_EQ(game::WatchedFileCount(), 1u);
}

// Two entity fixtures in a row, as one process runs them: the first one's fakes, deleted with
// it, must not stay in the registry for the next update.
TEST(EntityFixtureReuse, the_fakes_of_a_finished_fixture_leave_the_registry)
{
    // TestBody is pure virtual in the gtest base, so it needs a body before a fixture can be made
    // by hand. The other methods open the protected set-up, tear-down and fake lookup to the test.
    struct Run : EntityTest {
        void TestBody() override {}
        void set_up() { SetUp(); }
        void tear_down() { TearDown(); }
        game::PartClass* brain() { return &cls("Brain"); }
    };
    const u32 brain = ShortName("Brain").id();
    const game::PartClassRegistry::Entry* was = game::PartClassRegistry::instance().find(brain);
    // Only the class pointer is kept, since the registry is rewritten inside the loop. Null stands
    // for no class under that name.
    game::PartClass* before = was != nullptr ? was->part_class : nullptr;
    for (int i = 0; i < 2; ++i) {
        auto run = std::make_unique<Run>();
        run->set_up();
        const game::PartClassRegistry::Entry* in = game::PartClassRegistry::instance().find(brain);
        ASSERT_NE(in, nullptr);
        // In the second round this also shows that the new fake took the place, not the one
        // deleted in the first.
        EXPECT_EQ(in->part_class, run->brain());
        run->tear_down();
        run.reset();
        const game::PartClassRegistry::Entry* after = game::PartClassRegistry::instance().find(brain);
        EXPECT_EQ(after != nullptr ? after->part_class : nullptr, before);
    }
    // An update walks the registered classes, so a fake left behind would be called here after its
    // deletion.
    game::UpdateEntities(0.0f);
}

} // namespace
} // namespace tarnel::test
