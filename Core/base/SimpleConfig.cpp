// Simple key=value configuration texts.
#include "Core/base/SimpleConfig.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"

#include <cctype>
#include <cstring>

namespace tarnel::core {
namespace {

// unescape_quoted keeps at most two characters fewer than the size it is given, so 1022 characters
// reach the state machine in parse.
constexpr u32 SimpleConfigBuffer = 1024;

bool sc_is_blank(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
bool sc_is_separator(char c)
{
    return c == '\n' || c == '\r' || c == ',' || c == ';';
}

// Case-insensitive comparison as the C library's, for ASCII letters.
int sc_compare_nocase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        // std::tolower accepts unsigned char values and EOF; a negative plain char would be
        // undefined behaviour, hence the cast.
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

} // namespace

SimpleConfig::SimpleConfig() : _entries(mem::tmp_mem()), _sections(mem::tmp_mem()) {}

SimpleConfig::~SimpleConfig()
{
    _entries.free_buffer();
    _sections.free_buffer();
}

void SimpleConfig::clear()
{
    _entries.clear();
    _sections.clear();
}

const SimpleConfig::Entry* SimpleConfig::find(const char* key) const
{
    if (!key)
        return nullptr;
    // store keeps the keys unique, so the first match is the only one. The returned address lasts
    // until the next store or clear, since appending can move the array.
    for (const Entry& e : _entries)
        if (sc_compare_nocase(e.key.c_str(), key) == 0)
            return &e;
    return nullptr;
}

const char* SimpleConfig::get_string(const char* key) const
{
    const Entry* e = find(key);
    return e ? e->value.c_str() : "";
}

f32 SimpleConfig::get_float(const char* key) const
{
    const Entry* e = find(key);
    // A value that to_float cannot read also gives 0, so only has() tells such an entry from a
    // missing one.
    return e ? f32(StringUtil::to_float(e->value.c_str())) : 0.0f;
}

bool SimpleConfig::get_bool(const char* key) const
{
    const Entry* e = find(key);
    // Any other value, "1" and "on" included, reads as false.
    return e && (sc_compare_nocase(e->value.c_str(), "true") == 0 || sc_compare_nocase(e->value.c_str(), "yes") == 0);
}

void SimpleConfig::store(const char* key, const char* section, const char* value)
{
    CharBuffer<128> full;
    if (section && section[0])
        full.format("%s.%s", section, key ? key : "");
    else
        full.assign(key ? key : "");
    // Compare with the key as it is stored, cut to its buffer.
    const CharBuffer<64> stored(full.c_str());
    // A repeated key overwrites the value and keeps the first spelling: "a=1;A=2" leaves one entry
    // a with the value 2.
    for (Entry& e : _entries) {
        if (sc_compare_nocase(e.key.c_str(), stored.c_str()) == 0) {
            e.value.assign(value ? value : "");
            return;
        }
    }
    Entry entry;
    entry.key = stored;
    entry.value.assign(value ? value : "");
    if (_entries.push_back(entry, 8) < 0)
        log::error("SimpleConfig", "out of memory, dropping the entry \"%s\"\n", stored.c_str());
}

// Runs a state machine over an unescaped copy, one character at a time. For "a=1;b{c=2}" the ';'
// stores a=1, '{' turns the gathered key b into the section, and '}' stores b.c=2 before it leaves
// the section. Overlong text still answers true, with the entries of its beginning.
bool SimpleConfig::parse(const char* text)
{
    if (!text)
        return false;
    char buf[SimpleConfigBuffer];
    const size_t len = std::strlen(text);
    if (!(len < (sizeof(buf) / sizeof(buf[0])))) {
        if (report_assertion("strlen(text) < (sizeof(buf)/sizeof(buf[0]))", "", __FILE__, __LINE__, false))
            TARNEL_DEBUG_BREAK();
        log::warning("SimpleConfig", "text of %zu characters cut to its first %u\n", len, SimpleConfigBuffer - 2);
    }
    // Unescaping comes first, so a written \n becomes CR LF and separates entries like a real line
    // end. The copy also lets text point into this object's own entries, which clear() is about to
    // drop.
    StringUtil::unescape_quoted(text, sizeof(buf), buf);
    clear();

    enum { Start, Key, AfterKey, AfterEquals, Value, Skip };
    int state = Start, saved = Start;
    bool in_comment = false, quoted = false;
    CharBuffer<64> key, section;
    CharBuffer<256> value;
    // section is read at the moment of the call, so a closing brace has to store first and clear
    // the section afterwards.
    auto store_value = [&]() {
        store(key.c_str(), section.c_str(), value.c_str());
        key.clear();
        value.clear();
    };
    // Sections replace one another: in "a{b{c=1}" the entry becomes b.c. A name is appended each
    // time a section opens, so a reopened section is listed twice.
    auto open_section = [&]() {
        section = key;
        if (_sections.push_back(section, 8) < 0)
            log::error("SimpleConfig", "out of memory for the section \"%s\"\n", section.c_str());
        key.clear();
        state = Start;
    };

    for (const char* p = buf; *p; ++p) {
        const char c = *p;
        if (in_comment) {
            if (c != '\n' && c != '\r')
                continue;
            // The line end closes the comment and counts in the state it resumes.
            in_comment = false;
            state = saved;
        } else if (c == '/' && p[1] == '/') {
            // The test behind the loop needs this state too: in "a=1//x" the text ends inside the
            // comment, and the saved Value state gets a=1 stored.
            saved = state;
            in_comment = true;
            ++p;
            continue;
        }
        if (c == '{') {
            if (state == Key || state == AfterKey)
                open_section();
            continue;
        }
        switch (state) {
        case Start:
            if (c == '}') {
                section.clear();
            } else if (!sc_is_blank(c) && !sc_is_separator(c)) {
                key.clear();
                key.push_char(c);
                state = Key;
            }
            break;
        case Key:
            if (sc_is_blank(c))
                state = AfterKey;
            else if (c == '=')
                state = AfterEquals;
            else
                key.push_char(c);
            break;
        case AfterKey:
            if (c == '=')
                state = AfterEquals;
            break;
        case AfterEquals:
            // CR is passed over but LF is not: when "a=" is followed by CR LF, the LF ends the
            // entry with an empty value.
            if (sc_is_blank(c) && c != '\n')
                break;
            if (c == ';' || c == '\n') {
                value.clear();
                store_value();
                state = Start;
            } else if (c == '"' && (p == buf || p[-1] != '\\')) {
                value.clear();
                quoted = true;
                state = Value;
            } else {
                value.clear();
                value.push_char(c);
                quoted = false;
                state = Value;
            }
            break;
        case Value:
            if ((!quoted && sc_is_separator(c)) || c == '}') {
                store_value();
                if (c == '}')
                    section.clear();
                state = Start;
            } else if (!quoted && sc_is_blank(c)) {
                store_value();
                state = Skip;
            } else if (quoted && c == '"' && p[-1] != '\\') {
                store_value();
                state = Skip;
            } else {
                value.push_char(c);
            }
            break;
        case Skip:
            if (c == ';') {
                state = Start;
            } else if (c == '}') {
                section.clear();
                state = Start;
            }
            break;
        default: break;
        }
    }
    // The last value may have no separator behind it: "a=1" is stored here.
    if ((in_comment ? saved : state) == Value)
        store_value();
    return true;
}

} // namespace tarnel::core
