// Entities: spawning (parts, transform, variables, spawn event, unknown types, the part limit),
// killing (children, parts whose creation failed), KillEntitiesBeyond and the part operations.
#include "Engine/Game/g_DebugPart.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_World.h"
#include "Engine/Visualization30/v3_NullNode.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "g_EntityTestSupport.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using game::Handle;
using game::InvalidHandle;

// Reads, when the spawn event arrives, what the new entity already has.
class SpawnWatcher final : public game::EventListener {
public:
    // Asks the entity system while the event is being delivered, so the fields show what was ready
    // at that moment. The entity is overwritten by each event but the part handles add up, so one
    // watcher suits one spawn.
    void on_event(const game::Event& event) override
    {
        entity = event.get_handle(core::hash_string("entity"));
        parts = game::GetPartCount(entity);
        for (u32 i = 0; i < parts; ++i)
            handles.push_back(game::GetPartByIndex(nullptr, entity, i));
        Matrix4 m;
        game::GetEntityXform(&m, entity);
        where = m.get_translation();
        name = event.id.c_str();
    }
    Handle entity = InvalidHandle;
    u32 parts = 0;
    std::vector<Handle> handles;
    Vector3 where;
    std::string name;
};

// Builds the text of one prototype with n Mesh parts. Results can be joined into one text, because
// define registers each top-level node.
std::string repeated_parts(const char* type, int n)
{
    std::string text = std::string("entity\n{\n type:s = \"") + type + "\"\n";
    for (int i = 0; i < n; ++i)
        text += " part\n {\n  type:s = \"Mesh\"\n }\n";
    return text + "}\n";
}

using EntitySpawn = EntityTest;

TEST_F(EntitySpawn, a_spawn_event_listener_sees_the_parts_and_the_transform)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"drone\"\n spawn_event:s = \"drone.spawned\"\n"
                     " part\n {\n  type:s = \"Mesh\"\n  id:s = \"body\"\n }\n part\n {\n  type:s = \"Brain\"\n }\n}\n"),
              1);
    SpawnWatcher watcher;
    game::World::instance().add(&watcher);
    const Handle h = spawn("drone", at(1, 2, 3));
    // The watcher is a local, so it leaves the world before the first assertion that could end the
    // test early.
    game::World::instance().remove(&watcher);

    ASSERT_NE(h, InvalidHandle);
    EXPECT_EQ(watcher.name, "drone.spawned");
    EXPECT_EQ(watcher.entity, h);
    EXPECT_EQ(watcher.parts, 2u);
    // The parts come in the order of the prototype text, Mesh before Brain.
    EXPECT_EQ(watcher.handles, (std::vector<Handle>{cls("Mesh").live[0], cls("Brain").live[0]}));
    EXPECT_EQ(watcher.where.x, 1.0f);
    EXPECT_EQ(watcher.where.z, 3.0f);
    // Every part was told its world transform and that it was added.
    ASSERT_EQ(cls("Mesh").xforms.size(), 1u);
    EXPECT_EQ(cls("Mesh").xforms[0].world.get_translation().y, 2.0f);
    EXPECT_EQ(cls("Brain").added.size(), 1u);
    // "body" is the id given to the part in the text, which is separate from its class name.
    EXPECT_EQ(game::GetPart(nullptr, h, ShortName("body")), cls("Mesh").live[0]);
    // The owner is known because the fake's create_part enters the new part in the owner table, as
    // part of its duty as a class.
    EXPECT_EQ(game::GetPartOwnerV(cls("Brain").live[0]), h);
    EXPECT_STREQ(game::GetEntityType(h)->c_str(), "drone");
}

