// DWARF line-table reader for the crash handler's file and line lookups.
#include "Platform/posix/crash_lines.h"

#include <cstring>
#include <sys/mman.h>

namespace tarnel::os {

namespace {

// A bounded reader: a read past the end yields 0 and marks the reader bad.
struct CrlnReader {
    const u8* p;
    const u8* end;
    bool bad = false;

    size_t left() const { return size_t(end - p); }
    bool take(size_t n)
    {
        if (bad || n > left()) {
            bad = true;
            p = end;
            return false;
        }
        return true;
    }
    u64 fixed(size_t n)
    {
        if (!take(n))
            return 0;
        u64 v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= u64(p[i]) << (8 * i);
        p += n;
        return v;
    }
    u64 uleb()
    {
        u64 v = 0;
        for (unsigned shift = 0; take(1); shift += 7) {
            const u8 b = *p++;
            if (shift < 64)
                v |= u64(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
        return 0;
    }
    i64 sleb()
    {
        i64 v = 0;
        unsigned shift = 0;
        while (take(1)) {
            const u8 b = *p++;
            if (shift < 64)
                v |= i64(u64(b & 0x7F) << shift);
            shift += 7;
            if (!(b & 0x80)) {
                if (shift < 64 && (b & 0x40))
                    v |= -(i64(1) << shift);
                return v;
            }
        }
        return 0;
    }
    const char* cstr()
    {
        if (bad)
            return "";
        const void* nul = std::memchr(p, 0, left());
        if (!nul) {
            bad = true;
            p = end;
            return "";
        }
        const char* s = reinterpret_cast<const char*>(p);
        p = static_cast<const u8*>(nul) + 1;
        return s;
    }
    void skip(size_t n)
    {
        if (take(n))
            p += n;
    }
};

// The DWARF constants this reader understands.
enum : u32 {
    CrlnFormBlock = 0x09, CrlnFormData1 = 0x0b, CrlnFormData2 = 0x05, CrlnFormData4 = 0x06,
    CrlnFormData8 = 0x07, CrlnFormData16 = 0x1e, CrlnFormString = 0x08, CrlnFormStrp = 0x0e,
    CrlnFormUdata = 0x0f, CrlnFormLineStrp = 0x1f,
    CrlnPath = 1, CrlnDirectoryIndex = 2,
};

struct CrlnHeader {
    u32 version = 0;
    bool dwarf64 = false;
    u8 address_size = 8;
    u8 min_inst = 1;
    u8 default_stmt = 1;
    i8 line_base = 0;
    u8 line_range = 1;
    u8 opcode_base = 1;
    const u8* opcode_lengths = nullptr;
    const u8* tables = nullptr; // directory and file tables
    const u8* program = nullptr;
    const u8* unit_end = nullptr;
};

bool crln_header(const CrashLineSections& s, size_t offset, CrlnHeader* h, size_t* next)
{
    CrlnReader r{s.line + offset, s.line + s.line_size};
    u64 length = r.fixed(4);
    if (length == 0xFFFFFFFFu) {
        h->dwarf64 = true;
        length = r.fixed(8);
    } else if (length >= 0xFFFFFFF0u) {
        return false;
    }
    if (r.bad || length > r.left())
        return false;
    h->unit_end = r.p + length;
    *next = size_t(h->unit_end - s.line);
    r.end = h->unit_end;
    h->version = u32(r.fixed(2));
    if (h->version < 2 || h->version > 5)
        return false;
    if (h->version >= 5) {
        h->address_size = u8(r.fixed(1));
        r.fixed(1); // segment selector size
    }
    const u64 header_length = r.fixed(h->dwarf64 ? 8 : 4);
    if (r.bad || header_length > r.left())
        return false;
    h->program = r.p + header_length;
    h->min_inst = u8(r.fixed(1));
    if (h->version >= 4)
        r.fixed(1); // operations per instruction
    h->default_stmt = u8(r.fixed(1));
    h->line_base = i8(r.fixed(1));
    h->line_range = u8(r.fixed(1));
    h->opcode_base = u8(r.fixed(1));
    if (r.bad || h->line_range == 0 || h->opcode_base == 0 || size_t(h->opcode_base - 1) > r.left())
        return false;
    h->opcode_lengths = r.p;
    r.skip(h->opcode_base - 1);
    h->tables = r.p;
    return !r.bad && h->address_size >= 1 && h->address_size <= 8;
}

// Reads one attribute value of a version 5 entry: a text for path forms, a number otherwise.
bool crln_value(CrlnReader& r, const CrashLineSections& s, const CrlnHeader& h, u32 form, const char** text, u64* number)
{
    *text = nullptr;
    *number = 0;
    switch (form) {
    case CrlnFormString: *text = r.cstr(); break;
    case CrlnFormLineStrp:
    case CrlnFormStrp: {
        const u64 at = r.fixed(h.dwarf64 ? 8 : 4);
        const char* base = form == CrlnFormStrp ? s.str : s.line_str;
        const size_t size = form == CrlnFormStrp ? s.str_size : s.line_str_size;
        if (!base || at >= size || !std::memchr(base + at, 0, size - at))
            return false;
        *text = base + at;
        break;
    }
    case CrlnFormUdata: *number = r.uleb(); break;
    case CrlnFormData1: *number = r.fixed(1); break;
    case CrlnFormData2: *number = r.fixed(2); break;
    case CrlnFormData4: *number = r.fixed(4); break;
    case CrlnFormData8: *number = r.fixed(8); break;
    case CrlnFormData16: r.skip(16); break;
    case CrlnFormBlock: r.skip(size_t(r.uleb())); break;
    default: return false;
    }
    return !r.bad;
}

// Entry `index` of a version 5 table at r (r is left behind the table): its path and directory.
bool crln_table5(CrlnReader& r, const CrashLineSections& s, const CrlnHeader& h, u64 index, const char** path,
                 u64* dir)
{
    const u32 format_count = u32(r.fixed(1));
    u32 types[16], forms[16];
    if (format_count > 16)
        return false;
    for (u32 i = 0; i < format_count; ++i) {
        types[i] = u32(r.uleb());
        forms[i] = u32(r.uleb());
    }
    const u64 count = r.uleb();
    bool found = false;
    for (u64 e = 0; e < count && !r.bad; ++e) {
        for (u32 i = 0; i < format_count; ++i) {
            const char* text;
            u64 number;
            if (!crln_value(r, s, h, forms[i], &text, &number))
                return false;
            if (e != index)
                continue;
            if (types[i] == CrlnPath && text)
                *path = text;
            else if (types[i] == CrlnDirectoryIndex)
                *dir = number;
            found = true;
        }
    }
    return found && !r.bad;
}

// The path of file `index` of a unit, joined to its directory when relative.
void crln_file_name(const CrashLineSections& s, const CrlnHeader& h, u64 index, char* out, size_t size)
{
    out[0] = 0;
    CrlnReader r{h.tables, h.program};
    const char* name = nullptr;
    const char* dir_name = nullptr;
    u64 dir = 0;
    if (h.version >= 5) {
        CrlnReader dirs = r;
        // Directories first; the reader must pass them to reach the files.
        const char* unused = nullptr;
        u64 unused_dir = 0;
        crln_table5(dirs, s, h, ~u64(0), &unused, &unused_dir);
        if (dirs.bad || !crln_table5(dirs, s, h, index, &name, &dir) || !name)
            return;
        CrlnReader again = r;
        crln_table5(again, s, h, dir, &dir_name, &unused_dir);
    } else {
        // Directory 0 is the compilation directory, which this table does not list.
        for (const char* t = r.cstr(); t[0] && !r.bad; t = r.cstr()) {
        }
        // Files count from 1.
        const u8* dir_table = h.tables;
        for (u64 f = 1; !r.bad; ++f) {
            const char* t = r.cstr();
            if (!t[0])
                break;
            const u64 di = r.uleb();
            r.uleb();
            r.uleb();
            if (f == index) {
                name = t;
                dir = di;
                break;
            }
        }
        if (!name)
            return;
        CrlnReader dr{dir_table, h.program};
        for (u64 k = 1; dir && !dr.bad; ++k) {
            const char* t = dr.cstr();
            if (!t[0])
                break;
            if (k == dir) {
                dir_name = t;
                break;
            }
        }
    }
    size_t n = 0;
    auto put = [&](const char* t) {
        for (; t && *t && n + 1 < size; ++t)
            out[n++] = *t;
    };
    if (name[0] != '/' && dir_name && dir_name[0]) {
        put(dir_name);
        put("/");
    }
    put(name);
    out[n] = 0;
}

struct CrlnRow {
    uintptr_t address = 0;
    u64 file = 1;
    u32 line = 1;
};

// Runs a unit's line program. With want set it stops at the row that covers `want` (true,
// row in *hit); without, it widens [*low, *high) over every live sequence.
bool crln_run(const CrlnHeader& h, bool want_set, uintptr_t want, CrlnRow* hit, uintptr_t* low, uintptr_t* high)
{
    CrlnReader r{h.program, h.unit_end};
    CrlnRow row;
    CrlnRow prev;
    bool have_prev = false;
    bool dead = false; // a sequence of discarded code (address 0)
    auto emit = [&](bool end_sequence) -> bool {
        if (!dead) {
            if (want_set && have_prev && prev.address <= want && want < row.address) {
                *hit = prev;
                return true;
            }
            if (!want_set && have_prev) {
                if (prev.address < *low)
                    *low = prev.address;
                if (row.address > *high)
                    *high = row.address;
            }
        }
        prev = row;
        have_prev = !end_sequence;
        return false;
    };
    while (!r.bad && r.left()) {
        const u8 op = u8(r.fixed(1));
        if (op >= h.opcode_base) {
            const u32 adj = op - h.opcode_base;
            row.address += uintptr_t(adj / h.line_range) * h.min_inst;
            row.line = u32(i64(row.line) + h.line_base + i64(adj % h.line_range));
            if (emit(false))
                return true;
            continue;
        }
        switch (op) {
        case 0: {
            const u64 len = r.uleb();
            if (len == 0 || len > r.left())
                return false;
            const u8* after = r.p + len;
            const u8 sub = u8(r.fixed(1));
            if (sub == 1) { // end of sequence
                if (emit(true))
                    return true;
                row = CrlnRow{};
                dead = false;
            } else if (sub == 2) { // set address
                const size_t n = size_t(len - 1);
                row.address = uintptr_t(r.fixed(n > 8 ? 8 : n));
                dead = row.address == 0;
            }
            r.p = after;
            break;
        }
        case 1: // copy
            if (emit(false))
                return true;
            break;
        case 2: row.address += uintptr_t(r.uleb()) * h.min_inst; break;
        case 3: row.line = u32(i64(row.line) + r.sleb()); break;
        case 4: row.file = r.uleb(); break;
        case 5: r.uleb(); break;
        case 6:
        case 7:
        case 10:
        case 11: break;
        case 8: row.address += uintptr_t((255 - h.opcode_base) / h.line_range) * h.min_inst; break;
        case 9: row.address += uintptr_t(r.fixed(2)); break;
        case 12: r.uleb(); break;
        default:
            for (u32 i = 0; i < h.opcode_lengths[op - 1]; ++i)
                r.uleb();
            break;
        }
    }
    return false;
}

void crln_index(CrashLineSections& s)
{
    s.indexed = true;
    u32 count = 0;
    for (size_t at = 0; at < s.line_size && count < 0xFFFFFFu;) {
        CrlnHeader h;
        size_t next = s.line_size;
        if (!crln_header(s, at, &h, &next) && next == s.line_size)
            break;
        ++count;
        at = next;
    }
    if (count == 0)
        return;
    const size_t bytes = size_t(count) * sizeof(CrashLineUnit);
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return;
    s.units = static_cast<CrashLineUnit*>(map);
    u32 n = 0;
    for (size_t at = 0; at < s.line_size && n < count;) {
        CrlnHeader h;
        size_t next = s.line_size;
        const bool ok = crln_header(s, at, &h, &next);
        if (!ok && next == s.line_size)
            break;
        uintptr_t low = ~uintptr_t(0), high = 0;
        if (ok) {
            CrlnRow unused;
            crln_run(h, false, 0, &unused, &low, &high);
        }
        s.units[n++] = CrashLineUnit{at, low, high};
        at = next;
    }
    s.unit_count = n;
}

} // namespace

bool crash_line_for(CrashLineSections& s, uintptr_t address, char* file, size_t file_size, u32* line)
{
    if (file && file_size)
        file[0] = 0;
    if (line)
        *line = 0;
    if (!s.line || !file || file_size == 0 || !line)
        return false;
    if (!s.indexed)
        crln_index(s);
    for (u32 i = 0; i < s.unit_count; ++i) {
        const CrashLineUnit& u = s.units[i];
        if (address < u.low || address >= u.high)
            continue;
        CrlnHeader h;
        size_t next = 0;
        CrlnRow row;
        uintptr_t low = 0, high = 0;
        if (!crln_header(s, u.offset, &h, &next) || !crln_run(h, true, address, &row, &low, &high))
            continue;
        crln_file_name(s, h, row.file, file, file_size);
        *line = row.line;
        return true;
    }
    return false;
}

} // namespace tarnel::os
