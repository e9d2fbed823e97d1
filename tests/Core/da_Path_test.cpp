// Member paths: is/get/set/has/reset by path for every kind, nested, indexed and base members,
// the missing results, array operations by name and bound properties.
#include "Core/da_ReflectFixture.h"

#include <memory>
#include <string>

namespace tarnel::test {
namespace {

using da::TypeOf;

// Reads, writes, tests and resets members of a filled FxAll through paths such as drop[2].inner.r,
// then does the same by member name and through bound properties. A test splits its text with Path
// and hands the tokens, their number and the instance to the FxAll descriptor, which walks from
// part to part down to the member. SetUp builds a new instance for each test, so a test may change
// it freely. The results are checked on the fields of that instance, which shows that the
// operations work on the object itself.
class MemberPath : public ReflectTest {
protected:
    // The order matters: the base SetUp registers the enumeration and tag set that the defaults
    // name, and set_defaults leaves the array empty, so the count is opened after it. The elements
    // then hold amount 10, 11, 12 and inner.r 0.5, 1.5, 2.5, values that tell by themselves which
    // element a path reached.
    void SetUp() override
    {
        ReflectTest::SetUp();
        all = std::make_unique<FxAll>();
        all->set_defaults();
        all->drops.set_count(3);
        for (u32 i = 0; i < 3; ++i) {
            all->drops[i].amount = i32(10 + i);
            all->drops[i].inner.r = f32(i) + 0.5f;
        }
    }
    const da::Type& type() const { return TypeOf<FxAll>::get(); }

