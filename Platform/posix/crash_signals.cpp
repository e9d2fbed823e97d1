// The crash handler's signal hooks on Linux: the alternate signal stack, the fault and abort
// handlers, the pure-virtual-call hook and the translation of signals into exception codes.
#include "Core/log/Crash.h"
#include "Core/base/OsServices.h"
#include "Platform/posix/TracerState.h"

#include <atomic>
#include <csignal>
#include <cxxabi.h>
#include <exception>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace tarnel::os {

namespace {

constexpr int CrashFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
constexpr int CrashSignalCount = 32;
// A fault this close below (or just above) the stack pointer ran out of stack.
constexpr uintptr_t CrashOverflowReach = 64 * 1024;

struct sigaction g_crash_previous[CrashSignalCount];
bool g_crash_saved[CrashSignalCount];
std::atomic<bool> g_crash_hooks_on{false};
void* g_crash_stack_map = nullptr;
size_t g_crash_stack_map_size = 0;
stack_t g_crash_previous_stack{};

// Gives a fault back to what was there before: a handler of the program's, or the default action.
void crash_chain(int sig, siginfo_t* info, void* uctx)
{
    const struct sigaction& prev = g_crash_previous[sig];
    if (g_crash_saved[sig] && (prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
        prev.sa_sigaction(sig, info, uctx);
        return;
    }
    if (g_crash_saved[sig] && !(prev.sa_flags & SA_SIGINFO) && prev.sa_handler != SIG_DFL &&
        prev.sa_handler != SIG_IGN) {
        prev.sa_handler(sig);
        return;
    }
    // The default action: a fault happens again when the handler returns; a sent signal and a
    // trap (which does not repeat) are raised again and arrive once this handler is left.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    if (!info || info->si_code <= 0 || sig == SIGTRAP)
        raise(sig);
}

void crash_fill_record(int sig, siginfo_t* info, void* uctx, crash::ExceptionRecord* rec)
{
    rec->signal = sig;
    const ucontext_t* uc = static_cast<const ucontext_t*>(uctx);
#if defined(__x86_64__)
    if (uc) {
        rec->context.pc = uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
        rec->context.sp = uintptr_t(uc->uc_mcontext.gregs[REG_RSP]);
        rec->context.fp = uintptr_t(uc->uc_mcontext.gregs[REG_RBP]);
    }
#else
    (void)uc;
#endif
    rec->address = rec->context.pc;
    const uintptr_t data = info ? uintptr_t(info->si_addr) : 0;
    bool stack_fault = false;
    if (sig == SIGSEGV && rec->context.sp) {
        const uintptr_t sp = rec->context.sp;
        stack_fault = data < sp + 4096 && data + CrashOverflowReach >= sp;
    }
    rec->code = crash_code_for_signal(sig, info ? info->si_code : 0, stack_fault);
    if (sig == SIGSEGV) {
        uintptr_t access = 9; // not known
#if defined(__x86_64__)
        // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
        if (uc) {
            const auto err = uintptr_t(uc->uc_mcontext.gregs[REG_ERR]);
            access = (err & 0x10) ? 8 : (err & 0x2) ? 1 : 0;
        }
#endif
        rec->param_count = 2;
        rec->params[0] = access;
        rec->params[1] = data;
    }
}

void crash_on_fault(int sig, siginfo_t* info, void* uctx)
{
    const int saved_errno = errno;
    crash::ExceptionRecord rec;
    crash_fill_record(sig, info, uctx, &rec);
    crash::on_exception(&rec);
    crash_chain(sig, info, uctx);
    errno = saved_errno;
}

void crash_on_abort_signal(int sig, siginfo_t*, void*)
{
    crash::on_abort(sig);
}

bool crash_set(int sig, void (*handler)(int, siginfo_t*, void*), bool block_traps)
{
    struct sigaction sa {};
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    // While one report runs, a second fault on the same thread ends the process at once. The
    // abort handler leaves the trap open: it breaks through it.
    for (int s : CrashFaultSignals)
        if (block_traps || s != SIGTRAP)
            sigaddset(&sa.sa_mask, s);
    if (sigaction(sig, &sa, &g_crash_previous[sig]) != 0)
        return false;
    g_crash_saved[sig] = true;
    return true;
}

// Maps an alternate signal stack of at least size bytes for the calling thread and installs it;
// false (nothing mapped) when refused. *map and *map_size receive the mapping.
bool crash_map_signal_stack(size_t size, void** map_out, size_t* map_size, stack_t* previous)
{
    const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    size = size < 32768 ? 32768 : size;
    size = (size + size_t(page) - 1) / size_t(page) * size_t(page);
    // One page below the stack stays inaccessible, so an overrun of the handler faults at once.
    void* map = mmap(nullptr, size + size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return false;
    mprotect(map, size_t(page), PROT_NONE);
    stack_t ss{};
    ss.ss_sp = static_cast<char*>(map) + page;
    ss.ss_size = size;
    ss.ss_flags = 0;
    if (sigaltstack(&ss, previous) != 0) {
        munmap(map, size + size_t(page));
        return false;
    }
    *map_out = map;
    *map_size = size + size_t(page);
    return true;
}

// Puts the thread's previous alternate stack back (or none) and unmaps ours.
void crash_unmap_signal_stack(void* map, size_t map_size, const stack_t& previous)
{
    if (previous.ss_sp != nullptr) {
        sigaltstack(&previous, nullptr);
    } else {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    munmap(map, map_size);
}

thread_local void* t_crash_stack_map = nullptr;
thread_local size_t t_crash_stack_map_size = 0;
thread_local stack_t t_crash_previous_stack{};

} // namespace

void crash_thread_enter()
{
    // As large as the main thread's: a report reads a unit's line table with elfutils, whose
    // reader keeps up to some 128 KB of rows on the stack. Only the pages touched are committed.
    if (t_crash_stack_map == nullptr)
        crash_map_signal_stack(512 * 1024, &t_crash_stack_map, &t_crash_stack_map_size, &t_crash_previous_stack);
}

void crash_thread_leave()
{
    if (t_crash_stack_map == nullptr)
        return;
    crash_unmap_signal_stack(t_crash_stack_map, t_crash_stack_map_size, t_crash_previous_stack);
    t_crash_stack_map = nullptr;
    t_crash_stack_map_size = 0;
}

bool crash_install_hooks(u32 signal_stack_size)
{
    if (g_crash_hooks_on.load())
        return true;
    if (!crash_map_signal_stack(signal_stack_size, &g_crash_stack_map, &g_crash_stack_map_size,
                                &g_crash_previous_stack))
        return false;

    // The unwinder sets itself up on first use; that must not happen inside a signal handler.
    // Symbol tables are read when first needed.
    uintptr_t warm[4];
    crash_walk(warm, 4, 0);

    bool ok = true;
    for (int s : CrashFaultSignals)
        ok = crash_set(s, crash_on_fault, true) && ok;
    ok = crash_set(SIGABRT, crash_on_abort_signal, false) && ok;
    if (!ok) {
        g_crash_hooks_on.store(true);
        crash_remove_hooks();
        return false;
    }
    g_crash_hooks_on.store(true);
    return true;
}

void crash_remove_hooks()
{
    if (!g_crash_hooks_on.exchange(false))
        return;
    for (int s = 0; s < CrashSignalCount; ++s) {
        if (!g_crash_saved[s])
            continue;
        sigaction(s, &g_crash_previous[s], nullptr);
        g_crash_saved[s] = false;
    }
    if (g_crash_stack_map) {
        crash_unmap_signal_stack(g_crash_stack_map, g_crash_stack_map_size, g_crash_previous_stack);
        g_crash_stack_map = nullptr;
        g_crash_stack_map_size = 0;
    }
}

u32 crash_code_for_signal(int signal, int code, bool stack_fault)
{
    // A signal sent by a program rather than raised by a fault names no fault; a raised trap is
    // still a breakpoint.
    if (code <= 0 && signal != SIGTRAP)
        return 0;
    switch (signal) {
    case SIGSEGV: return stack_fault ? 0xC00000FDu : 0xC0000005u;
    case SIGBUS: return code == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
    case SIGILL: return (code == ILL_PRVOPC || code == ILL_PRVREG) ? 0xC0000096u : 0xC000001Du;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return 0xC0000094u;
        case FPE_INTOVF: return 0xC0000095u; // integer overflow: a code the name table does not know
        case FPE_FLTDIV: return 0xC000008Eu;
        case FPE_FLTOVF: return 0xC0000091u;
        case FPE_FLTUND: return 0xC0000093u;
        case FPE_FLTRES: return 0xC000008Fu;
        case FPE_FLTINV: return 0xC0000090u;
        case FPE_FLTSUB: return 0xC000008Cu;
        default: return 0;
        }
    case SIGTRAP: return code == TRAP_TRACE ? 0x80000004u : 0x80000003u;
    default: return 0;
    }
}

void crash_break()
{
    raise(SIGTRAP);
}

bool crash_debugger_attached_now()
{
    return read_tracer_attached();
}

} // namespace tarnel::os

// The runtime's pure-virtual-call hook. Before the crash handler is up it behaves as the
// runtime's own: a line on standard error and terminate. It is declared exactly as the runtime
// header declares it (without noexcept), which clang insists on.
extern "C" void __cxa_pure_virtual()
{
    if (tarnel::os::g_crash_hooks_on.load())
        tarnel::crash::on_pure_call();
    static const char text[] = "pure virtual method called\n";
    if (write(STDERR_FILENO, text, sizeof(text) - 1) < 0) {
    }
    std::terminate();
}
