// The counted pattern functions against the Lua library's own: the same calls give the same
// results and errors in a state with the standard library alone; on 1 MB texts the linear
// searches run within a console line's budget and the backtracking ones are stopped.
#include "ScriptTestSupport.h"

#include <string>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Defined in both states: every result of a protected call as "type:value", and a gmatch
// iterator's matches as "a|b,c|d".
const char* const CompareHelpers = R"lua(
function show(...)
    local out = {}
    for i = 1, select('#', ...) do
        local v = select(i, ...)
        out[i] = type(v) .. ':' .. tostring(v)
    end
    return table.concat(out, ' ')
end
function collect(it)
    local r = {}
    while #r < 1000 do
        local v = table.pack(it())
        if v[1] == nil then break end
        for i = 1, v.n do v[i] = tostring(v[i]) end
        r[#r + 1] = table.concat(v, '|', 1, v.n)
    end
    return table.concat(r, ',')
end
)lua";

// Holds a second Lua state with the plain standard library next to the script environment. An
// expression is evaluated in both, each side turns its results or its error into one string with
// show, and the two strings must be equal. Expected values therefore need not be written down; the
// library supplies them.
class ScriptPattern : public ScriptTest {
protected:
    void SetUp() override
    {
        // The base comes first, because run needs the environment it sets up. The helpers must be
        // loaded into both states, as the chunks built by reference and ours call show and some
        // cases call collect.
        ScriptTest::SetUp();
        _reference = luaL_newstate();
        luaL_openlibs(_reference);
        ASSERT_EQ(luaL_dostring(_reference, CompareHelpers), LUA_OK);
        ASSERT_TRUE(run(CompareHelpers));
    }
    void TearDown() override
    {
        // The reference state belongs to this fixture alone and is closed here; the environment is
        // left to the base class.
        lua_close(_reference);
        ScriptTest::TearDown();
    }
    // What the expression gives in the reference state.
    std::string reference(const std::string& expression)
    {
        const std::string chunk = "return show(pcall(function() return " + expression + " end))";
        // The chunk's name is the one exec_expression gives: errors name their place alike.
        if (luaL_loadbuffer(_reference, chunk.c_str(), chunk.size(), "test") != LUA_OK ||
            lua_pcall(_reference, 0, 1, 0) != LUA_OK)
            return std::string("<chunk error> ") + lua_tostring(_reference, -1);
        // Copied before the pop, because Lua may free the string once it is off the stack.
        std::string v = lua_tostring(_reference, -1);
        lua_pop(_reference, 1);
        return v;
    }
    // What it gives in the script environment, run as a console line when asked.
    std::string ours(const std::string& expression, bool console)
    {
        // exec_expression reports only success, so the string travels through the global result.
        // It is wrapped exactly as in reference, otherwise the comparison would show differences
        // of the wrapping.
        const std::string chunk = "result = show(pcall(function() return " + expression + " end))";
        // A failed line returns at once, so a result left by an earlier expression is not read.
        // The marker cannot equal anything show produces, which makes the comparison fail visibly.
        if (!env().exec_expression(chunk.c_str(), "test", console ? ScriptEnv::FlagConsole : 0))
            return "<line failed>";
        return text_of("result");
    }

    lua_State* _reference = nullptr;
};