TEST_F(EntitySpawn, parts_hang_on_the_entity_node_and_draw_into_the_scene_game_entity)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"lamp\"\n part\n {\n  type:s = \"Light\"\n }\n}\n"), 1);
    const Handle h = spawn("lamp", at(0, 7, 0));
    viz3::Node3D* node = game::GetEntityNode(h);
    ASSERT_NE(node, nullptr);
    // create_part was handed the entity's own node.
    EXPECT_EQ(cls("Light").last_node, node);
    EXPECT_STREQ(node->type_name().c_str(), "Null");
    EXPECT_EQ(node->world_position().y, 7.0f);
    ASSERT_NE(cls("Light").last_scene, nullptr);
    EXPECT_STREQ(cls("Light").last_scene->name(), "game.Entity");
    f32 box[6];
    game::GetEntityBounds(h, box);
    EXPECT_EQ(box[0], -5000.0f);
    EXPECT_EQ(box[5], 5000.0f);
    game::KillEntity(h);
    // The node is already gone after the kill; no update has run to collect the entity.
    EXPECT_EQ(game::GetEntityNode(h), nullptr);
}

// The prototype sets speed to 12 and a name, and the request overrides the speed alone.
TEST_F(EntitySpawn, an_override_replaces_the_prototype_value_and_leaves_the_others)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"drone\"\n var\n {\n  speed = 12\n  name:s = \"drone\"\n }\n}\n"), 1);
    const u32 speed = core::hash_string("speed");
    const u32 name = core::hash_string("name");
    game::PropSet overrides;
    overrides.set_float(speed, "speed", 20.0f);
    game::SpawnRequest request;
    request.type = ShortName("drone");
    // The request holds a pointer, so the overrides have to live until SpawnEntity returns.
    request.vars = &overrides;
    const Handle fast = game::SpawnEntity(nullptr, request);
    // Spawned after the overridden one, this entity shows that the override did not change the
    // prototype.
    const Handle plain = spawn("drone");

    f32 v = 0.0f;
    EXPECT_TRUE(game::GetEntityVar(fast, speed, &v));
    EXPECT_EQ(v, 20.0f);
    EXPECT_TRUE(game::GetEntityVar(plain, speed, &v));
    EXPECT_EQ(v, 12.0f);
    const char* text = nullptr;
    EXPECT_TRUE(game::GetEntityVarText(fast, name, &text));
    EXPECT_STREQ(text, "drone");
}

TEST_F(EntitySpawn, an_unknown_type_is_logged_and_uses_no_pool_slot)
{
    // The count is taken before the try, so the test compares a difference and does not rely on an
    // empty pool.
    const u32 used = game::EntityPool::used_count();
    EXPECT_EQ(spawn("ghost"), InvalidHandle);
    EXPECT_TRUE(logged('E', "can't spawn entity of unknown type \"ghost\"\n"));
    EXPECT_EQ(game::EntityPool::used_count(), used);
}

// Past the entity limit a spawn answers no handle: the pool says so once a frame, and no try is
// an assertion with its call stack.
TEST_F(EntitySpawn, spawning_past_the_entity_limit_is_one_warning_a_frame)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"drone\"\n}\n"), 1);
    forget();
    std::vector<Handle> made;
    // Spawns until the first refusal. The bound of 1100 ends the loop if no refusal comes, and the
    // assertion below then fails.
    for (u32 i = 0; i < 1100 && (made.empty() || made.back() != InvalidHandle); ++i)
        made.push_back(spawn("drone"));
    ASSERT_EQ(made.back(), InvalidHandle);
    // The last entry is the refused spawn, so it does not count.
    const u32 limit = u32(made.size() - 1);
    // No update runs between these tries, so all 50 fall in the same frame as the first refusal
    // and add no warning.
    for (u32 i = 0; i < 50; ++i)
        EXPECT_EQ(spawn("drone"), InvalidHandle);
    EXPECT_EQ(count('W', "can't alloc more than"), 1);
    EXPECT_TRUE(asserts.expressions.empty());
    EXPECT_EQ(game::EntityPool::used_count(), limit);
    // The list ends with InvalidHandle, which KillEntity takes as nothing to do.
    for (Handle h : made)
        game::KillEntity(h);
}

