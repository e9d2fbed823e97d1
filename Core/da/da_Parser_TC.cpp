// Text configuration reader.
//
// Sections: the byte source over the input stream; the main loop (comments, directives, line
// counting); the statement reader (names, blocks, the four value forms); finishing a value
// (reference and expression expansion, typed and untyped conversion); directives (#define,
// #include).
#include "Core/da/da_Parser_TC.h"

#include "Core/math/Color.h"
#include "Core/base/Date.h"
#include "Core/base/ExpressionEvaluator.h"
#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Core/base/Timespan.h"
#include "Core/base/Utf.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_RegionAlloc.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarnel::da {

namespace {

constexpr const char* kTcChannel = "ParserTC";
constexpr u32 kTcWindow = 64 * 1024; // read window over streams that do not expose their memory
constexpr u32 kTcHistory = 512;      // bytes kept in front of a refill for stepping back

inline bool tc_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters a plain value may hold.
struct TcPlainTable {
    bool plain[256] = {};
    constexpr TcPlainTable()
    {
        for (int c = '0'; c <= '9'; ++c)
            plain[c] = true;
        for (int c = 'a'; c <= 'z'; ++c)
            plain[c] = true;
        for (int c = 'A'; c <= 'Z'; ++c)
            plain[c] = true;
        for (char c : {'_', '.', ',', '#', '$', '(', ')', '-', '+'})
            plain[u8(c)] = true;
    }
};
constexpr TcPlainTable kTcPlain;
inline bool tc_plain(char c)
{
    return kTcPlain.plain[u8(c)];
}

// Character classes of the fast runs in the main loop: bytes that need none of the loop's
// special handling in a given context and can be copied or skipped in bulk.
enum : u8 {
    TcRunPlain = 1,       // plain-value characters except the parentheses
    TcRunQuoted = 2,      // anything but '"', '*', '/', CR and LF
    TcRunName = 4,        // anything but blanks, '{', '=', '}', '*' and '/'
    TcRunBlank = 8,       // space, tab and CR: blanks that do not end a line
    TcRunComment = 16,    // anything but '*' and LF
    TcRunSkip = 32,       // the blanks above and ';'
    TcRunQuotedText = 64, // anything but '"', '*', CR and LF: quoted text read in one pass
    TcRunBreak = 128,     // '/', '*' and '#': between statements, left to the main loop
};
struct TcRunTable {
    u8 bits[256] = {};
    constexpr TcRunTable()
    {
        for (int c = 0; c < 256; ++c) {
            u8 b = 0;
            if (TcPlainTable().plain[c] && c != '(' && c != ')')
                b |= TcRunPlain;
            if (c != '"' && c != '*' && c != '/' && c != '\r' && c != '\n')
                b |= TcRunQuoted;
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '{' && c != '=' && c != '}' && c != '*' &&
                c != '/')
                b |= TcRunName;
            if (c == ' ' || c == '\t' || c == '\r')
                b |= TcRunBlank | TcRunSkip;
            if (c == ';')
                b |= TcRunSkip;
            if (c != '"' && c != '*' && c != '\r' && c != '\n')
                b |= TcRunQuotedText;
            if (c != '*' && c != '\n')
                b |= TcRunComment;
            if (c == '/' || c == '*' || c == '#')
                b |= TcRunBreak;
            // A NUL byte belongs to no run: the main loop refuses it.
            bits[c] = c == 0 ? 0 : b;
        }
    }
};
constexpr TcRunTable kTcRun;
constexpr u32 TcFastValueLimit = 4000; // longer values take the character-by-character path
constexpr u32 TcShortCopy = 32;        // values up to this long are copied in one fixed-size move

// The first byte in [p, limit) outside the class mask (limit when there is none), four bytes a step.
inline const u8* tc_span(const u8* p, const u8* limit, u8 mask)
{
    while (limit - p >= 4) {
        if (!(kTcRun.bits[p[0]] & mask))
            return p;
        if (!(kTcRun.bits[p[1]] & mask))
            return p + 1;
        if (!(kTcRun.bits[p[2]] & mask))
            return p + 2;
        if (!(kTcRun.bits[p[3]] & mask))
            return p + 3;
        p += 4;
    }
    while (p < limit && (kTcRun.bits[*p] & mask))
        ++p;
    return p;
}

// The number of spaces of an indentation that starts at p, in whole groups of eight and four
// (the rest is left to the byte-wise loop).
inline u32 tc_indent(const u8* p, const u8* end)
{
    const u8* q = p;
    u64 eight;
    while (end - q >= 8 && (std::memcpy(&eight, q, 8), eight == 0x2020202020202020ull))
        q += 8;
    u32 four;
    if (end - q >= 4 && (std::memcpy(&four, q, 4), four == 0x20202020u))
        q += 4;
    return u32(q - p);
}

inline char tc_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

bool tc_word_is(const char* text, const char* word)
{
    for (; *word; ++text, ++word)
        if (tc_lower(*text) != *word)
            return false;
    return *text == 0;
}

// 1 true, 0 false, -1 neither; with_on_off also takes "on" and "off".
int tc_bool_word(const char* text, bool with_on_off)
{
    if (tc_word_is(text, "true") || tc_word_is(text, "yes") || (with_on_off && tc_word_is(text, "on")))
        return 1;
    if (tc_word_is(text, "false") || tc_word_is(text, "no") || (with_on_off && tc_word_is(text, "off")))
        return 0;
    return -1;
}

inline int tc_hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "0x" and up to 8 hexadecimal digits: the bits of a float; anything else gives 0.
u32 tc_float_bits(const char* text)
{
    if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || tc_hex(text[2]) < 0)
        return 0;
    u32 bits = 0;
    for (u32 i = 2; i < 10 && tc_hex(text[i]) >= 0; ++i)
        bits = bits << 4 | u32(tc_hex(text[i]));
    return bits;
}

// An integer as written; "-0" is the float's negative zero, and an integer too long to hold
// whole is read as the float it writes (the float writer's digits of a large value come back
// unchanged).
bool tc_whole_number(const char* text, i64& whole)
{
    constexpr i64 Held = i64(1) << 62;
    return core::StringUtil::to_whole_number(text, whole) && (whole != 0 || std::strchr(text, '-') == nullptr) &&
           whole < Held && whole > -Held;
}

enum TcNumber { TcNumberRead, TcNumberNone, TcNumberOutOfRange };

