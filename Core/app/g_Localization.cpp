#include "Core/app/g_Localization.h"

#include "Core/log/Log.h"
#include "Core/base/Name.h"
#include "Core/base/Stream.h"
#include "Core/base/StringUtil.h"
#include "Core/io/io_FileSystem.h"
#include "Core/mem/mem_RegionAlloc.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace tarnel {

namespace {

constexpr u32 LocLineSize = 1025;
constexpr u32 LocKeyBytes = 128;
constexpr u32 LocRefUnits = 128;
constexpr u32 LocWideKeyBytes = 256;

using LocTable = HashTab<const utf16_t*>;

bool loc_ends_reference(utf16_t c)
{
    return c == 0 || c == u' ' || c == u'\n' || c == u'\r' || c == u'.' || c == u'!' || c == u'<';
}

} // namespace

Localization::~Localization()
{
    for (Locale& l : _locales) {
        delete l.table;
        l.table = nullptr;
    }
    delete _pool;
}

Localization::Locale* Localization::find_locale(const char* language, const char* region)
{
    const u32 lang = core::hash_string(language != nullptr ? language : "");
    const u32 reg = core::hash_string(region != nullptr ? region : "");
    for (Locale& l : _locales)
        if (l.language.id() == lang && l.region.id() == reg)
            return &l;
    return nullptr;
}

const utf16_t* Localization::pool_copy(const utf16_t* text, u32 units)
{
    if (_pool == nullptr)
        _pool = mem::RegionAlloc::create(4096, 1024);
    utf16_t* copy = static_cast<utf16_t*>(_pool->alloc((size_t(units) + 1) * sizeof(utf16_t)));
    if (copy == nullptr)
        return nullptr;
    if (units > 0)
        std::memcpy(copy, text, size_t(units) * sizeof(utf16_t));
    copy[units] = 0;
    return copy;
}

i32 Localization::parse(io::InputStream* in, LocTable* table, const char* file)
{
    char line[LocLineSize];
    line[0] = 0;
    io::skip_utf8_bom(in); // a byte-order mark is no part of the first line
    in->read_line(sizeof(line), line);
    if (strcasecmp(line, "[Strings]") != 0) {
        log::error("Localization", "%s(1): missing \"[Strings]\" line\n", file);
        return -1;
    }
    line[0] = 0;
    in->read_line(sizeof(line), line);
    u32 expected = 0;
    if (std::sscanf(line, "IDI_STRINGCOUNT = %u", &expected) != 1) {
        log::error("Localization", "%s(2): missing IDI_STRINGCOUNT line\n", file);
        return -1;
    }

    const u32 size = in->size();
    const u32 pos = in->position();
    const u32 rest = size > pos ? size - pos : 0;
    char* bytes = static_cast<char*>(mem::tmp_mem()->alloc(size_t(rest) + 1));
    utf16_t* units = static_cast<utf16_t*>(mem::tmp_mem()->alloc((size_t(rest) + 1) * sizeof(utf16_t)));
    if (bytes == nullptr || units == nullptr) {
        mem::tmp_mem()->free(bytes);
        mem::tmp_mem()->free(units);
        log::error("Localization", "out of memory reading %u bytes of strings\n", rest);
        return -1;
    }
    const u32 got = rest > 0 ? in->read(rest, bytes) : 0;
    bytes[got] = 0;
    const u32 end = core::utf8_to_utf16(bytes, got + 1, units);
    // A line ends at a line feed, a carriage return or the end; lines count the line feeds.
    auto line_end_at = [](utf16_t u) { return u == 0 || u == u'\r' || u == u'\n'; };
    u32 line_number = 3;

    // The count line says how many entries follow; a line holds at least a key, a blank and two
    // quotes, which bounds what a lying count can make the table reserve.
    table->reserve(table->count() + (expected < end / 4 ? expected : end / 4));
    u32 entries = 0;
    u32 p = 0;
    while (p < end) {
        u32 line_end = p;
        while (line_end < end && !line_end_at(units[line_end]))
            ++line_end;
        u32 q = p;
        while (q < line_end && units[q] == u' ')
            ++q;
        const u32 key_start = q;
        while (q < line_end && units[q] != u' ')
            ++q;
        const u32 key_end = q;
        while (q < line_end && units[q] != u'"')
            ++q;
        if (key_start == line_end) {
            // An empty line.
        } else if (q >= line_end) {
            log::warning("Localization", "%s(%u): entry without a quoted text, ignoring the line\n", file, line_number);
        } else {
            u32 text_start = q + 1;
            u32 text_end = line_end;
            while (text_end > text_start && units[text_end - 1] == u' ')
                --text_end;
            if (text_end > text_start && units[text_end - 1] == u'"')
                --text_end;
            units[key_end] = 0;
            char key[LocKeyBytes];
            core::utf16_to_utf8(units + key_start, sizeof(key), key);
            const u32 hash = core::hash_string(key);
            const utf16_t* text = pool_copy(units + text_start, text_end - text_start);
            if (hash != 0 && text != nullptr) {
                table->insert(hash, text);
                ++entries;
                if (expected != 0 && entries == expected)
                    break;
            }
        }
        if (line_end < end && units[line_end] == u'\n')
            ++line_number;
        p = line_end + 1;
    }
    mem::tmp_mem()->free(bytes);
    mem::tmp_mem()->free(units);
    // A table cut short keeps what it holds, and says so once.
    if (entries < expected)
        log::warning("Localization", "%s: %u of the %u entries IDI_STRINGCOUNT declares, the table is cut short\n",
                     file, entries, expected);
    return i32(entries);
}