// The entity pool configured past the default before its first entity takes every spawn up to its
// size, and refuses the next. A process of its own: this one made its entities long ago.
TEST_F(EntitySpawn, an_entity_pool_configured_larger_takes_the_spawns_past_the_default)
{
    // In this style gtest starts the test program anew for the child instead of only forking, so
    // the child's pool has not been made by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 needs exactly 1500 spawns and a capacity of 1500.
    // The loop may go up to 1600, so a pool that takes too many is caught too.
    EXPECT_EXIT(
        {
            const da::Node* node = parse("entity\n{\n entity_pool_size = 1500\n}\n", "entity");
            game::StartEntitySystem(node);
            define("entity\n{\n type:s = \"drone\"\n}\n");
            u32 made = 0;
            while (made < 1600 && spawn("drone") != InvalidHandle)
                ++made;
            // Not the exit handlers: the entities stay.
            std::_Exit(made == 1500 && game::EntityPool::core().capacity() == 1500 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(EntitySpawn, the_25th_part_is_refused_and_a_full_prototype_gets_no_debug_part)
{
    // The fixture registers only Mesh, Brain and Light, so the debug class has to be added for its
    // part to be created.
    game::RegisterPartClassDefault(game::DebugPartClass::instance());
    // With debugging on, "almost" grows from 23 to 24 parts by its debug part, while "full" has 24
    // already and no room for one.
    ASSERT_EQ(define(repeated_parts("full", 24) + repeated_parts("almost", 23)), 2);
    game::SetEntityDebugging(true);
    const Handle full = spawn("full");
    const Handle almost = spawn("almost");
    // The switch is global, so it goes off again before the checks to keep later spawns free of
    // debug parts.
    game::SetEntityDebugging(false);

    EXPECT_EQ(game::GetPartCount(full), 24u);
    EXPECT_EQ(game::GetPartCount(almost), 24u);
    // The debug part comes after the 23 parts of the prototype, in the last slot.
    EXPECT_EQ(game::GetPartClassByIndex(almost, 23), ShortName("Debug").id());
    EXPECT_NE(game::FindPartByClass(nullptr, almost, ShortName("Debug")), InvalidHandle);
    EXPECT_EQ(game::FindPartByClass(nullptr, full, ShortName("Debug")), InvalidHandle);

    forget();
    EXPECT_EQ(game::AddPart(nullptr, full, ShortName("Brain"), 0), InvalidHandle);
    EXPECT_TRUE(logged('E', "entity can't have more than 24 parts, ignoring AddPart\n"));
    EXPECT_EQ(game::GetPartCount(full), 24u);
    // Index 24 is one past the last part and answers no handle.
    EXPECT_EQ(game::GetPartByIndex(nullptr, full, 24), InvalidHandle);
}

TEST_F(EntitySpawn, removing_a_part_keeps_the_order_of_the_others)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"trio\"\n part\n {\n  type:s = \"Mesh\"\n }\n"
                     " part\n {\n  type:s = \"Brain\"\n }\n part\n {\n  type:s = \"Light\"\n }\n}\n"),
              1);
    const Handle h = spawn("trio");
    EXPECT_TRUE(game::RemovePart(h, cls("Brain").live[0]));
    // The fake keeps destroyed handles in its live list, so the same handle can be passed again;
    // the second removal finds nothing and answers false.
    EXPECT_FALSE(game::RemovePart(h, cls("Brain").live[0]));
    EXPECT_EQ(game::GetPartCount(h), 2u);
    EXPECT_EQ(game::GetPartClassByIndex(h, 0), ShortName("Mesh").id());
    // Light moved down from index 2 to 1, so the gap was closed without swapping parts.
    EXPECT_EQ(game::GetPartClassByIndex(h, 1), ShortName("Light").id());
    // Past the last part the class id is 0.
    EXPECT_EQ(game::GetPartClassByIndex(h, 2), 0u);
    const Handle added = game::AddPart(nullptr, h, ShortName("Mesh"), 0);
    ASSERT_NE(added, InvalidHandle);
    // Takes the Mesh from the prototype and the one just added in a single call, leaving Light
    // alone.
    game::RemovePartsOfClass(h, ShortName("Mesh"));
    EXPECT_EQ(game::GetPartCount(h), 1u);
    EXPECT_EQ(cls("Mesh").destroyed.size(), 2u);
    EXPECT_EQ(game::GetPart(nullptr, h, ShortName("nothing")), InvalidHandle);
    EXPECT_TRUE(logged('E', "has no part with id \"nothing\"\n"));
}

using EntityKill = EntityTest;

TEST_F(EntityKill, children_survive_their_parent_where_they_were_and_killing_a_child_unlinks_it)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"box\"\n}\n"), 1);
    const Handle parent = spawn("box", at(10, 0, 0));
    const Handle child = spawn("box", at(1, 2, 3));
    const Handle other = spawn("box", at(0, 1, 0));
    game::AttachEntity(parent, child);
    game::AttachEntity(parent, other);
    // Attaching keeps the child's own transform and reads it as relative to the parent: 10 + 1 =
    // 11.
    EXPECT_EQ(position(child).x, 11.0f);

    game::KillEntity(other);
    // The killed child has left the parent's list, so only the other one remains for the parent's
    // own kill to handle.
    EXPECT_EQ(game::EntityPool::get(parent)->children.count(), 1u);
    game::KillEntity(parent);
    EXPECT_FALSE(game::IsEntityAlive(parent));
    ASSERT_TRUE(game::IsEntityAlive(child));
    // The world position is carried over into the child's own transform. Without that it would
    // fall back to x = 1.
    EXPECT_EQ(position(child).x, 11.0f);
    EXPECT_EQ(position(child).z, 3.0f);
    EXPECT_EQ(game::EntityPool::get(child)->parent, nullptr);
    // Moving the former child now moves it alone.
    game::SetEntityPosition(child, Vector3(0, 0, 0));
    EXPECT_EQ(position(child).x, 0.0f);
}