// A number value: an integer as written is kept whole, another number as a float; a text that
// is none ("nan", a hex text, a word, a number with more after it) is marked as no number, which
// a reflected member refuses with a warning naming it. An empty value is the number 0. A finite
// number past the float's range is kept as the infinity it reads as, and told apart.
TcNumber tc_store_number(Attribute* a, const char* text)
{
    i64 whole = 0;
    if (tc_whole_number(text, whole)) {
        a->set_whole_number(whole);
        return TcNumberRead;
    }
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == 0) {
        a->set_number(0.0f);
        return TcNumberNone;
    }
    const char* digits = p + (*p == '-' || *p == '+');
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const bool nan = tc_lower(digits[0]) == 'n';
    const char* end = nullptr;
    const f64 d = core::StringUtil::to_float(p, &end);
    while (end != nullptr && (*end == ' ' || *end == '\t'))
        ++end;
    if (hex || nan || end == nullptr || end == p || *end != 0) {
        a->set_not_a_number();
        return TcNumberNone;
    }
    a->set_number(f32(d));
    const bool infinity_word = tc_lower(digits[0]) == 'i';
    return std::isinf(f32(d)) && !infinity_word ? TcNumberOutOfRange : TcNumberRead;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Byte source: the stream's own memory when it exposes it, else a window refilled in blocks that
// keeps the last bytes read, so that the reader can step back over them.

struct ParserTC::Source {
    io::InputStream* in = nullptr;
    const u8* cur = nullptr;
    const u8* end = nullptr;
    const u8* start = nullptr;
    u8* window = nullptr;
    u32 start_position = 0;

