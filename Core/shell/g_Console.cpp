/*
 * Turns a typed line into a Lua call. Aliases, each a name with an optional group and a Lua
 * function, are added first; run_command() splits a line into words, finds the alias the first
 * word names and builds a call with the remaining words as arguments. The call then goes through
 * run_script() to the script environment. The alias list is the only state kept between calls, and
 * uninitialize() empties it.
 */
#include "Core/shell/g_Console.h"

#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/script/script_Environment.h"

#include <cstdio>
#include <cstring>

namespace tarnel::console {

namespace {

constexpr u32 ConsoleLineSize = 200;
constexpr u32 ConsoleCallSize = 128;
constexpr u32 ConsoleKeySize = 64;

// Appends text to a bounded buffer, cutting at its end; false when it was cut.
bool console_append(char* buf, u32 size, u32* used, const char* text)
{
    // Stops one byte early so that the terminator below always fits.
    while (*text != 0 && *used + 1 < size)
        buf[(*used)++] = *text++;
    buf[*used] = 0;
    return *text == 0;
}

void console_alias_key(const Console::Alias& a, char* key)
{
    // Group "cam" and name "reset" give the key "cam.reset"; without a group the key is just the
    // name.
    if (a.group.length() > 0)
        std::snprintf(key, ConsoleKeySize, "%s.%s", a.group.c_str(), a.name.c_str());
    else
        std::snprintf(key, ConsoleKeySize, "%s", a.name.c_str());
}

} // namespace

Console::Console() : _aliases(mem::tmp_mem()) {}

bool Console::initialize(const da::Node* node)
{
    (void)node;
    return true;
}

bool Console::uninitialize()
{
    _aliases.clear();
    return true;
}

// The answer is true whatever the script does; it does not tell whether the text ran without
// error.
bool Console::run_script(const char* text)
{
    ScriptEnv::instance().exec_expression(text, "console", ScriptEnv::FlagConsole);
    return true;
}

bool Console::run_command(const char* line)
{
    if (line == nullptr)
        return false;
    const size_t length = std::strlen(line);
    if (length >= ConsoleLineSize)
        log::warning("Console", "command line of %zu characters cut to %u\n", length, ConsoleLineSize - 1);
    char work[ConsoleLineSize];
    std::snprintf(work, sizeof(work), "%s", line);
    Array<char*> words(mem::tmp_mem());
    // A line that cannot be split, or that holds no words, is refused without a warning.
    if (!core::StringUtil::all_tokens_match(work, &words, true) || words.count() == 0)
        return false;

    const Alias* found = nullptr;
    char key[ConsoleKeySize];
    // The first match wins, so when two aliases share a key the one added earlier is used.
    for (const Alias& a : _aliases) {
        console_alias_key(a, key);
        if (std::strcmp(key, words[0]) == 0) {
            found = &a;
            break;
        }
    }
    if (found == nullptr) {
        log::warning("Console", "no command for alias \"%s\" found\n", words[0]);
        return false;
    }

    char call[ConsoleCallSize];
    u32 used = 0;
    call[0] = 0;
    // Once a piece is cut, whole stays false and the later pieces are skipped. With function
    // "Camera.Zoom", the words "cam.zoom", "3" and "4" give "Camera.Zoom( 3, 4 )".
    bool whole = console_append(call, sizeof(call), &used, found->function.c_str());
    whole = whole && console_append(call, sizeof(call), &used, "( ");
    for (u32 i = 1; i < words.count(); ++i) {
        whole = whole && console_append(call, sizeof(call), &used, words[i]);
        whole = whole && console_append(call, sizeof(call), &used, i + 1 < words.count() ? ", " : " ");
    }
    whole = whole && console_append(call, sizeof(call), &used, ")");
    if (!whole)
        log::warning("Console", "the call of \"%s\" cut to %u characters\n", words[0], ConsoleCallSize - 1);
    run_script(call);
    return true;
}

bool Console::add_alias(const char* name, const char* group, const char* function)
{
    if (name == nullptr || name[0] == 0 || function == nullptr)
        return false;
    const u32 group_len = group != nullptr ? u32(std::strlen(group)) : 0;
    // Names that are too long are refused here, so an alias is not stored under a shortened name.
    // A null group counts as empty.
    if (std::strlen(name) > CharBuffer<64>::Capacity || group_len > CharBuffer<64>::Capacity ||
        std::strlen(function) > CharBuffer<128>::Capacity) {
        log::warning("Console", "alias \"%s\" does not fit, ignoring\n", name);
        return false;
    }
    Alias a;
    a.name = name;
    a.group = group != nullptr ? group : "";
    a.function = function;
    return _aliases.push_back(a, 8) >= 0;
}

} // namespace tarnel::console

namespace tarnel::app {

console::Console& console()
{
    // Built on first use, so the temporary allocator is not asked for before someone needs the
    // console.
    static console::Console instance;
    return instance;
}

} // namespace tarnel::app
