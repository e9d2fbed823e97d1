// The proximity part: its description's defaults and reload, the accessors, and the primary and
// secondary target queries (radius, pool order, count, tags).
#include "Vesk/parts/vesk_EnemyPartsTestSupport.h"

#include "Core/da/da_Reflect.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/parts/vesk_PartDescTypes.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace tarnel::test {
namespace {

using vesk::ProximityPart;
using Handles = std::vector<game::Handle>;

// Queries answer entity handles while the accessors such as hit_radius take the handle of the
// part, so tests keep both and go from one to the other with part_of.
class ProximityTest : public EnemyPartTest {
protected:
    // A target at the position with the proximity members given and the entity tags.
    Handle target(const Vector3& at, const std::string& members = "", const char* tags = "Target")
    {
        // The extra members are pasted in behind the type and id, so an empty string leaves every
        // setting of the description at its default.
        const Handle e = enemy("part { type:s = \"vesk.Proximity\" id:s = \"near\" " + members + " }", at);
        // Null and "" both leave the entity without tags from here, which the tests use for
        // untagged and secondary targets.
        if (tags != nullptr && *tags)
            game::AddEntityTags(e, game::ParseEntityTags(tags));
        return e;
    }
    static Handles primary(const Vector3& p, f32 r, const char* tags, i32 max = 64)
    {
        // The buffer has 64 slots, so max must not exceed 64 or the query could write past its
        // end. The returned count then cuts the list to the handles found, and a negative count is
        // taken as none.
        Handles out(64, game::InvalidHandle);
        const i32 n = ProximityPart::query_primary(p, r, game::ParseEntityTags(tags), max, out.data());
        out.resize(size_t(n < 0 ? 0 : n));
        return out;
    }
    static Handles secondary(const Vector3& p, f32 r, i32 max = 64)
    {
        Handles out(64, game::InvalidHandle);
        const i32 n = ProximityPart::query_secondary(p, r, max, out.data());
        out.resize(size_t(n < 0 ? 0 : n));
        return out;
    }
    // Only the index bits of the part's handle are kept, since they give its place in the pool.
    // The entity's own handle would not do for this order.
    static u32 slot(Handle entity) { return part_of(entity, "vesk.Proximity") & game::handleIndexMask; }
    static Handles in_slot_order(Handles h)
    {
        std::sort(h.begin(), h.end(), [](Handle a, Handle b) { return slot(a) < slot(b); });
        return h;
    }
};

TEST_F(ProximityTest, a_type_only_node_gives_a_primary_target_with_the_default_radii)
{
    const Handle e = target(Vector3());
    const Handle p = part_of(e, "vesk.Proximity");
    EXPECT_EQ(ProximityPart::hit_radius(p), 1.5f);
    EXPECT_EQ(ProximityPart::lockon_radius(p), 2.5f);
    EXPECT_EQ(ProximityPart::lockon_vert_offset(p), 0.0f);
    EXPECT_EQ(ProximityPart::ui_offset(p), 0.0f);
    EXPECT_EQ(primary(Vector3(), 1.0f, "Target"), (Handles{e}));
    EXPECT_TRUE(secondary(Vector3(), 1.0f).empty());

    const Handle set =
        target(Vector3(), "hit_radius:n = 3 lockon_radius:n = 4 lockon_vert_offset:n = 0.5 ui_offset:n = 2");
    const Handle q = part_of(set, "vesk.Proximity");
    EXPECT_EQ(ProximityPart::hit_radius(q), 3.0f);
    EXPECT_EQ(ProximityPart::lockon_radius(q), 4.0f);
    EXPECT_EQ(ProximityPart::lockon_vert_offset(q), 0.5f);
    EXPECT_EQ(ProximityPart::ui_offset(q), 2.0f);
    // The entity's handle answers nothing.
    EXPECT_EQ(ProximityPart::hit_radius(game::InvalidHandle), 0.0f);
}

TEST_F(ProximityTest, targets_count_strictly_inside_the_radius)
{
    // The target is exactly 3 away, so a radius of 3 misses it and 3.001 finds it.
    const Handle e = target(Vector3(3.0f, 0.0f, 0.0f));
    EXPECT_TRUE(primary(Vector3(), 3.0f, "Target").empty());
    EXPECT_EQ(primary(Vector3(), 3.001f, "Target"), (Handles{e}));
    // The entity's position counts, from wherever it is now.
    game::SetEntityPosition(e, Vector3(0.0f, 0.0f, 10.0f));
    // From z = 9 the moved target is 1 away, inside 1.5. Measured from its old place at x = 3 it
    // would be about 9.5 away and be missed.
    EXPECT_EQ(primary(Vector3(0.0f, 0.0f, 9.0f), 1.5f, "Target"), (Handles{e}));
}

TEST_F(ProximityTest, results_come_in_pool_order_up_to_the_count)
{
    Handles made = {target(Vector3(0.0f, 0.0f, 1.0f)), target(Vector3(1.0f, 0.0f, 0.0f)),
                    target(Vector3(0.0f, 1.0f, 0.0f))};
    // Free a slot in the middle and fill it again, so that pool order is not creation order.
    game::KillEntity(made[1]);
    // The kill has to be carried through before the next target is made. A step of 0 does that
    // without advancing time.
    game::UpdateEntities(0.0f);
    made[1] = target(Vector3(0.5f, 0.0f, 0.0f));
    // The expected order is worked out from the real slots, so the test does not depend on which
    // slot the new part took.
    const Handles by_slot = in_slot_order(made);
    EXPECT_EQ(primary(Vector3(), 5.0f, "Target"), by_slot);
    // The count cuts the list in pool order and not by distance: the first slot is expected even
    // if the target at 0.5 is nearer than it.
    EXPECT_EQ(primary(Vector3(), 5.0f, "Target", 1), (Handles{by_slot[0]}));
    EXPECT_EQ(primary(Vector3(), 5.0f, "Target", 2), (Handles{by_slot[0], by_slot[1]}));
}

TEST_F(ProximityTest, tags_filter_primary_targets_and_secondary_ones_come_apart)
{
    // All five targets stand on the query point, so only their tags and is_primary_target decide
    // who is found.
    const Handle tagged = target(Vector3(), "", "Target");
    const Handle enemy_tag = target(Vector3(), "", "Enemy");
    const Handle untagged = target(Vector3(), "", "");
    const Handle second = target(Vector3(), "is_primary_target:b = false", "");
    const Handle second_tagged = target(Vector3(), "is_primary_target:b = false", "Target");
    (void)untagged;
    EXPECT_EQ(primary(Vector3(), 1.0f, "Target"), (Handles{tagged}));
    // One matching tag is enough, as neither entity has both.
    EXPECT_EQ(primary(Vector3(), 1.0f, "Target,Enemy"), in_slot_order({tagged, enemy_tag}));
    // The secondary query takes no tags, so the untagged target is found beside the tagged one,
    // which the "Target" query above left out.
    EXPECT_EQ(secondary(Vector3(), 1.0f), in_slot_order({second, second_tagged}));
}

TEST_F(ProximityTest, a_reloaded_description_is_seen_by_the_parts_made_from_it)
{
    const Handle a = target(Vector3());
    // Spawning by a's type name makes b from the same description, where target() would define
    // another. The tags are then added by hand.
    const Handle b = spawn(game::GetEntityType(a)->c_str());
    game::AddEntityTags(b, game::ParseEntityTags("Target"));
    vesk::ProximityPartClass& cls = vesk::ProximityPartClass::instance();
    // The newest description is the last one, so this index is right only while nothing else is
    // defined after a.
    const u32 uid = cls.desc_count() - 1;
    const da::Node* node =
        parse("part { type:s = \"vesk.Proximity\" hit_radius:n = 4 is_primary_target:b = false }", "part");
    ASSERT_TRUE(cls.reload_desc(uid, node));
    for (Handle e : {a, b})
        EXPECT_EQ(ProximityPart::hit_radius(part_of(e, "vesk.Proximity")), 4.0f);
    // Both live parts have changed from primary to secondary without being spawned again.
    EXPECT_EQ(secondary(Vector3(), 1.0f).size(), 2u);
    // Members the node leaves out return to their defaults.
    ASSERT_TRUE(cls.reload_desc(uid, parse("part { type:s = \"vesk.Proximity\" }", "part")));
    EXPECT_EQ(ProximityPart::hit_radius(part_of(a, "vesk.Proximity")), 1.5f);
    EXPECT_EQ(primary(Vector3(), 1.0f, "Target").size(), 2u);
    // The count itself is one past the last valid index and is refused.
    EXPECT_FALSE(cls.reload_desc(cls.desc_count(), node));
}

TEST_F(ProximityTest, a_count_of_zero_or_less_writes_nothing)
{
    // One primary and one secondary target are in reach, so a result of 0 can come only from the
    // count.
    target(Vector3());
    target(Vector3(), "is_primary_target:b = false", "");
    for (i32 max : {0, -1}) {
        SCOPED_TRACE(max);
        // Cleared in each round, so that the assert seen below belongs to this value of max.
        asserts.reset();
        game::Handle out[2] = {123u, 456u};
        EXPECT_EQ(ProximityPart::query_primary(Vector3(), 5.0f, game::ParseEntityTags("Target"), max, out), 0);
        EXPECT_EQ(ProximityPart::query_secondary(Vector3(), 5.0f, max, out), 0);
        EXPECT_EQ(out[0], 123u);
        EXPECT_EQ(out[1], 456u);
        EXPECT_TRUE(asserts.saw("max_entity_count"));
    }
    // With a valid count and a target in reach, a null buffer still gives 0.
    EXPECT_EQ(ProximityPart::query_secondary(Vector3(), 5.0f, 4, nullptr), 0);
}

// The attack and proximity descriptions as the factory table makes them: zero-filled, no defaults;
// their text forms under their type names.
TEST_F(ProximityTest, the_descriptions_register_and_print_under_their_type_names)
{
    vesk::register_part_desc_types();
    // A name without a factory gives null, which the ASSERT_TRUE below catches before the objects
    // are used.
    auto make = [](const char* name) -> da::DataObject* {
        const da::CreateFunction f = da::Serializable<>::find_factory(name);
        return f ? f() : nullptr;
    };
    da::DataObject* attack = make("vesk.EntityPart.Attack.Desc");
    da::DataObject* near = make("vesk.EntityPart.Proximity.Desc");
    ASSERT_TRUE(attack && near);
    EXPECT_FALSE(near->get_bool("is_primary_target"));
    EXPECT_EQ(near->get_float("hit_radius"), 0.0f);
    EXPECT_TRUE(near->is_float("ui_offset"));
    const da::Type& type = da::TypeOf<ProximityPart::Desc>::get();
    ASSERT_EQ(type.member_count(), 5u);
    EXPECT_STREQ(type.member(4)->name(), "ui_offset");
    EXPECT_STREQ(type.member(4)->_comment, "meters");
    EXPECT_EQ(da::TypeOf<vesk::AttackPart::Desc>::get().member_count(), 0u);

    TempDir dir;
    ProximityPart::Desc d;
    d.set_defaults();
    const std::string path = dir / "near.tc";
    ASSERT_TRUE(d.save_as_text(path.c_str()));
    const std::string text = read_bytes(path);
    // Searching backwards from position 0 can match only there, so this checks how the text
    // begins.
    EXPECT_EQ(text.rfind("vesk_EntityPart_Proximity\n{\n", 0), 0u) << text;
    EXPECT_NE(text.find("is_primary_target:b = true"), std::string::npos) << text;
    EXPECT_NE(text.find("lockon_radius:n = 2.5"), std::string::npos) << text;
    vesk::AttackPart::Desc a;
    ASSERT_TRUE(a.save_as_text(path.c_str()));
    EXPECT_EQ(read_bytes(path), "vesk_EntityPart_Attack\n{\n}\n");

    // The instances are ended and freed by hand. The type comes from the pointer passed in, so the
    // caller must cast to the real description type, or the wrong destructor and alignment are
    // used.
    auto release = [](auto* instance) {
        using T = std::remove_pointer_t<decltype(instance)>;
        instance->~T();
        ::operator delete(instance, std::align_val_t(alignof(T)));
    };
    release(static_cast<vesk::AttackPart::Desc*>(attack->instance()));
    release(static_cast<ProximityPart::Desc*>(near->instance()));
}

} // namespace
} // namespace tarnel::test