    explicit Source(io::InputStream* stream) : in(stream)
    {
        start_position = in->position();
        const u32 left = in->size() > start_position ? in->size() - start_position : 0;
        const u8* direct = left ? in->direct_pointer(left) : nullptr;
        if (direct) {
            start = cur = direct;
            end = direct + left;
        } else if (left) {
            window = static_cast<u8*>(mem::tmp_mem()->alloc(kTcWindow));
        }
    }
    ~Source()
    {
        if (window) {
            mem::tmp_mem()->free(window);
        } else if (start && cur > start) {
            // The stream's memory was read in place: leave the stream behind what was read.
            in->skip(u32(cur - start));
        }
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    bool refill()
    {
        if (!window || in->eof())
            return false;
        const u32 have = cur ? u32(cur - window) : 0;
        const u32 keep = have < kTcHistory ? have : kTcHistory;
        if (keep)
            std::memmove(window, cur - keep, keep);
        const u32 left = in->size() - in->position();
        const u32 room = kTcWindow - keep;
        const u32 got = in->read(left < room ? left : room, window + keep);
        if (got == 0)
            return false;
        cur = window + keep;
        end = cur + got;
        return true;
    }
    int get()
    {
        if (cur == end && !refill())
            return -1;
        return *cur++;
    }
    // Steps back over bytes just read (never more than the history holds).
    void back(u32 n) { cur -= n; }
};

// ---------------------------------------------------------------------------------------------
// Set-up

ParserTC::ParserTC(ErrorText* error_text)
    : _error(error_text), _blocks(mem::tmp_mem()), _define_names(mem::tmp_mem()), _open_files(mem::tmp_mem()),
      _defines(64, mem::tmp_mem())
{
    _name[0] = 0;
    _value[0] = 0;
}

ParserTC::~ParserTC()
{
    delete _region;
}

bool ParserTC::fail(const char* fmt, ...)
{
    if (_error) {
        va_list args;
        va_start(args, fmt);
        _error->vformat(fmt, args);
        va_end(args);
        log::error(kTcChannel, "%s", _error->c_str());
    }
    return false;
}

const char* ParserTC::region_copy(const char* text, u32 length)
{
    if (!_region)
        _region = new mem::RegionAlloc(512, 256);
    char* copy = static_cast<char*>(_region->alloc(size_t(length) + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

const char* ParserTC::define_value(const char* name, u32 length) const
{
    const u32 key = core::hash_bytes(name, length);
    const char* const* v = _defines.find_value(key);
    return v ? *v : nullptr;
}

bool ParserTC::parse(io::InputStream* in, const char* name, Tree& tree)
{
    _tree = &tree;
    tree.clear();
    tree.create_root();
    _blocks.clear();
    _blocks.push_back(OpenBlock{tree.root_id(), 0, ""});
    _define_names.clear();
    _defines.clear_keys();
    _open_files.clear();
    _altered_values = 0;
    _first_altered = "";
    _fs = io::FileSystem::get(_archive ? 3 : 0);
    if (in == nullptr)
        return fail("%s(0:0): error: no stream to read\n", name ? name : "stream");
    if (const char* mark = foreign_byte_order_mark(in))
        return fail("%s(1:1): error: a %s byte-order mark: the document is not UTF-8, not read\n",
                    name ? name : "stream", mark);
    if (!parse_lines(in, name ? name : "stream"))
        return false;
    // A document cut short, or one '{' too many: what it held is not the whole of it.
    if (_blocks.count() > 1) {
        const OpenBlock& open = *_blocks.back();
        return fail(
            "%s(%u): error: the block opened on this line is never closed (the document ends inside %u block(s))\n",
            open.file, open.line, _blocks.count() - 1);
    }
    return true;
}

bool ParserTC::parse_lines(io::InputStream* in, const char* name)
{
    // The directory of the file, with a trailing '/': the base of its relative includes.
    u32 cut = 0;
    for (u32 i = u32(std::strlen(name)); i-- > 1;) {
        if (name[i] == '/' || name[i] == '\\') {
            cut = i;
            break;
        }
    }
    char dir[1024];
    if (cut == 0 || cut + 2 > sizeof(dir)) {
        std::memcpy(dir, "./", 3);
    } else {
        std::memcpy(dir, name, cut);
        dir[cut] = '/';
        dir[cut + 1] = 0;
    }
    const char* stored_dir = region_copy(dir, u32(std::strlen(dir)));
    _dir = stored_dir ? stored_dir : "./";
    _file = name;
    _line = 1;
    _column = 0;
    _state = 0;
    _name_length = 0;
    _value_length = 0;
    _reprocess = false;
    io::skip_utf8_bom(in);
    Source src(in);
    return run_loop(src);
}

// ---------------------------------------------------------------------------------------------
// Main loop

bool ParserTC::run_loop(Source& src)
{
    bool line_comment = false;
    bool line_comment_past_lf = false;
    bool block_comment = false;
    u32 block_line = 0;
    u32 block_column = 0;

    for (;;) {
        // Fast runs: stretches of characters that the rules below would only skip, or feed to the
        // statement reader one by one.
        if (src.cur < src.end) {
            if (block_comment || (line_comment && !line_comment_past_lf)) {
                const u8* p = src.cur;
                const u8* const end = src.end;
                while (p < end && (kTcRun.bits[*p] & TcRunComment))
                    ++p;
                _column += u32(p - src.cur);
                src.cur = p;
            } else if (!line_comment && !statement_run(src.cur, src.end)) {
                return false;
            }
        }
        const int ci = src.get();
        if (ci < 0)
            break;
        const char c = char(ci);
        if (c == 0) {
            if (!nul_in_text())
                return fail("%s(%u:%u): error: NUL byte in the text\n", _file, _line, _column);
            ++_column;
            continue;
        }

        if (c == '*') {
            const int next = src.get();
            if (next == '/') {
                if (block_comment) {
                    block_comment = false;
                    continue;
                }
                return fail("%s(%u:%u): error: expected an expression\n", _file, _line, _column);
            }
            if (next >= 0)
                src.back(1);
        }
        const bool line_end = c == '\n';
        if (line_comment && !line_end && line_comment_past_lf)
            line_comment = line_comment_past_lf = false; // this character is read normally
        else if (line_comment && line_end && _state == 0)
            line_comment = false; // between statements the line end is only a blank: the comment ends here
        else if (line_comment && line_end)
            line_comment_past_lf = true;

        if (c == '/' && !line_comment && !block_comment) {
            const bool quoted = _state == 4 && _value_length > 0 && _value[0] == '"';
            const int next = src.get();
            if (!quoted && next == '/') {
                line_comment = true;
                line_comment_past_lf = false;
            } else if (!quoted && next == '*') {
                block_comment = true;
                block_line = _line;
                block_column = _column;
            } else if (next >= 0) {
                src.back(1);
            }
        }
        if (c == '#' && !line_comment && !block_comment && _state == 0) {
            src.back(1);
            if (!directive(src))
                return false;
            continue;
        }
        ++_column;
        if (!line_comment && !block_comment) {
            const char fed = c == '\r' ? '\n' : c;
            do {
                _reprocess = false;
                if (!parse_statement(fed))
                    return false;
            } while (_reprocess);
        }
        if (line_end) {
            ++_line;
            _column = 0;
        }
    }
    if (block_comment)
        return fail("%s(%u:%u): error: unclosed multi-line comment\n", _file, block_line, block_column);
    // The end of the stream ends a plain value like a line end would, so that the last
    // statement of a file without a final line feed is kept. Unfinished quoted, verbatim and
    // evaluated values and names without '=' stay dropped.
    do {
        _reprocess = false;
        if (!parse_statement('\n'))
            return false;
    } while (_reprocess);
    // A document of a word alone ("garbage") is no statement, not an empty document. After
    // statements a last word, a last '=' without a value and a value never closed are dropped
    // with a warning, so that a document read today still reads. Past a final line feed the name
    // stood on the line before.
    const u32 line = _column == 0 && _line > 1 ? _line - 1 : _line;
    if ((_state == 1 || _state == 2) && _tree->node_count() <= 1 && _tree->attribute_count() == 0)
        return fail("%s(%u): error: the document ends after the name \"%.*s\", with no '=' or '{'\n", _file, line,
                    int(_name_length), _name);
    if (_state == 1 || _state == 2)
        altered("%s(%u): warning: the document ends after the name \"%.*s\", with no '=' or '{': dropped\n", _file,
                line, int(_name_length), _name);
    else if (_state == 3 || _state == 4)
        altered("%s(%u): warning: the document ends in the value of \"%.*s\", which is never closed: dropped\n", _file,
                line, int(untyped_name_length()), _name);
    return true;
}

// A NUL byte inside a quoted or verbatim value is taken as the escape \x00 a writer would have
// written, which the readers of texts cut at; anywhere else it is refused.
bool ParserTC::nul_in_text()
{
    const u32 n = _value_length;
    const bool text = _state == 4 && n > 0 && (_value[0] == '"' || (n >= 2 && _value[0] == '[' && _value[1] == '['));
    if (!text || n + 4 >= ValueCapacity)
        return false;
    std::memcpy(_value + n, "\\x00", 4);
    _value_length = n + 4;
    altered("%s(%u:%u): warning: a NUL byte in the value of \"%.*s\", read as \\x00\n", _file, _line, _column + 1,
            int(untyped_name_length()), _name);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Statement reader

// Between statements (state 0, cursor behind the last one): skips blanks, ';' and line ends and
// closes the blocks that '}' ends, as the character reader would. False when a '}' has no open
// block.
[[gnu::always_inline]] inline bool ParserTC::next_statement(const u8*& cursor, const u8* end)
{
    const u8* n = cursor;
    u32 column = _column;
    u32 line = _line;
    if (n[-1] == '\n') { // (the callers' cursor is always behind a character read)
        column = tc_indent(n, end);
        n += column;
    }
    while (n < end) {
        const u8 c = *n;
        if (kTcRun.bits[c] & TcRunSkip) {
            ++column;
            ++n;
        } else if (c == '\n') {
            ++line;
            ++n;
            column = tc_indent(n, end);
            n += column;
        } else if (c == '}') {
            _column = ++column;
            _line = line;
            cursor = ++n;
            if (!close_block())
                return false;
        } else {
            break;
        }
    }
    _column = column;
    _line = line;
    cursor = n;
    return true;
}

// A whole assignment read in one pass when it has the common shape: a name, blanks, '=', blanks
// and a plain value ended by a blank or ';', or a quoted value without "*" or a line break. The
// statement is then finished exactly as character-by-character reading would finish it. Any
// other shape stops at the first character that does not fit, with the reader in the state the
// characters before it would have left (name, after the name, or after '='), and the caller goes
// on from there. A name followed by '{' opens its block here too, and the statements that follow
// one another (blanks, ';', line ends and '}' between them) are read on in the same call. False
// when finishing a value or a block failed.
bool ParserTC::statement_fast(const u8*& cursor, const u8* end)
{
    for (;;) {
        const u8* const start = cursor;
        const u8* q = start;
        const u8* const name_limit = u32(end - q) > NameCapacity - 1 ? q + (NameCapacity - 1) : end;
        q = tc_span(q, name_limit, TcRunName);
        const u32 name_length = u32(q - start);
        // Copied in one fixed-size move when the input reaches that far (the bytes behind the name
        // land in the unused rest of the buffer).
        if (u32(end - start) >= NameCapacity)
            std::memcpy(_name, start, NameCapacity);
        else
            std::memcpy(_name, start, name_length);
        _name_length = name_length;
        _state = 1;
        const u8* b = q;
        const u8* v = nullptr; // the first character after '=' and the blanks behind it
        if (end - b >= 4 && b[0] == ' ' && b[1] == '=' && b[2] == ' ' && !(kTcRun.bits[b[3]] & TcRunBlank)) {
            v = b + 3; // the usual " = "
        } else {
            while (b < end && (kTcRun.bits[*b] & TcRunBlank))
                ++b;
            if (b != q)
                _state = 2;
            if (b < end && *b == '{') {
                // A block opens: taken here as the character reader would take it.
                _column += u32(b - start) + 1;
                cursor = b + 1;
                if (!open_block())
                    return false;
                if (!next_statement(cursor, end))
                    return false;
                if (cursor == end || (kTcRun.bits[*cursor] & TcRunBreak))
                    return true;
                continue;
            }
            if (b == end || *b != '=') {
                _column += u32(b - start);
                cursor = b;
                return true;
            }
            v = b + 1;
            while (v < end && (kTcRun.bits[*v] & TcRunBlank))
                ++v;
        }
        _state = 3;
        _value_length = 0;
        const u8* t = nullptr; // the character that finishes the value
        if (v < end) {
            const u8* const value_limit = u32(end - v) > TcFastValueLimit ? v + TcFastValueLimit : end;
            const u8 first = *v;
            if (first == '"') {
                const u8* s = v + 1;
                s = tc_span(s, value_limit, TcRunQuotedText);
                if (s < value_limit && *s == '"' && !(s - v >= 3 && s[-1] == '\\'))
                    t = s;
            } else if ((kTcRun.bits[first] & TcRunPlain) && first != '$') {
                const u8* s = v;
                s = tc_span(s, value_limit, TcRunPlain);
                if (s < value_limit && (kTcRun.bits[*s] & TcRunSkip || *s == '\n'))
                    t = s;
            }
        }
        if (t == nullptr) {
            _column += u32(v - start);
            cursor = v;
            return true;
        }
        // A quoted value keeps its closing quote; a plain one leaves its terminator out.
        const u32 length = u32(t - v) + (*t == '"' ? 1 : 0);
        if (length <= TcShortCopy && u32(end - v) >= TcShortCopy)
            std::memcpy(_value, v, TcShortCopy);
        else
            std::memcpy(_value, v, length);
        _value_length = length;
        _depth = 0;
        _column += u32(t - start) + 1;
        _state = 0;
        cursor = t + 1;
        if (!parse_value())
            return false;
        if (*t == '\n') {
            ++_line;
            _column = 0;
        }
        // What follows is read on here while it is more statements.
        if (!next_statement(cursor, end))
            return false;
        if (cursor == end || (kTcRun.bits[*cursor] & TcRunBreak))
            return true;
    }
}

// Feeds the statement reader every character up to the first one that needs the main loop's own
// handling ('/', '*', a '#' between statements) or the end of the buffer, with no comment open.
// The frequent steps (blanks, names, plain and quoted values, '=') are taken here; any other
// character goes through parse_statement exactly as the main loop would feed it.
bool ParserTC::statement_run(const u8*& cursor, const u8* end)
{
    const u8* p = cursor;
    bool ok = true;
    while (p < end) {
        const u8 c = *p;
        if (c == '/' || c == '*' || c == 0)
            break;
        switch (_state) {
        case 0:
        case 2:
        case 3: {
            // Blanks (and ';' except after '='): skipped, line feeds counted.
            const u8 mask = _state == 3 ? u8(TcRunBlank) : u8(TcRunSkip);
            if ((kTcRun.bits[c] & mask) != 0 || c == '\n') {
                const u8* q = p;
                u32 column = _column;
                u32 line = _line;
                for (; q < end; ++q) {
                    const u8 b = *q;
                    if (kTcRun.bits[b] & mask) {
                        ++column;
                    } else if (b == '\n') {
                        ++line;
                        // The next line's indentation in whole words; q ends on its last space.
                        column = tc_indent(q + 1, end);
                        q += column;
                    } else {
                        break;
                    }
                }
                _column = column;
                _line = line;
                p = q;
                continue;
            }
            if (_state == 0) {
                if (c == '#')
                    break; // a directive: the main loop runs it
                if (c != '}') {
                    // The character starts a statement.
                    if (!statement_fast(p, end)) {
                        ok = false;
                        break;
                    }
                    continue;
                }
            } else if (_state == 2) {
                if (c == '=') {
                    _state = 3;
                    _value_length = 0;
                    ++_column;
                    ++p;
                    continue;
                }
            } else {
                _state = 4; // the character starts the value
                _value_length = 0;
                _depth = 0;
                continue;
            }
            goto feed;
        }
        case 1: {
            const u32 n = _name_length;
            // Past 63 characters (a type suffix) the characters go one by one.
            const u32 room = n < NameCapacity - 1 ? NameCapacity - 1 - n : 0;
            const u8* const limit = u32(end - p) > room ? p + room : end;
            const u8* q = p;
            while (q < limit && (kTcRun.bits[*q] & TcRunName))
                ++q;
            if (q != p) {
                std::memcpy(_name + n, p, size_t(q - p));
                _name_length = n + u32(q - p);
                _column += u32(q - p);
                p = q; // the character that ended the run is looked at again
                continue;
            }
            if (kTcRun.bits[c] & TcRunBlank) {
                _state = 2;
                ++_column;
                ++p;
                continue;
            }
            if (c == '\n') {
                _state = 2;
                ++_line;
                _column = 0;
                ++p;
                continue;
            }
            if (c == '=' || c == '{') {
                _state = 2; // state 2 takes the character
                continue;
            }
            goto feed;
        }
        default: {
            u32 n = _value_length;
            const char first = n ? _value[0] : char(c);
            u8 run = 0;
            if (first == '"')
                run = TcRunQuoted;
            else if (first != '[' && first != '$')
                run = TcRunPlain;
            const u8* q = p;
            if (n == 0 && c == '"')
                _value[n++] = char(*q++);
            if (run != 0) {
                const u8* const limit = u32(end - q) > ValueCapacity - 1 - n ? q + (ValueCapacity - 1 - n) : end;
                const u8* from = q;
                while (q < limit && (kTcRun.bits[*q] & run))
                    ++q;
                std::memcpy(_value + n, from, size_t(q - from));
                n += u32(q - from);
            }
            if (q != p) {
                _value_length = n;
                _column += u32(q - p);
                p = q; // the character that ended the run is looked at again
                continue;
            }
            goto feed;
        }
        }
        break;
    feed:
        // One character through the statement reader, as the main loop feeds it.
        ++_column;
        ++p;
        {
            const char fed = c == '\r' ? '\n' : char(c);
            do {
                _reprocess = false;
                if (!parse_statement(fed)) {
                    ok = false;
                    break;
                }
            } while (_reprocess);
        }
        if (!ok)
            break;
        if (c == '\n') {
            ++_line;
            _column = 0;
        }
    }
    cursor = p;
    return ok;
}

// '{' after a name: a child of the current block by that name becomes the current block.
bool ParserTC::open_block()
{
    if (_name_length >= NameCapacity)
        return fail("%s(%u:%u): error: name too long (at most %u characters)\n", _file, _line, _column,
                    NameCapacity - 1);
    if (_blocks.count() > MaxBlockDepth)
        return fail("%s(%u:%u): error: blocks nested too deep (at most %u)\n", _file, _line, _column, MaxBlockDepth);
    const u32 id = _tree->add_node(_blocks.back()->id, _name, _name_length);
    if (id == Tree::InvalidId || _blocks.push_back(OpenBlock{id, _line, _file}, 16) < 0)
        return fail("internal error\n");
    _name_length = 0;
    _state = 0;
    return true;
}

// '}': the enclosing block becomes the current one again.
bool ParserTC::close_block()
{
    if (_blocks.count() <= 1)
        return fail("%s(%u:%u): error: '}' without an open block\n", _file, _line, _column);
    _blocks.resize(_blocks.count() - 1);
    _name_length = 0;
    _state = 0;
    return true;
}

bool ParserTC::parse_statement(char c)
{
    switch (_state) {
    case 0:
        if (tc_blank(c) || c == ';')
            return true;
        _state = 1;
        _name_length = 0;
        _reprocess = true;
        return true;
    case 1:
        if (tc_blank(c)) {
            _state = 2;
            return true;
        }
        if (c == '{' || c == '=') {
            _state = 2;
            _reprocess = true;
            return true;
        }
        if (c == '}')
            return close_block();
        // Beyond 63 characters only a type suffix ":t" goes on.
        if (_name_length + 1 >= NameCapacity &&
            !(_name_length == NameCapacity - 1 && (c == ':' || _name[NameCapacity - 2] == ':')) &&
            !(_name_length == NameCapacity && _name[NameCapacity - 1] == ':')) {
            return fail("%s(%u:%u): error: name too long (at most %u characters)\n", _file, _line, _column,
                        NameCapacity - 1);
        }
        _name[_name_length++] = c;
        return true;
    case 2:
        if (c == '{')
            return open_block();
        if (c == '=') {
            _state = 3;
            _value_length = 0;
            return true;
        }
        if (tc_blank(c) || c == ';')
            return true;
        return fail("%s(%u:%u): error: expected '{' or '=', got '%c' (0x%02X)\n", _file, _line, _column, c, u32(u8(c)));
    case 3:
        if (tc_blank(c))
            return true;
        _state = 4;
        _value_length = 0;
        _depth = 0;
        _reprocess = true;
        return true;
    default: return value_char(c);
    }
}

bool ParserTC::value_char(char c)
{
    const u32 n = _value_length;
    const char* v = _value;
    const char first = n ? v[0] : 0;
    const bool verbatim = first == '[' && n >= 2 && v[1] == '[';
    const bool quoted = first == '"';
    const bool evaluated = first == '$' && n >= 6 && std::memcmp(v, "$(eval", 6) == 0;

    auto finish = [this]() {
        _state = 0;
        return parse_value();
    };
    if (n + 1 >= ValueCapacity)
        return fail("%s(%u:%u): error: max value length (%u) reached\n", _file, _line, _column, ValueCapacity);
    if (verbatim && c == ']' && n > 2 && v[n - 1] == ']') {
        _value[_value_length++] = c;
        return finish();
    }
    if (verbatim || (n == 0 && c == '[') || (n == 1 && v[0] == '[' && c == '[')) {
        _value[_value_length++] = c;
        return true;
    }
    if (quoted && c == '"' && !(n >= 3 && v[n - 1] == '\\')) {
        _value[_value_length++] = c;
        return finish();
    }
    if (!quoted && !evaluated && (tc_blank(c) || c == ';'))
        return finish();
    if (c == '(')
        ++_depth;
    else if (c == ')')
        --_depth;
    if (evaluated) {
        _value[_value_length++] = c;
        if (c == ')' && _depth == 0)
            return finish();
        return true;
    }
    if (quoted || (n == 0 && c == '"') || tc_plain(c)) {
        _value[_value_length++] = c;
        return true;
    }
    if (c == '}') {
        _reprocess = true;
        return finish();
    }
    return fail("%s(%u:%u): error: unexpected character ('%c')\n", _file, _line, _column, c);
}

// ---------------------------------------------------------------------------------------------
// Finishing a value

bool ParserTC::parse_value()
{
    const u32 written_length = _value_length;
    _value[written_length] = 0;
    char* text = _value;
    u32 length = written_length;
    bool verbatim = false;
    const bool empty_quoted = written_length == 2 && _value[0] == '"' && _value[1] == '"';
    if (length >= 4 && text[0] == '[' && text[1] == '[' && text[length - 2] == ']' && text[length - 1] == ']') {
        text += 2;
        length -= 4;
        text[length] = 0;
        verbatim = true;
    } else if (length > 2 && text[0] == '"' && text[length - 1] == '"') {
        text += 1;
        length -= 2;
        text[length] = 0;
    } else if (empty_quoted) {
        text[0] = 0;
        length = 0;
    }

    const char* raw = nullptr;
    if (std::memchr(text, '$', length) != nullptr && std::strstr(text, "$(") != nullptr) {
        if (_data_only)
            return fail("%s(%u:%u): error: a $(...) reference in a document that holds data only\n", _file, _line,
                        _column);
        raw = region_copy(text, length);
        if (!expand_value(text, ValueCapacity - u32(text - _value)))
            return false;
        length = u32(std::strlen(text));
    }

    if (written_length == 0 || empty_quoted) {
        text[0] = 0;
        length = 0;
    }
    // The name may carry a type suffix ":t".
    const u32 nl = _name_length;
    if (nl >= 3 && _name[nl - 2] == ':')
        return store_typed(_name[nl - 1], nl - 2, text, raw);
    if (nl >= NameCapacity)
        return fail("%s(%u:%u): error: name too long (at most %u characters)\n", _file, _line, _column,
                    NameCapacity - 1);
    Attribute* a = _tree->add_attribute(_blocks.back()->id, _name, nl, raw);
    if (!a)
        return fail("internal error\n");
    if (written_length == 0 || empty_quoted) {
        a->set_string("");
        return true;
    }
    return store_untyped(a, text, length, verbatim);
}

void ParserTC::altered(const char* fmt, ...)
{
    ErrorText message;
    va_list args;
    va_start(args, fmt);
    message.vformat(fmt, args);
    va_end(args);
    log::warning(kTcChannel, "%s", message.c_str());
    if (_altered_values++ == 0)
        _first_altered = message.c_str();
}

void ParserTC::store_wide(Attribute* a, const char* text, const utf16_t** wide)
{
    core::Utf8Faults faults;
    *wide = _tree->store_utf8_as_utf16(text, &faults);
    if (faults.count > 0)
        altered("%s(%u): warning: \"%s\" is no UTF-8 text: %u bad byte sequence(s), the first at byte %u, "
                "each read as U+FFFD\n",
                _file, _line, a->name_text(), faults.count, faults.first_at);
}

bool ParserTC::store_typed(char type, u32 name_length, char* text, const char* raw)
{
    int flag = -1;
    switch (type) {
    case 'b':
        flag = tc_bool_word(text, true);
        if (flag < 0)
            return fail("%s(%u): error: invalid boolean value specification (\"%s\")\n", _file, _line, text);
        break;
    case 'c':
    case 'd':
    case 'f':
    case 'n':
    case 's':
    case 't':
    case 'w': break;
    default: return fail("%s(%u): error: invalid type specifier '%c'\n", _file, _line, type);
    }
    Attribute* a = _tree->add_attribute(_blocks.back()->id, _name, name_length, raw);
    if (!a)
        return fail("internal error\n");
    switch (type) {
    case 'b': a->set_bool(flag == 1); break;
    case 'c': {
        // A text that is no colour gives opaque white.
        u32 packed = Color(1.0f, 1.0f, 1.0f, 1.0f).to_rgba32();
        core::StringUtil::parse_color_packed(text, &packed);
        a->set_color(packed);
        break;
    }
    case 'd': {
        Date date(0);
        date.parse(text);
        a->set_date(date.value());
        break;
    }
    case 'f': {
        const u32 bits = tc_float_bits(text);
        f32 f;
        std::memcpy(&f, &bits, sizeof(f));
        a->set_binary_float(f);
        break;
    }
    case 'n': {
        const TcNumber read = tc_store_number(a, text);
        if (read == TcNumberNone)
            altered("%s(%u): warning: \"%s\" is no number (read as %s)\n", _file, _line, text,
                    text[0] == 0 ? "0" : "no number");
        else if (read == TcNumberOutOfRange)
            altered("%s(%u): warning: \"%s\" is past the range of a number (read as %sinf)\n", _file, _line, text,
                    a->value.number < 0 ? "-" : "");
        break;
    }
    case 's': {
        const char* stored = store_unescaped(text);
        if (!stored)
            return fail("internal error\n");
        a->set_string(stored);
        break;
    }
    case 't': {
        Timespan span;
        span.parse(text);
        a->set_timespan(u64(span.value()));
        break;
    }
    default: { // 'w'
        const utf16_t* wide = nullptr;
        store_wide(a, text, &wide);
        if (!wide)
            return fail("internal error\n");
        a->set_utf16(wide);
        break;
    }
    }
    return true;
}

bool ParserTC::store_untyped(Attribute* a, char* text, u32 length, bool verbatim)
{
    if (verbatim && length == 0) {
        a->set_string(""); // an empty verbatim text is an empty string, not a wide one
        return true;
    }
    if (verbatim) {
        const utf16_t* wide = nullptr;
        store_wide(a, text, &wide);
        if (!wide)
            return fail("internal error\n");
        a->set_utf16(wide);
        return true;
    }
    // Only a word starting with one of these letters can be a bool word.
    const char lead = tc_lower(text[0]);
    const int flag = (lead == 't' || lead == 'y' || lead == 'f' || lead == 'n') ? tc_bool_word(text, false) : -1;
    if (flag >= 0) {
        a->set_bool(flag == 1);
        return true;
    }
    // The common short number first: what it reads is what the general steps below would give.
    const char lead_char = text[0];
    if (core::is_digit(lead_char) || lead_char == '-' || lead_char == '.' || lead_char == '+') {
        i64 whole = 0;
        if (tc_whole_number(text, whole)) {
            a->set_whole_number(whole);
            return true;
        }
        f64 d = 0.0;
        const char* after = nullptr;
        if (core::StringUtil::to_float_short(text, &d, &after) && after == text + length) {
            a->set_number(f32(d));
            return true;
        }
    }
    // One pass over the text: a sign, then digits and at most one '.'; numeric when it reaches the
    // end that way (no digits at all, or a lone sign, is the number 0).
    const u32 sign = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    u64 v = 0;
    u32 points = 0;
    u32 i = sign;
    for (; i < length; ++i) {
        const char c = text[i];
        if (core::is_digit(c)) {
            v = v * 10 + u32(c - '0');
            continue;
        }
        if (c != '.' || points != 0)
            break;
        points = 1;
    }
    if (i == length) {
        const u32 digits = length - sign - points;
        if (points == 0 && digits <= 15) {
            // Short integers are exact in a double: one rounding to float, as the full reader
            // does, and the integer itself for a whole member.
            if (v == 0 && text[0] == '-')
                a->set_number(-0.0f);
            else
                a->set_whole_number(text[0] == '-' ? -i64(v) : i64(v));
            return true;
        }
        if (points == 0 || digits > 0) {
            // Longer decimals, and longer integers too: read as a number of their own size
            // instead of through a 32-bit int.
            a->set_number(f32(core::StringUtil::to_float(text)));
            return true;
        }
    }
    u32 packed = 0;
    if (text[0] == '#' && core::StringUtil::parse_color_packed(text, &packed)) {
        a->set_color(packed);
        return true;
    }
    const char* stored = store_unescaped(text);
    if (!stored)
        return fail("internal error\n");
    a->set_string(stored);
    return true;
}

// The text unescaped (in place) and stored in the tree; a text without a backslash is stored as
// it stands.
const char* ParserTC::store_unescaped(char* text)
{
    u32 n = u32(std::strlen(text));
    if (std::memchr(text, '\\', n) != nullptr) {
        core::StringUtil::unescape_quoted(text, ValueCapacity + 2, text);
        n = u32(std::strlen(text));
    }
    return _tree->store_string(text, n);
}

// Replaces $(NAME) by the define's value and then $(eval EXPRESSION) by its result, in place.
bool ParserTC::expand_value(char* text, u32 capacity)
{
    char first[ExpandCapacity];
    char second[ExpandCapacity];
    const u32 length = u32(std::strlen(text));
    if (length >= ExpandCapacity)
        return fail("%s(%u:%u): error: value with references too long (at most %u characters)\n", _file, _line, _column,
                    ExpandCapacity - 1);

    // Pass 1: references to defines.
    u32 out = 0;
    for (u32 i = 0; i < length;) {
        if (text[i] == '$' && text[i + 1] == '(' && std::strncmp(text + i, "$(eval", 6) != 0) {
            const char* close = std::strchr(text + i + 2, ')');
            if (!close)
                break; // a reference without its ')' takes the rest of the value with it
            const u32 name_length = u32(close - (text + i + 2));
            if (name_length >= DefineNameCapacity)
                return fail("%s(%u:%u): error: define name too long (at most %u characters)\n", _file, _line, _column,
                            DefineNameCapacity - 1);
            const char* value = define_value(text + i + 2, name_length);
            if (value) {
                u32 vl = u32(std::strlen(value));
                if (vl > 2 && value[0] == '"' && value[vl - 1] == '"') {
                    ++value;
                    vl -= 2;
                }
                if (out + vl >= ExpandCapacity)
                    return fail("%s(%u:%u): error: expanded value too long (at most %u characters)\n", _file, _line,
                                _column, ExpandCapacity - 1);
                std::memcpy(first + out, value, vl);
                out += vl;
            }
            i = u32(close - text) + 1;
            continue;
        }
        if (out + 1 >= ExpandCapacity)
            return fail("%s(%u:%u): error: expanded value too long (at most %u characters)\n", _file, _line, _column,
                        ExpandCapacity - 1);
        first[out++] = text[i++];
    }
    first[out] = 0;

    // Pass 2: expressions.
    const u32 first_length = out;
    out = 0;
    for (u32 i = 0; i < first_length;) {
        if (std::strncmp(first + i, "$(eval", 6) == 0 && first[i + 6] != 0) {
            i32 depth = 0;
            u32 j = i + 1;
            for (; j < first_length; ++j) {
                if (first[j] == '(')
                    ++depth;
                else if (first[j] == ')' && --depth == 0)
                    break;
            }
            if (j >= first_length)
                break; // no balancing ')': the rest of the value is dropped
            const u32 expr_length = j - (i + 6);
            if (expr_length >= ExpressionCapacity)
                return fail("%s(%u:%u): error: expression too long (at most %u characters)\n", _file, _line, _column,
                            ExpressionCapacity - 1);
            char expression[ExpressionCapacity];
            std::memcpy(expression, first + i + 6, expr_length);
            expression[expr_length] = 0;
            core::ExpressionEvaluator evaluator;
            f32 result = 0.0f;
            if (evaluator.evaluate(expression, result)) {
                const int printed = std::snprintf(second + out, ExpandCapacity - out, "%f", double(result));
                if (printed < 0 || out + u32(printed) >= ExpandCapacity)
                    return fail("%s(%u:%u): error: expanded value too long (at most %u characters)\n", _file, _line,
                                _column, ExpandCapacity - 1);
                out += u32(printed);
            }
            i = j + 1;
            continue;
        }
        if (out + 1 >= ExpandCapacity)
            return fail("%s(%u:%u): error: expanded value too long (at most %u characters)\n", _file, _line, _column,
                        ExpandCapacity - 1);
        second[out++] = first[i++];
    }
    second[out] = 0;
    if (out + 1 > capacity)
        return fail("%s(%u:%u): error: expanded value too long\n", _file, _line, _column);
    std::memcpy(text, second, out + 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Directives

bool ParserTC::directive(Source& src)
{
    _directive_column = _column;
    if (_data_only)
        return fail("%s(%u:%u): error: a directive in a document that holds data only\n", _file, _line, _column);
    char line[DefineValueCapacity] = {};
    u32 length = 0;
    u32 read = 0;
    int c = 0;
    while (length < DefineValueCapacity - 1) {
        c = src.get();
        if (c < 0)
            break;
        ++read;
        if (c == '\r' || c == '\n')
            break;
        line[length++] = char(c);
    }
    // The line end: CR, LF or CR LF; only a line feed counts as the end of a line.
    u32 line_end_bytes = 0;
    bool line_feed = false;
    if (c == '\r' || c == '\n') {
        line_end_bytes = 1;
        line_feed = c == '\n';
        if (c == '\r') {
            const int next = src.get();
            if (next == '\n') {
                ++read;
                line_end_bytes = 2;
                line_feed = true;
            } else if (next >= 0) {
                src.back(1);
            }
        }
    }

    u32 consumed = 0;
    bool ok = false;
    bool ends_line = false;
    if (std::strncmp(line, "#include", 8) == 0) {
        ok = include_file(line, consumed);
    } else if (std::strncmp(line, "#define", 7) == 0) {
        bool at_line_end = false;
        ok = define(line, length, consumed, at_line_end);
        if (ok && at_line_end) {
            consumed = length + line_end_bytes;
            ends_line = line_feed;
        }
    }
    if (!ok)
        return false;
    src.back(read - consumed);
    if (ends_line) {
        ++_line;
        _column = 0;
    }
    return true;
}

bool ParserTC::define(const char* line, u32 length, u32& consumed, bool& line_end)
{
    u32 i = 7;
    while (i < length && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    const u32 name_start = i;
    while (i < length && line[i] != ' ' && line[i] != '\t')
        ++i;
    const u32 name_length = i - name_start;
    if (name_length >= DefineNameCapacity)
        return fail("%s(%u:%u): error: define name too long (at most %u characters)\n", _file, _line, _directive_column,
                    DefineNameCapacity - 1);
    while (i < length && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    const u32 value_start = i;
    while (i < length && line[i] != ' ' && line[i] != '\t')
        ++i;
    const u32 value_length = i - value_start;
    if (i < length) {
        consumed = i + 1; // the blank that ends the value
        line_end = false;
    } else {
        line_end = true; // the value (or a missing one) runs to the line end
    }
    const char* name = line + name_start;
    const u32 key = core::hash_bytes(name, name_length);
    char written[DefineValueCapacity];
    std::memcpy(written, line + value_start, value_length);
    written[value_length] = 0;

    if (!_defines.find(key)) {
        const char* stored_name = region_copy(name, name_length);
        if (!stored_name || _define_names.push_back(stored_name, 16) < 0)
            return fail("internal error\n");
        _tree->add_macro(stored_name, written);
    } else {
        log::warning(kTcChannel, "%s(%u:%u): warning: %.*s redifinition\n", _file, _line, _directive_column,
                     int(name_length), name);
    }
    char expanded[DefineValueCapacity];
    u32 expanded_length = 0;
    if (!expand_references(written, value_length, expanded, DefineValueCapacity, expanded_length))
        return false;
    const char* stored = region_copy(expanded, expanded_length);
    if (!stored || _defines.insert(key, stored) < 0)
        return fail("internal error\n");
    return true;
}

// Expands the references of a define's value (nested ones first) into out. Unknown names and
// unbalanced references are reported and left out; the define is still stored.
bool ParserTC::expand_references(const char* text, u32 length, char* out, u32 capacity, u32& out_length)
{
    u32 o = 0;
    auto put = [&](const char* from, u32 n) {
        if (o + n >= capacity)
            return fail("%s(%u:%u): error: define value too long (at most %u characters)\n", _file, _line,
                        _directive_column, capacity - 1);
        std::memcpy(out + o, from, n);
        o += n;
        return true;
    };
    for (u32 i = 0; i < length;) {
        if (text[i] != '$' || i + 1 >= length || text[i + 1] != '(') {
            if (!put(text + i, 1))
                return false;
            ++i;
            continue;
        }
        i32 depth = 0;
        u32 j = i + 1;
        for (; j < length; ++j) {
            if (text[j] == '(')
                ++depth;
            else if (text[j] == ')' && --depth == 0)
                break;
        }
        if (j >= length) {
            log::error(kTcChannel, "%s(%u:%u): error: incorrect define reference %.*s\n", _file, _line,
                       _directive_column, int(length - i), text + i);
            out[o] = 0;
            out_length = o;
            return true;
        }
        char name[DefineNameCapacity];
        u32 name_length = 0;
        if (!expand_references(text + i + 2, j - (i + 2), name, DefineNameCapacity, name_length))
            return false;
        const char* value = define_value(name, name_length);
        if (!value) {
            log::error(kTcChannel, "%s(%u:%u): error: unknown identifier %s\n", _file, _line, _directive_column, name);
        } else if (!put(value, u32(std::strlen(value)))) {
            return false;
        }
        i = j + 1;
    }
    out[o] = 0;
    out_length = o;
    return true;
}

bool ParserTC::include_file(const char* line, u32& consumed)
{
    u32 i = 8;
    while (line[i] == ' ' || line[i] == '\t')
        ++i;
    if (line[i] != '"' && line[i] != '<')
        return false;
    const u32 path_start = ++i;
    while (line[i] != 0 && line[i] != '"' && line[i] != '>')
        ++i;
    if (line[i] == 0)
        return false;
    consumed = i + 1;
    char path[DefineValueCapacity];
    std::memcpy(path, line + path_start, i - path_start);
    path[i - path_start] = 0;

    core::PathBuffer resolved;
    bool found = _fs->file_exists(path);
    if (found) {
        resolved.assign(path);
    } else if (!core::StringUtil::is_absolute_path(path)) {
        resolved.join(_dir, path);
        found = _fs->file_exists(resolved.c_str());
    }
    if (!found)
        return fail("%s(%u:%u): error: can`t find include file %s\n", _file, _line, _directive_column, path);
    if (_open_files.count() >= MaxIncludeDepth)
        return fail("%s(%u:%u): error: include file %s nested too deep (at most %u levels)\n", _file, _line,
                    _directive_column, path, MaxIncludeDepth);
    core::PathBuffer current(_file);
    if (core::StringUtil::path_equal(current.c_str(), resolved.c_str()))
        return fail("%s(%u:%u): error: include file %s includes itself\n", _file, _line, _directive_column, path);
    for (const char* open : _open_files) {
        if (core::StringUtil::path_equal(open, resolved.c_str()))
            return fail("%s(%u:%u): error: include file %s includes itself through %s\n", _file, _line,
                        _directive_column, path, _file);
    }
    io::InputStream* in = _fs->open_read(resolved.c_str());
    if (!in)
        return fail("%s(%u:%u): error: can`t open include file %s\n", _file, _line, _directive_column, path);

    const char* stored_path = region_copy(resolved.c_str(), resolved.length());
    const char* stored_current = region_copy(current.c_str(), current.length());
    if (!stored_path || !stored_current || _open_files.push_back(stored_current, 8) < 0) {
        _fs->close(in);
        return fail("internal error\n");
    }
    const char* saved_file = _file;
    const char* saved_dir = _dir;
    const u32 saved_line = _line;
    const u32 saved_column = _column;
    const u32 saved_state = _state;
    const u32 saved_name_length = _name_length;
    const u32 saved_value_length = _value_length;
    const i32 saved_depth = _depth;
    const u32 saved_directive_column = _directive_column;
    const bool saved_reprocess = _reprocess;

    bool ok = parse_lines(in, stored_path);
    if (!ok)
        fail("%s(%u:%u): error: can`t parse include file %s\n", _file, _line, _column, path);

    _file = saved_file;
    _dir = saved_dir;
    _line = saved_line;
    _column = saved_column;
    _state = saved_state;
    _name_length = saved_name_length;
    _value_length = saved_value_length;
    _depth = saved_depth;
    _directive_column = saved_directive_column;
    _reprocess = saved_reprocess;
    _open_files.resize(_open_files.count() - 1);
    _fs->close(in);
    return ok;
}

} // namespace tarnel::da