// The failed part keeps its slot in the entity, and each operation that walks the parts has to
// pass over it.
TEST_F(EntityKill, a_part_whose_creation_failed_is_never_handed_to_its_class)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"half\"\n part\n {\n  type:s = \"Mesh\"\n }\n"
                     " part\n {\n  type:s = \"Brain\"\n }\n}\n"),
              1);
    cls("Brain").fail_create = true;
    const Handle h = spawn("half");
    ASSERT_NE(h, InvalidHandle);
    // Both slots count, and the second one holds InvalidHandle.
    EXPECT_EQ(game::GetPartCount(h), 2u);
    EXPECT_EQ(game::GetPartByIndex(nullptr, h, 1), InvalidHandle);
    // The transform, the dump and the kill each visit all parts, so together they try the three
    // ways a bad handle could reach the Brain class.
    game::SetEntityXform(h, at(5, 5, 5));
    game::DumpEntity(h, 0);
    game::KillEntity(h);
    EXPECT_TRUE(cls("Brain").xforms.empty());
    EXPECT_TRUE(cls("Brain").dumped.empty());
    EXPECT_TRUE(cls("Brain").destroyed.empty());
    // Mesh was told a transform twice, once by the spawn and once by SetEntityXform.
    EXPECT_EQ(cls("Mesh").xforms.size(), 2u);
    EXPECT_EQ(cls("Mesh").destroyed.size(), 1u);
}

// A mesh whose child removals land in the shared call list.
game::SkeletalMeshOps recording_mesh_ops()
{
    // The braces clear every operation that is not set below.
    game::SkeletalMeshOps ops{};
    ops.attach_child_to_bone = [](void*, viz3::Node3D*, const char* name, u32, const Matrix4&) {
        fake_calls().push_back(std::string("mesh.attach ") + name);
    };
    ops.remove_child = [](void*, viz3::Node3D*) { fake_calls().push_back("mesh.remove_child"); };
    return ops;
}

