// Stack walks and symbols on Linux: the unwinder of the C++ runtime walks the stack (through
// signal frames too); dladdr finds an address's module; the module's own ELF symbol table,
// read once on first use, names its functions, static ones included, so no symbol needs to be
// exported; abi::__cxa_demangle undecorates; the module's line table gives file and line.
#include "Core/log/Crash.h"
#include "Platform/posix/crash_lines.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unwind.h>

namespace tarnel::os {

namespace {

// ------------------------------------------------------------------------------ the walk
struct CrsymWalk {
    uintptr_t* out;
    u32 max;
    u32 skip;
    u32 count;
    uintptr_t find_pc; // crash_walk_from: the faulting pc to start at
    bool found;
    u32 searched;
};

// Frames above the faulting one (the handler's own) that are searched for it.
constexpr u32 CrsymSearchLimit = 64;

_Unwind_Reason_Code crsym_walk_step(_Unwind_Context* ctx, void* arg)
{
    CrsymWalk* w = static_cast<CrsymWalk*>(arg);
    int before = 0;
    const uintptr_t ip = uintptr_t(_Unwind_GetIPInfo(ctx, &before));
    if (!w->found) {
        if (ip != w->find_pc)
            return ++w->searched >= CrsymSearchLimit ? _URC_END_OF_STACK : _URC_NO_REASON;
        w->found = true;
    }
    if (ip == 0)
        return _URC_END_OF_STACK;
    if (w->skip) {
        --w->skip;
        return _URC_NO_REASON;
    }
    w->out[w->count++] = ip;
    return w->count >= w->max ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// ---------------------------------------------------------------------------- symbol tables
struct CrsymFunc {
    uintptr_t start; // link-time address
    uintptr_t size;
    u32 name; // offset into the string table
};

struct CrsymModule {
    const void* key = nullptr; // the loader's record of the module
    uintptr_t bias = 0;
    const u8* image = nullptr;
    size_t image_size = 0;
    const char* strtab = nullptr;
    size_t strtab_size = 0;
    CrsymFunc* funcs = nullptr;
    u32 func_count = 0;
    size_t funcs_bytes = 0;
    CrashLineSections lines;
};

constexpr u32 CrsymMaxModules = 64;
CrsymModule g_crsym_modules[CrsymMaxModules];
u32 g_crsym_module_count = 0;
std::atomic<bool> g_crsym_busy{false};

// The tables are shared by every thread; a thread that cannot have them soon (one that crashed
// while holding them, or a long load elsewhere) goes without symbols rather than waiting.
bool crsym_lock()
{
    for (u32 i = 0; i < 20000; ++i) {
        bool expected = false;
        if (g_crsym_busy.compare_exchange_weak(expected, true, std::memory_order_acquire))
            return true;
        sched_yield();
    }
    return false;
}

void crsym_unlock() { g_crsym_busy.store(false, std::memory_order_release); }

bool crsym_in(size_t offset, size_t size, size_t total) { return offset <= total && size <= total - offset; }

const Elf64_Shdr* crsym_section(const CrsymModule& m, const Elf64_Ehdr* eh, u32 index)
{
    if (index >= eh->e_shnum)
        return nullptr;
    return reinterpret_cast<const Elf64_Shdr*>(m.image + eh->e_shoff) + index;
}

// The bytes of a section, or null when it lies outside the file or is compressed.
const u8* crsym_bytes(const CrsymModule& m, const Elf64_Shdr* sh)
{
    if (!sh || sh->sh_type == SHT_NOBITS || (sh->sh_flags & SHF_COMPRESSED))
        return nullptr;
    if (!crsym_in(sh->sh_offset, sh->sh_size, m.image_size))
        return nullptr;
    return m.image + sh->sh_offset;
}

void crsym_read_tables(CrsymModule& m)
{
    const Elf64_Ehdr* eh = reinterpret_cast<const Elf64_Ehdr*>(m.image);
    if (m.image_size < sizeof(Elf64_Ehdr) || std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 ||
        eh->e_ident[EI_CLASS] != ELFCLASS64 || eh->e_shentsize != sizeof(Elf64_Shdr) || eh->e_shnum == 0 ||
        !crsym_in(eh->e_shoff, size_t(eh->e_shnum) * sizeof(Elf64_Shdr), m.image_size))
        return;

    const Elf64_Shdr* names = crsym_section(m, eh, eh->e_shstrndx);
    const char* shstr = reinterpret_cast<const char*>(crsym_bytes(m, names));
    const size_t shstr_size = shstr ? names->sh_size : 0;
    const Elf64_Shdr* symtab = nullptr;
    for (u32 i = 0; i < eh->e_shnum; ++i) {
        const Elf64_Shdr* sh = crsym_section(m, eh, i);
        if (sh->sh_type == SHT_SYMTAB && !symtab)
            symtab = sh;
        if (!shstr || sh->sh_name >= shstr_size)
            continue;
        const char* name = shstr + sh->sh_name;
        if (!memchr(name, 0, shstr_size - sh->sh_name))
            continue;
        const u8* bytes = crsym_bytes(m, sh);
        if (!bytes)
            continue;
        if (std::strcmp(name, ".debug_line") == 0) {
            m.lines.line = bytes;
            m.lines.line_size = sh->sh_size;
        } else if (std::strcmp(name, ".debug_line_str") == 0) {
            m.lines.line_str = reinterpret_cast<const char*>(bytes);
            m.lines.line_str_size = sh->sh_size;
        } else if (std::strcmp(name, ".debug_str") == 0) {
            m.lines.str = reinterpret_cast<const char*>(bytes);
            m.lines.str_size = sh->sh_size;
        }
    }
    if (!symtab || symtab->sh_entsize != sizeof(Elf64_Sym))
        return;
    const u8* syms = crsym_bytes(m, symtab);
    const Elf64_Shdr* strsh = crsym_section(m, eh, symtab->sh_link);
    const u8* strs = strsh && strsh->sh_type == SHT_STRTAB ? crsym_bytes(m, strsh) : nullptr;
    if (!syms || !strs || strsh->sh_size == 0 || strs[strsh->sh_size - 1] != 0)
        return;
    m.strtab = reinterpret_cast<const char*>(strs);
    m.strtab_size = strsh->sh_size;

    const Elf64_Sym* first = reinterpret_cast<const Elf64_Sym*>(syms);
    const size_t total = symtab->sh_size / sizeof(Elf64_Sym);
    auto is_func = [&](const Elf64_Sym& s) {
        const unsigned type = ELF64_ST_TYPE(s.st_info);
        return (type == STT_FUNC || type == STT_GNU_IFUNC) && s.st_shndx != SHN_UNDEF && s.st_value != 0 &&
               s.st_name < m.strtab_size;
    };
    size_t count = 0;
    for (size_t i = 0; i < total; ++i)
        count += is_func(first[i]) ? 1 : 0;
    if (count == 0 || count > 0xFFFFFFu)
        return;
    // Kept outside the engine heaps: symbols are read from crash paths and the allocator.
    const size_t bytes = count * sizeof(CrsymFunc);
    void* table = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (table == MAP_FAILED)
        return;
    CrsymFunc* funcs = static_cast<CrsymFunc*>(table);
    u32 n = 0;
    for (size_t i = 0; i < total; ++i)
        if (is_func(first[i]))
            funcs[n++] = CrsymFunc{uintptr_t(first[i].st_value), uintptr_t(first[i].st_size), first[i].st_name};
    std::sort(funcs, funcs + n, [](const CrsymFunc& a, const CrsymFunc& b) { return a.start < b.start; });
    m.funcs = funcs;
    m.func_count = n;
    m.funcs_bytes = bytes;
}

void crsym_load(CrsymModule& m, const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st{};
    if (fstat(fd, &st) != 0 || st.st_size < off_t(sizeof(Elf64_Ehdr))) {
        close(fd);
        return;
    }
    void* image = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (image == MAP_FAILED)
        return;
    m.image = static_cast<const u8*>(image);
    m.image_size = size_t(st.st_size);
    crsym_read_tables(m);
}

// The module record of a loaded module, read on first use; null when the table is full.
CrsymModule* crsym_module(const link_map* lm)
{
    for (u32 i = 0; i < g_crsym_module_count; ++i)
        if (g_crsym_modules[i].key == lm)
            return &g_crsym_modules[i];
    if (g_crsym_module_count >= CrsymMaxModules)
        return nullptr;
    CrsymModule& m = g_crsym_modules[g_crsym_module_count++];
    m = CrsymModule{};
    m.key = lm;
    m.bias = uintptr_t(lm->l_addr);
    crsym_load(m, lm->l_name && lm->l_name[0] ? lm->l_name : "/proc/self/exe");
    return &m;
}

// The function containing a link-time address.
const CrsymFunc* crsym_find(const CrsymModule& m, uintptr_t at)
{
    const CrsymFunc* begin = m.funcs;
    const CrsymFunc* it = std::upper_bound(begin, begin + m.func_count, at,
                                           [](uintptr_t a, const CrsymFunc& f) { return a < f.start; });
    if (it == begin)
        return nullptr;
    // Aliases share a start; any of them whose size covers the address will do.
    const uintptr_t start = (it - 1)->start;
    for (; it != begin && (it - 1)->start == start; --it)
        if (at - start < ((it - 1)->size ? (it - 1)->size : 1))
            return it - 1;
    return nullptr;
}

void crsym_copy(char* dst, size_t size, const char* src)
{
    size_t i = 0;
    for (; src[i] && i + 1 < size; ++i)
        dst[i] = src[i];
    dst[i] = 0;
}

bool crsym_ident(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

bool crsym_ends_with(const char* s, size_t len, const char* tail)
{
    const size_t n = std::strlen(tail);
    return len >= n && std::memcmp(s + len - n, tail, n) == 0;
}

// Cuts a demangled name to the name alone: no argument list, qualifiers, clone suffix or
// return type.
void crsym_name_only(char* s)
{
    size_t len = std::strlen(s);
    // " [clone .constprop.0]" and the like.
    while (len && s[len - 1] == ']') {
        const char* clone = nullptr;
        for (const char* p = s; (p = std::strstr(p, " [clone ")); ++p)
            clone = p;
        if (!clone)
            break;
        len = size_t(clone - s);
        s[len] = 0;
    }
    for (bool cut = true; cut;) {
        cut = false;
        for (const char* q : {" const", " volatile", " &&", " &", " noexcept"}) {
            if (crsym_ends_with(s, len, q)) {
                len -= std::strlen(q);
                s[len] = 0;
                cut = true;
            }
        }
    }
    if (len && s[len - 1] == ')') {
        int depth = 0;
        for (size_t i = len; i-- > 0;) {
            if (s[i] == ')') {
                ++depth;
            } else if (s[i] == '(' && --depth == 0) {
                len = i;
                s[len] = 0;
                break;
            }
        }
    }
    // A template function's return type stands before the last space outside brackets.
    int depth = 0;
    size_t name_at = 0;
    for (size_t i = 0; i < len; ++i) {
        if (std::strncmp(s + i, "operator", 8) == 0 && (i == 0 || !crsym_ident(s[i - 1])) && !crsym_ident(s[i + 8])) {
            if (s[i + 8] == ' ')
                break; // "operator new", a conversion: the rest is the operator's own
            // The operator's own signs ("<<", "()", "[]") are no brackets.
            i += 8;
            while (i < len && std::strchr("<>=!+-*/%^&|~,()[]", s[i]))
                ++i;
            --i;
            continue;
        }
        const char c = s[i];
        if (c == '<' || c == '(')
            ++depth;
        else if (c == '>' || c == ')')
            --depth;
        else if (c == ' ' && depth == 0)
            name_at = i + 1;
    }
    if (name_at)
        std::memmove(s, s + name_at, len - name_at + 1);
}

} // namespace

__attribute__((noinline)) u32 crash_walk(uintptr_t* out, u32 max, u32 skip)
{
    if (!out || max == 0)
        return 0;
    CrsymWalk w{out, max, skip + 1, 0, 0, true, 0};
    _Unwind_Backtrace(crsym_walk_step, &w);
    volatile u32 count = w.count;
    return count;
}

u32 crash_walk_from(const crash::ExceptionContext& context, uintptr_t* out, u32 max)
{
    if (!out || max == 0 || context.pc == 0)
        return 0;
    CrsymWalk w{out, max, 0, 0, context.pc, false, 0};
    _Unwind_Backtrace(crsym_walk_step, &w);
    return w.found ? w.count : 0;
}

bool crash_lookup(uintptr_t address, bool return_address, CrashSymbol* out)
{
    if (!out)
        return false;
    *out = CrashSymbol{};
    if (address == 0)
        return false;
    const uintptr_t probe = return_address ? address - 1 : address;
    Dl_info info{};
    link_map* lm = nullptr;
    if (!dladdr1(reinterpret_cast<void*>(probe), &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm)
        return false;
    out->has_module = true;
    out->module_offset = address - uintptr_t(info.dli_fbase);
    if (!crsym_lock())
        return false;
    CrsymModule* m = crsym_module(lm);
    const char* raw = nullptr;
    uintptr_t start = 0;
    if (m && m->func_count) {
        if (const CrsymFunc* f = crsym_find(*m, probe - m->bias)) {
            raw = m->strtab + f->name;
            start = f->start + m->bias;
        }
    }
    if (!raw && info.dli_sname && info.dli_saddr) {
        raw = info.dli_sname;
        start = uintptr_t(info.dli_saddr);
    }
    if (raw) {
        int status = -1;
        char* plain = raw[0] == '_' && raw[1] == 'Z' ? abi::__cxa_demangle(raw, nullptr, nullptr, &status) : nullptr;
        crsym_copy(out->name, sizeof(out->name), plain && status == 0 ? plain : raw);
        std::free(plain);
        crsym_name_only(out->name);
        out->displacement = address - start;
    }
    if (m && m->lines.line)
        crash_line_for(m->lines, probe - m->bias, out->file, sizeof(out->file), &out->line);
    crsym_unlock();
    return raw != nullptr;
}

} // namespace tarnel::os
