// String utilities.
//
// Sections: paths; patterns and tokens; numbers; quoting and Base64; path buffers.
#include "Core/base/StringUtil.h"
#include "Core/log/Assert.h"
#include "Core/math/Color.h"
#include "Core/log/Log.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tarnel::core {
namespace {

// ---- Path normalising over 8-bit and UTF-16 texts

template <typename C>
u32 su_length(const C* s)
{
    u32 n = 0;
    while (s[n])
        ++n;
    return n;
}

template <typename C>
bool su_is_blank(C c)
{
    // Works on single code units, so one template serves both 8-bit and UTF-16 texts without a
    // locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

template <typename C>
bool su_is_letter(C c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Removes count characters at index at of a text of length n; answers the new length.
template <typename C>
u32 su_remove(C* s, u32 n, u32 at, u32 count)
{
    // The extra unit carries the terminating NUL along. Removing 2 at index 1 of "abcde" moves 5 -
    // 1 - 2 + 1 = 3 units and leaves "ade". at + count must not exceed n, or the unsigned size
    // wraps.
    std::memmove(s + at, s + at + count, (n - at - count + 1) * sizeof(C));
    return n - count;
}

template <typename C>
u32 su_normalize(C* s, C d, u32 capacity)
{
    const C other = d == C('/') ? C('\\') : C('/');
    u32 n = su_length(s);

    // Blanks around the text and one pair of double quotes, until nothing changes.
    for (bool changed = true; changed;) {
        // Another round is needed because removing quotes can uncover blanks: a quoted " a "
        // leaves blanks around the a, which the next round strips.
        changed = false;
        u32 lead = 0;
        while (lead < n && su_is_blank(s[lead]))
            ++lead;
        if (lead) {
            n = su_remove(s, n, 0, lead);
            changed = true;
        }
        while (n > 0 && su_is_blank(s[n - 1])) {
            s[--n] = 0;
            changed = true;
        }
        u32 q1 = 0;
        while (q1 < n && s[q1] != C('"'))
            ++q1;
        if (q1 < n) {
            u32 q2 = q1 + 1;
            while (q2 < n && s[q2] != C('"'))
                ++q2;
            if (q2 < n) {
                // The later quote goes first, so that q1 is still the right index for the second
                // removal. A single quote without a partner stays in the text.
                n = su_remove(s, n, q2, 1);
                n = su_remove(s, n, q1, 1);
                changed = true;
            }
        }
    }

    // The first character keeps its separator; the rest use d, without runs.
    for (u32 i = 1; i < n; ++i)
        if (s[i] == other)
            s[i] = d;
    for (u32 i = 1; i + 1 < n;) {
        if (s[i] == d && s[i + 1] == d)
            n = su_remove(s, n, i + 1, 1);
        else
            ++i;
    }

    // A leading "." (not "..") goes, with the separator behind it.
    if (n > 1 && s[0] == C('.') && s[1] != C('.'))
        n = su_remove(s, n, 0, s[1] == d ? 2 : 1);

    // "/./" becomes "/".
    for (u32 i = 1; i < n;) {
        // Reading s[i + 1] is within the text because s[n] is the NUL. After a removal i stays
        // put, since the next part has moved up to it: "a/././b" becomes "a/./b" and then "a/b" at
        // the same index.
        if (s[i] == C('.') && (s[i - 1] == d || s[i - 1] == C(':')) && (s[i + 1] == d || s[i + 1] == 0))
            n = su_remove(s, n, i, s[i + 1] == d ? 2 : 1);
        else
            ++i;
    }

    // "name/.." goes with the separator behind it.
    if (n > 3 && !(s[0] == C('.') && s[1] == C('.') && s[2] == d)) {
        for (u32 i = 2; i + 1 < n;) {
            if (s[i - 1] == d && s[i] == C('.') && s[i + 1] == C('.') && (s[i + 2] == d || s[i + 2] == 0)) {
                const u32 sep = i - 1;
                u32 start = sep;
                // Stopping at ':' keeps a drive prefix out of the removed name: "c:a/../b" loses
                // "a/../" and becomes "c:b".
                while (start > 0 && s[start - 1] != d && s[start - 1] != C(':'))
                    --start;
                if (start < sep) {
                    const u32 stop = s[i + 2] == d ? i + 3 : i + 2;
                    n = su_remove(s, n, start, stop - start);
                    // The scan restarts because a removal can bring an earlier name next to
                    // another "..": "a/b/../../c" first becomes "a/../c" and then "c".
                    i = 2;
                    continue;
                }
            }
            ++i;
        }
    }

    // Leading separators go, except a single leading '/' before a name.
    if (!(n > 2 && s[0] == C('/') && s[1] != C('/'))) {
        u32 lead = 0;
        while (lead < n && s[lead] == d)
            ++lead;
        if (lead)
            n = su_remove(s, n, 0, lead);
    }
    while (n > 0 && s[n - 1] == d)
        s[--n] = 0;

    // "c:a" becomes "c:/a" when the buffer has room for it.
    if (n > 3 && su_is_letter(s[0]) && s[1] == C(':') && s[2] != C('/') && s[2] != C('\\')) {
        // n + 2 counts the inserted '/' and the NUL: "c:ab" has 4 characters and needs 6 units as
        // "c:/ab". A capacity of 0 skips the check, so such a caller must have room for one more
        // character.
        if (capacity == 0 || n + 2 <= capacity) {
            std::memmove(s + 3, s + 2, (n - 2 + 1) * sizeof(C));
            s[2] = C('/');
            ++n;
        } else {
            log::warning("StringUtil", "no room to complete the drive prefix of a %u-character path\n", n);
        }
    }
    s[n] = 0;
    return n;
}

bool su_is_separator(char c)
{
    return c == '/' || c == '\\';
}

char su_lower(char c)
{
    // Only ASCII letters change; bytes of multi-byte UTF-8 characters pass through untouched,
    // whatever the locale.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool su_starts_with_nocase(const char* text, const char* prefix)
{
    // A text shorter than the prefix fails at its own NUL, so nothing behind its end is read.
    for (; *prefix; ++prefix, ++text)
        if (su_lower(*text) != su_lower(*prefix))
            return false;
    return true;
}

// ---- Numbers

double su_scale10(double value, i32 exp)
{
    // Scales by the powers of ten that make up the exponent, largest first: -5 multiplies by 1e-4
    // and then by 1e-1. to_float_short repeats the steps for 8, 4, 2 and 1, so a change to the
    // order or the factors here has to be made there too, or the two stop agreeing to the last
    // bit.
    static const double powers[] = {1e256, 1e128, 1e64, 1e32, 1e16, 1e8, 1e4, 1e2, 1e1};
    static const double inverse[] = {1e-256, 1e-128, 1e-64, 1e-32, 1e-16, 1e-8, 1e-4, 1e-2, 1e-1};
    static const i32 steps[] = {256, 128, 64, 32, 16, 8, 4, 2, 1};
    const bool negative = exp < 0;
    // Negating in 64 bits keeps the smallest i32 from overflowing.
    u32 e = negative ? u32(-i64(exp)) : u32(exp);
    for (u32 k = 0; k < 9; ++k) {
        while (e >= u32(steps[k])) {
            value *= negative ? inverse[k] : powers[k];
            e -= u32(steps[k]);
        }
    }
    return value;
}

int su_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // The NUL lands here too, which lets callers stop at the end of a text with the same test as
    // for a wrong character.
    return -1;
}

// ---- Base64

const char su_base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Accepts several spellings of the last two digits, so texts in the URL-style alphabet with '-'
// and '_' decode as well. A character outside the sets counts as 0, the value of 'A'.
u32 su_base64_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return u32(c - 'A');
    if (c >= 'a' && c <= 'z')
        return u32(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return u32(c - '0' + 52);
    if (c == '+' || c == '-' || c == '.')
        return 62;
    if (c == '/' || c == ',' || c == '_')
        return 63;
    return 0;
}

void su_report(const char* expression)
{
    if (report_assertion(expression, "", __FILE__, __LINE__, false))
        TARNEL_DEBUG_BREAK();
}

} // namespace

char* write_zero(char* buffer)
{
    buffer[0] = '0';
    buffer[1] = 0;
    return buffer;
}

char* format_u64(char* buffer, u64 value)
{
    // buffer must hold what is written; the longest value, 18446744073709551615, takes 21 bytes
    // with its NUL.
    std::snprintf(buffer, 64, "%llu", static_cast<unsigned long long>(value));
    return buffer;
}

// ==== Paths

char* StringUtil::normalize_path(char* path, char delim, u32 capacity)
{
    TARNEL_ASSERT(delim == '\\' || delim == '/');
    if (!path)
        return nullptr;
    // Where the assertion above lets execution go on, a wrong delimiter still falls back to '/',
    // because su_normalize derives the opposite separator from d.
    if (delim != '\\' && delim != '/')
        delim = '/';
    su_normalize(path, delim, capacity);
    return path;
}

u32 StringUtil::normalize_path_w(utf16_t* path, utf16_t delim, u32 capacity)
{
    TARNEL_ASSERT(delim == (utf16_t)'\\' || delim == (utf16_t)'/');
    if (!path)
        return 0;
    if (delim != u'\\' && delim != u'/')
        delim = u'/';
    return su_normalize(path, delim, capacity);
}

void StringUtil::split_path(const char* path, Array<char>* dir, Array<char>* name)
{
    if (!path)
        path = "";
    const u32 n = u32(std::strlen(path));
    u32 p = 0;
    // Searches backwards and stops at index 1, so p == 0 can stand for "no split". "a/b/c" splits
    // at 3 into "a/b" and "c", while "/name" keeps its slash in the name and gets an empty folder.
    for (u32 i = n; i-- > 1;) {
        if (su_is_separator(path[i])) {
            p = i;
            break;
        }
    }
    if (p > 0) {
        if (dir)
            dir->assign_n(path, p);
        if (name)
            name->assign_n(path + p + 1, n - p - 1);
    } else {
        if (dir)
            dir->assign_n("", 0);
        if (name)
            name->assign_n(path, n);
    }
}

void StringUtil::split_path_w(const utf16_t* path, WideBuffer<2048>* dir, WideBuffer<2048>* name)
{
    if (!path)
        path = u"";
    const u32 n = utf16_length(path);
    u32 p = 0;
    // Same rule as split_path: a separator at index 0 does not split.
    for (u32 i = n; i-- > 1;) {
        if (path[i] == u'/' || path[i] == u'\\') {
            p = i;
            break;
        }
    }
    if (dir) {
        dir->assign(u"");
        if (p > 0)
            dir->append(path, p);
    }
    if (name)
        name->assign(p > 0 ? path + p + 1 : path);
}

void StringUtil::split_ext(const char* name, Array<char>* base, Array<char>* ext)
{
    if (!name)
        name = "";
    // The last dot decides: "file.tar.gz" gives "file.tar" and "gz". name should come without its
    // folder, since in "a.b/c" the folder's dot would be taken.
    const char* dot = std::strrchr(name, '.');
    if (!dot) {
        if (base)
            *base = name;
        if (ext)
            *ext = "";
        return;
    }
    if (base)
        base->assign_n(name, u32(dot - name));
    if (ext)
        *ext = dot + 1;
}

bool StringUtil::path_equal(const char* a, const char* b)
{
    // Two null paths are equal; null and an empty text are not.
    if (!a || !b)
        return a == b;
    for (; *a && *b; ++a, ++b) {
        if (su_lower(*a) == su_lower(*b))
            continue;
        if (su_is_separator(*a) && su_is_separator(*b))
            continue;
        return false;
    }
    // At least one text has ended here, and rest is what the other still holds. One closing
    // separator is forgiven, so "Data/x" equals "data\x\", but "a//" does not equal "a".
    const char* rest = *a ? a : b;
    return rest[0] == 0 || (su_is_separator(rest[0]) && rest[1] == 0);
}

bool StringUtil::is_absolute_path(const char* path)
{
    if (!path || !path[0])
        return false;
    if (su_is_letter(path[0]) && path[1] == ':')
        return true;
    // The extended-length form \\?\C: of Windows. The tests run left to right and fail at a NUL,
    // so a short path is not read beyond its end.
    if (path[0] == '\\' && path[1] == '\\' && path[2] == '?' && path[3] == '\\' && su_is_letter(path[4]) &&
        path[5] == ':')
        return true;
    static const char* const prefixes[] = {
        "/app_home", "/dev", "host0:", "host:", "tarnel:", "ux0:", "app0:", "game:", "/host/", "/app0/"};
    for (const char* prefix : prefixes)
        if (su_starts_with_nocase(path, prefix))
            return true;
    // Rooted Linux paths ("/home/...") are absolute too; "//" and a lone "/" are not.
    return path[0] == '/' && path[1] != 0 && path[1] != '/';
}

bool StringUtil::is_absolute_path_w(const utf16_t* path)
{
    if (!path)
        return false;
    // The test looks at no more than the first nine characters, the length of "/app_home", so
    // cutting a long path to this buffer does not change the answer.
    char narrow[1024];
    utf16_to_utf8(path, sizeof(narrow), narrow);
    narrow[sizeof(narrow) - 1] = 0;
    return is_absolute_path(narrow);
}

// ==== Patterns and tokens

bool StringUtil::match_pattern_groups(const char* pattern, const char* text)
{
    // Cuts the pattern into literal and star groups, then walks the text once with at as the
    // cursor. For "a*b" on "axxb" the literal a moves at to 1, the star finds b at 3, and the
    // literal b moves at to 4, the end, so the text matches. Comparison is case-sensitive, and an
    // empty pattern matches only an empty text.
    if (!pattern || !text)
        return false;
    struct Group {
        const char* start;
        u32 length;
        bool star;
    };
    constexpr u32 MaxGroups = 128;
    constexpr u32 GroupBytes = 4096;
    const size_t str_len = std::strlen(pattern);
    // Patterns of up to 2047 characters pass; 2048 doubles to 4096 and is reported and refused.
    if (!(GroupBytes > 2 * str_len)) {
        su_report("(sizeof(pattern_groups)/sizeof(pattern_groups[0])) > 2*strlen(str)");
        return false;
    }
    Group groups[MaxGroups];
    u32 count = 0;
    const char* run = pattern;
    for (const char* p = pattern;; ++p) {
        if (*p == '*' || *p == 0) {
            // A literal, possibly empty, is pushed in front of each star. So a star that is not
            // the last group is followed by a literal even in "**", and the matching loop can use
            // groups[g + 1] without checking its kind.
            if (*p == '*' || p > run) {
                if (count == MaxGroups)
                    return false;
                groups[count++] = {run, u32(p - run), false};
            }
            if (*p == 0)
                break;
            if (count == MaxGroups)
                return false;
            groups[count++] = {p, 1, true};
            run = p + 1;
        }
    }
    const char* at = text;
    const char* text_end = text + std::strlen(text);
    for (u32 g = 0; g < count; ++g) {
        const Group& group = groups[g];
        if (!group.star) {
            // The remaining length is compared first so that memcmp stays inside the text.
            if (u32(text_end - at) < group.length || std::memcmp(at, group.start, group.length) != 0)
                return false;
            at += group.length;
        } else if (g + 1 == count) {
            // A closing star takes whatever is left, including nothing.
            at = text_end;
        } else {
            const Group& next = groups[g + 1];
            const char* found = nullptr;
            // Moves at to the first place where the next literal fits; that literal's own round
            // then steps over it. An empty literal fits at once.
            for (const char* c = at; c + next.length <= text_end; ++c) {
                if (std::memcmp(c, next.start, next.length) == 0) {
                    found = c;
                    break;
                }
            }
            if (!found)
                return false;
            at = found;
        }
    }
    return at == text_end;
}

namespace {

// Cuts buf in place: separators and blanks in front of a token become NUL. take(index, token)
// keeps each token and answers false to stop before it (the count leaves it out).
template <typename Take>
u32 su_cut_tokens(char* buf, const char* separators, Take take)
{
    u32 count = 0;
    char* p = buf;
    for (;;) {
        // The test for NUL has to come first, because strchr also finds the terminator of
        // separators. Runs of separators give no empty tokens, and blanks are dropped only in
        // front: "a b , c" cut at ',' gives "a b " with its trailing blank, and "c".
        while (*p && (*p == ' ' || std::strchr(separators, *p)))
            *p++ = 0;
        // The token is not terminated yet when take sees it; its NUL is written at the start of
        // the next round. take may therefore keep the pointer but not read the token as a whole.
        // When take refuses, the token before it has already been closed.
        if (!*p || !take(count, p))
            break;
        ++count;
        while (*p && !std::strchr(separators, *p))
            ++p;
    }
    return count;
}

} // namespace

void StringUtil::tokenize(const char* text, const char* separators, u32 buf_size, char* buf, u32 max_count,
                          char** tokens, u32* token_cnt)
{
    TARNEL_ASSERT(buf);
    TARNEL_ASSERT(tokens);
    TARNEL_ASSERT(token_cnt);
    // Zeroed before any early return, so the caller never sees an old count.
    if (token_cnt)
        *token_cnt = 0;
    if (!buf || !tokens || !token_cnt || buf_size == 0)
        return;
    buf[0] = 0;
    if (!text || !text[0])
        return;
    if (!separators)
        separators = "";
    const size_t n = std::strlen(text);
    size_t keep = n;
    if (n >= buf_size) {
        keep = buf_size - 1;
        log::warning("StringUtil", "text of %zu characters cut to %zu for splitting: \"%.32s...\"\n", n, keep, text);
    }
    // The tokens will point into buf, which has to outlive them; text itself stays unchanged.
    std::memcpy(buf, text, keep);
    buf[keep] = 0;
    *token_cnt = su_cut_tokens(buf, separators, [&](u32 index, char* token) {
        if (index >= max_count)
            return false;
        tokens[index] = token;
        return true;
    });
}

u32 StringUtil::tokenize_to_array(char* text, const char* separators, Array<char*>* tokens)
{
    if (!text || !tokens)
        return 0;
    tokens->clear();
    // Cuts text itself, so the tokens live as long as that buffer. When push_back fails, cutting
    // stops and the count covers the tokens kept so far.
    return su_cut_tokens(text, separators ? separators : "",
                         [tokens](u32, char* token) { return tokens->push_back(token) >= 0; });
}

// Splits at blanks by writing NULs into text, so the tokens point into it. A quote matters only at
// the start of a word: -p="a b" splits at its inner blank. False means an empty pair of quotes, a
// missing closing quote or no memory, and the tokens found before that stay in the array. With
// null tokens the text is still checked and cut.
bool StringUtil::split_arguments(char* text, Array<char*>* tokens, bool keep_quotes)
{
    if (tokens)
        tokens->clear();
    if (!text)
        return true;
    char* p = text;
    for (;;) {
        // The first blank behind a word becomes that word's terminator.
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            *p++ = 0;
        if (!*p)
            return true;
        char* start = p;
        if (*p == '"') {
            if (p[1] == '"')
                return false;
            char* close = std::strchr(p + 1, '"');
            if (!close)
                return false;
            if (keep_quotes) {
                // The word runs on to the next blank behind its closing quote.
                p = close + 1;
                while (*p && !std::isspace(static_cast<unsigned char>(*p)))
                    ++p;
            } else {
                // The closing quote turns into the terminator, so whatever follows it directly
                // starts a word of its own: "a b"c gives a b and then c.
                start = p + 1;
                *close = 0;
                p = close + 1;
            }
        } else {
            while (*p && !std::isspace(static_cast<unsigned char>(*p)))
                ++p;
        }
        if (tokens && tokens->push_back(start) < 0)
            return false;
    }
}

char* StringUtil::to_lower(char* dst, const char* text, u32 size)
{
    if (!dst || size == 0)
        return dst;
    // Writes at most size - 1 characters and answers the address of the NUL, so the length is the
    // result minus dst.
    u32 i = 0;
    if (text)
        for (; i + 1 < size && text[i]; ++i)
            dst[i] = su_lower(text[i]);
    dst[i] = 0;
    return dst + i;
}

// ==== Numbers and values

bool StringUtil::to_whole_number(const char* text, i64& out)
{
    if (!text)
        return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // At least one digit is required; an empty text or a lone sign fails here with out untouched.
    if (*p < '0' || *p > '9')
        return false;
    constexpr i64 Held = i64(1) << 62;
    i64 v = 0;
    // Large numbers saturate instead of overflowing. The largest v still multiplied is Held / 10 -
    // 1, and once v is Held it stays there, so anything from 4611686018427387900 up gives
    // 4611686018427387904.
    for (; *p >= '0' && *p <= '9'; ++p)
        v = v >= Held / 10 ? Held : v * 10 + (*p - '0');
    while (*p == ' ' || *p == '\t')
        ++p;
    // Only blanks may follow the digits: "12 " is accepted, "12a" is not.
    if (*p != 0)
        return false;
    out = negative ? -v : v;
    return true;
}

// Reads a number without the C library's locale, so '.' is the decimal point everywhere. Digits
// are gathered as integers with a separate exponent and scaled once at the end. On failure the
// result is 0 and end is set back to text, which is how a caller tells it from a written zero.
f64 StringUtil::to_float(const char* text, const char** end)
{
    if (!text) {
        if (end)
            *end = text;
        return 0.0;
    }
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const double sign = negative ? -1.0 : 1.0;

    if (su_starts_with_nocase(p, "inf")) {
        // Takes the long spelling when it is there, so that end does not stop in the middle of
        // "infinity".
        p += su_starts_with_nocase(p, "infinity") ? 8 : 3;
        if (end)
            *end = p;
        return sign * std::numeric_limits<double>::infinity();
    }
    if (su_starts_with_nocase(p, "nan")) {
        p += su_starts_with_nocase(p, "nans") ? 4 : 3;
        if (end)
            *end = *p == '(' ? text : p;
        // The word reads as a zero with its sign, so no NaN enters the caller's arithmetic.
        return sign * 0.0;
    }

    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (hex)
        p += 2;
    const u32 base = hex ? 16 : 10;
    // The largest value that can take one more digit within 32 bits: 214748362 * 10 + 9 is
    // 2147483629, and 0xffffffd * 16 + 15 is 0xffffffdf.
    const u32 bound = hex ? 0xffffffdu : 214748362u;

    // Digits gathered exactly in two 32-bit parts; the rest only moves the exponent.
    u32 first = 0, second = 0, multiplier = 1;
    i32 exponent = 0;
    bool any_digit = false, in_second = false, first_full = false, point = false;
    for (;; ++p) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        const int d = hex ? su_hex_digit(*p) : (is_digit(*p) ? *p - '0' : -1);
        if (d < 0)
            break;
        any_digit = true;
        bool taken = false;
        // Digits fill first, then second. In "1234567890.5" the first ten digits fill first; the 5
        // goes to second with multiplier 10 and exponent -1, which gives (1234567890 * 10 + 5) /
        // 10.
        if (!first_full) {
            if (first <= bound) {
                first = first * base + u32(d);
                taken = true;
            } else {
                first_full = true;
                in_second = true;
            }
        }
        if (!taken && in_second) {
            // multiplier stops at 100000000 for decimal texts, so second takes at most eight
            // digits.
            if (u64(multiplier) * base <= bound) {
                second = second * base + u32(d);
                multiplier *= base;
                taken = true;
            } else {
                in_second = false;
            }
        }
        if (taken) {
            // A digit kept from behind the point is undone by a lower exponent. A dropped digit in
            // front of the point still counts as a factor of the base, and a dropped one behind it
            // changes nothing.
            if (point)
                --exponent;
        } else if (!point) {
            ++exponent;
        }
    }
    if (!any_digit) {
        if (end)
            *end = text;
        return 0.0;
    }

    // The exponent: 'p' (binary, required for hexadecimal) or 'e' (decimal, optional).
    i32 written = 0;
    const bool has_exp = hex ? (*p == 'p' || *p == 'P') : (*p == 'e' || *p == 'E');
    if (hex && !has_exp) {
        if (end)
            *end = text;
        return 0.0;
    }
    if (has_exp) {
        ++p;
        bool exp_negative = false;
        if (*p == '+' || *p == '-')
            exp_negative = *p++ == '-';
        // A letter e behind the digits has to begin an exponent: "2em" fails as a whole and does
        // not read as 2.
        if (!is_digit(*p)) {
            if (end)
                *end = text;
            return 0.0;
        }
        for (; is_digit(*p); ++p)
            if (written <= 2048)
                written = written * 10 + (*p - '0');
        if (exp_negative)
            written = -written;
    }
    if (end)
        *end = p;

    double value = double(first) * double(multiplier) + double(second);
    if (value == 0.0)
        return sign * value;
    // One hexadecimal digit is four binary places, while the written exponent counts single ones.
    // "0x1.8p1" gathers 24 with exponent -1, and 24 * 2^(-4 + 1) is 3.
    if (hex)
        return sign * std::ldexp(value, 4 * exponent + written);
    return sign * su_scale10(value, exponent + written);
}

// A quick path for plain decimals of at most nine digits, giving the same result as to_float.
// Anything else, leading blanks and exponents included, answers false and leaves out and end
// alone, so the caller can turn to to_float.
bool StringUtil::to_float_short(const char* text, f64* out, const char** end)
{
    if (!text || !out)
        return false;
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return false; // hexadecimal
    // The digits as one integer, as to_float gathers them while they fit its first part (every
    // 9-digit value does), and the count of those behind the point. Longer runs wrap the value
    // but are refused below.
    u32 value = 0;
    const char* const whole = p;
    while (is_digit(*p))
        value = value * 10 + u32(*p++ - '0');
    u32 digits = u32(p - whole);
    u32 fraction = 0;
    if (*p == '.') {
        const char* const after = ++p;
        while (is_digit(*p))
            value = value * 10 + u32(*p++ - '0');
        // Counts the places behind the point: "12.345" gives value 12345 and fraction 3, which is
        // then multiplied by 1e-2 and 1e-1.
        fraction = u32(p - after);
        digits += fraction;
    }
    if (digits == 0 || digits > 9 || *p == 'e' || *p == 'E')
        return false;
    // to_float's scaling for an exponent of -fraction (at most 9): one multiplication per power
    // of ten of 8, 4, 2 and 1 it holds, largest first.
    const f64 sign = negative ? -1.0 : 1.0;
    f64 d = f64(value);
    if (d != 0.0) {
        if (fraction & 8)
            d *= 1e-8;
        if (fraction & 4)
            d *= 1e-4;
        if (fraction & 2)
            d *= 1e-2;
        if (fraction & 1)
            d *= 1e-1;
    }
    *out = sign * d;
    if (end)
        *end = p;
    return true;
}

// Reads exactly count digits into the value; a wrong character counts as 0, and so does each place
// behind the terminator: "a" with count 2 gives 0xa0. Beyond eight digits only the low 32 bits
// remain.
u32 StringUtil::hex_value(const char* digits, u32 count)
{
    u32 value = 0;
    for (u32 i = 0; i < count; ++i) {
        const int d = digits ? su_hex_digit(digits[i]) : -1;
        value = value * 16 + u32(d < 0 ? 0 : d);
        if (digits && !digits[i])
            digits = nullptr; // never read past a terminator
    }
    return value;
}

bool StringUtil::parse_color(const char* text, Color* out)
{
    if (!text || !out || text[0] != '#')
        return false;
    const size_t n = std::strlen(text);
    if (n != 7 && n != 9)
        return false;
    // hex_value would take a wrong character for 0, so the digits are checked first.
    for (size_t i = 1; i < n; ++i)
        if (su_hex_digit(text[i]) < 0)
            return false;
    const float r = f32(hex_value(text + 1, 2)) / 255.0f;
    const float g = f32(hex_value(text + 3, 2)) / 255.0f;
    const float b = f32(hex_value(text + 5, 2)) / 255.0f;
    // Six digits carry no alpha and give an opaque colour: "#ff8000" is 1, 128 / 255, 0 and 1.
    const float a = n == 9 ? f32(hex_value(text + 7, 2)) / 255.0f : 1.0f;
    out->set(r, g, b, a);
    return true;
}

bool StringUtil::parse_color_packed(const char* text, u32* packed)
{
    // Each channel byte as parse_color and Color::to_rgba32 turn it around (x / 255, then
    // clamped, times 255 and truncated), worked out once through those very steps.
    struct Channels {
        u8 byte[256];
        Channels()
        {
            for (u32 x = 0; x < 256; ++x) {
                const float c = f32(x) / 255.0f;
                // The four channels are equal, so the lowest byte serves for each of them. The
                // trip through float can truncate to a neighbouring value, which is why the raw
                // byte is not used.
                byte[x] = u8(Color(c, c, c, c).to_rgba32() & 0xFFu);
            }
        }
    };
    static const Channels channels;
    if (!text || !packed || text[0] != '#')
        return false;
    // Alpha starts at 255, so a text of six digits comes out opaque.
    u32 bytes[4] = {0, 0, 0, 255};
    u32 count = 0;
    for (; count < 4; ++count) {
        const int high = su_hex_digit(text[1 + 2 * count]);
        // The terminator ends the loop here before the low digit is read, so no access goes past
        // the text. An odd number of digits fails at the low digit instead.
        if (high < 0)
            break;
        const int low = su_hex_digit(text[2 + 2 * count]);
        if (low < 0)
            return false;
        bytes[count] = u32(high) << 4 | u32(low);
    }
    // Six or eight digits and then the end of the text.
    if ((count != 3 && count != 4) || text[1 + 2 * count] != 0)
        return false;
    *packed = u32(channels.byte[bytes[0]]) | u32(channels.byte[bytes[1]]) << 8 | u32(channels.byte[bytes[2]]) << 16 |
              u32(channels.byte[bytes[3]]) << 24;
    return true;
}

char* StringUtil::format_grouped(i64 value, char separator, char* buffer)
{
    constexpr u32 Size = 64;
    if (!buffer)
        return buffer;
    // Zero would produce no group at all in the loop below and leave the buffer unwritten.
    if (value == 0)
        return write_zero(buffer);
    // The sign is printed once, in front of the magnitude's groups.
    u64 magnitude = value < 0 ? u64(0) - u64(value) : u64(value);
    // The largest magnitude, 9223372036854775808, has 19 digits and fills seven groups.
    u32 groups[8];
    u32 count = 0;
    while (magnitude > 0) {
        groups[count++] = u32(magnitude % 1000);
        magnitude /= 1000;
    }
    // A separator of 0 makes this an empty string, and the digits are printed without gaps.
    const char sep[2] = {separator, 0};
    u32 at = 0;
    if (value < 0)
        buffer[at++] = '-';
    // Groups were gathered lowest first and are printed from the top. -1234567 with ',' is held as
    // 567, 234, 1 and becomes "-1,234,567". Inner groups are padded to three digits, so 1005
    // prints as "1,005".
    for (u32 i = count; i-- > 0;) {
        const char* tail = i > 0 ? sep : "";
        const int w = std::snprintf(buffer + at, Size - at, i + 1 == count ? "%u%s" : "%03u%s", groups[i], tail);
        if (w < 0 || at + u32(w) >= Size)
            break;
        at += u32(w);
    }
    return buffer;
}

char* StringUtil::format_float(char* buffer, f64 value)
{
    if (!buffer)
        return buffer;
    format_to(buffer, 63, "%.6f", value);
    // A locale may print a decimal comma; it is changed before the search for the point below.
    char* comma = std::strchr(buffer, ',');
    if (comma)
        *comma = '.';
    // Zeros are cut only behind a point, where they mean nothing: "1.500000" becomes "1.5" and
    // "2.000000" becomes "2". Six places are all there is, so 1e-7 prints as "0".
    if (std::strchr(buffer, '.')) {
        size_t n = std::strlen(buffer);
        while (n > 0 && buffer[n - 1] == '0')
            buffer[--n] = 0;
        if (n > 0 && buffer[n - 1] == '.')
            buffer[--n] = 0;
    }
    return buffer;
}

// ==== Quoting and encoding

char* StringUtil::escape_quoted(const char* text, u32 size, char* dst)
{
    if (!dst || size == 0)
        return dst;
    // Keeps the text to size - 2 characters, the same limit as in unescape_quoted.
    const u32 limit = size >= 2 ? size - 2 : 0;
    u32 at = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        // CR is dropped so that CR LF becomes a single \n, which unescape_quoted turns back into
        // CR LF. A lone LF therefore also returns as CR LF.
        if (*p == '\r')
            continue;
        const bool escaped = *p == '"' || *p == '\n';
        // An escape needs both its characters; it is left out whole when only one would fit, so
        // the text never ends in half an escape.
        if (at + (escaped ? 2 : 1) > limit)
            break;
        if (escaped) {
            dst[at++] = '\\';
            dst[at++] = *p == '"' ? '"' : 'n';
        } else {
            dst[at++] = *p;
        }
    }
    dst[at] = 0;
    return dst + at;
}

