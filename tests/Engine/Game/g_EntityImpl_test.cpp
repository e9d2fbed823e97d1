// The part-class template: desc UIDs, reloads, desc buffers, part creation and destruction
// through the record's hooks, and the Debug class's failures.
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_DebugPart.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PropSet.h"
#include "g_PartTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnel::test {
namespace {

using game::Handle;
using game::InvalidHandle;

// Drives the part-class template with a small Probe type whose hooks record or count what reaches
// them. Descriptions come first: add_desc hands out UIDs, create_part starts a record from one of
// them, and the handle it writes is what the later calls take. Destroying a part releases its
// record, but the slot stays in use until collect_zombies runs. The last tests use the Debug class
// for two ways creation fails, an unknown UID and a full pool. The owner here is a bare handle
// value; no entity is created for it.
constexpr Handle Entity = 0x01000001u;

// A part type with every hook, counting what the class calls.
struct Probe {
    struct Desc : da::Serializable<Desc> {
        TARNEL_REFLECT(Desc, "part_Probe", "test.EntityPart.Probe.Desc")
        {
            // The last argument is the default for a description that leaves the key out, so level
            // becomes 5 then and not the 0 of its initialiser.
            t.add("level", &Desc::level, 5);
            t.add("tag", &Desc::tag, "none");
        }
        i32 level = 0;
        ShortName tag;
    };
    // Comes back as the type of the handles made for this class, as handle_type shows below.
    static constexpr u32 TypeCode = 120;
    static constexpr const char* ClassName = "Probe";

    void init(const Desc& d, viz3::Node3D*, game::EntityScene*)
    {
        // The value is copied into the record; no pointer to the description is kept.
        level = d.level;
        elapsed = 0.0f;
    }
    void release(game::EntityScene*) { ++releases(); }
    void update(f32 dt) { elapsed += dt; }
    // Keeps just the one element the test sets, which is enough to see that the matrix arrived.
    void set_xform(const Matrix4& world) { x = world.m[12]; }
    void on_part_added(Handle entity, Handle) { added_to = entity; }
    // The answer points into the record itself, so it is to be read while the part lives.
    void* query(game::Event& e) { return e.id == ShortName("GetLevel") ? &level : nullptr; }
    // One counter for the whole process, readable after a record is gone. It is not reset between
    // tests, so they compare it with an earlier reading.
    static int& releases()
    {
        static int n = 0;
        return n;
    }

    i32 level = 0;
    f32 elapsed = 0.0f;
    f32 x = 0.0f;
    Handle added_to = InvalidHandle;
};

class ProbeClass final : public game::EntityImpl<Probe> {};

class PartClassTemplate : public PartTest {
protected:
    const da::Node* probe_node(const char* body)
    {
        return parse(std::string("part_Probe\n{\n") + body + "}\n", "part_Probe");
    }
};

TEST_F(PartClassTemplate, uids_count_from_zero_and_a_failed_load_uses_none)
{
    ProbeClass cls;
    EXPECT_EQ(cls.add_desc(probe_node("level:n = 9\n")), 0);
    // A null node stands for a load that failed. It gives -1 and takes no UID, so the next
    // description gets 1.
    EXPECT_EQ(cls.add_desc(nullptr), -1);
    EXPECT_EQ(cls.add_desc(probe_node("")), 1);
    ASSERT_EQ(cls.desc_count(), 2u);
    EXPECT_EQ(cls.desc(0)->level, 9);
    EXPECT_EQ(cls.desc(1)->level, 5);
    EXPECT_STREQ(cls.desc(1)->tag.c_str(), "none");
}

TEST_F(PartClassTemplate, reload_resets_before_reading_and_refuses_a_uid_past_the_list)
{
    ProbeClass cls;
    ASSERT_EQ(cls.add_desc(probe_node("level:n = 9\ntag:s = \"x\"\n")), 0);
    // With one description in the list, UID 1 is the first past its end; the call changes nothing.
    EXPECT_FALSE(cls.reload_desc(1, probe_node("level:n = 1\n")));
    EXPECT_EQ(cls.desc(0)->level, 9);
    EXPECT_TRUE(cls.reload_desc(0, probe_node("tag:s = \"y\"\n")));
    // The new text leaves level out, so it falls back to the default 5 and does not keep the 9 of
    // the first load.
    EXPECT_EQ(cls.desc(0)->level, 5);
    EXPECT_STREQ(cls.desc(0)->tag.c_str(), "y");
}

TEST_F(PartClassTemplate, create_desc_needs_a_buffer_of_the_whole_desc)
{
    ProbeClass cls;
    // The description is built directly in these bytes, so they need its alignment as well as its
    // size.
    alignas(Probe::Desc) unsigned char buffer[sizeof(Probe::Desc)];
    EXPECT_EQ(cls.create_desc(buffer, sizeof(buffer) - 1), nullptr);
    const std::string expected = "buffer too small (" + std::to_string(sizeof(buffer) - 1) + " < " +
                                 std::to_string(sizeof(buffer)) + "), create_desc will fail\n";
    EXPECT_EQ(count('E', expected), 1);
    da::DataObject* o = cls.create_desc(buffer, sizeof(buffer));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->get_int("level"), 5);
    EXPECT_EQ(cls.desc_count(), 0u);
    // The object lies in the local buffer and is not in the class's list, so its destructor has to
    // be called by hand.
    static_cast<Probe::Desc*>(o->instance())->~Desc();
}

