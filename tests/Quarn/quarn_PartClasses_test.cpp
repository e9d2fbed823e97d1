// The registration of the gameplay part classes: order, names, handle codes, the look-at class's
// priority and place in a frame, queries, and a full pool.
#include "quarn_GameplayPartTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarnel::test {
namespace part_classes_test {

using game::Handle;

class PartClasses : public GameplayPartTest {
protected:
    // A stand-in for the keyframed motions at the default priority: the look-at class reads it.
    void register_before() override
    {
        // Registration takes the class by reference, so the fixture owns it for as long as the
        // test runs.
        motion = std::make_unique<FakePartClass>("KeyframedMotion");
        game::RegisterPartClassDefault(*motion);
    }
    void TearDown() override
    {
        // The callback captures locals of the test body by reference, and these are gone by now.
        // It has to be dropped before the base teardown, so that nothing can call it again.
        motion->on_update = nullptr;
        GameplayPartTest::TearDown();
    }
    // Finds the entry by the name's id. Callers that have not checked for null dereference the
    // result directly.
    static game::PartClassRegistry::Entry* entry(const char* name)
    {
        return game::PartClassRegistry::instance().find(ShortName(name).id());
    }
    std::unique_ptr<FakePartClass> motion;
};

TEST_F(PartClasses, the_classes_register_in_order_under_their_names_and_look_at_runs_before_the_motions)
{
    const char* names[] = {"quarn.PlayerCtrl", "quarn.Health", "quarn.HUD", "quarn.Placement", "quarn.LookAt"};
    game::PartClass* classes[] = {&quarn::PlayerCtrlPartClass::instance(), &quarn::HealthPartClass::instance(),
                                  &quarn::HudPartClass::instance(), &quarn::PlacementPartClass::instance(),
                                  &quarn::LookAtPartClass::instance()};
    // Each counter has to be greater than the one before, which turns the order of names into the
    // required order of registration.
    u32 last_counter = 0;
    for (u32 i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        game::PartClassRegistry::Entry* e = entry(names[i]);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->part_class, classes[i]);
        EXPECT_STREQ(classes[i]->class_name()->c_str(), names[i]);
        EXPECT_GT(e->counter_id, last_counter);
        last_counter = e->counter_id;
    }
    EXPECT_EQ(entry("quarn.PlayerCtrl")->priority, 1000);
    EXPECT_EQ(entry("quarn.Health")->priority, 1000);
    EXPECT_EQ(entry("quarn.Placement")->priority, 1000);
    EXPECT_EQ(entry("KeyframedMotion")->priority, 1000);
    // The larger number goes first: at 1010 the look-at class updates ahead of the motions at
    // 1000, as the frame below shows.
    EXPECT_EQ(entry("quarn.LookAt")->priority, 1010);

    // In a frame the look-at part has stepped before the motions update.
    const Handle e = spawn(type_of("part { type:s = \"quarn.LookAt\" }").c_str(), at(0, 0, 0));
    const Handle look = part_of(e, "quarn.LookAt");
    quarn::LookAtPart::look_at(look, 10, 0, 0);
    // Stays at -1 if the callback does not run, so the check fails in that case too.
    f32 seen = -1.0f;
    // Reads the blend from inside the motion's update. A value of exactly 0.5 would mean that the
    // look-at part had not stepped yet in this frame.
    motion->on_update = [&] { seen = quarn::LookAtPartClass::Pool::get(look)->_heading.current; };
    game::UpdateEntities(1.0f / 64.0f);
    EXPECT_GT(seen, 0.5f);
}

TEST_F(PartClasses, handles_carry_the_type_code_and_queries_answer_null)
{
    const Handle e = spawn(type_of("part { type:s = \"quarn.Health\" } part { type:s = \"quarn.HUD\" } "
                                   "part { type:s = \"quarn.Placement\" } part { type:s = \"quarn.LookAt\" }")
                               .c_str());
    struct Row {
        const char* name;
        u32 code;
    };
    for (const Row& r :
         {Row{"quarn.Health", 0xC9}, Row{"quarn.HUD", 0xCB}, Row{"quarn.Placement", 0xCD}, Row{"quarn.LookAt", 0xCE}}) {
        SCOPED_TRACE(r.name);
        const Handle h = part_of(e, r.name);
        ASSERT_NE(h, game::InvalidHandle);
        // The type code sits in the top 8 bits of the 32-bit handle.
        EXPECT_EQ(h >> 24, r.code);
        game::Event q("GetSkeletalMesh");
        EXPECT_EQ(entry(r.name)->part_class->query(h, q), nullptr);
        game::Event other("anything");
        EXPECT_EQ(entry(r.name)->part_class->query(h, other), nullptr);
    }
}

TEST_F(PartClasses, a_full_health_pool_names_the_type_unknown)
{
    quarn::HealthPartClass& cls = quarn::HealthPartClass::instance();
    const Handle e = spawn(type_of("part { type:s = \"quarn.Health\" max_hp:n = 2 }").c_str());
    game::PoolStats stats;
    cls.get_stats(&stats);
    ASSERT_EQ(stats.capacity, 1024u);
    std::vector<Handle> made;
    // Spawning the type above added its description last, so this is the index of the one with
    // max_hp 2.
    const u32 desc_uid = cls.desc_count() - 1;
    // The entity's own part already counts as used, so the loop makes only as many as are still
    // free.
    while (stats.used < stats.capacity) {
        Handle h = game::InvalidHandle;
        cls.create_part(&h, e, desc_uid, nullptr, nullptr);
        ASSERT_NE(h, game::InvalidHandle);
        made.push_back(h);
        cls.get_stats(&stats);
    }
    forget();
    Handle h = game::InvalidHandle;
    cls.create_part(&h, e, desc_uid, nullptr, nullptr);
    EXPECT_EQ(h, game::InvalidHandle);
    EXPECT_EQ(count('W', "can't alloc more than 1024 <unknown>s"), 1);
    // The class is a single instance shared with other tests, so the parts have to go. Destroying
    // them is followed by collect_zombies, which completes the clean-up.
    for (Handle m : made)
        cls.destroy_part(m, nullptr);
    cls.collect_zombies();
}

} // namespace part_classes_test
} // namespace tarnel::test
