// Stack walks and symbols on Linux: the unwinder of the C++ runtime walks the stack (through
// signal frames too); dladdr finds an address's module; elfutils (libdwfl) reads the module's
// ELF symbol table, static functions included, so no symbol needs to be exported, and its DWARF
// line table for file and line; abi::__cxa_demangle undecorates.
#include "Core/log/Crash.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <link.h>
#include <sched.h>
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

// ------------------------------------------------------------------------------- modules
// elfutils reads each module's symbol table (static functions included, so no symbol needs to
// be exported) and its DWARF line table; a module is reported to the session on first use. Only
// the module's own file is read: separate debugging files (the system's /usr/lib/debug) would
// cost a report their loading and change its text from one machine to the next.
int crsym_own_file_only(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word, char**)
{
    return -1;
}

const Dwfl_Callbacks g_crsym_callbacks = {dwfl_linux_proc_find_elf, crsym_own_file_only, nullptr, nullptr};

struct CrsymModule {
    const void* key = nullptr;     // the loader's record of the module
    Dwfl_Module* module = nullptr; // null when elfutils could not read it
};

constexpr u32 CrsymMaxModules = 64;
CrsymModule g_crsym_modules[CrsymMaxModules];
u32 g_crsym_module_count = 0;
Dwfl* g_crsym_session = nullptr;
std::atomic<bool> g_crsym_busy{false};

// The session is shared by every thread; a thread that cannot have it soon (one that crashed
// while holding it, or a long load elsewhere) goes without symbols rather than waiting.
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

void crsym_unlock()
{
    g_crsym_busy.store(false, std::memory_order_release);
}

// The elfutils module of a loaded module, reported on first use; null when the table is full or
// the module has no readable file (the vDSO).
Dwfl_Module* crsym_module(const link_map* lm)
{
    for (u32 i = 0; i < g_crsym_module_count; ++i)
        if (g_crsym_modules[i].key == lm)
            return g_crsym_modules[i].module;
    if (g_crsym_module_count >= CrsymMaxModules)
        return nullptr;
    if (!g_crsym_session)
        g_crsym_session = dwfl_begin(&g_crsym_callbacks);
    if (!g_crsym_session)
        return nullptr;
    CrsymModule& m = g_crsym_modules[g_crsym_module_count++];
    m.key = lm;
    const char* path = lm->l_name && lm->l_name[0] ? lm->l_name : "/proc/self/exe";
    dwfl_report_begin_add(g_crsym_session);
    m.module = dwfl_report_elf(g_crsym_session, path, path, -1, GElf_Addr(lm->l_addr), false);
    dwfl_report_end(g_crsym_session, nullptr, nullptr);
    return m.module;
}

// The line row of a code address: through the address ranges table, or, for a module built
// without one (clang's default), through the first unit whose ranges hold the address.
Dwarf_Line* crsym_line(Dwfl_Module* module, uintptr_t address)
{
    Dwarf_Addr bias = 0;
    Dwarf* dwarf = dwfl_module_getdwarf(module, &bias);
    if (!dwarf)
        return nullptr;
    if (Dwarf_Die* cu = dwfl_module_addrdie(module, address, &bias))
        return dwarf_getsrc_die(cu, address - bias);
    Dwarf_CU* unit = nullptr;
    Dwarf_Die cu;
    while (dwarf_get_units(dwarf, unit, &unit, nullptr, nullptr, &cu, nullptr) == 0)
        if (dwarf_haspc(&cu, address - bias) > 0)
            return dwarf_getsrc_die(&cu, address - bias);
    return nullptr;
}

void crsym_copy(char* dst, size_t size, const char* src)
{
    size_t i = 0;
    for (; src[i] && i + 1 < size; ++i)
        dst[i] = src[i];
    dst[i] = 0;
}

bool crsym_ident(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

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
    Dwfl_Module* m = crsym_module(lm);
    const char* raw = nullptr;
    uintptr_t start = 0;
    if (m) {
        GElf_Off offset = 0;
        GElf_Sym sym;
        raw = dwfl_module_addrinfo(m, probe, &offset, &sym, nullptr, nullptr, nullptr);
        if (raw && !raw[0])
            raw = nullptr;
        start = probe - uintptr_t(offset);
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
    if (Dwarf_Line* row = m ? crsym_line(m, probe) : nullptr) {
        int line = 0;
        const char* file = dwarf_linesrc(row, nullptr, nullptr);
        if (file && dwarf_lineno(row, &line) == 0 && line > 0) {
            crsym_copy(out->file, sizeof(out->file), file);
            out->line = u32(line);
        }
    }
    crsym_unlock();
    return raw != nullptr;
}

} // namespace tarnel::os