TEST_F(ScriptPattern, gives_the_lua_librarys_results_and_errors)
{
    // A case must be an expression that can follow "return"; it may give several values, and show
    // lists them all. Backslashes are doubled for C++, so '\\0' reaches Lua as its escape for a
    // zero byte. Cases with gmatch go through collect, which joins captures with '|' and matches
    // with ',': the two pairs of 'k1=v1, k2=v2' become "k1|v1,k2|v2". It stops after 1000 matches,
    // so an iterator that fails to advance cannot hang the test.
    const char* const cases[] = {
        // find: plain, anchored, init, captures
        "string.find('hello world', 'o w')",
        "string.find('hello world', 'o', 6)",
        "string.find('hello world', 'l+')",
        "string.find('hello', 'l', -2)",
        "string.find('hello', 'h', -100)",
        "string.find('hello', '', 10)",
        "string.find('hello', '', 6)",
        "string.find('', '')",
        "string.find('a.b', '.', 1, true)",
        "string.find('a+b', '+', 1, true)",
        "string.find('a+b', 'a+b')",
        "string.find('x(y)z', '(', 1, true)",
        "string.find('key = value', '(%w+)%s*=%s*(%w+)')",
        "string.find('hello', '^hel')",
        "string.find('hello', '^el')",
        "string.find('a\\0b', '\\0')",
        "string.find('a\\0b', '%z')",
        "string.find('abc', 'b', 1.9)",
        // match: classes and sets
        "string.match('  trim me  ', '^%s*(.-)%s*$')",
        "string.match('2024-01-31', '(%d+)-(%d+)-(%d+)')",
        "string.match('ABCdef', '%u+')",
        "string.match('ABCdef', '%U+')",
        "string.match('x=0x1F;', '0x(%x+)')",
        "string.match('a,b;c', '[,;]')",
        "string.match('hello', '[^aeiou]+')",
        "string.match('a-z', '[a%-z]+')",
        "string.match('abc]', '[]]')",
        "string.match('abc]', '[^]]+')",
        "string.match('a^b', '[%^b]+')",
        "string.match('x5y', '[0-9]')",
        "string.match('AbC', '[%l]')",
        "string.match('tab\\there', '%c')",
        "string.match('p.u;n,c', '%p+')",
        "string.match('word123 rest', '%w+')",
        "string.match('hello', '.-l')",
        "string.match('hello', '.*l')",
        "string.match('hello', 'hel?l?o')",
        "string.match('color colour', 'colou?r', 2)",
        "string.match('end$', 'd$')",
        "string.match('a$b', '$b')",
        "string.match('a$b', 'a$')",
        // captures: positions, back references, nesting
        "string.match('hello', '()ll()')",
        "string.match('say \"hi\" now', '([\"\\'])(.-)%1')",
        "string.match('abab', '(ab)%1')",
        "string.match('abcd', '((a)(b))(c)')",
        "string.match('aaa', '(a*(.))%2')",
        // balance and frontier
        "string.match('f(a(b)c) x', '%b()')",
        "string.match('[[x]] y', '%b[]')",
        "string.match('no close (', '%b()')",
        "string.match('THE (quick) fox', '%f[%a]%a+')",
        "string.match('hello world', '%f[%w]%w+$')",
        "string.find('the cat', '%f[%w]cat')",
        "string.find('concat', '%f[%w]cat')",
        "string.find('x', '%f[%z]')",
        // gmatch
        "collect(string.gmatch('one two  three', '%a+'))",
        "collect(string.gmatch('k1=v1, k2=v2', '(%w+)=(%w+)'))",
        "collect(string.gmatch('abc', ''))",
        "collect(string.gmatch('abc', '%a*'))",
        "collect(string.gmatch('^a^a', '^a'))",
        "collect(string.gmatch('a1b2', '()%d'))",
        // gsub: texts, %0 and %n, tables, functions, counts, anchors
        "string.gsub('hello world', 'o', '0')",
        "string.gsub('hello world', '(o)', '[%1]')",
        "string.gsub('hello', '', '-')",
        "string.gsub('hello world', '%w+', '%0 %0')",
        "string.gsub('100%', '%%', '%%%%')",
        "string.gsub('abc', '%w', '%%')",
        "string.gsub('hello world', '%w+', string.upper)",
        "string.gsub('$a and $b', '%$(%w+)', {a = 'one'})",
        "string.gsub('a b c', '%a', function(c) if c == 'b' then return false end return c .. c end)",
        "string.gsub('a b c', '%a', 'x', 2)",
        "string.gsub('a b c', '%a', 'x', 0)",
        "string.gsub('a b c', '%a', 'x', -1)",
        "string.gsub('aaa', '^a', 'b')",
        "string.gsub('abc', '()', '%1')",
        "string.gsub('abc', 'b*', '-')",
        "string.gsub('abc', '.', {a = 1, b = true})",
        "string.gsub(12345, 3, 9)",
        // errors
        "string.find('a', '%')",
        "string.find('a', '[a')",
        "string.find('a', '[a%')",
        "string.find('a', '(a')",
        "string.match('a', '(a')",
        "string.find('a', 'a)')",
        "string.find('a', '%1')",
        "string.find('a', '(a)%2')",
        "string.find('a', '%f')",
        "string.find('a', '%fa')",
        "string.find('a', '%b')",
        "string.find('a', '%ba')",
        "string.gsub('abc', 'b', '%2')",
        "string.gsub('abc', 'b', '%x')",
        "string.gsub('abc', 'b', 'x%')",
        "string.gsub('abc', '%w', {a = {}})",
        "string.gsub('abc', '%w', function() return {} end)",
        "string.gsub('abc', '%w', true)",
        "string.find()",
        "string.find('a', {})",
        "string.match('a', string.rep('(', 33) .. 'a' .. string.rep(')', 33))",
        "string.match(string.rep('a', 300), string.rep('a?', 300))",
        "string.match(string.rep('a', 250), string.rep('(a)', 20))",
        // edges of positions, sets, anchors and captures
        "string.find('a', '%0')",
        "string.find('aa', '(a)%1', 1)",
        "string.find('abc', '(()b)%2')",
        "string.match('x', '()%1')",
        "string.gsub('hello', '(l)(l)', '%2%1%0')",
        "string.match('hello', '(h)(e)(l)(l)(o)')",
        "string.find('aXb', '%u', -1)",
        "string.find('abc', 'c', 4)",
        "string.find('abc', '', 4)",
        "string.find('abc', '', 5)",
        "string.match('abc', '', 4)",
        "string.match('abc', '()', 4)",
        "collect(string.gmatch('', ''))",
        "collect(string.gmatch('a.b.c', '[^.]+'))",
        "collect(string.gmatch('x  y', '%s*'))",
        "string.gsub('', '', 'x')",
        "string.gsub('abc', '$', '!')",
        "string.gsub('abc', '^', '!')",
        "string.gsub('a\\0b\\0c', '%z', '_')",
        "string.gsub('a\\0b', '[\\0]', '_')",
        "string.match('[%]', '[%]]')",
        "string.match('a-b', '[-]')",
        "string.match('a-b', '[b-]')",
        "string.match('aé', '[\\128-\\255]+')",
        "string.find('x', '[')",
        "string.find('x', '[]')",
        "string.find('x', '[^]')",
        "string.find('x]', '[^]x]')",
        "string.match('  x', '^%s*$')",
        "string.match('f(a)(b)', '%b()%b()')",
        "string.match('((a)', '%b()')",
        "string.match('[a]', '%b[')",
        "string.match('THE', '%f[%l]')",
        "string.find('AB', '%f[%u]', 2)",
        "string.match('hello', '.-$')",
        "string.match('hello', 'l-o')",
        "string.match('a+', 'a+$')",
        "string.match('ab', 'a?b?c?')",
        "string.match('aaa', 'a-a-a-$')",
        "string.rep('x', 3):gsub('x', '%%1')",
        "string.gsub('abc', '(b)', '%1%1', 1.5)",
    };
    // Run without the console flag, so no budget can stop a case and any difference comes from the
    // matching itself.
    for (const char* c : cases)
        EXPECT_EQ(ours(c, false), reference(c)) << c;
    // The methods of strings are the counted functions too.
    EXPECT_EQ(ours("('k=v'):match('(%w)=(%w)')", true), reference("('k=v'):match('(%w)=(%w)')"));
}

