// Enumeration registry and enum values.
#include "Core/da/da_Enum.h"

#include "Core/io_TestSupport.h"

#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using da::Enum::register_item;
using da::Enum::register_type;

// The registry is shared by all tests of the program, so each test works with type names of its
// own.
class EnumTest : public IoTest {};

TEST_F(EnumTest, item_names_match_in_any_case_and_print_as_registered)
{
    register_type("Test.Curve");
    register_item("Test.Curve", 0, "Constant");
    register_item("Test.Curve", 1, "Linear");
    register_item("Test.Curve", 2, "Smooth");
    ASSERT_TRUE(da::Enum::is_registered("Test.Curve"));
    EXPECT_FALSE(da::Enum::is_registered("test.curve")); // type names keep their case

    // A value finds its type by the hash of the type's name, so the type has to be registered
    // before the value is made.
    da::EnumValue v(core::hash_string("Test.Curve"));
    for (const char* text : {"Linear", "linear", "LINEAR"}) {
        // Set to a number that is no item before each try, so a 1 left over from the previous
        // spelling cannot pass for a hit.
        v.set_value(7);
        EXPECT_TRUE(v.set_by_name(text)) << text;
        EXPECT_EQ(v.value(), 1u) << text;
        EXPECT_STREQ(v.name(), "Linear");
    }
    // Numbers are stored without a check against the items; only the name shows that 99 belongs to
    // none.
    v.set_value(99);
    EXPECT_STREQ(v.name(), "<unknown>");

    v.set_value(2);
    forget();
    // A name that is not found leaves the value at 2 and logs one error.
    EXPECT_FALSE(v.set_by_name("Cubic"));
    EXPECT_EQ(v.value(), 2u);
    EXPECT_EQ(texts('E'), std::vector<std::string>{"unknown item \"Cubic\" of \"Test.Curve\", ignoring assignment\n"});
}

TEST_F(EnumTest, names_equal_in_their_first_31_lowered_characters_are_one_item)
{
    register_type("Test.Long");
    // Three times ten letters and one more make 31 characters that are equal once lowered; the
    // texts differ only from the 32nd on.
    const char* a = "AbcdefghijAbcdefghijAbcdefghijA_first";
    const char* b = "abcdefghijabcdefghijabcdefghija_second";
    register_item("Test.Long", 5, a);
    forget();
    // The first definition wins. The warning quotes the new text and both numbers, 5 kept and 6
    // refused.
    register_item("Test.Long", 6, b);
    EXPECT_EQ(texts('W'), std::vector<std::string>{"ignoring re-definition of \"" + std::string(b) +
                                                   "\" in \"Test.Long\" (from 5 to 6)\n"});
    da::EnumValue v(core::hash_string("Test.Long"));
    // Looking up the second text finds the first item, so the value is 5 and the name printed is
    // the first text, in its original case.
    EXPECT_TRUE(v.set_by_name(b));
    EXPECT_EQ(v.value(), 5u);
    EXPECT_STREQ(v.name(), a);
}

TEST_F(EnumTest, refused_requests_are_logged_and_change_nothing)
{
    register_type("Test.Twice");
    register_item("Test.Twice", 1, "one");
    forget();
    register_type("Test.Twice");
    EXPECT_EQ(texts('W'), std::vector<std::string>{"\"Test.Twice\" already registered, ignoring registration\n"});
    da::EnumValue v(core::hash_string("Test.Twice"));
    EXPECT_TRUE(v.set_by_name("one")); // the items survived the refused registration

    forget();
    // Adding an item to an unknown type is an error, while removing an unknown type is only a
    // warning.
    register_item("Test.Missing", 1, "x");
    da::Enum::unregister_type("Test.Missing");
    EXPECT_EQ(texts('E'),
              std::vector<std::string>{"unknown enum \"Test.Missing\", ignoring item \"x\" registration\n"});
    EXPECT_EQ(texts('W'), std::vector<std::string>{"\"Test.Missing\" not registered, ignoring un-registration\n"});
}

TEST_F(EnumTest, a_type_registered_again_after_removal_starts_empty)
{
    register_type("Test.Again");
    register_item("Test.Again", 3, "three");
    // Removal takes the items along; the new type of the same name does not know "three".
    da::Enum::unregister_type("Test.Again");
    EXPECT_FALSE(da::Enum::is_registered("Test.Again"));
    register_type("Test.Again");
    da::EnumValue v(core::hash_string("Test.Again"));
    v.set_value(0);
    EXPECT_FALSE(v.set_by_name("three"));
    EXPECT_EQ(v.value(), 0u);
}

