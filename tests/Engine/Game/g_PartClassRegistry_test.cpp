// Part-class registry: pool sizes, counters, priorities, replacement and unknown names.
#include "Engine/Game/g_PartClassRegistry.h"
#include "g_PartTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnel::test {
namespace {

// A class that only remembers the pool sizes it was given.
class FakeClass final : public game::PartClass {
public:
    explicit FakeClass(const char* name) : _name(name) {}
    const ShortName* class_name() const override { return &_name; }
    // Appends each size, so comparing the whole vector also checks how many times the registry
    // called this, not just the last value.
    void set_pool_size(u32 n) override { sizes.push_back(n); }
    i32 add_desc(const da::Node*) override { return -1; }
    bool reload_desc(u32, const da::Node*) override { return false; }
    game::Handle* create_part(game::Handle* out, game::Handle, u32, viz3::Node3D*, game::EntityScene*) override
    {
        *out = game::InvalidHandle;
        return out;
    }
    void destroy_part(game::Handle, game::EntityScene*) override {}

    std::vector<u32> sizes;

private:
    ShortName _name;
};

// Inside the tests this fixture's name hides the registry type of the same name, which is why they
// spell it game::PartClassRegistry. The log verbosity raised by PartTest lets the registration
// notes of level 'i' be counted.
class PartClassRegistry : public PartTest {};

TEST_F(PartClassRegistry, unknown_names_log_and_change_nothing)
{
    game::PartClassRegistry reg;
    // Clears the flag first, so the check at the end depends only on what the refused set_priority
    // did.
    reg.clear_order_dirty();
    EXPECT_FALSE(reg.set_priority(ShortName("Nowhere"), 5));
    EXPECT_EQ(count('E', "unknown part-class \"Nowhere\", ignoring SetPartClassUpdatePriority\n"), 1);
    // The answer is the default 1000, not the 5 that was just refused, and asking logs an error of
    // its own.
    EXPECT_EQ(reg.priority(ShortName("Nowhere")), 1000);
    EXPECT_EQ(count('E', "unknown part-class \"Nowhere\", returning default for PartClassUpdatePriority\n"), 1);
    EXPECT_FALSE(reg.order_dirty());
    EXPECT_EQ(reg.find(core::hash_string("Nowhere")), nullptr);
}

TEST_F(PartClassRegistry, configured_pool_sizes_apply_to_classes_registered_later)
{
    game::PartClassRegistry reg;
    FakeClass early("Early"), sized("Sized"), plain("Plain");
    reg.register_class(early, 1000);
    reg.set_pool_size(core::hash_string("Sized"), 64);
    // Early is already registered, so this size comes too late for it: its list stays at the
    // single 1024 it got on registration.
    reg.set_pool_size(core::hash_string("Early"), 8);
    reg.set_default_pool_size(2500);
    reg.register_class(sized, 1000);
    reg.register_class(plain, 1000);
    EXPECT_EQ(early.sizes, (std::vector<u32>{1024}));
    EXPECT_EQ(sized.sizes, (std::vector<u32>{64}));
    EXPECT_EQ(plain.sizes, (std::vector<u32>{2500}));
    // The note groups thousands with an apostrophe, so 2500 appears as 2'500.
    EXPECT_EQ(count('i', "added \"Plain\" part-class (pool-sz= 2'500)\n"), 1);
    EXPECT_EQ(RecordingOutput::of_level('i').back().channel, "game.Entity");
}

// A fixture that configures sizes and restores the registry leaves the later tests the sizes
// it found: the changed ones as they were, the new ones gone.
TEST_F(PartClassRegistry, a_restore_puts_the_configured_pool_sizes_back)
{
    game::PartClassRegistry reg;
    // Kept goes 8, 16 and back to 8. Debug is first configured after the save, so the restore
    // drops its 64 and it falls to the default, which has itself gone from 2500 back to 1024.
    reg.set_pool_size(core::hash_string("Kept"), 8);
    game::PartClassRegistry::Saved saved;
    reg.save(&saved);
    reg.set_pool_size(core::hash_string("Kept"), 16);
    reg.set_pool_size(core::hash_string("Debug"), 64);
    reg.set_default_pool_size(2500);
    reg.restore(saved);
    // The classes are registered only after the restore, because a configured size is handed over
    // at registration.
    FakeClass kept("Kept"), debug("Debug");
    reg.register_class(kept, 1000);
    reg.register_class(debug, 1000);
    EXPECT_EQ(kept.sizes, (std::vector<u32>{8}));
    EXPECT_EQ(debug.sizes, (std::vector<u32>{1024}));
}

TEST_F(PartClassRegistry, registering_a_name_again_replaces_its_entry)
{
    game::PartClassRegistry reg;
    FakeClass first("Twice"), second("Twice");
    reg.register_class(first, 900);
    reg.register_class(second, 1100);
    const game::PartClassRegistry::Entry* e = reg.find(core::hash_string("Twice"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->part_class, &second);
    EXPECT_EQ(e->priority, 1100);
    // find returns one entry even if a stale one still sat in another slot, so the whole table is
    // walked and the slots with a nonzero key are counted.
    u32 occupied = 0;
    for (u32 i = 0; i < game::PartClassRegistry::SlotCount; ++i)
        occupied += reg.table().bucket_at(i)->key != 0;
    EXPECT_EQ(occupied, 1u);
}

TEST_F(PartClassRegistry, counters_start_at_23_and_priorities_mark_the_order_dirty)
{
    game::PartClassRegistry reg;
    FakeClass a("A"), b("B");
    reg.register_class(a, 1000);
    reg.register_class(b, 700);
    // Counter ids follow the order of registration, not priority: B has the lower priority 700 but
    // still gets 24.
    EXPECT_EQ(reg.find(core::hash_string("A"))->counter_id, 23u);
    EXPECT_EQ(reg.find(core::hash_string("B"))->counter_id, 24u);
    EXPECT_TRUE(reg.order_dirty());
    // Registration has already set the flag. Without this clear, the check after set_priority
    // would pass even if set_priority left the flag alone.
    reg.clear_order_dirty();
    EXPECT_TRUE(reg.set_priority(ShortName("B"), 1200));
    EXPECT_TRUE(reg.order_dirty());
    EXPECT_EQ(reg.priority(ShortName("B")), 1200);
}

TEST_F(PartClassRegistry, the_process_registry_serves_the_free_functions)
{
    FakeClass c("RegistryFreeFunctions");
    game::RegisterPartClassDefault(c);
    // Compares with the default function instead of a literal, so the test holds if that default
    // changes.
    EXPECT_EQ(PartClassUpdatePriority(ShortName("RegistryFreeFunctions")), game::DefaultPartClassUpdatePriority());
    SetPartClassUpdatePriority(ShortName("RegistryFreeFunctions"), 900);
    EXPECT_EQ(PartClassUpdatePriority(ShortName("RegistryFreeFunctions")), 900);
}

} // namespace
} // namespace tarnel::test