char* StringUtil::unescape_quoted(const char* text, u32 size, char* dst)
{
    if (!dst || size == 0)
        return dst;
    const u32 limit = size >= 2 ? size - 2 : 0;
    u32 at = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (p[0] == '\\' && p[1] == 'n') {
            // Both characters of the line end go in together or not at all. Two characters replace
            // two, so the result is never longer than text.
            if (at + 2 > limit)
                break;
            dst[at++] = '\r';
            dst[at++] = '\n';
            ++p;
        } else if (p[0] == '\\' && p[1] == '"') {
            if (at + 1 > limit)
                break;
            dst[at++] = '"';
            ++p;
        } else {
            // A backslash in front of any other character is copied like plain text.
            if (at + 1 > limit)
                break;
            dst[at++] = *p;
        }
    }
    dst[at] = 0;
    return dst + at;
}

void StringUtil::base64_encode(const void* bytes, u32 n, Array<char>* out)
{
    if (!out)
        return;
    const u8* src = static_cast<const u8*>(bytes);
    if (!src)
        n = 0;
    // Worked out in 64 bits because four thirds of a large n exceed 32. Each started group of
    // three bytes gives four characters: 4 bytes make 4 * (6 / 3) = 8.
    const u64 length = u64(4) * ((u64(n) + 2) / 3);
    if (length >= 0xffffffffu || !out->resize(u32(length) + 1)) {
        log::error("StringUtil", "no memory for %u bytes of Base64 text\n", n);
        *out = "";
        return;
    }
    char* dst = out->data();
    u32 at = 0;
    for (u32 i = 0; i < n; i += 3) {
        const u32 rest = n - i;
        // Missing bytes count as zero and are not read from src; their characters become '='
        // below. The single byte 0x4D gives the digits 19 and 16 and so "TQ==".
        const u32 triple = (u32(src[i]) << 16) | (rest > 1 ? u32(src[i + 1]) << 8 : 0) | (rest > 2 ? src[i + 2] : 0);
        dst[at++] = su_base64_alphabet[(triple >> 18) & 63];
        dst[at++] = su_base64_alphabet[(triple >> 12) & 63];
        dst[at++] = rest > 1 ? su_base64_alphabet[(triple >> 6) & 63] : '=';
        dst[at++] = rest > 2 ? su_base64_alphabet[triple & 63] : '=';
    }
    dst[at] = 0;
}

