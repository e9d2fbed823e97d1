// Name table: NUL-terminated names addressed by a 16-bit index, with a compact stream form.
//
// Contract: a table read from a stream keeps its names in one text block (block form); the first
// add drops that content and builds the table name by name (built form), each name stored once.
// Stream form: u32 text size, u32 count, then each name with 1 to 4 zero bytes so that it takes
// (length + 1) rounded up to a multiple of 4. read checks the stream: counts or offsets outside
// the text are rejected with a log line and leave an empty table. Every block comes from the
// allocator given at construction. A table belongs to one thread.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::mem {
class Allocator;
}
namespace tarnel::io {
class InputStream;
class OutputStream;
} // namespace tarnel::io

namespace tarnel {

class NameTable {
public:
    static constexpr u32 MaxNames = 65535;
    static constexpr u32 Full = 0xFFFFFFFFu;

    explicit NameTable(mem::Allocator* alloc);
    ~NameTable();
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    // Index of name (null counts as ""), added when absent; Full when the table is full.
    u32 add(const char* name);
    // Index of the first equal name, or -1 (also for null and for an empty table).
    i32 find(const char* name) const;
    // The name at index, or null when index is not below count.
    const char* get(u32 index) const;
    u32 count() const { return _count; }
    bool is_block_form() const { return _block_flag != 0; }
    // Byte size of the stream form: 8 + the padded names.
    u32 stream_size() const;

    // Replaces the content by the table in the stream; false (empty table, log line) for a
    // stream whose sizes, count or names do not fit together.
    bool read(io::InputStream* in);
    // Writes the stream form; answers the bytes written.
    u32 write(io::OutputStream* out) const;
    // Frees every block; count 0. The block flag keeps its value.
    void reset();
    void clear() { reset(); }

private:
    mem::Allocator* _alloc;
    u16 _count = 0;
    u16 _block_flag = 1;
    u32 _capacity = 0; // slots of the name array in built form
    char* _text = nullptr;
    const char** _names = nullptr;
    // Built form: open-addressing index of the names (0xFFFF = empty slot), so that add stays
    // fast for the tens of thousands of names a snapshot can gather.
    u16* _index = nullptr;
    u32 _index_size = 0;

    i32 find_indexed(const char* name, u32 hash) const;
    bool grow_index();
};

} // namespace tarnel
