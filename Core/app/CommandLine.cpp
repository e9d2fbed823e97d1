/*
 * Turns a command line into two parallel option lists and an argument list, which are then
 * searched by name or read by index. Building from a text or from words only stores the input; the
 * first question runs parse(), which is why the result members are mutable and the questions
 * const. A text is expanded with its response files and then scanned as a whole, while given words
 * are taken one by one and only a response's content goes through the scanner. After that the
 * lists no longer change, so pointers handed out stay valid as long as the object.
 */
#include "Core/app/CommandLine.h"

#include "Core/log/Log.h"
#include "Core/io/io_FileSystem.h"
#include "Core/mem/mem_Allocator.h"

#include <charconv>
#include <cstring>
#include <strings.h>

namespace tarnel {

namespace {

constexpr u32 CmdLineTextLimit = 16383;
constexpr u32 CmdLineResponseLimit = 1u << 20;

bool cmdline_is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The expanded text is built as raw characters; the NUL is added at the end.
void cmdline_append(Array<char>& text, const char* s, u32 n)
{
    if (n > 0)
        text.append(n, s, 1024);
}

// Appends the content of a response file; false when it does not open or is too large.
bool cmdline_append_response(Array<char>& text, const char* path)
{
    io::FileSystem* fs = io::FileSystem::get(0);
    if (fs == nullptr || path[0] == 0)
        return false;
    io::InputStream* in = fs->open_read(path);
    if (in == nullptr)
        return false;
    const u32 size = in->size();
    // A file of exactly 1,048,576 bytes still passes. An empty one counts as read and appends
    // nothing, so its token vanishes, whereas a false result makes the callers keep the token.
    bool ok = size <= CmdLineResponseLimit;
    if (!ok) {
        log::warning("CommandLine", "response file \"%s\" holds %u bytes, more than %u; ignoring\n", path, size,
                     CmdLineResponseLimit);
    } else if (size > 0) {
        char* block = static_cast<char*>(mem::tmp_mem()->alloc(size));
        if (block == nullptr) {
            ok = false;
        } else {
            const u32 got = in->read(size, block);
            cmdline_append(text, block, got);
            mem::tmp_mem()->free(block);
        }
    }
    // A refused size and a failed allocation also come through here, so a stream that was opened
    // is closed on each path.
    fs->close(in);
    return ok;
}

Array<char> cmdline_string(const char* s, u32 n)
{
    Array<char> out(mem::string_mem());
    out.assign_n(s, n);
    return out;
}

// The raw characters as a text whose blanks are spaces, without trailing ones.
Array<char> cmdline_spaced(Array<char>& raw)
{
    // Rewrites raw in place, then copies out the part that is kept: "a\tb\n" becomes "a b".
    // scan_text depends on this, because it splits at spaces alone.
    u32 len = raw.count();
    char* t = raw.data();
    for (u32 k = 0; k < len; ++k)
        if (t[k] == '\n' || t[k] == '\r' || t[k] == '\t')
            t[k] = ' ';
    while (len > 0 && t[len - 1] == ' ')
        --len;
    return cmdline_string(len > 0 ? t : "", len);
}

} // namespace

bool parse_number(const char* text, const NumberRange& range, double* out)
{
    if (text == nullptr)
        return false;
    const char* p = text;
    if (*p == '-')
        ++p;
    // The form is checked by hand before the conversion, since from_chars in fixed format would
    // also accept "inf", "nan" or ".5".
    const char* digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (p == digits)
        return false;
    // For a whole range "2.5" stops at the '.' and is refused by the end check below; for a
    // decimal range "2." fails here, having no digit after the point.
    if (*p == '.' && !range.whole) {
        const char* fraction = ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (p == fraction)
            return false;
    }
    if (*p != 0 || p - text > 64)
        return false;
    double value = 0.0;
    const std::from_chars_result read = std::from_chars(text, p, value, std::chars_format::fixed);
    // The range test is negated as a whole, so a NaN in min or max refuses the number instead of
    // letting it through.
    if (read.ec != std::errc() || read.ptr != p || !(value >= range.min && value <= range.max))
        return false;
    *out = value;
    return true;
}

CommandLine::CommandLine(const char* text)
    : _text(mem::string_mem()), _option_name(mem::string_mem()), _option_value(mem::string_mem()),
      _arguments(mem::string_mem()), _words(mem::string_mem())
{
    if (text != nullptr)
        _text = text;
}

CommandLine::CommandLine(const CommandLine& other)
    : _text(mem::string_mem()), _option_name(mem::string_mem()), _option_value(mem::string_mem()),
      _arguments(mem::string_mem()), _words(mem::string_mem())
{
    // The other object has to be parsed before its lists are copied. The words are not taken over
    // and _from_words stays false, which does no harm because _parsed keeps parse() from ever
    // looking at them here.
    other.parse();
    _text = other._text.c_str();
    _option_name = other._option_name;
    _option_value = other._option_value;
    _arguments = other._arguments;
    _parsed = true;
}

CommandLine::CommandLine(u32 count, const char* const* words)
    : _text(mem::string_mem()), _option_name(mem::string_mem()), _option_value(mem::string_mem()),
      _arguments(mem::string_mem()), _words(mem::string_mem()), _from_words(true)
{
    for (u32 i = 0; words != nullptr && i < count; ++i)
        if (words[i] != nullptr)
            _words.push_back(cmdline_string(words[i], u32(std::strlen(words[i]))));
}

void CommandLine::parse() const
{
    if (_parsed)
        return;
    // Parsing replaces _text with its expanded form and appends to the lists, so a second run
    // would add the options and arguments twice.
    _parsed = true;
    if (_from_words) {
        parse_words();
        return;
    }

    // Split the given text into blank-separated tokens.
    const char* src = _text.c_str();
    u32 length = u32(std::strlen(src));
    if (length > CmdLineTextLimit) {
        log::warning("CommandLine", "command line of %u characters cut to %u\n", length, CmdLineTextLimit);
        length = CmdLineTextLimit;
    }
    Array<char> expanded(mem::string_mem());
    u32 i = 0;
    while (i < length) {
        while (i < length && cmdline_is_blank(src[i]))
            ++i;
        if (i >= length)
            break;
        const u32 start = i;
        while (i < length && !cmdline_is_blank(src[i]))
            ++i;
        const u32 n = i - start;
        if (src[start] == '@') {
            Array<char> path = cmdline_string(src + start + 1, n - 1);
            // After an expanded file no space is added: content "-x:1" with no blank at its end,
            // followed by the token "b", scans as "-x:1b". A lone "@" has an empty path and stays
            // an ordinary token.
            if (cmdline_append_response(expanded, path.c_str()))
                continue;
        }
        cmdline_append(expanded, src + start, n);
        cmdline_append(expanded, " ", 1);
    }
    _text = cmdline_spaced(expanded);
    scan_text(_text.c_str(), _text.length());
}

void CommandLine::parse_words() const
{
    // The expanded text only lists the words (and the responses' contents) for a reader.
    Array<char> listing(mem::string_mem());
    for (const Array<char>& word : _words) {
        const char* w = word.c_str();
        const u32 n = word.length();
        if (listing.count() > 0)
            cmdline_append(listing, " ", 1);
        if (w[0] == '@') {
            Array<char> content(mem::string_mem());
            if (cmdline_append_response(content, w + 1)) {
                const Array<char> spaced = cmdline_spaced(content);
                // Each response is scanned by itself, which ends its last token before the next
                // word begins. The listing is never scanned: a word "a b" is one argument but
                // would look like two tokens there.
                scan_text(spaced.c_str(), spaced.length());
                cmdline_append(listing, spaced.c_str(), spaced.length());
                continue;
            }
        }
        cmdline_append(listing, w, n);
        take_word(w, n);
    }
    _text = cmdline_spaced(listing);
}

void CommandLine::add_option(const char* name, u32 name_length, const Array<char>& value) const
{
    if (name_length == 0)
        return;
    // Both lists grow together, so one index finds a name and its value; find_option asserts that
    // the counts match.
    _option_name.push_back(cmdline_string(name, name_length));
    _option_value.push_back(value);
}

void CommandLine::take_word(const char* w, u32 n) const
{
    // An empty word, and one that is only a dash or a slash before its value, name no option:
    // they stay plain arguments, so that nothing given goes unseen.
    if (n > 1 && (w[0] == '-' || w[0] == '/') && w[1] != ':' && w[1] != '=') {
        u32 end = 1;
        while (end < n && w[end] != ':' && w[end] != '=')
            ++end;
        // Only the part before the first ':' or '=' is searched for a second slash: "/usr/bin" is
        // a path, but "/out=a/b" is the option "out" with the value "a/b". A word starting with
        // '-' is never taken for a path.
        const bool is_path = w[0] == '/' && std::memchr(w + 1, '/', end - 1) != nullptr;
        if (!is_path) {
            Array<char> value(mem::string_mem());
            // The first separator splits the word, so "-a:b=c" gives the name "a" and the value
            // "b=c". "-a=" has an empty value, unlike "-a", which gets "true".
            if (end < n)
                value.assign_n(w + end + 1, n - end - 1);
            else
                value = "true";
            add_option(w + 1, end - 1, value);
            return;
        }
    }
    _arguments.push_back(cmdline_string(w, n));
}

// Expects blanks already turned into spaces. Quotes group text only inside an option's value:
// -title:"a b" x gives title the value "a b" and leaves x as an argument, while a plain argument
// ends at the next space and keeps its quotes.
void CommandLine::scan_text(const char* p, u32 len) const
{
    u32 pos = 0;
    while (pos < len) {
        const char c = p[pos];
        if (c == ' ') {
            ++pos;
            continue;
        }
        if (c == '-' || c == '/') {
            u32 end = pos + 1;
            while (end < len && p[end] != ':' && p[end] != '=' && p[end] != ' ')
                ++end;
            const bool is_path = c == '/' && std::memchr(p + pos + 1, '/', end - pos - 1) != nullptr;
            if (!is_path) {
                const u32 name_at = pos + 1;
                const u32 name_length = end - pos - 1;
                Array<char> value(mem::string_mem());
                const bool has_value = end < len && (p[end] == ':' || p[end] == '=');
                pos = end < len ? end + 1 : end;
                if (has_value) {
                    value.assign_n("", 0);
                    bool quoted = false;
                    // A space directly after the separator ends the loop at once and leaves the
                    // value empty. A quote that is never closed makes the value run to the end of
                    // the text.
                    while (pos < len && (quoted || p[pos] != ' ')) {
                        if (p[pos] == '"')
                            quoted = !quoted;
                        else
                            value.append_char(p[pos]);
                        ++pos;
                    }
                    if (pos < len)
                        ++pos;
                } else {
                    value = "true";
                }
                add_option(p + name_at, name_length, value);
                continue;
            }
        }
        u32 end = pos;
        while (end < len && p[end] != ' ')
            ++end;
        _arguments.push_back(cmdline_string(p + pos, end - pos));
        pos = end;
    }
}

i32 CommandLine::find_option(const char* name) const
{
    parse();
    TARNEL_ASSERT(_option_name.count() == _option_value.count());
    if (name == nullptr)
        return -1;
    // Searching from the front is what makes the first option of a name win over later ones.
    for (u32 k = 0; k < _option_name.count(); ++k)
        if (strcasecmp(_option_name[k].c_str(), name) == 0)
            return i32(k);
    return -1;
}

bool CommandLine::has_option(const char* name) const
{
    return find_option(name) >= 0;
}

const char* CommandLine::option_value(const char* name) const
{
    const i32 k = find_option(name);
    // Null means the option was not given; one given without a value answers "true", so callers
    // can tell the two apart.
    return k >= 0 ? _option_value[u32(k)].c_str() : nullptr;
}

u32 CommandLine::option_count() const
{
    parse();
    return _option_name.count();
}

const char* CommandLine::option_name(u32 index) const
{
    parse();
    return index < _option_name.count() ? _option_name[index].c_str() : nullptr;
}

const char* CommandLine::option_value_at(u32 index) const
{
    parse();
    return index < _option_value.count() ? _option_value[index].c_str() : nullptr;
}

u32 CommandLine::argument_count() const
{
    parse();
    return _arguments.count();
}

const char* CommandLine::argument(u32 index) const
{
    parse();
    return index < _arguments.count() ? _arguments[index].c_str() : nullptr;
}

} // namespace tarnel