u32 StringUtil::base64_decode(const char* text, u32 max_size, void* out)
{
    if (!text || !out)
        return 0;
    u32 n = u32(std::strlen(text));
    while (n > 0 && text[n - 1] == '=')
        --n;
    // Padding is gone by now, so the remainder tells the size of the last group: three characters
    // carry two bytes, two carry one, and a single one carries none. "TQ==" leaves n = 2 and one
    // byte.
    const u32 rest = n % 4;
    const u64 sz = u64(n / 4) * 3 + (rest == 3 ? 2 : rest == 2 ? 1 : 0);
    const u64 max_sz = max_size;
    // Checked before the first write: when the result does not fit, out stays untouched and 0 is
    // answered.
    if (!(sz <= max_sz)) {
        su_report("sz <= max_sz");
        return 0;
    }
    u8* dst = static_cast<u8*>(out);
    u32 at = 0;
    // i + 1 < n passes over a lone last character, in step with the size computed above.
    for (u32 i = 0; i + 1 < n; i += 4) {
        const u32 k = n - i < 4 ? n - i : 4;
        u32 quad = 0;
        for (u32 j = 0; j < 4; ++j)
            quad = (quad << 6) | (j < k ? su_base64_value(text[i + j]) : 0);
        dst[at++] = u8(quad >> 16);
        if (k > 2)
            dst[at++] = u8(quad >> 8);
        if (k > 3)
            dst[at++] = u8(quad);
    }
    return at;
}

