// Entity variables: numbers and strings apart, the cut of long strings, the integer readers, the
// erase on kill and the dump.
#include "Engine/Game/g_EntityVar.h"
#include "g_EntityTestSupport.h"

namespace tarnel::test {
namespace {

using game::Handle;

using EntityVars = EntityTest;

// The handles are built by hand and no entity is spawned: the table works by slot index, here 5.
TEST_F(EntityVars, numbers_and_strings_of_one_name_are_separate)
{
    const Handle h = game::make_handle(5, 1, game::EntityTypeCode);
    const u32 name = game::RegisterEntityVarName("target");
    game::SetEntityVarNumber(h, name, 2.5f);
    ShortName s("untouched");
    // A failed read must leave the caller's value as it was, although a number is stored under
    // this very name.
    EXPECT_FALSE(game::GetEntityVarString(h, name, &s));
    EXPECT_STREQ(s.c_str(), "untouched");
    game::SetEntityVarString(h, name, "tower");
    f32 v = 0.0f;
    EXPECT_TRUE(game::GetEntityVar(h, name, &v));
    EXPECT_EQ(v, 2.5f);
    EXPECT_TRUE(game::GetEntityVarString(h, name, &s));
    EXPECT_STREQ(s.c_str(), "tower");
    // Another slot sees neither.
    EXPECT_FALSE(game::GetEntityVar(game::make_handle(6, 1, game::EntityTypeCode), name, &v));
    // The table counts the number and the string as two entries of slot 5.
    EXPECT_EQ(game::EntityVarTable::instance().count(5), 2u);
}

TEST_F(EntityVars, long_strings_keep_27_characters)
{
    const Handle h = game::make_handle(1, 1, game::EntityTypeCode);
    const u32 name = game::RegisterEntityVarName("label");
    // Of the 40 characters written, the last 13 must be dropped.
    const std::string forty(40, 'x');
    game::SetEntityVarString(h, name, forty.c_str());
    CharBuffer<32> buffer;
    ASSERT_TRUE(game::GetEntityVarBuffer(h, name, &buffer));
    EXPECT_EQ(std::string(buffer.c_str()), std::string(27, 'x'));
}

TEST_F(EntityVars, integer_readers_truncate)
{
    const Handle h = game::make_handle(2, 1, game::EntityTypeCode);
    struct Case {
        f32 value;
        u32 as_unsigned;
        i32 as_signed;
    };
    // 3.9 loses its fraction. -1.5 goes toward zero to -1, which reads as 0xFFFFFFFF unsigned. 3e9
    // fits 32 unsigned bits but lies above the signed maximum 2147483647, so the signed reader
    // answers that maximum.
    const Case cases[] = {{3.9f, 3u, 3}, {-1.5f, 0xFFFFFFFFu, -1}, {3e9f, 3000000000u, 0x7FFFFFFF}, {0.0f, 0u, 0}};
    const u32 name = game::RegisterEntityVarName("count");
    for (const Case& c : cases) {
        // All cases reuse one name, so each write must also replace the value before it.
        game::SetEntityVarNumber(h, name, c.value);
        // No case expects 77, so a reader that answers true without writing is noticed.
        u32 u = 77;
        i32 i = 77;
        EXPECT_TRUE(game::GetEntityVarInt(h, name, &u));
        EXPECT_TRUE(game::GetEntityVarIntTrunc(h, name, &i));
        EXPECT_EQ(u, c.as_unsigned) << c.value;
        EXPECT_EQ(i, c.as_signed) << c.value;
    }
    u32 untouched = 9;
    EXPECT_FALSE(game::GetEntityVarInt(h, core::hash_string("missing"), &untouched));
    EXPECT_EQ(untouched, 9u);
}

TEST_F(EntityVars, killing_an_entity_erases_its_variables_also_for_the_next_in_its_slot)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"crate\"\n}\n"), 1);
    const u32 name = game::RegisterEntityVarName("hp");
    const Handle first = spawn("crate");
    game::SetEntityVarNumber(first, name, 10.0f);
    game::SetEntityVarString(first, name, "ten");
    game::KillEntity(first);
    // The update collects the killed entity and frees its slot for the next spawn.
    game::UpdateEntities(0.0f);
    const Handle second = spawn("crate");
    // Without the same slot the checks below would prove nothing, hence the assertion.
    ASSERT_EQ(game::handle_index(second), game::handle_index(first));
    f32 v = 0.0f;
    EXPECT_FALSE(game::GetEntityVar(second, name, &v));
    EXPECT_FALSE(game::GetEntityVarText(second, name, nullptr));
}

TEST_F(EntityVars, the_dump_names_registered_variables_and_shows_the_hash_of_others)
{
    const Handle h = game::make_handle(3, 1, game::EntityTypeCode);
    game::SetEntityVarNumber(h, game::RegisterEntityVarName("speed"), 1.5f);
    // This name is only hashed, not registered, so the table has no text to print for it.
    const u32 secret = core::hash_string("secret");
    game::SetEntityVarString(h, secret, "s");
    // Dumps slot 3 with an indent of 2; the lines come out four spaces in.
    game::EntityVarTable::instance().dump(3, 2);
    char hashed[64];
    std::snprintf(hashed, sizeof(hashed), "    [%08X] = \"s\"\n", secret);
    // The name is padded to 12 characters and the number gets two decimals.
    EXPECT_EQ(count('p', "    speed        = 1.50\n"), 1);
    EXPECT_EQ(count('p', hashed), 1);
}

} // namespace
} // namespace tarnel::test
