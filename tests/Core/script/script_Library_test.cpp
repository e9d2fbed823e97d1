// The script base library: Log formatting, random numbers, colours, helpers.
#include "ScriptTestSupport.h"

#include "Core/script/script_Library.h"

using namespace tarnel;
using namespace tarnel::test;

namespace {

// The tests feed Lua text to the script environment and read the effect back from Lua globals or
// from the recorded log. Where printed text is compared whole, RecordingOutput is cleared first,
// so that output of an earlier call cannot mix in.
class ScriptLibrary : public ScriptTest {};

TEST_F(ScriptLibrary, log_formats_listed_conversions_and_nothing_else)
{
    struct Case {
        const char* call;
        const char* printed;
    };
    // A number passed for %s prints nothing, while true passed for %i prints 1. In '%05.1f' the
    // value 2.25 becomes "2.2", which zeros then pad to width 5: "002.2". Once the scan has ended,
    // the rest is printed as it stands, so the last %i of '%i%% left %i' stays in the text.
    const Case cases[] = {
        {"Log('100%')", "100%"},
        {"Log('n=%i;', 3)", "n=3;"},
        {"Log('[%s]', 12)", "[]"},
        {"Log('[%s|%s]', 'a', 'b')", "[a|b]"},
        {"Log('%05.1f %x %X %u', 2.25, 255, 255, 7)", "002.2 ff FF 7"},
        {"Log('%i', true)", "1"},
        // Pieces that would read arguments never passed print nothing.
        {"Log('<%*i>', 5, 6)", "<i>"},
        {"Log('<%ls>', 'w')", "<s>"},
        {"Log('<%n>', 1)", "<>"},
        // A "%%", a lone '%' at the end or a '%' without argument ends the scan.
        {"Log('%i%% left %i', 1, 2)", "1%% left %i"},
        {"Log('%i %i', 1)", "1 %i"},
        {"Log('%i %', 1)", "1 %"},
        {"Log('[%99999d]', 1)", "[]"},
    };
    for (const Case& c : cases) {
        RecordingOutput::clear();
        ASSERT_TRUE(run(c.call)) << c.call;
        EXPECT_EQ(printed(), c.printed) << c.call;
    }
    // Widths are cut to 1023 and the output to 1023 characters.
    RecordingOutput::clear();
    // The padded number alone fills the 1023 characters, so the '|' after it is dropped and the
    // size is not 1024.
    ASSERT_TRUE(run("Log('%99999i|', 1)"));
    EXPECT_EQ(printed().size(), 1023u);
}

TEST_F(ScriptLibrary, note_warning_and_error_log_on_their_channel)
{
    ASSERT_TRUE(run("Note('game', 'hp %i\\n', 4) Warning('game', 'low\\n') Error('game', 'gone\\n')"));
    EXPECT_EQ(count_lines('i', "game", ""), 1);
    EXPECT_EQ(count_lines('W', "game", ""), 1);
    EXPECT_EQ(count_lines('E', "game", ""), 1);
    const std::string out = printed();
    EXPECT_NE(out.find("hp 4\n"), std::string::npos);
    EXPECT_NE(out.find("low\n  call-stack:\n"), std::string::npos);
}

TEST(ScriptLibraryDeath, note_with_one_argument_ends_the_program)
{
    // The block runs in a child process, so the exit does not end the test program. A plain TEST
    // has no fixture, hence the log and the environment are set up inside the block.
    EXPECT_EXIT(
        {
            open_recorded_log();
            ScriptEnv::instance().initialize(nullptr);
            ScriptEnv::instance().exec_expression("Note('only the channel')", "test", 0);
        },
        ::testing::ExitedWithCode(13), "");
}

TEST_F(ScriptLibrary, random_numbers_stay_in_their_ranges)
{
    // Misses are summed in bad, so one check covers all 2000 rounds. Equal bounds must give that
    // bound, and a deviation of -2 around 5 must span 3 to 7 just as 2 would.
    ASSERT_TRUE(run(R"lua(
bad = 0
for i = 1, 2000 do
    if RandomInt(3, 3) ~= 3 then bad = bad + 1 end
    local d = RandomDeviation(5, -2)
    if d < 3 or d > 7 then bad = bad + 1 end
    local r = Random(10, 20)
    if r < 10 or r > 20 then bad = bad + 1 end
    if Random(4, 4) ~= 4 then bad = bad + 1 end
    local k = RandomInt(1, 6)
    if k < 1 or k > 6 or k ~= math.floor(k) then bad = bad + 1 end
end
always = tostring(RandomDice1(1))
never = tostring(RandomDice1(0))
)lua"));
    EXPECT_EQ(number("bad"), 0.0);
    EXPECT_EQ(text_of("always"), "true");
    EXPECT_EQ(text_of("never"), "false");
    for (int i = 0; i < 1000; ++i) {
        const f64 r = script_rand01();
        ASSERT_GE(r, 0.0);
        ASSERT_LE(r, 1.0);
    }
}

TEST_F(ScriptLibrary, colours_vectors_and_copies)
{
    ASSERT_TRUE(run(R"lua(
red = rgb("#FF0000")
black = rgba("#000000FF")
mixed = rgba("#01020304")
bad1 = rgb("FF0000")
bad2 = rgb("#FF00")
v = Vector3f(1, 2, 3) + Vector3f(1, 1, 1)
vsum = v.x * 100 + v.y * 10 + v.z
same_meta = tostring(getmetatable(v) == _Vector3f)
c = Color4f(0.5, 0.5, 0.5)
src = { a = { b = { 1, 2 } }, n = 1 }
cp = copy_of(src)
deep = tostring(cp ~= src and cp.a ~= src.a and cp.a.b ~= src.a.b and cp.a.b[2] == 2)
vec = Vector()
vec:push_back("x") vec:push_back("y") vec:erase(0)
vec_state = vec:size() .. vec[0]
)lua"));
    EXPECT_EQ(number("red"), 255.0);
    // The first hex pair lands in the lowest byte and alpha in the highest: "#000000FF" gives
    // 0xFF000000, which is 4278190080.
    EXPECT_EQ(number("black"), 4278190080.0);
    EXPECT_EQ(number("mixed"), double(0x04030201u));
    EXPECT_EQ(number("bad1"), 0.0);
    EXPECT_EQ(number("bad2"), 0.0);
    // One error for the spec without '#' and one for the spec with four digits; both calls still
    // return 0.
    EXPECT_EQ(count_lines('E', "ScriptEnv", ""), 2);
    EXPECT_NE(printed().find("invalid RGB spec (FF0000)\n"), std::string::npos);
    // The sum is (2, 3, 4), so 200 + 30 + 4.
    EXPECT_EQ(number("vsum"), 234.0);
    EXPECT_EQ(text_of("same_meta"), "true");
    EXPECT_EQ(text_of("deep"), "true");
    // Vector counts from 0: erase(0) removes "x", leaving size 1 and "y" at index 0.
    EXPECT_EQ(text_of("vec_state"), "1y");
    ASSERT_TRUE(run("ca = c.a"));
    // Color4f was given three values, so alpha comes out as 1.
    EXPECT_EQ(number("ca"), 1.0);
    EXPECT_EQ(number("InvalidIndex"), -1.0);
}

} // namespace