TEST_F(PartClassTemplate, parts_run_their_hooks_and_stay_zombies_until_collection)
{
    ProbeClass cls;
    ASSERT_EQ(cls.add_desc(probe_node("level:n = 3\n")), 0);
    Handle part = InvalidHandle;
    EXPECT_EQ(cls.create_part(&part, Entity, 0, nullptr, nullptr), &part);
    ASSERT_NE(part, InvalidHandle);
    EXPECT_EQ(game::handle_type(part), 120u);
    EXPECT_EQ(game::PartOwnerTable::instance().owner_of(part), Entity);

    cls.on_part_added(Entity, part);
    Matrix4 world = Matrix4::identity();
    world.m[12] = 8.0f;
    cls.set_xform(part, world);
    cls.update(0.25f);
    const Probe* record = ProbeClass::resolve(part);
    // 0.25 has an exact binary form, so the sum can be compared for equality.
    EXPECT_EQ(record->elapsed, 0.25f);
    EXPECT_EQ(record->added_to, Entity);
    EXPECT_EQ(record->x, 8.0f);
    game::Event ask("GetLevel");
    EXPECT_EQ(*static_cast<i32*>(cls.query(part, ask)), 3);
    game::Event other("GetSomethingElse");
    EXPECT_EQ(cls.query(part, other), nullptr);

    const int released = Probe::releases();
    cls.destroy_part(part, nullptr);
    EXPECT_EQ(Probe::releases(), released + 1);
    // Ownership ends with the destruction itself; only the slot waits for the collection, which is
    // why the pool still counts it as used below.
    EXPECT_EQ(game::PartOwnerTable::instance().owner_of(part), InvalidHandle);
    game::PoolStats stats;
    cls.get_stats(&stats);
    EXPECT_EQ(stats.used, 1u);
    EXPECT_EQ(stats.zombies, 1u);
    cls.collect_zombies();
    cls.get_stats(&stats);
    EXPECT_EQ(stats.used, 0u);
    EXPECT_EQ(stats.zombies, 0u);

    // A stale handle is refused: no second release of the record.
    cls.destroy_part(part, nullptr);
    EXPECT_EQ(Probe::releases(), released + 1);
    EXPECT_TRUE(asserts.saw("e->allocated"));
}

TEST_F(PartClassTemplate, operations_on_a_part_ignore_the_invalid_handle)
{
    ProbeClass cls;
    game::Event ask("GetLevel");
    cls.destroy_part(InvalidHandle, nullptr);
    cls.set_xform(InvalidHandle, Matrix4::identity());
    cls.on_part_added(Entity, InvalidHandle);
    cls.dump(InvalidHandle, 6);
    EXPECT_EQ(cls.query(InvalidHandle, ask), nullptr);
    // The invalid handle is passed over silently, whereas a stale one raises an assert.
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(PartClassTemplate, an_empty_debug_class_refuses_uid_zero_and_gives_the_slot_back)
{
    game::DebugPartClass cls;
    game::PoolStats before, after;
    cls.get_stats(&before);
    Handle part = 0;
    cls.create_part(&part, Entity, 0, nullptr, nullptr);
    EXPECT_EQ(part, InvalidHandle);
    EXPECT_EQ(count('E', "can't create \"Debug\"-part, invalid desc-UID (0)\n"), 1);
    EXPECT_TRUE(asserts.saw(""));
    cls.get_stats(&after);
    // A part that fails to start frees its slot at once and does not pass through the zombie
    // state.
    EXPECT_EQ(after.used, before.used);
    EXPECT_EQ(after.zombies, 0u);
}

TEST_F(PartClassTemplate, a_full_debug_pool_refuses_the_next_part)
{
    game::DebugPartClass cls;
    ASSERT_EQ(cls.add_desc(parse("part_Debug\n{\n}\n", "part_Debug")), 0);
    std::vector<Handle> parts(1024);
    for (Handle& h : parts) {
        cls.create_part(&h, Entity, 0, nullptr, nullptr);
        // The vector is as large as the pool, so this holds for all 1024 only if no other Debug
        // part occupies a slot, zombies included.
        ASSERT_NE(h, InvalidHandle);
    }
    // Drops the messages so far, so that the count below sees only those of the extra part.
    forget();
    Handle extra = 0;
    cls.create_part(&extra, Entity, 0, nullptr, nullptr);
    EXPECT_EQ(extra, InvalidHandle);
    EXPECT_EQ(count('W', "can't alloc more than 1024 Debugs\n"), 1);
    for (Handle h : parts)
        cls.destroy_part(h, nullptr);
    cls.collect_zombies();
    game::PoolStats stats;
    cls.get_stats(&stats);
    EXPECT_EQ(stats.used, 0u);
}

} // namespace
} // namespace tarnel::test