bool Localization::load_strings(const char* language, const char* region, const char* path)
{
    const char* lang = language != nullptr ? language : "";
    const char* reg = region != nullptr ? region : "";
    const char* file = path != nullptr ? path : "";
    io::FileSystem* fs = io::FileSystem::get(3);
    io::InputStream* in = fs != nullptr ? fs->open_read(file) : nullptr;
    if (in == nullptr) {
        log::note("Localization", "failed to load string(s) for locale \"%s\" from file \"%s\"\n", lang, file);
        return false;
    }
    Array<char> ext(mem::string_mem());
    core::StringUtil::split_ext(file, nullptr, &ext);
    bool ok = false;
    if (strcasecmp(ext.c_str(), "inf") != 0) {
        log::error("Localization", "unsupported string-table format (%s)\n", ext.c_str());
        log::note("Localization", "failed to load string(s) for locale \"%s\" from file \"%s\"\n", lang, file);
    } else {
        ok = load_strings_from(lang, reg, in, file);
    }
    fs->close(in);
    return ok;
}

bool Localization::load_strings_from(const char* language, const char* region, io::InputStream* in, const char* name)
{
    const char* lang = language != nullptr ? language : "";
    const char* reg = region != nullptr ? region : "";
    const char* file = name != nullptr ? name : "stream";
    Locale* existing = find_locale(lang, reg);
    LocTable* table = existing != nullptr ? existing->table : new LocTable(64, mem::tmp_mem());
    const i32 count = in != nullptr ? parse(in, table, file) : -1;

    bool ok = count >= 0;
    if (ok && existing == nullptr) {
        Locale l;
        l.table = table;
        l.language = lang;
        l.region = reg;
        const u32 before = _locales.count();
        ok = _locales.push_back(l) > before;
    }
    if (!ok) {
        if (existing == nullptr)
            delete table;
        log::note("Localization", "failed to load string(s) for locale \"%s\" from file \"%s\"\n", lang, file);
        return false;
    }
    if (reg[0] != 0)
        log::note("Localization", "loaded %u string(s) for locale \"%s.%s\"\n", u32(count), lang, reg);
    else
        log::note("Localization", "loaded %u string(s) for locale \"%s\"\n", u32(count), lang);
    return true;
}

bool Localization::set_string(const char* language, const char* region, const char* key, const char* text)
{
    Locale* l = find_locale(language != nullptr ? language : "", region != nullptr ? region : "");
    if (l == nullptr || key == nullptr || key[0] == 0 || text == nullptr)
        return false;
    utf16_t units[256];
    const u32 n = core::utf8_to_utf16(text, 256, units);
    const u32 hash = core::hash_string(key);
    const utf16_t* copy = pool_copy(units, n);
    return hash != 0 && copy != nullptr && l->table->insert(hash, copy) >= 0;
}

bool Localization::select_locale(const char* language, const char* region)
{
    const char* lang = language != nullptr ? language : "";
    const char* reg = region != nullptr ? region : "";
    Locale* exact = find_locale(lang, reg);
    if (exact != nullptr && exact != _current) {
        _current = exact;
        if (reg[0] != 0)
            log::note("Localization", "\"%s.%s\" locale selected\n", lang, reg);
        else
            log::note("Localization", "\"%s\" locale selected\n", lang);
    }
    Locale* plain = find_locale(lang, "");
    if (plain != nullptr)
        _fallback = plain;
    if (exact == nullptr && plain == nullptr) {
        if (reg[0] != 0)
            log::error("Localization", "ignoring unknown locale \"%s.%s\"\n", lang, reg);
        else
            log::error("Localization", "ignoring unknown locale \"%s\"\n", lang);
        return false;
    }
    return true;
}

ShortName16 Localization::current_locale() const
{
    return _current != nullptr ? _current->language : ShortName16("??");
}

const utf16_t* Localization::get_string(const char* key) const
{
    if (_current == nullptr || key == nullptr)
        return nullptr;
    const u32 hash = core::hash_string(key);
    if (const utf16_t* const* v = _current->table->find_value(hash))
        return *v;
    if (_fallback != nullptr)
        if (const utf16_t* const* v = _fallback->table->find_value(hash))
            return *v;
    return nullptr;
}

const utf16_t* Localization::get_string_w(const utf16_t* key) const
{
    if (key == nullptr)
        return nullptr;
    char text[LocWideKeyBytes];
    core::utf16_to_utf8(key, sizeof(text), text);
    return get_string(text);
}

utf16_t* Localization::unescape(const utf16_t* src, utf16_t* dst, u32 capacity) const
{
    if (dst == nullptr || capacity == 0)
        return nullptr;
    const u32 limit = capacity - 1;
    u32 out = 0;
    if (src != nullptr) {
        while (*src != 0 && out < limit) {
            if (*src != u'$') {
                dst[out++] = *src++;
                continue;
            }
            ++src;
            utf16_t name[LocRefUnits];
            u32 n = 0;
            while (!loc_ends_reference(*src) && n < LocRefUnits - 1)
                name[n++] = *src++;
            name[n] = 0;
            const utf16_t* text = get_string_w(name);
            if (text == nullptr)
                text = name;
            while (*text != 0 && out < limit)
                dst[out++] = *text++;
        }
    }
    dst[out] = 0;
    return dst + out;
}

Localization& localization()
{
    static Localization instance;
    return instance;
}

} // namespace tarnel
