// Message lists: formatted messages collected during a long operation and handed to the log
// together, in the order they were added.
//
// Contract: each message is formatted into at most 1,023 characters and copied into the list's
// string pool. flush prints information messages raw and logs errors on the channel given
// then, printing each text as it stands (never as a format), and empties the list. has_errors
// tells whether an error was added since the last clear. One owner thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/mem/StringPool.h"
#include "Core/base/Types.h"
#include <cstdarg>

namespace tarnel::core {

class MessageList : public StringPool {
public:
    enum Kind : i32 { Info = 0, Error = 3 };

    struct Entry {
        i32 kind;
        const char* text; // null when the pool could not store it
    };

    explicit MessageList(u32 chunk_size = 1024);
    ~MessageList() override;

    void add_info(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void add_error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Hands every message to the log, then clears.
    void flush(const char* channel);
    // Drops the messages and their texts and clears has_errors.
    void clear();

    bool has_errors() const { return _has_errors != 0; }
    u32 count() const { return _entries.count(); }
    const Entry& entry(u32 i) const { return _entries[i]; }

private:
    void add(i32 kind, const char* fmt, va_list args);

    Array<Entry> _entries;
    u8 _has_errors = 0;
};

} // namespace tarnel::core
