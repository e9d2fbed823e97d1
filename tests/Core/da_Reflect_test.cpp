// Reflected type descriptors: description, look-up, defaults, tree reading and writing, data
// objects and the factory table.
#include "Core/da_ReflectFixture.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace tarnel::test {
namespace {

using da::Member;
using da::TypeOf;

// Exercises the descriptors from their tables outwards: listing and finding members, writing
// defaults, reading from and saving to a tree, the data object tied to an instance, and the table
// that creates instances by name. Tests of defaults start from a merely constructed object, while
// reading tests start from fresh_all and then change some fields, so that a kept value differs
// from a default. Trees are built by hand with TreeFixture or by saving an instance. The factory
// table is shared by the tests, so those that fill it remove their entries at the end.
const da::Type& all_type()
{
    return TypeOf<FxAll>::get();
}

// The instance is constructed first and given its defaults afterwards, since construction alone
// leaves the zeros of the field initialisers.
std::unique_ptr<FxAll> fresh_all()
{
    auto all = std::make_unique<FxAll>();
    all->set_defaults();
    return all;
}

class Reflect : public ReflectTest {};

TEST_F(Reflect, lists_base_members_first_then_its_own_with_nested_and_array_names)
{
    Array<da::MemberInfo> infos;
    // The return value is the number of members listed by this call. It equals the array's count
    // only because the array was empty.
    const u32 n = all_type().list_members(infos);
    std::string names;
    for (const da::MemberInfo& i : infos)
        names += std::string(i.name) + ":" + da::kind_name(i.kind) + " ";
    EXPECT_EQ(n, infos.count());
    EXPECT_EQ(names, "spawn_event:name32 scale:float count:int speed:float exact:float on:bool color:color "
                     "label:string64 when:date span:timespan note:string256 title:wstring128 story:wstring1024 "
                     "id:name32 mode:enum tags:tagset sky:struct ground:struct drop:array ");
    // Positions count the two base members too: mode is the 13th member FxAll declares itself, so
    // it stands at index 14, and exact at 4.
    EXPECT_STREQ(infos[14].type_name, "Fx.Mode");
    EXPECT_STREQ(infos[4].semantics, "Binary");

    // Appending keeps what the array held.
    EXPECT_EQ(TypeOf<FxSky>::get().list_members(infos, true), 3u);
    EXPECT_EQ(infos.count(), n + 3);
    EXPECT_STREQ(infos[n + 1].comment, "in metres");
}

// Both the kind and the whole name must match. A shorter or longer name fails even with valid
// brackets, and brackets must hold nothing but digits.
TEST_F(Reflect, finds_members_by_whole_name_and_bracketed_index)
{
    const da::Type& t = all_type();
    struct Case {
        u32 kind;
        const char* name;
        bool found;
        u32 index; // expected out index (preset 99)
    };
    const Case cases[] = {
        {da::kindArray, "drop[2]", true, 2},  {da::kindArray, "drop", true, 99},
        {da::kindArray, "dro[1]", false, 99}, {da::kindArray, "drop_extra[1]", false, 99},
        {da::kindArray, "drop[]", false, 99}, {da::kindArray, "drop[x1]", false, 99},
        {da::kindArray, "drop]", false, 99},  {da::kindArray, "", false, 99},
        {da::kindInt, "drop", false, 99},     {da::kindInt, "count[5]", true, 5},
        {da::kindFloat, "scale", true, 99}, // a base member
        {da::kindFloat, "count", false, 99},
    };
    for (const Case& c : cases) {
        // 99 shows whether the index was written at all. It stays for a name without brackets and
        // for a failed search, so a caller has to preset the index it wants in those cases.
        u32 index = 99;
        const Member* m = t.find_member(c.kind, c.name, &index);
        EXPECT_EQ(m != nullptr, c.found) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
}

// The object is only constructed, so the values checked below must come from the descriptor. Base
// members and nested structs are covered by the same call.
TEST_F(Reflect, apply_defaults_writes_every_declared_default_and_empties_arrays)
{
    auto all = std::make_unique<FxAll>();
    // Slot 1 gets a value that no default has. It shows later that emptying the array only lowers
    // the count.
    all->drops.set_count(2);
    all->drops[1].amount = 55;
    all->apply_defaults();

    EXPECT_STREQ(all->spawn_event.c_str(), "spawn");
    EXPECT_EQ(all->scale, 1.0f);
    EXPECT_EQ(all->count, 7);
    EXPECT_EQ(all->speed, 1.5f);
    EXPECT_EQ(all->exact, 0.1f);
    EXPECT_TRUE(all->on);
    EXPECT_EQ(all->color, 0xFF0080FFu);
    EXPECT_STREQ(all->label.c_str(), "hello");
    EXPECT_EQ(all->when.value(), 1000000u);
    EXPECT_EQ(all->span.value(), 90 * da::Timespan::UsecsPerSecond);
    EXPECT_STREQ(all->note.c_str(), "a note");
    // The count of a wide buffer is that of its characters without the terminator: 5 for "Title".
    EXPECT_TRUE(all->title.c_str()[0] == u'T' && all->title.count() == 5);
    EXPECT_EQ(all->story.count(), 4u);
    EXPECT_EQ(all->id, ShortName("fx_id"));
    EXPECT_STREQ(all->mode.name(), "fast");
    EXPECT_EQ(all->tags.mask(), da::TagSet::parse("Fx.Tags", "red,blue"));
    EXPECT_EQ(all->sky.r, 0.25f);
    EXPECT_EQ(all->ground.tint, 0xFF808080u);
    EXPECT_EQ(all->drops.count(), 0u);
    // The slots behind the count keep their bytes.
    EXPECT_EQ(all->drops.data()[1].amount, 55);
}

// The difference from apply_defaults is in the array slots: here they are written as well, down to
// the struct inside each element, although the array ends up empty.
TEST_F(Reflect, set_defaults_also_fills_every_array_slot_recursively)
{
    auto all = std::make_unique<FxAll>();
    // The count is raised to the full capacity first, so that the loop spoils each of the four
    // slots.
    all->drops.set_count(4);
    for (FxDrop& d : all->drops) {
        d.amount = 9;
        d.inner.level = 9;
    }
    all->set_defaults();
    EXPECT_EQ(all->drops.count(), 0u);
    for (u32 i = 0; i < 4; ++i) {
        // data() is used because the count is 0 by now and the slots lie behind it.
        const FxDrop& d = all->drops.data()[i];
        EXPECT_EQ(d.amount, 1);
        EXPECT_STREQ(d.item.c_str(), "none");
        EXPECT_EQ(d.inner.level, 3);
    }
    // A slot opened right after the reset holds its type's start values, not zero bytes.
    auto* object = all->data_object();
    // Opening a slot does not clear it. It shows what lies there, which is the declared 1 only
    // because set_defaults had filled the slot.
    ASSERT_TRUE(object->insert_array_element("drop", 0));
    EXPECT_EQ(object->get_int("drop[0].amount"), 1);
}

// A tree holding one block of the fixture.
struct TreeFixture {
    // The block is kept as an id and looked up by node() at each use, so no node pointer is held
    // while more nodes are added.
    da::Tree tree;
    u32 block;
    TreeFixture()
    {
        tree.create_root();
        block = tree.add_node(tree.root_id(), "fx_all");
    }
    da::Node* node() { return tree.node(block); }
    void number(const char* name, f32 v) { tree.add_attribute(block, name)->set_number(v); }
    // The value ~0u stands for no parent given and puts the new node under the fixture's own
    // block.
    u32 child(const char* name, u32 parent = ~0u) { return tree.add_node(parent == ~0u ? block : parent, name); }
};

// Scalars and arrays differ when the node does not mention them: a scalar or nested struct keeps
// its value, but an array takes its count from the element blocks found, even if there are none.
TEST_F(Reflect, reading_keeps_unmentioned_members_and_caps_arrays_at_capacity)
{
    auto all = fresh_all();
    all->count = 42;
    all->sky.level = 8;
    TreeFixture f;
    f.number("speed", 2.5f);
    f.number("scale", 3.0f); // a base member
    // Six blocks carry the amounts 10 to 15. The first four fill the array, so element 3 holds 13,
    // and the last two are left out with a warning.
    for (int i = 0; i < 6; ++i) {
        const u32 d = f.child("drop");
        f.tree.add_attribute(d, "amount")->set_number(f32(10 + i));
    }
    ASSERT_TRUE(all_type().read_from_node(f.node(), all.get()));
    EXPECT_EQ(all->count, 42);    // not mentioned
    EXPECT_EQ(all->sky.level, 8); // no child block
    EXPECT_EQ(all->speed, 2.5f);
    EXPECT_EQ(all->scale, 3.0f);
    ASSERT_EQ(all->drops.count(), 4u);
    EXPECT_EQ(all->drops[3].amount, 13);
    EXPECT_STREQ(all->drops[0].item.c_str(), "none"); // each element starts from its defaults
    EXPECT_TRUE(logged('W', "beyond the capacity of 4"));

    // A node without element blocks empties the array.
    TreeFixture empty;
    // This tree has a block without children, so the four elements read before are gone
    // afterwards.
    all_type().read_from_node(empty.node(), all.get());
    EXPECT_EQ(all->drops.count(), 0u);
    EXPECT_FALSE(all_type().read_from_node(nullptr, all.get()));
}

// Bad data is reported and never stops the reading, so one wrong attribute does not affect the
// other members. The result depends on the mistake: the old value stays, the default is taken, or
// the number is cut or held at a limit.
TEST_F(Reflect, reading_refuses_values_of_another_type_and_numbers_out_of_range)
{
    auto all = fresh_all();
    TreeFixture f;
    f.tree.add_attribute(f.block, "label")->set_number(5.0f); // hand-written label = 5
    f.tree.add_attribute(f.block, "on")->set_string(f.tree.store_string("maybe"));
    // The recorder is cleared so that the check below sees only this read: wrong data must lead to
    // warnings, not to assertions.
    asserts.reset();
    all_type().read_from_node(f.node(), all.get());
    EXPECT_STREQ(all->label.c_str(), "hello");
    EXPECT_TRUE(all->on);
    EXPECT_TRUE(logged('W', "\"label\" takes string64 values"));
    EXPECT_TRUE(asserts.expressions.empty());

    // A number that is not finite or does not fit its member's type gives the member its default,
    // one with a fraction for an integer member is truncated and said;
    // an integer as written beyond the 32-bit range is held at the range's end; a text that is no
    // number gives the default.
    struct Case {
        const char* member;
        f32 number; // set when text is null
        const char* text;
        const char* message;
        // 7 is also the declared default of count, so a row that leaves this out expects the
        // default.
        i32 count = 7; // what "count" holds after
    };
    const Case cases[] = {
        {"count", 1e20f, nullptr, "\"count\" is beyond the range of a 32-bit integer, using its default 7"},
        {"count", -3e9f, nullptr, "beyond the range"},
        {"count", NAN, nullptr, "beyond the range"},
        {"count", 0, "99999999999",
         "\"count\" = 99999999999 is beyond the range of a 32-bit integer, held at 2147483647", 2147483647},
        {"count", 0, "-2147483649", "beyond the range", -2147483647 - 1},
        {"count", 0, "0x10", "\"count\" takes int values", 42},
        {"count", 0.5f, nullptr, "\"count\" = 0.5 is not a whole number, read as 0", 0},
        {"count", -2.25f, nullptr, "\"count\" = -2.25 is not a whole number, read as -2", -2},
        {"speed", INFINITY, nullptr, "\"speed\" = inf is not a finite number, using its default 1.5"},
        {"speed", -INFINITY, nullptr, "not a finite number"},
        {"speed", NAN, nullptr, "not a finite number"},
        {"exact", NAN, nullptr, "not a finite number"},
    };
    for (const Case& c : cases) {
        forget();
        // 42 and 9 are none of the defaults, so the value afterwards shows what happened: 7 for
        // the default, 42 for a kept value, as in the row with "0x10".
        all->count = 42;
        all->speed = all->exact = 9.0f;
        TreeFixture g;
        if (c.text != nullptr)
            g.tree.add_attribute(g.block, c.member)->set_string(g.tree.store_string(c.text));
        else
            g.number(c.member, c.number);
        all_type().read_from_node(g.node(), all.get());
        EXPECT_TRUE(logged('W', c.message)) << c.member << " " << (c.text ? c.text : "");
        // The two members that the row does not name must hold what was set before the read.
        EXPECT_EQ(all->count, std::string(c.member) == "count" ? c.count : 42) << c.member;
        EXPECT_EQ(all->speed, std::string(c.member) == "speed" ? 1.5f : 9.0f) << c.member;
        EXPECT_EQ(all->exact, std::string(c.member) == "exact" ? 0.1f : 9.0f) << c.member;
    }
    // The ends of the range still fit.
    TreeFixture ends;
    // The lowest value is written as text and the expected one as -2147483647 - 1, because
    // 2147483648 does not fit an int literal.
    ends.tree.add_attribute(ends.block, "count")->set_string(ends.tree.store_string("-2147483648"));
    all_type().read_from_node(ends.node(), all.get());
    EXPECT_EQ(all->count, -2147483647 - 1);
}

// A ShortName keeps 27 characters to show, but its identity is taken from the full text. Cutting
// therefore does not make two long names equal just because they begin alike.
TEST_F(Reflect, a_name_longer_than_its_holder_is_cut_with_a_warning)
{
    auto all = fresh_all();
    const char* long_name = "a_name_of_thirty_three_characters";
    TreeFixture f;
    f.tree.add_attribute(f.block, "id")->set_string(f.tree.store_string(long_name));
    all_type().read_from_node(f.node(), all.get());
    EXPECT_TRUE(logged('W', "\"id\" = \"a_name_of_thirty_three_characters\" is longer than 27 characters"));
    // The text has 33 characters, of which the first 27 remain readable.
    EXPECT_EQ(std::string(all->id.c_str()), std::string(long_name, 27));
    EXPECT_EQ(all->id, ShortName(long_name)); // the id stays that of the whole text

    forget();
    TreeFixture fits;
    // This name has exactly 27 characters, the longest that fits, and must pass without a warning.
    fits.tree.add_attribute(fits.block, "id")->set_string(fits.tree.store_string("twenty_seven_characters_ok_"));
    all_type().read_from_node(fits.node(), all.get());
    EXPECT_FALSE(logged('W', "is longer than"));
    EXPECT_STREQ(all->id.c_str(), "twenty_seven_characters_ok_");
}

TEST_F(Reflect, a_string_longer_than_its_member_is_cut_with_a_warning)
{
    struct Case {
        const char* member;
        u32 kept;
    };
    // The limits are five below the buffer sizes: 64 - 5 = 59 and 256 - 5 = 251. Each is tested
    // with a text that just fits and one that is a single character longer.
    for (const Case& c : {Case{"label", 59}, Case{"note", 251}}) {
        auto all = fresh_all();
        forget();
        // Different letters tell the two reads apart, so the final comparison cannot pass on what
        // the first one left behind.
        const std::string fits(c.kept, 'f'), longer(c.kept + 1, 'l');
        TreeFixture f;
        f.tree.add_attribute(f.block, c.member)->set_string(f.tree.store_string(fits.c_str()));
        all_type().read_from_node(f.node(), all.get());
        EXPECT_FALSE(logged('W', "is longer than")) << c.member;
        TreeFixture g;
        g.tree.add_attribute(g.block, c.member)->set_string(g.tree.store_string(longer.c_str()));
        all_type().read_from_node(g.node(), all.get());
        EXPECT_TRUE(logged('W', "\"" + std::string(c.member) + "\" = \"" + longer + "\" is longer than " +
                                    std::to_string(c.kept) + " characters"));
        const char* got = c.kept == 59 ? all->label.c_str() : all->note.c_str();
        EXPECT_EQ(std::string(got), std::string(c.kept, 'l'));
    }
}

TEST_F(Reflect, tree_round_trip_keeps_every_kind)
{
    auto all = fresh_all();
    // 16777217 is 2^24 + 1, the first whole number an f32 cannot hold. It survives only if
    // integers do not pass through a float on the way.
    all->count = 16777217;
    all->exact = 0.3f;
    // The backslashes are ordinary characters and must not be taken for escapes in either
    // direction.
    all->label = "back\\slash \\x41";
    // An enum value without an item has no name to save, yet its number must come back.
    all->mode.set_value(7); // no item has it
    all->tags.set_from_string("green");
    all->drops.set_count(2);
    all->drops[1].inner.r = -4.5f;
    all->drops[1].item = "gem";

    da::Tree tree;
    tree.create_root();
    const u32 block = tree.add_node(tree.root_id(), "fx_all");
    ASSERT_TRUE(all->save_to_node(tree.node(block), &tree));
    EXPECT_EQ(tree.node(block)->find_attribute("exact")->type(), da::typeBinaryFloat);

    // The target gets no defaults, so each value found in it was carried by the tree, even the
    // base member that still has its default.
    auto back = std::make_unique<FxAll>();
    ASSERT_TRUE(back->read_from_node(tree.node(block)));
    EXPECT_EQ(back->count, 16777217);
    EXPECT_EQ(back->exact, 0.3f);
    EXPECT_STREQ(back->label.c_str(), "back\\slash \\x41");
    EXPECT_EQ(back->mode.value(), 7u);
    EXPECT_STREQ(back->tags.to_string(), "green");
    ASSERT_EQ(back->drops.count(), 2u);
    EXPECT_EQ(back->drops[1].inner.r, -4.5f);
    EXPECT_STREQ(back->drops[1].item.c_str(), "gem");
    EXPECT_STREQ(back->spawn_event.c_str(), "spawn");

    da::Tree other;
    other.create_root();
    // The node and the tree must belong together, and a null tree is refused as well. Both calls
    // return false.
    EXPECT_FALSE(all->save_to_node(other.root(), &tree)); // a node of another tree
    EXPECT_FALSE(all->save_to_node(tree.root(), nullptr));
}

// The instances are placed in the same storage one after the other. A data object that outlived
// its instance would be found again under the same address and bring its override along.
TEST_F(Reflect, data_objects_are_one_per_instance_and_type_and_go_with_the_instance)
{
    const u32 before = da::DataObject::instance_count();
    // Placement new needs storage with the alignment of the type, and the instances made in it
    // must be destroyed by an explicit call.
    alignas(FxAll) unsigned char storage[sizeof(FxAll)];
    FxAll* first = new (storage) FxAll;
    da::DataObject* a = first->data_object();
    EXPECT_EQ(a, first->data_object());
    // The base part at the same address has an object of its own.
    da::DataObject* b = TypeOf<FxBase>::data_object(first);
    EXPECT_NE(a, b);
    EXPECT_EQ(&b->type(), &TypeOf<FxBase>::get());
    a->set_override("count", "$(eval 3)");
    // Two objects exist for the one instance, one per type. Asking twice for the first has added
    // none.
    EXPECT_EQ(da::DataObject::instance_count(), before + 2);

    first->~FxAll();
    // The destructor removes both objects, so a and b must not be used from here on.
    EXPECT_EQ(da::DataObject::instance_count(), before);
    FxAll* second = new (storage) FxAll;
    da::DataObject* c = second->data_object();
    EXPECT_FALSE(c->has_override("count"));
    EXPECT_EQ(c->override_count(), 0u);
    second->~FxAll();
}

// Registering a known name again is ignored, even with another create function. The order of
// registration therefore decides which type a name creates.
TEST_F(Reflect, factory_table_keeps_the_first_registration_of_a_name)
{
    da::register_types<FxSky, FxDrop, FxBase, FxAll>();
    // The count is taken after the fixture types are in, so it serves both as the expected value
    // below and as the point to return to at the end.
    const u32 count = da::Serializable<>::factory_count();
    da::register_types<FxSky>();
    da::Serializable<>::register_factory("fx.sky", &TypeOf<FxAll>::create);
    EXPECT_EQ(da::Serializable<>::factory_count(), count);
    EXPECT_EQ(da::Serializable<>::find_factory("fx.sky"), &TypeOf<FxSky>::create);
    EXPECT_EQ(da::Serializable<>::find_factory("fx.nothing"), nullptr);

    // The array is static, so the texts handed over as c_str() stay valid after the test has
    // ended.
    static std::string names[da::Serializable<>::MaxFactories + 8];
    // Eight more names than the table has places overfill it even if it were empty. The surplus is
    // dropped and the count stops at the maximum.
    for (u32 i = 0; i < da::Serializable<>::MaxFactories + 8; ++i) {
        names[i] = "fx.filler." + std::to_string(i);
        da::Serializable<>::register_factory(names[i].c_str(), &TypeOf<FxSky>::create);
    }
    EXPECT_EQ(da::Serializable<>::factory_count(), da::Serializable<>::MaxFactories);

    // A created instance is zero-filled and constructed, without defaults.
    da::DataObject* made = da::Serializable<>::find_factory("fx.drop")();
    ASSERT_NE(made, nullptr);
    auto* drop = static_cast<FxDrop*>(made->instance());
    EXPECT_EQ(drop->amount, 0);
    // The data object returned by the factory is the same one the instance answers with, so no
    // second one is made.
    EXPECT_EQ(made, TypeOf<FxDrop>::data_object(drop));
    // The instance is released in two steps, the destructor and then the aligned delete, to match
    // memory obtained with the type's alignment. Its data object goes with the destructor.
    drop->~FxDrop();
    ::operator delete(drop, std::align_val_t(alignof(FxDrop)));
    // The fillers go again: a full table would refuse every later case's registrations.
    da::Serializable<>::forget_factories_after(count);
}

// Positions are counted from start because the table may already hold entries from other tests.
TEST_F(Reflect, forgotten_factories_free_their_names_and_the_earlier_ones_stay_in_order)
{
    const u32 start = da::Serializable<>::factory_count();
    da::Serializable<>::register_factory("fx.forget.a", &TypeOf<FxSky>::create);
    da::Serializable<>::register_factory("fx.forget.b", &TypeOf<FxDrop>::create);
    ASSERT_EQ(da::Serializable<>::factory_count(), start + 2);
    // The index follows the order of registration, so start + 1 is the second new entry, and an
    // index equal to the count gives null.
    const da::Serializable<>::Factory* b = da::Serializable<>::factory_at(start + 1);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "fx.forget.b");
    EXPECT_EQ(b->create, &TypeOf<FxDrop>::create);
    EXPECT_EQ(da::Serializable<>::factory_at(start + 2), nullptr);

    // The argument is the number of entries to keep, not an index to remove: start + 1 keeps the
    // first new entry and drops the second.
    da::Serializable<>::forget_factories_after(start + 1);
    EXPECT_EQ(da::Serializable<>::factory_count(), start + 1);
    EXPECT_EQ(da::Serializable<>::find_factory("fx.forget.a"), &TypeOf<FxSky>::create);
    EXPECT_EQ(da::Serializable<>::find_factory("fx.forget.b"), nullptr);
    // The name is free again: a new registration of it counts and wins.
    da::Serializable<>::register_factory("fx.forget.b", &TypeOf<FxAll>::create);
    // The new registration uses another type than the forgotten one, so a leftover of the old
    // entry would be noticed.
    EXPECT_EQ(da::Serializable<>::find_factory("fx.forget.b"), &TypeOf<FxAll>::create);
    // Past the end changes nothing.
    da::Serializable<>::forget_factories_after(start + 5);
    EXPECT_EQ(da::Serializable<>::factory_count(), start + 2);
    // This takes out the remaining test entries and leaves the table as it was found.
    da::Serializable<>::forget_factories_after(start);
    EXPECT_EQ(da::Serializable<>::factory_count(), start);
}

// The ranges are filled in directly to test the two checks alone. Mode 1 takes its two values as
// lowest and highest, mode 2 takes them as the list of allowed values.
TEST_F(Reflect, ranges_check_numbers_and_texts)
{
    da::Range minmax;
    minmax._mode = 1;
    minmax._count = 2;
    minmax._values[0].number = 0.0f;
    minmax._values[1].number = 5.0f;
    char message[256];
    // The upper end itself is allowed.
    EXPECT_TRUE(minmax.check_number(5.0f, sizeof(message), message));
    EXPECT_FALSE(minmax.check_number(7.0f, sizeof(message), message));
    EXPECT_STREQ(message, "out of range 0.000000 - 5.000000 (7.000000)");
    EXPECT_FALSE(minmax.check_text("x", sizeof(message), message)); // no text fits a number range

    da::Range list;
    list._mode = 2;
    list._count = 2;
    list._values[0].number = 1.0f;
    list._values[1].number = 2.0f;
    // List values are compared with a small tolerance: 2.0000005 is not equal to 2 as an f32 and
    // is still accepted.
    EXPECT_TRUE(list.check_number(2.0000005f, sizeof(message), message));
    EXPECT_FALSE(list.check_number(3.0f, sizeof(message), message));
    EXPECT_STREQ(message, "out of range, must be one of:\n1.000000\n2.000000\n");

    da::Range texts;
    texts._mode = 2;
    texts._count = 2;
    texts._values[0].text = "low";
    texts._values[1].text = "high";
    EXPECT_TRUE(texts.check_text("high", sizeof(message), message));
    // A refused text gets the same form of message as a refused number, with the allowed values
    // one per line. Each refusal overwrites what the buffer held before.
    EXPECT_FALSE(texts.check_text("mid", sizeof(message), message));
    EXPECT_STREQ(message, "out of range, must be one of:\nlow\nhigh\n");
}

} // namespace
} // namespace tarnel::test