// Removal of the child needs the mesh, so it must come before the class destroys the part that
// holds it. The mesh operations and the fake write to the same log, which makes the order between
// them visible.
TEST_F(EntityKill, a_socket_child_leaves_the_mesh_before_the_mesh_part_is_destroyed)
{
    // Owned by the fixture: the entities still alive at tear-down reach it.
    classes["SkeletalMesh"] = std::make_unique<FakePartClass>("SkeletalMesh", 22);
    FakePartClass& mesh_class = cls("SkeletalMesh");
    // Only the address matters. The fake returns it for the query "GetSkeletalMesh", and the
    // recording operations do not look at it.
    int mesh_object = 0;
    mesh_class.mesh = &mesh_object;
    game::RegisterPartClassDefault(mesh_class);
    const game::SkeletalMeshOps ops = recording_mesh_ops();
    game::set_skeletal_mesh_ops(&ops);
    ASSERT_EQ(define("entity\n{\n type:s = \"mech\"\n part\n {\n  type:s = \"SkeletalMesh\"\n }\n}\n"
                     "entity\n{\n type:s = \"gun\"\n}\n"),
              2);
    const Handle mech = spawn("mech");
    const Handle gun = spawn("gun");
    ASSERT_TRUE(game::AttachEntityToSocket(mech, gun, "hand", 0));
    // Drops the creation and the attachment, so that only the calls made by the kill remain.
    fake_calls().clear();
    game::KillEntity(mech);
    // The operations are a local of this test, so the global pointer to them is taken back before
    // it goes out of scope.
    game::set_skeletal_mesh_ops(nullptr);
    EXPECT_EQ(fake_calls(), (std::vector<std::string>{"mesh.remove_child", "SkeletalMesh.destroy"}));
    EXPECT_TRUE(game::IsEntityAlive(gun));
    // The gun outlives the mech and must no longer be marked as hanging on a mesh.
    EXPECT_EQ(game::EntityPool::get(gun)->flags & game::Entity::FlagOnSkeletalMesh, 0);
}

TEST_F(EntityKill, a_dead_handle_kills_nothing_also_after_its_slot_was_reused)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"box\"\n part\n {\n  type:s = \"Mesh\"\n }\n}\n"), 1);
    const Handle old = spawn("box");
    game::KillEntity(old);
    game::KillEntity(old); // killed, not yet collected
    EXPECT_EQ(cls("Mesh").destroyed.size(), 1u);
    // Collects the entity, so the next spawn can take its slot.
    game::UpdateEntities(0.0f);
    const Handle fresh = spawn("box");
    // Both handles now name the same slot and differ only in the rest of their bits, which is the
    // case the test is about.
    ASSERT_EQ(game::handle_index(fresh), game::handle_index(old));
    game::KillEntity(old);
    game::KillEntity(InvalidHandle);
    EXPECT_TRUE(game::IsEntityAlive(fresh));
    // Still one: neither the repeated kills nor the stale handle destroyed a Mesh part again.
    EXPECT_EQ(cls("Mesh").destroyed.size(), 1u);
    EXPECT_TRUE(asserts.expressions.empty());
}

// The variable kill_distance of an entity takes the place of the distance passed to the call.
TEST_F(EntityKill, kill_entities_beyond_keeps_those_within_their_kill_distance)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"rock\"\n}\n"
                     "entity\n{\n type:s = \"sticky\"\n var\n {\n  kill_distance = 20\n }\n}\n"),
              2);
    struct Case {
        const char* type;
        f32 z;
        bool survives;
    };
    // The plane stands at z 100 and faces +z. At z 85 an entity is 15 behind it, beyond the limit
    // of 10 but within the 20 of "sticky". At 95 it is 5 behind, and at 120 it is in front.
    const Case cases[] = {{"rock", 85, false}, {"rock", 95, true}, {"rock", 120, true}, {"sticky", 85, true}};
    std::vector<Handle> handles;
    for (const Case& c : cases)
        handles.push_back(spawn(c.type, at(0, 0, c.z)));
    game::KillEntitiesBeyond(Vector3(0, 0, 1), Vector3(0, 0, 100), 10.0f);
    for (u32 i = 0; i < handles.size(); ++i)
        EXPECT_EQ(game::IsEntityAlive(handles[i]), cases[i].survives) << cases[i].type << " at z " << cases[i].z;
}