// Searches that take linear time run on 1 MB texts as console lines and give the library's
// answer; searches that backtrack are stopped and leave the line's budget spent.
TEST_F(ScriptPattern, linear_searches_run_on_a_megabyte_and_backtracking_ones_are_stopped)
{
    // The counts are chosen to pass 2^20 = 1048576 characters by a little: 6 * 174763 = 1048578,
    // 10 * 104858 = 1048580 and 3 * 349526 = 1048578.
    ASSERT_TRUE(run("words = string.rep('ab cd ', 174763) pairs_text = string.rep('key=value;', 104858)"
                    " run_a = string.rep('a', 2^20) .. 'b' nested = string.rep('(x)', 349526)"));
    // Must stay the same text as the line given to run above, or the two states would search
    // different data.
    ASSERT_EQ(luaL_dostring(_reference,
                            "words = string.rep('ab cd ', 174763) pairs_text = string.rep('key=value;', 104858)"
                            " run_a = string.rep('a', 2^20) .. 'b' nested = string.rep('(x)', 349526)"),
              LUA_OK);
    // Results are lengths, counts or positions, so the compared strings stay short. The first case
    // gives 1048578 and 349526: each 'ab cd ' has two single spaces, and '_' replaces them without
    // changing the length. With '%f[%a]%a+b' the frontier holds only at the start of the run, so
    // the search is not repeated from later letters; %a+ takes everything, then gives back one
    // character for the b.
    const char* const linear[] = {
        "#(words:gsub('%s+', '_')), select(2, words:gsub('%s+', '_'))",
        "select(2, pairs_text:gsub('(%w+)=(%w+)', '%2=%1'))",
        "(function() local n = 0 for k, v in pairs_text:gmatch('(%w+)=(%w+)') do n = n + #k + #v end return n end)()",
        "string.find(run_a, '%f[%a]%a+b')",
        "#words:match('^%s*(.-)%s*$')",
        "select(2, nested:gsub('%b()', ''))",
        "string.find(run_a, 'ab', 1, true)",
        "string.find(run_a, '^a*b$')",
    };
    // The console flag puts the budget in force: a search that spent it would give an error or
    // "<line failed>" in place of the library's answer.
    for (const char* c : linear)
        EXPECT_EQ(ours(c, true), reference(c)) << c;

    // None of the texts contains the final letter of its pattern, so all ways of dividing the text
    // among the repeats must be tried before failing. In the third case, two lazy captures over
    // 5000 characters make about 12.5 million divisions from the first position alone, and three
    // repeats over 4000 make over 10 billion.
    const char* const backtracking[] = {
        "string.find(string.rep('a', 60), string.rep('a-', 30) .. 'b')",
        "string.match(string.rep('a', 30), string.rep('a*', 30) .. 'b')",
        "collect(string.gmatch(string.rep('a', 5000), '(.-)(.-)b'))",
        "string.gsub(string.rep('x', 4000), '.-.-.-y', '')",
    };
    // The time runs out before the steps in a slow build: a short time keeps the test short.
    env().set_console_time_limit(100.0f);
    for (const char* c : backtracking) {
        RecordingOutput::clear();
        const std::string line = std::string("result = ") + c;
        // Called directly instead of through ours, whose pcall would catch the error: here the
        // stopped search itself has to fail the line.
        EXPECT_FALSE(env().exec_expression(line.c_str(), "console", ScriptEnv::FlagConsole)) << c;
        EXPECT_EQ(count_lines('E', "ScriptEnv", "text stopped after"), 1) << c;
        EXPECT_EQ(count_lines('E', "ScriptEnv", "(too long for a console line)"), 1) << c;
        // A pcall in the line catches the error, and the spent budget stops the line right after it.
        RecordingOutput::clear();
        const std::string caught = std::string("pcall(function() return ") + c + " end) after = 1";
        EXPECT_FALSE(env().exec_expression(caught.c_str(), "console", ScriptEnv::FlagConsole)) << c;
        // The message differs from the one above: there the search was stopped, here the script
        // that went on after its pcall.
        EXPECT_EQ(count_lines('E', "ScriptEnv", "console script stopped after"), 1) << c;
        // The assignment follows the pcall on the same line, so nil proves that nothing after the
        // caught error ran.
        EXPECT_TRUE(is_nil("after")) << c;
    }
    // The short limit is meant for the loop above alone.
    env().set_console_time_limit(ScriptEnv::DefaultConsoleTimeMs);
    // Outside a console line nothing counts: script text keeps the library's behaviour.
    EXPECT_EQ(ours("string.find(string.rep('a', 22), string.rep('a-', 11) .. 'b')", false), "boolean:true nil:nil");
}

} // namespace
