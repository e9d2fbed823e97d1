// Source-file helpers of the package builder: reading files, resolving names and splitting lines.
#include "Core/io/io_MemStream.h"
#include "Engine/Utility/Image/Image32.h"
#include "tools/ToolSupport.h"
#include "tools/pkg/Writers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace tarnel::pkg {

namespace {

// Shared by both read_file overloads. The failure message is printed here, so callers only need to
// pass the false on.
template <class Bytes>
bool pkg_read(const std::string& path, Bytes* out)
{
    std::string why;
    if (tool::read_whole_file(path, out, &why))
        return true;
    std::fprintf(stderr, "pkg: cannot read \"%s\": %s\n", path.c_str(), why.c_str());
    return false;
}

} // namespace

bool read_file(const std::string& path, std::string* out)
{
    return pkg_read(path, out);
}

bool read_file(const std::string& path, std::vector<u8>* out)
{
    return pkg_read(path, out);
}

// Keeps the trailing separator so a name can be appended directly: "a/b.txt" gives "a/", and a
// bare "b.txt" gives an empty string.
std::string folder_of(const std::string& path)
{
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// Only a leading '/' makes a name stand alone. Any other name is appended as is, so folder must be
// empty or end in its separator, as folder_of returns it.
std::string source_path(const std::string& folder, const std::string& name)
{
    return !name.empty() && name[0] == '/' ? name : folder + name;
}

std::vector<std::string> line_words(const std::string& line)
{
    // Without a '#', find gives npos and substr keeps the whole line. A '#' also cuts inside a
    // word: "tag a#b" yields "tag" and "a".
    std::istringstream words(line.substr(0, line.find('#')));
    std::vector<std::string> out;
    for (std::string word; words >> word;)
        out.push_back(std::move(word));
    return out;
}

// The constant false lets a caller report and fail in one return statement.
bool LineReport::operator()(const char* why) const
{
    std::fprintf(stderr, "pkg: %s:%u: %s\n", source.c_str(), line, why);
    return false;
}

bool read_source_lines(const std::string& source, SourceLines* lines)
{
    std::string text;
    if (!read_file(source, &text))
        return false;
    std::istringstream in(text);
    lines->clear();
    // Blank and comment-only lines still add an empty entry, so entry i is line i + 1 and messages
    // can number lines by index.
    for (std::string line; std::getline(in, line);)
        lines->push_back(line_words(line));
    return true;
}

bool load_image(const std::string& path, img::Image32* out)
{
    std::string bytes;
    if (!read_file(path, &bytes))
        return false;
    // The stream takes a u32 size, so the limit keeps the cast below from truncating.
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) {
        std::fprintf(stderr, "pkg: \"%s\" is empty or too large\n", path.c_str());
        return false;
    }
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    if (!out->load(&in) || out->pixels == nullptr) {
        std::fprintf(stderr, "pkg: \"%s\" is not a readable image\n", path.c_str());
        return false;
    }
    return true;
}

bool word_float(const std::string& word, float* out)
{
    char* end = nullptr;
    // strtof never clears errno, so a stale ERANGE would reject a good number.
    errno = 0;
    const float v = std::strtof(word.c_str(), &end);
    // Rejects words with no number, trailing characters as in "1.5x", overflow, and the "inf" and
    // "nan" that strtof accepts. *out is then left unchanged.
    if (end == word.c_str() || *end != 0 || errno == ERANGE || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// words[0] is the item's name, so n numbers need n + 1 words. A bad word leaves the earlier values
// already written to out.
bool words_floats(const std::vector<std::string>& words, float* out, size_t n)
{
    if (words.size() != n + 1)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (!word_float(words[i + 1], &out[i]))
            return false;
    return true;
}

bool line_fail(const std::string& source, u32 line_no, const char* what)
{
    std::fprintf(stderr, "pkg: %s(%u): %s\n", source.c_str(), line_no, what);
    return false;
}

bool word_u32(const std::string& word, u32* out)
{
    char* end = nullptr;
    errno = 0;
    // strtoull accepts a minus sign and wraps the result into the unsigned range, so it is refused
    // first.
    if (word.empty() || word[0] == '-')
        return false;
    // Base 0 follows the prefix: "0x10" is 16 and "010" is 8.
    const unsigned long long v = std::strtoull(word.c_str(), &end, 0);
    if (end == word.c_str() || *end != 0 || errno == ERANGE || v > 0xFFFFFFFFull)
        return false;
    *out = u32(v);
    return true;
}

// The value lands in the low 32 bits of *bits, which is zeroed even on failure; *type_code is set
// only on success.
bool word_typed_value(const std::string& type, const std::string& value, u32* type_code, u64* bits)
{
    *bits = 0;
    if (type == "int") {
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(value.c_str(), &end, 0);
        // The range joins signed and unsigned 32-bit values, so "-1" and "4294967295" both store
        // 0xFFFFFFFF.
        if (end == value.c_str() || *end != 0 || errno == ERANGE || v < -2147483648LL || v > 0xFFFFFFFFLL)
            return false;
        *type_code = 1;
        *bits = u32(v);
        return true;
    }
    if (type == "float") {
        float f = 0;
        if (!word_float(value, &f))
            return false;
        // Stores the float's bit pattern, not its rounded value: "1.0" gives 0x3F800000.
        u32 b;
        std::memcpy(&b, &f, 4);
        *type_code = 2;
        *bits = b;
        return true;
    }
    if (type == "bool") {
        if (value != "true" && value != "false")
            return false;
        *type_code = 3;
        *bits = value == "true";
        return true;
    }
    // The text is not encoded: *bits stays 0 whatever value holds.
    if (type == "string") {
        *type_code = 4;
        return true;
    }
    return false;
}

} // namespace tarnel::pkg