// A limited life is put in the slot first, so a value left over from it would show in the dump of
// the next entity.
TEST_F(EntityKill, the_dump_prints_the_record_and_unlimited_life_in_a_reused_slot)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"spark\"\n life_duration = 2\n}\nentity\n{\n type:s = \"stone\"\n"
                     " part\n {\n  type:s = \"Mesh\"\n  id:s = \"shape\"\n }\n}\n"),
              2);
    const Handle spark = spawn("spark");
    game::DumpEntity(spark, 0);
    EXPECT_EQ(count('p', "  life  = 2.000s\n"), 1);
    game::KillEntity(spark);
    game::UpdateEntities(0.0f);
    // This prototype gives no life_duration, so its dump must read "unlimited" and not the 2
    // seconds of the spark.
    const Handle stone = spawn("stone", at(1, 2, 3));
    ASSERT_EQ(game::handle_index(stone), game::handle_index(spark));
    forget();
    // The indent of 2 moves the record lines from two spaces, as in the dump above, to four.
    game::DumpEntity(stone, 2);
    EXPECT_EQ(count('p', "    type  = \"stone\"\n"), 1);
    EXPECT_EQ(count('p', "    life  = unlimited\n"), 1);
    EXPECT_EQ(count('p', "pos: {1.000 2.000 3.000}"), 1);
    // A part line gives the index, the id from the text and the class name.
    EXPECT_EQ(count('p', "      [0] \"shape\"  Mesh\n"), 1);
    // Besides printing that line, the dump asks the part's class to print the part.
    EXPECT_EQ(cls("Mesh").dumped.size(), 1u);
}

using EntityXform = EntityTest;

