// core::SimpleConfig: short key=value texts too small for the configuration tree (command-line
// options, material pin settings, shader property texts, debugger request arguments), and the
// process-wide scratch pad read from "scratchpad.txt" beside the executable.
//
// Contract: parse starts from an empty configuration. Entries are separated by line ends, ',' or
// ';'; "key { ... }" opens a section whose entries are known as "section.key" (sections do not
// nest); "//" comments run to the line end; a value may be double-quoted. Keys compare without
// regard to letter case. Texts are read up to 1022 characters (longer ones are reported and cut),
// keys up to 59 and values up to 251 characters (longer ones keep their beginning). Queries of
// missing keys answer "", 0 or false. The scratch pad re-reads its file at most once a second
// when its last-write time moved forward. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"

namespace tarnel::core {

class SimpleConfig {
public:
    struct Entry {
        CharBuffer<64> key;
        CharBuffer<256> value;
    };

    SimpleConfig();
    virtual ~SimpleConfig();
    SimpleConfig(const SimpleConfig&) = delete;
    SimpleConfig& operator=(const SimpleConfig&) = delete;

    // False for null; otherwise replaces the content with the entries of text.
    bool parse(const char* text);

    bool has(const char* key) const { return find(key) != nullptr; }
    const char* get_string(const char* key) const;
    f32 get_float(const char* key) const;
    // True for "true" or "yes" in any letter case.
    bool get_bool(const char* key) const;
    // The entry of that full key, or null.
    const Entry* find(const char* key) const;
    // Sets the value of "section.key" (or key when section is empty), appending a new entry when
    // none has that key.
    void store(const char* key, const char* section, const char* value);

    u32 count() const { return _entries.count(); }
    const Entry* entry_at(u32 i) const { return i < _entries.count() ? &_entries[i] : nullptr; }
    u32 section_count() const { return _sections.count(); }
    const char* section_at(u32 i) const { return i < _sections.count() ? _sections[i].c_str() : ""; }

    void clear();

private:
    Array<Entry> _entries;
    Array<CharBuffer<64>> _sections;
};

// The scratch pad: one SimpleConfig filled from "scratchpad.txt" in the executable's folder
// through file system slot 0.
struct ScratchPad {
    // Creates and fills the scratch pad on first use; answers it.
    static SimpleConfig* load();
    // Counts seconds down and, about once a second, re-reads the file when its last-write time is
    // later than the one recorded; answers the scratch pad.
    static SimpleConfig* update(f32 seconds);
};

} // namespace tarnel::core
