// Localization: the program's display texts per locale (a language with an optional region),
// loaded from string-table files (".inf") and looked up by key.
//
// Contract: locales and their texts accumulate for the life of the object (at most 32 locales;
// the 33rd is reported as "_size < MaxSize" and refused). One locale is current; the
// language-only locale of the last selected language is the fallback for keys the current one
// lacks. Texts are UTF-16 NUL-terminated, copied into a region pool that lives as long as the
// object; pointers handed out stay valid until then. Loading into an existing locale adds its
// strings and replaces texts of equal keys. Files are read through mount slot 3. unescape
// expands $NAME references and never writes past the destination's capacity. Logs on
// "Localization". Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/HashTab.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/base/Utf.h"

namespace tarnel::mem {
class RegionAlloc;
}
namespace tarnel::io {
class InputStream;
}

namespace tarnel {

class Localization {
public:
    static constexpr u32 MaxLocales = 32;

    struct Locale {
        HashTab<const utf16_t*>* table = nullptr;
        ShortName16 language;
        ShortName16 region; // empty for none
    };

    Localization() = default;
    ~Localization();
    Localization(const Localization&) = delete;
    Localization& operator=(const Localization&) = delete;

    // Loads or adds the strings of a locale (region may be null); false when the file does not
    // open or parse, or the locale table is full.
    bool load_strings(const char* language, const char* region, const char* path);
    bool load_strings_fwd(const char* language, const char* path) { return load_strings(language, nullptr, path); }
    // The same from a string table's bytes in a stream the caller keeps; name names it in
    // messages. A table whose entries fall short of its declared count keeps them and says so.
    bool load_strings_from(const char* language, const char* region, io::InputStream* in, const char* name);
    // Sets the text (UTF-8, cut to 255 units) of a key in a loaded locale, replacing the one it
    // had; false when the locale was not loaded, or for an empty key or no text.
    bool set_string(const char* language, const char* region, const char* key, const char* text);
    // false (logged) when neither the locale nor its language-only locale was loaded.
    bool select_locale(const char* language, const char* region);
    // The current locale's language, or "??" while none is current.
    ShortName16 current_locale() const;
    // The text of the key in the current locale, else in the fallback, else null.
    const utf16_t* get_string(const char* key) const;
    // The same for a UTF-16 key (at most 255 bytes once converted to UTF-8).
    const utf16_t* get_string_w(const utf16_t* key) const;
    // Copies src into dst (capacity units, terminator included), replacing each $NAME by its
    // string or, without one, by NAME; answers the terminator's address (null for no room).
    utf16_t* unescape(const utf16_t* src, utf16_t* dst, u32 capacity) const;

    u32 locale_count() const { return _locales.count(); }

private:
    Locale* find_locale(const char* language, const char* region);
    // Reads the file's entries into the table; the entry count, or -1 on a format error.
    // file names the table in messages, which give its line.
    i32 parse(io::InputStream* in, HashTab<const utf16_t*>* table, const char* file);
    const utf16_t* pool_copy(const utf16_t* text, u32 units);

    CArray<Locale, MaxLocales> _locales;
    Locale* _current = nullptr;
    Locale* _fallback = nullptr;
    mem::RegionAlloc* _pool = nullptr;
};

Localization& localization();

} // namespace tarnel