// ==== Path buffers

void PathBuffer::normalize_in_place()
{
    // Capacity leaves out the NUL, which su_normalize counts. The length has to be refreshed
    // afterwards because the text was edited directly in the buffer.
    StringUtil::normalize_path(text(), '/', Capacity + 1);
    update_length();
}

PathBuffer& PathBuffer::assign(const char* text_in)
{
    // Qualified, because a plain assign would call this function again.
    CharBuffer<256>::assign(text_in ? text_in : "");
    normalize_in_place();
    return *this;
}

PathBuffer& PathBuffer::join(const char* dir, const char* name)
{
    if (!dir || !dir[0]) {
        // Without a folder no '/' is added, which would turn a relative name into a rooted path.
        return assign(name);
    }
    // Runs before dir and name are read, so neither may point into this buffer.
    clear();
    append(dir);
    // A separator that dir already ends with does no harm: "a/" and "b" give "a//b", which
    // normalising reduces to "a/b".
    push_char('/');
    append(name);
    normalize_in_place();
    return *this;
}

PathBuffer& PathBuffer::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    CharBuffer<256>::vformat(fmt, args);
    va_end(args);
    normalize_in_place();
    return *this;
}

bool PathList::add(const char* text_in)
{
    // Normalised before the comparison, so "A\.\b" is recognised when "a/b" is listed. False means
    // either a duplicate or a failed append.
    PathBuffer path(text_in);
    for (const PathBuffer& p : *this)
        if (StringUtil::path_equal(p.c_str(), path.c_str()))
            return false;
    return push_back(path, 8) >= 0;
}

} // namespace tarnel::core