// Which parts a transform reaches and in which order, as the slots and the classes behind their
// names change between the transforms.
TEST_F(EntityXform, reaches_every_part_in_slot_order_through_the_class_its_name_has_now)
{
    // Mesh appears in the first and the last slot, so visiting the parts grouped by class instead
    // of by slot would give another order.
    ASSERT_EQ(define("entity\n{\n type:s = \"mix\"\n part\n {\n  type:s = \"Mesh\"\n }\n"
                     " part\n {\n  type:s = \"Brain\"\n }\n part\n {\n  type:s = \"Light\"\n }\n"
                     " part\n {\n  type:s = \"Mesh\"\n }\n}\n"),
              1);
    const Handle h = spawn("mix");
    const Handle mesh0 = cls("Mesh").live[0], mesh1 = cls("Mesh").live[1];
    const Handle brain = cls("Brain").live[0], light = cls("Light").live[0];
    FakePartClass lamp("Light"); // another class under the name of one in use
    game::PartClassRegistry::Saved registered;
    // Writes an entry in the form the fakes log it, "<class>:<part handle>".
    auto told = [](const char* name, Handle part) { return std::string(name) + ":" + std::to_string(part); };
    struct Step {
        const char* what;
        std::function<void()> change;
        // The expected list is a function because some handles, such as that of the Brain part
        // added later, exist only once the change has run.
        std::function<std::vector<std::string>()> expected;
    };
    // The steps build on each other. Removing Brain closes its gap, giving Mesh, Light, Mesh, and
    // adding a new one puts it at the end. The last two steps change only the registry, so the
    // order stays.
    const std::vector<Step> steps = {
        {"as spawned", [] {},
         [&] { return std::vector<std::string>{told("Mesh", mesh0), told("Brain", brain), told("Light", light),
                                               told("Mesh", mesh1)}; }},
        {"a part removed", [&] { game::RemovePart(h, brain); },
         [&] { return std::vector<std::string>{told("Mesh", mesh0), told("Light", light), told("Mesh", mesh1)}; }},
        {"a part added", [&] { game::AddPart(nullptr, h, ShortName("Brain"), 0); },
         [&] { return std::vector<std::string>{told("Mesh", mesh0), told("Light", light), told("Mesh", mesh1),
                                               told("Brain", cls("Brain").live.back())}; }},
        {"another class registered under a name in use",
         [&] {
             // Saved before the change, so the next step can put the old class back and take the
             // local lamp out of the registry.
             game::PartClassRegistry::instance().save(&registered);
             game::RegisterPartClassDefault(lamp);
         },
         [&] { return std::vector<std::string>{told("Mesh", mesh0), told("Light", light), told("Mesh", mesh1),
                                               told("Brain", cls("Brain").live.back())}; }},
        {"the registry put back", [&] { game::PartClassRegistry::instance().restore(registered); },
         [&] { return std::vector<std::string>{told("Mesh", mesh0), told("Light", light), told("Mesh", mesh1),
                                               told("Brain", cls("Brain").live.back())}; }},
    };
    for (const Step& step : steps) {
        step.change();
        fake_xform_calls().clear();
        // The fakes collect transforms over all steps, so each step is measured by the growth
        // since here.
        const size_t lamp_before = lamp.xforms.size(), light_before = cls("Light").xforms.size();
        game::SetEntityXform(h, at(1, 2, 3));
        EXPECT_EQ(fake_xform_calls(), step.expected()) << step.what;
        // Only the class the name has now is told.
        const bool lamp_has_it = std::string(step.what) == "another class registered under a name in use";
        // Both classes log under the name "Light", so the list above looks the same whichever was
        // called. The counts of the two objects tell them apart.
        EXPECT_EQ(lamp.xforms.size() - lamp_before, lamp_has_it ? 1u : 0u) << step.what;
        EXPECT_EQ(cls("Light").xforms.size() - light_before, lamp_has_it ? 0u : 1u) << step.what;
        // The lamp has no transform until the fourth step, so an empty list is passed over.
        for (const FakePartClass* c : {&cls("Mesh"), &cls("Light"), &lamp}) {
            if (!c->xforms.empty()) {
                EXPECT_EQ(c->xforms.back().world.get_translation().y, 2.0f) << step.what;
            }
        }
    }
    // By now the registry is restored, so the parts are destroyed through the classes that made
    // them.
    game::KillEntity(h);
}

// An entity with a parent hands its parts the world transform; one without, the transform set.
TEST_F(EntityXform, a_child_set_directly_tells_its_parts_the_world_transform_below_its_parent)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"lamp\"\n part\n {\n  type:s = \"Light\"\n }\n}\n"), 1);
    const Handle parent = spawn("lamp", at(10, 0, 0));
    const Handle child = spawn("lamp", at(1, 0, 0));
    game::AttachEntity(parent, child);
    struct Case {
        Handle entity;
        Vector3 told; // the translation the entity's Light part is handed
    };
    // The order matters: the child is set while its parent is still at x 10, so 10 + 2 gives 12.
    // Only then does the parent move to 5.
    const Case cases[] = {{child, Vector3(12, 3, 0)}, {parent, Vector3(5, 0, 0)}};
    for (const Case& c : cases) {
        const Handle part = game::GetPartByIndex(nullptr, c.entity, 0);
        game::SetEntityXform(c.entity, c.entity == child ? at(2, 3, 0) : at(5, 0, 0));
        // Both entities have their Light part in one fake, and moving the parent tells the child's
        // part as well. The last transform is therefore searched by part handle instead of taken
        // from the end of the list.
        const FakePartClass::Xform* last = nullptr;
        for (const FakePartClass::Xform& x : cls("Light").xforms)
            if (x.part == part)
                last = &x;
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->world.get_translation().x, c.told.x);
        EXPECT_EQ(last->world.get_translation().y, c.told.y);
        EXPECT_EQ(last->world.get_translation().z, c.told.z);
    }
    // Moving the parent to (5, 0, 0) took the child, set at (2, 3, 0) below it, to (7, 3, 0).
    EXPECT_EQ(position(child).x, 7.0f);
}

} // namespace
} // namespace tarnel::test