    std::unique_ptr<FxAll> all;
};

// Each row asks whether the path ends at a member of the given kind. Element indices play no part
// in the answer, but each name on the way must exist, so drop[9].amount is an integer while
// drop[9].nothing is not.
TEST_F(MemberPath, kind_tests_follow_nested_indexed_and_base_members)
{
    struct Case {
        const char* path;
        u32 kind;
        bool is;
    };
    const Case cases[] = {
        {"count", da::kindInt, true},
        {"count", da::kindFloat, false},
        {"count[1]", da::kindInt, true}, // the index of the last part is ignored
        {"sky.level", da::kindInt, true},
        {"ground.tint", da::kindColor, true},
        {"drop[2].amount", da::kindInt, true},
        {"drop.amount", da::kindInt, true},    // no brackets: element 0
        {"drop[3].amount", da::kindInt, true}, // at the count: the tables alone answer
        {"drop[9].amount", da::kindInt, true}, // past the capacity too
        {"drop[9].nothing", da::kindInt, false},
        {"drop[1].inner.r", da::kindFloat, true},
        {"drop[1].item", da::kindName32, true},
        {"scale", da::kindFloat, true}, // a base member
        {"spawn_event", da::kindName32, true},
        {"label", da::kindString64, true},
        {"note", da::kindString256, true},
        {"title", da::kindWString128, true},
        {"story", da::kindWString1024, true},
        {"when", da::kindDate, true},
        {"span", da::kindTimespan, true},
        {"mode", da::kindEnum, true},
        {"tags", da::kindTagSet, true},
        {"on", da::kindBool, true},
        {"sky.nothing", da::kindFloat, false},
        {"nothing.r", da::kindFloat, false},
        {"", da::kindInt, false},
    };
    for (const Case& c : cases) {
        Path p(c.path);
        EXPECT_EQ(type().is_kind_by_path(all.get(), p.t(), p.n(), c.kind), c.is) << c.path;
    }
    // No tokens at all give a plain false instead of a crash.
    EXPECT_FALSE(type().is_int_by_path(all.get(), nullptr, 0));
}

// The getters report no failure of their own: a missing member yields a fixed result per kind, and
// a caller who must tell a missing 0 from a real one has to test the kind or the presence first.
TEST_F(MemberPath, getters_read_values_and_answer_missing_results_per_kind)
{
    // The expected numbers come from SetUp and the defaults: sky.r is declared as 0.25,
    // drop[2].inner.r is 2 + 0.5, and scale is found although it belongs to FxBase.
    const Path count("count"), sky("sky.r"), drop("drop[2].inner.r"), base("scale");
    EXPECT_EQ(type().get_int_by_path(all.get(), count.t(), count.n()), 7);
    EXPECT_EQ(type().get_float_by_path(all.get(), sky.t(), sky.n()), 0.25f);
    EXPECT_EQ(type().get_float_by_path(all.get(), drop.t(), drop.n()), 2.5f);
    EXPECT_EQ(type().get_float_by_path(all.get(), base.t(), base.n()), 1.0f);

    // The first part resolves and the second does not, so the walk fails inside FxSky and not in
    // FxAll.
    const Path missing("sky.nothing");
    const void* i = all.get();
    EXPECT_EQ(type().get_int_by_path(i, missing.t(), missing.n()), 0);
    EXPECT_EQ(type().get_float_by_path(i, missing.t(), missing.n()), 0.0f);
    EXPECT_FALSE(type().get_bool_by_path(i, missing.t(), missing.n()));
    // A missing colour has all its bits set, unlike the other numeric kinds here, which answer
    // zero.
    EXPECT_EQ(type().get_color_by_path(i, missing.t(), missing.n()), 0xFFFFFFFFu);
    // The string getters answer null, so their result needs a check before it is used as text.
    EXPECT_EQ(type().get_string64_by_path(i, missing.t(), missing.n()), nullptr);
    EXPECT_EQ(type().get_string256_by_path(i, missing.t(), missing.n()), nullptr);
    EXPECT_EQ(type().get_wstring128_by_path(i, missing.t(), missing.n()), nullptr);
    EXPECT_EQ(type().get_wstring1024_by_path(i, missing.t(), missing.n()), nullptr);
    EXPECT_EQ(type().get_timespan_by_path(i, missing.t(), missing.n()).value(), 0);
    EXPECT_EQ(type().get_tagset_by_path(i, missing.t(), missing.n()).mask(), 0u);
    EXPECT_EQ(type().get_enum_by_path(i, missing.t(), missing.n()).value(), 0u);
    // A missing date has no fixed value to compare with. It must only be no earlier than a
    // default-constructed date made just before the call.
    da::Date before;
    const da::Date now = type().get_date_by_path(i, missing.t(), missing.n());
    EXPECT_GE(now.value(), before.value());
    // This getter hands out a pointer that can be written through, and a miss gives the dummy name
    // instead of null. A null check therefore does not detect a missing name.
    ShortName* dummy = type().get_name32_by_path(all.get(), missing.t(), missing.n());
    EXPECT_STREQ(dummy->c_str(), "<dummy>");
    EXPECT_EQ(dummy, TypeOf<FxSky>::get().dummy_name()); // the dummy of the level it failed at

    const Path item("drop[1].item"), id("id"), mode("mode"), label("label");
    EXPECT_STREQ(type().get_name32_by_path(all.get(), item.t(), item.n())->c_str(), "none");
    // The address is compared, not the text: the caller gets the member itself and no copy of it.
    EXPECT_EQ(type().get_name32_by_path(all.get(), id.t(), id.n()), &all->id);
    EXPECT_STREQ(type().get_enum_by_path(i, mode.t(), mode.n()).name(), "fast");
    // The pointer leads into the member's own buffer, so it lasts no longer than the instance and
    // shows later writes to the label.
    EXPECT_EQ(type().get_string64_by_path(i, label.t(), label.n()), all->label.c_str());
}

// A setter's result says whether a member of the right kind was reached. It does not say that the
// value was stored unchanged: a text that is cut and an unknown enum item both still give true.
TEST_F(MemberPath, setters_write_at_any_depth_and_refuse_missing_members)
{
    void* i = all.get();
    // Three of the four slots are in use, so index 3 is the one slot between the count and the
    // capacity.
    const Path sky_level("sky.level"), elem("drop[1].inner.r"), scale("scale"), at_count("drop[3].amount");
    EXPECT_TRUE(type().set_int_by_path(i, sky_level.t(), sky_level.n(), 12));
    EXPECT_EQ(all->sky.level, 12);
    EXPECT_TRUE(type().set_float_by_path(i, elem.t(), elem.n(), 9.5f));
    EXPECT_EQ(all->drops[1].inner.r, 9.5f);
    EXPECT_TRUE(type().set_float_by_path(i, scale.t(), scale.n(), 4.0f));
    EXPECT_EQ(all->scale, 4.0f);
    // An index at the count reaches the slot behind it, with the bytes it holds, and the count
    // stays; past the capacity there is no slot to read or write.
    all->drops.data()[3].amount = 77;
    EXPECT_EQ(type().get_int_by_path(i, at_count.t(), at_count.n()), 77);
    EXPECT_TRUE(type().set_int_by_path(i, at_count.t(), at_count.n(), 5));
    EXPECT_EQ(all->drops.data()[3].amount, 5);
    EXPECT_EQ(all->drops.count(), 3u);
    // Index 4 equals the capacity, which makes it the first index without a slot: the getter falls
    // back to 0, and set and reset refuse.
    const Path past("drop[4].amount");
    EXPECT_EQ(type().get_int_by_path(i, past.t(), past.n()), 0);
    EXPECT_FALSE(type().set_int_by_path(i, past.t(), past.n(), 5));
    EXPECT_FALSE(type().reset_by_path(i, past.t(), past.n()));
    // A wrong kind changes nothing.
    const Path speed("speed");
    // speed is a float member, and the integer setter does not convert: it returns false and the
    // default 1.5 stays.
    EXPECT_FALSE(type().set_int_by_path(i, speed.t(), speed.n(), 3));
    EXPECT_EQ(all->speed, 1.5f);

    // The path called id leads to the item of the first drop, not to the id member of FxAll.
    const Path label("label"), note("note"), id("drop[0].item"), mode("mode"), tags("tags"), title("title"), on("on"),
        tint("ground.tint"), when("when"), span("span"), story("story");
    // A CharBuffer<64> holds 59 characters of text, five fewer than its size argument, so 80 are
    // cut to 59 without a failure.
    EXPECT_TRUE(type().set_string64_by_path(i, label.t(), label.n(), std::string(80, 'x').c_str()));
    EXPECT_EQ(all->label.length(), 59u);
    EXPECT_TRUE(type().set_string256_by_path(i, note.t(), note.n(), "n"));
    EXPECT_TRUE(type().set_name32_by_path(i, id.t(), id.n(), "ruby"));
    EXPECT_EQ(all->drops[0].item, ShortName("ruby"));
    // The item is given by name and stored by value: "wild" was registered as 2.
    EXPECT_TRUE(type().set_enum_by_path(i, mode.t(), mode.n(), "wild"));
    EXPECT_EQ(all->mode.value(), 2u);
    EXPECT_TRUE(type().set_enum_by_path(i, mode.t(), mode.n(), "nope")); // logged, value kept
    EXPECT_EQ(all->mode.value(), 2u);
    // The unknown tag is dropped and the known ones still count, so the mask equals that of
    // "green,blue" alone.
    EXPECT_TRUE(type().set_tagset_by_path(i, tags.t(), tags.n(), "green,blue,unknown"));
    EXPECT_EQ(all->tags.mask(), da::TagSet::parse("Fx.Tags", "green,blue"));
    EXPECT_TRUE(type().set_wstring128_by_path(i, title.t(), title.n(), u"Tïtle"));
    // The wide setters take UTF-16 text, in which this letter is a single unit, so it sits at
    // index 1.
    EXPECT_EQ(all->title.c_str()[1], u'ï');
    EXPECT_TRUE(type().set_wstring1024_by_path(i, story.t(), story.n(), u"s"));
    EXPECT_TRUE(type().set_bool_by_path(i, on.t(), on.n(), false));
    EXPECT_FALSE(all->on);
    EXPECT_TRUE(type().set_color_by_path(i, tint.t(), tint.n(), 0x11223344u));
    EXPECT_EQ(all->ground.tint, 0x11223344u);
    EXPECT_TRUE(type().set_date_by_path(i, when.t(), when.n(), da::Date(5)));
    EXPECT_EQ(all->when.value(), 5u);
    EXPECT_TRUE(type().set_timespan_by_path(i, span.t(), span.n(), da::Timespan(6)));
    EXPECT_EQ(all->span.value(), 6);
}

// Brackets are understood in the parts on the way, but for these two operations the last part must
// be the bare member name. That is why drop[1].amount exists and drop[1] does not, unlike in the
// kind tests, where count[1] is accepted.
TEST_F(MemberPath, has_and_reset_use_exact_names_at_the_last_part)
{
    void* i = all.get();
    const Path count("count"), bracket("drop[1]"), nested("drop[1].amount"), sky("sky"), missing("nope");
    EXPECT_TRUE(type().has_member_by_path(i, count.t(), count.n()));
    EXPECT_FALSE(type().has_member_by_path(i, bracket.t(), bracket.n()));
    EXPECT_TRUE(type().has_member_by_path(i, nested.t(), nested.n()));

    // 99 differs from the declared defaults 7 and 3, so a reset that did nothing would show.
    all->count = 99;
    all->sky.level = 99;
    EXPECT_TRUE(type().reset_by_path(i, count.t(), count.n()));
    EXPECT_EQ(all->count, 7);
    // Resetting a struct member goes down into its own members: sky.level returns to the 3
    // declared by FxSky.
    EXPECT_TRUE(type().reset_by_path(i, sky.t(), sky.n()));
    EXPECT_EQ(all->sky.level, 3);
    // Only the named element changes: its amount goes from the 11 of SetUp to the declared 1.
    EXPECT_TRUE(type().reset_by_path(i, nested.t(), nested.n()));
    EXPECT_EQ(all->drops[1].amount, 1);
    EXPECT_FALSE(type().reset_by_path(i, missing.t(), missing.n()));
    // The default of an array is to be empty, so its reset takes the count from 3 to 0.
    const Path drop("drop");
    EXPECT_TRUE(type().reset_by_path(i, drop.t(), drop.n()));
    EXPECT_EQ(all->drops.count(), 0u);
}

// The steps build on each other, so their order is part of the test: the amounts start as 10, 11,
// 12 and each successful call changes the count that the next one is checked against.
TEST_F(MemberPath, array_operations_by_name_check_count_and_capacity)
{
    void* i = all.get();
    const da::Type& t = type();
    EXPECT_EQ(t.array_size_by_name(i, "drop"), 3u);
    // A struct member counts as an array of one, while a scalar such as count has size 0.
    EXPECT_EQ(t.array_size_by_name(i, "sky"), 1u);
    EXPECT_EQ(t.array_size_by_name(i, "count"), 0u);
    EXPECT_EQ(t.array_capacity_by_name("drop"), 4u);
    EXPECT_EQ(t.array_capacity_by_name("ground"), 1u);

    // Removal needs an index below the count. Removing index 0 moves the rest down, which leaves
    // 11 and 12 with a count of 2.
    EXPECT_FALSE(t.remove_array_element_by_name(i, "drop", 3));
    EXPECT_TRUE(t.remove_array_element_by_name(i, "drop", 0));
    EXPECT_EQ(all->drops.count(), 2u);
    EXPECT_EQ(all->drops[0].amount, 11);
    // Insertion allows an index up to and including the count: with two elements 3 is refused and
    // 2 appends.
    EXPECT_FALSE(t.insert_array_element_by_name(i, "drop", 3));
    EXPECT_TRUE(t.insert_array_element_by_name(i, "drop", 2)); // at the count: appends
    EXPECT_TRUE(t.insert_array_element_by_name(i, "drop", 0));
    EXPECT_EQ(all->drops.count(), 4u);
    EXPECT_EQ(all->drops[1].amount, 11);                        // moved up; slot 0 keeps a copy
    EXPECT_FALSE(t.insert_array_element_by_name(i, "drop", 0)); // full
    // Although sky reports a size of 1, it is no array and cannot grow.
    EXPECT_FALSE(t.insert_array_element_by_name(i, "sky", 0));
    // Clearing accepts a bracketed name and ignores the index: the whole array goes, not just
    // element 2.
    EXPECT_TRUE(t.clear_array_by_name(i, "drop[2]"));
    EXPECT_EQ(all->drops.count(), 0u);
    EXPECT_FALSE(t.clear_array_by_name(i, "count"));
}

TEST_F(MemberPath, bound_properties_take_one_name_and_elements_past_the_count_reach_their_slot)
{
    // The data object belongs to the instance, so the test keeps a plain pointer and never deletes
    // it.
    da::DataObject* object = all->data_object();
    EXPECT_TRUE(object->has("drop[1].inner.r"));
    EXPECT_EQ(object->get_float("drop[1].inner.r"), 1.5f);

    // A bound property is owned by the caller, hence the unique_ptr. The index 5 has no effect
    // here because sky is a single struct.
    std::unique_ptr<da::Property> sky(object->bind_member("sky", 5));
    ASSERT_NE(sky, nullptr);
    EXPECT_FALSE(sky->has("sky.level")); // one member name, never a dotted path
    EXPECT_TRUE(sky->set_int("level", 4));
    EXPECT_EQ(all->sky.level, 4);

    // For an array the second argument picks the element, here the one with amount 12.
    std::unique_ptr<da::Property> element(object->bind_member("drop", 2));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->get_int("amount"), 12);
    // A property can bind further members of its own struct, which is how deeper levels are
    // reached without dotted names.
    std::unique_ptr<da::Property> inner(element->bind_member("inner", 0));
    EXPECT_EQ(inner->get_float("r"), 2.5f);
    // Once the count falls below it the element property still reaches its slot, which keeps
    // its bytes; writes through it leave the count as it is. Past the capacity none is bound.
    object->remove_array_element("drop", 0);
    // The removal left the slots with 11, 12, 12 and a count of 2, so the element property now
    // reads the old bytes of slot 2, behind the last element.
    EXPECT_TRUE(element->has("amount"));
    EXPECT_EQ(element->get_int("amount"), 12);
    // Writing 1 and looking through data() proves that slot 2 was reached: reading 12 alone would
    // not, since slot 1 now holds 12 as well.
    EXPECT_TRUE(element->set_int("amount", 1));
    EXPECT_EQ(all->drops.data()[2].amount, 1);
    EXPECT_EQ(element->get_name32("item"), &all->drops.data()[2].item);
    EXPECT_EQ(all->drops.count(), 2u);
    // Index 4 has no slot and count has no members to bind. Both give null, so a caller must check
    // the pointer.
    EXPECT_EQ(object->bind_member("drop", 4), nullptr);
    EXPECT_EQ(object->bind_member("count", 0), nullptr);

    Array<da::MemberInfo> infos;
    EXPECT_EQ(sky->list_members(infos), 3u);
    EXPECT_EQ(sky->array_capacity("nothing"), 0u);
}

TEST_F(MemberPath, data_objects_refuse_paths_longer_than_their_buffer)
{
    da::DataObject* object = all->data_object();
    // The text has 250 + 6 = 256 characters. The path would fail anyway because no such member
    // exists, so the logged warning is what shows that its length was refused.
    std::string longer(250, 'a');
    longer += ".count";
    EXPECT_FALSE(object->has(longer.c_str()));
    EXPECT_TRUE(logged('W', "longer than 219 characters"));
    // Nine parts resolve as the first eight.
    EXPECT_FALSE(object->has("a.b.c.d.e.f.g.h.count"));
}

} // namespace
} // namespace tarnel::test