TEST_F(EnumTest, items_list_in_registration_order_and_a_type_registered_again_lists_afresh)
{
    // Collects the texts by index until item_count(), which gives an empty list for an unknown
    // type.
    auto items_of = [](const char* type) {
        std::vector<std::string> out;
        for (u32 i = 0; i < da::Enum::item_count(type); ++i)
            out.push_back(da::Enum::item_at(type, i)->text);
        return out;
    };
    register_type("Test.Order");
    const char* names[] = {"Zeta", "Alpha", "Mu", "Beta", "Omega"};
    // The values fall from 10 to 6 and the names are not sorted, so the expected list cannot come
    // from an order by value or by name. Index 3 is "Beta" with 10 - 3 = 7.
    for (u32 i = 0; i < 5; ++i)
        register_item("Test.Order", 10 - i, names[i]);
    register_item("Test.Order", 99, "alpha"); // a refused re-definition is not listed
    EXPECT_EQ(items_of("Test.Order"), (std::vector<std::string>{"Zeta", "Alpha", "Mu", "Beta", "Omega"}));
    EXPECT_EQ(da::Enum::item_at("Test.Order", 3)->value, 7u);
    // With five items the last index is 4; an index past it gives null, as does an unknown type.
    EXPECT_EQ(da::Enum::item_at("Test.Order", 5), nullptr);
    EXPECT_EQ(da::Enum::item_count("Test.NotThere"), 0u);
    EXPECT_EQ(da::Enum::item_at("Test.NotThere", 0), nullptr);

    da::Enum::unregister_type("Test.Order");
    register_type("Test.Order");
    register_item("Test.Order", 1, "Mu");
    EXPECT_EQ(items_of("Test.Order"), std::vector<std::string>{"Mu"});
    // Removing and adding other types leaves the built-in default type alone.
    EXPECT_EQ(items_of("Default"), std::vector<std::string>{"defaultDefault"});
}

// A table of items replaced under values already bound: they keep their type and name the new
// items; an unknown type is refused.
TEST_F(EnumTest, items_unregistered_leave_the_type_and_its_bound_values)
{
    register_type("Test.Table");
    register_item("Test.Table", 0, "old");
    register_item("Test.Table", 1, "gone");
    da::EnumValue v(core::hash_string("Test.Table"));
    // Kept to show that the type's record stays at the same address while its items are replaced.
    const da::EnumEntry* record = v.type();
    da::Enum::unregister_items("Test.Table");
    EXPECT_TRUE(da::Enum::is_registered("Test.Table"));
    EXPECT_EQ(da::Enum::item_count("Test.Table"), 0u);
    EXPECT_STREQ(v.name(), "<unknown>");
    register_item("Test.Table", 0, "new");
    EXPECT_EQ(v.type(), record);
    // The value still holds 0 and was not bound again; the name is looked up at the time of the
    // call and now finds the new item.
    EXPECT_STREQ(v.name(), "new");
    EXPECT_FALSE(v.set_by_name("gone"));
    EXPECT_EQ(da::Enum::item_count("Test.Table"), 1u);

    forget();
    da::Enum::unregister_items("Test.Nowhere");
    EXPECT_EQ(texts('E'), std::vector<std::string>{"unknown enum \"Test.Nowhere\", ignoring items un-registration\n"});
}

TEST_F(EnumTest, unknown_type_binds_default_with_its_one_item)
{
    // An unknown hash logs one error and falls back to the default type, so a value has a usable
    // type even then. A value made without a hash gets the same type silently or not; only its
    // type is compared.
    da::EnumValue v(core::hash_string("Test.NoSuchType"));
    EXPECT_EQ(texts('E').size(), 1u);
    EXPECT_EQ(v.type(), da::Enum::default_type());
    EXPECT_STREQ(v.type()->name.c_str(), "Default");
    EXPECT_EQ(v.value(), 0u);
    EXPECT_STREQ(v.name(), "defaultDefault");
    da::EnumValue plain;
    EXPECT_EQ(plain.type(), da::Enum::default_type());
}

TEST_F(EnumTest, item_and_type_tables_refuse_what_does_not_fit)
{
    register_type("Test.Full");
    static std::vector<std::string> names; // the registry keeps the texts by pointer
    // All 65 names are made before the first is registered: a growing vector moves its strings,
    // and pointers already handed out would no longer be valid.
    for (u32 i = 0; i < 65; ++i)
        names.push_back("item" + std::to_string(i));
    for (u32 i = 0; i < 64; ++i)
        register_item("Test.Full", i, names[i].c_str());
    forget();
    // 64 items fit, numbered 0 to 63; the 65th is refused with an error and the ones before it
    // stay usable.
    register_item("Test.Full", 64, names[64].c_str());
    EXPECT_EQ(texts('E'), std::vector<std::string>{"failed to register 64 as \"item64\" in \"Test.Full\"\n"});
    da::EnumValue v(core::hash_string("Test.Full"));
    EXPECT_TRUE(v.set_by_name("item63"));
    EXPECT_EQ(v.value(), 63u);

    // Fill the type table up, one over, then give the room back for the other tests.
    std::vector<std::string> types;
    // As many fillers as the table has places, though some are already taken by the default type
    // and "Test.Full", so not all of them can fit.
    for (u32 i = 0; i < da::Enum::MaxTypes; ++i)
        types.push_back("Test.Filler" + std::to_string(i));
    forget();
    u32 added = 0;
    for (const std::string& t : types) {
        // Noted before the call so that only types newly added by this loop are counted.
        const bool had = da::Enum::is_registered(t.c_str());
        register_type(t.c_str());
        added += !had && da::Enum::is_registered(t.c_str());
    }
    EXPECT_LT(added, da::Enum::MaxTypes);
    EXPECT_FALSE(texts('E').empty());
    EXPECT_NE(texts('E')[0].find("ignoring registration"), std::string::npos);
    // Removes only the fillers that got in, since removing an unknown type would log a warning.
    for (const std::string& t : types)
        if (da::Enum::is_registered(t.c_str()))
            da::Enum::unregister_type(t.c_str());
    // Shows that the places given back can be used again.
    register_type("Test.AfterFull");
    EXPECT_TRUE(da::Enum::is_registered("Test.AfterFull"));
}

} // namespace
} // namespace tarnel::test
