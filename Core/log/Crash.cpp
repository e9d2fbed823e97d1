// The crash handler: reports, the assertion dialog and the call-stack printers. The signal
// handlers, the stack walker and the symbol tables live in the platform layer.
#include "Core/log/Crash.h"

#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/log/MessageBox.h"
#include "Core/base/OsServices.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarnel::crash {

namespace {

// A crash, a pure call and an abort end the process with 13, while Abort in the assertion box ends
// it with 22, so the exit status alone tells the two apart.
constexpr int CrashExitCode = 13;
constexpr int CrashAbortExitCode = 22;
constexpr u32 CrashReportFrames = 64;
constexpr u32 CrashDescriptionSize = 1024;
// Both limits below size arrays on the caller's stack: on a 64-bit target 128 frames take 1024
// bytes and 256 frames take 2048.
constexpr u32 CrashPrintFrameLimit = 128;
constexpr u32 CrashWalkFrameLimit = 256;
// The report runs on the signal stack: elfutils' line-table reader alone keeps up to some 128 KB
// of rows on it. Only the pages touched are committed.
constexpr u32 CrashSignalStackSize = 512 * 1024;
// How long a thread that crashed while another reports waits for that report to end.
constexpr u32 CrashReportWaitMs = 30000;

// Built at compile time, so the rule line is ready even for a report made before static
// initializers have run. Printers cut it to length with a "%.*s" precision, which must not ask for
// more than the 130 dashes held here.
struct CrashDashes {
    char text[131];
    constexpr CrashDashes() : text{}
    {
        for (int i = 0; i < 130; ++i)
            text[i] = '-';
        text[130] = 0;
    }
};
constexpr CrashDashes g_crash_dashes;

Handler g_crash_handler;

#ifdef NDEBUG
// The box setting decides more than the dialog: while it is on, first_report_of_site lets repeated
// failures of one site through, and while it is off it filters them.
std::atomic<bool> g_assert_box{false};
#else
std::atomic<bool> g_assert_box{true};
#endif
// Constant-initialized, so that a static initializer elsewhere may turn it off.
constinit std::atomic<bool> g_assert_stacks{true};

// The sites that reported an assertion while the box is off: file text and line, open addressing
// on their hash. A full table reports every further site (their count is bounded by the code).
struct AssertSite {
    const char* file;
    int line;
};
constexpr u32 AssertSiteCount = 1024;
// Neither the table nor its count is atomic. report_assertion reaches them only after taking its
// in-progress flag, which keeps two threads from inserting at once; another caller would need the
// same exclusion.
AssertSite g_assert_sites[AssertSiteCount];
u32 g_assert_site_used = 0;
// While this is false, on_exception comes back to its caller after the report instead of ending
// the process.
std::atomic<bool> g_crash_terminate{false};
// The id of the thread writing a report, 0 when none is.
std::atomic<u32> g_crash_report_owner{0};

// Appends formatted pieces to a fixed text; what does not fit is cut, the text stays terminated.
struct CrashText {
    char* buf;
    u32 size;
    u32 len = 0;

    CrashText(char* b, u32 s) : buf(b), size(s)
    {
        if (buf && size)
            buf[0] = 0;
    }
    // len stays below size, and once it reaches size - 1 further pieces are dropped at once. With
    // size 8 and len 5, adding "wxyz" leaves room for two characters and the terminator: vsnprintf
    // answers 4, which is not below 3, so len becomes 7 and the text ends in "wx".
    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!buf || size == 0 || len + 1 >= size)
            return;
        va_list args;
        va_start(args, fmt);
        const int n = std::vsnprintf(buf + len, size - len, fmt, args);
        va_end(args);
        // A formatting error may leave partial output behind, so the text is terminated again at
        // its old end and len stays as it was.
        if (n < 0)
            buf[len] = 0;
        else if (u32(n) >= size - len)
            len = size - 1;
        else
            len += u32(n);
    }
};

// Cuts to size - 1 characters: "abcdef" into 4 bytes gives "abc". A null src gives an empty text.
void crash_copy_cut(char* dst, u32 size, const char* src)
{
    if (!dst || size == 0)
        return;
    u32 i = 0;
    for (; src && src[i] && i + 1 < size; ++i)
        dst[i] = src[i];
    dst[i] = 0;
}

// One frame in the line form of the stack printers; dashes is the length of its rule line.
void crash_format_frame(CrashText& t, uintptr_t address, bool return_address, int dashes, bool rule_always)
{
    os::CrashSymbol s;
    // return_address tells the lookup that the address is where a call comes back to, which can
    // already belong to the next source line or function, rather than the instruction itself.
    const bool found = os::crash_lookup(address, return_address, &s);
    if (found || rule_always)
        t.add("%.*s\n", dashes, g_crash_dashes.text);
    if (found)
        t.add("%s() +%llX  at", s.name, (unsigned long long)s.displacement);
    else
        t.add("%08llX", (unsigned long long)address);
    if (s.line)
        t.add("  %s:%u", s.file, s.line);
    t.add("\n");
}

} // namespace

Handler& instance()
{
    return g_crash_handler;
}

// Calling it again while initialized changes nothing. Otherwise it installs its own assertion and
// report callbacks, replacing a handler given to set_assert_handler earlier, so a custom handler
// has to be set after this call.
bool init()
{
    Handler& h = g_crash_handler;
    if (h.initialized)
        return true;
    // stack_guarantee can only raise the size: a guarantee of 64 KB still gives 512 KB, one of 1
    // MB gives 1 MB.
    const u32 stack_size = h.stack_guarantee > CrashSignalStackSize ? h.stack_guarantee : CrashSignalStackSize;
    if (!os::crash_install_hooks(stack_size)) {
        log::warning("DebugManager", "failed to initialize\n");
        return false;
    }
    h.assert_callback = assertion_dialog;
    h.assert_user_data = nullptr;
    h.report_callback = report_unhandled;
    h.report_user_data = nullptr;
    // Set last, after the hooks and callbacks are in place, because on_exception and
    // assertion_dialog test it before they do their work.
    h.initialized = true;
    log::note("DebugManager", "initialized\n");
    return true;
}

// The callbacks stay in the handler. The cleared flag is what keeps on_exception from calling the
// report callback and assertion_dialog from opening its box.
void uninit()
{
    Handler& h = g_crash_handler;
    if (!h.initialized)
        return;
    os::crash_remove_hooks();
    h.initialized = false;
    log::note("DebugManager", "uninitialized\n");
}

void set_terminate_on_exception(bool on)
{
    g_crash_terminate.store(on);
}
bool terminate_on_exception()
{
    return g_crash_terminate.load();
}

// Answers string literals, so the crash path can use the name without allocating or freeing
// anything.
const char* exception_name(u32 code)
{
    switch (code) {
    case 0x80000001u: return "GUARD_PAGE";
    case 0x80000002u: return "DATATYPE_MISALIGNMENT";
    case 0x80000003u: return "BREAKPOINT";
    case 0x80000004u: return "SINGLE_STEP";
    case 0xC0000005u: return "ACCESS_VIOLATION";
    case 0xC0000006u: return "IN_PAGE_ERROR";
    case 0xC0000008u: return "INVALID_HANDLE";
    case 0xC000001Du: return "ILLEGAL_INSTRUCTION";
    case 0xC0000025u: return "NONCONTINUABLE_EXCEPTION";
    case 0xC0000026u: return "INVALID_DISPOSITION";
    case 0xC000008Cu: return "ARRAY_BOUNDS_EXCEEDED";
    case 0xC000008Du: return "FLT_DENORMAL_OPERAND";
    case 0xC000008Eu: return "FLT_DIVIDE_BY_ZERO";
    case 0xC000008Fu: return "FLT_INEXACT_RESULT";
    case 0xC0000090u: return "FLT_INVALID_OPERATION";
    case 0xC0000091u: return "FLT_OVERFLOW";
    case 0xC0000092u: return "FLT_STACK_CHECK";
    case 0xC0000093u: return "FLT_UNDERFLOW";
    case 0xC0000094u: return "INT_DIVIDE_BY_ZERO";
    case 0xC0000096u: return "PRIV_INSTRUCTION";
    case 0xC00000FDu: return "STACK_OVERFLOW";
    default: return "Unknown";
    }
}

// Writes one line with a "@summary" part that names the symbol, or gives the raw code address when
// the lookup finds none. A null record leaves the text empty. A call through a null function
// pointer has code address 0, which format_symbol refuses, so that text ends in "@codeAddress
// 0x0000000000000000".
void describe_exception(const ExceptionRecord* record, const char* thread, uintptr_t code_address, char* text, u32 size)
{
    if (!text || size == 0)
        return;
    CrashText t(text, size);
    if (!record)
        return;
    if (!thread)
        thread = "";
    const char* name = exception_name(record->code);
    AddressInfo info;
    info.address = code_address;
    const bool known = format_symbol(&info);
    // params[0] is the kind of access and params[1] the data address, hence the check for two
    // parameters. Kind 1 with address 0x10 reads "writing to address 0x00000010!"; a kind other
    // than 0, 1 or 8 leaves the access words out.
    if (record->code == 0xC0000005u && record->param_count >= 2) {
        const uintptr_t kind = record->params[0] > 9 ? 9 : record->params[0];
        const char* access = kind == 0   ? "reading from "
                             : kind == 1 ? "writing to "
                             : kind == 8 ? "executing protected "
                                         : "";
        const unsigned long data = (unsigned long)record->params[1];
        if (known)
            t.add("Access violation in thread \"%s\" %saddress 0x%08lx! @summary Crash: %s %s", thread, access, data,
                  name, info.symbol);
        else
            t.add("Access violation in thread \"%s\" %saddress 0x%08lx! @summary Crash: %s @codeAddress 0x%016llX",
                  thread, access, data, name, (unsigned long long)code_address);
    } else if (known) {
        t.add("An unhandled exception of type %s occurred in thread \"%s\"! @summary %s Exception %s", name, thread,
              name, info.symbol);
    } else {
        t.add("An unhandled exception of type %s occurred in thread \"%s\"! @summary %s Exception @codeAddress "
              "0x%016llX",
              name, thread, name, (unsigned long long)code_address);
    }
}

// The owner id admits one report at a time. A second thread polls every 10 ms, for about 30
// seconds at most, so that its own exit does not cut off the running report. Both paths then reach
// the terminate check.
void on_exception(const ExceptionRecord* record)
{
    const u32 self = os::current_thread_id();
    u32 owner = 0;
    // On failure the exchange loads the holder's id into owner. If that is this same thread, the
    // report itself crashed, and waiting for it to end would only run into the time limit, so the
    // loop below is skipped.
    if (!g_crash_report_owner.compare_exchange_strong(owner, self)) {
        // A crash while a report is written: never report twice. Another thread's report is
        // let finish before the process goes down.
        os::debugger_output("Crash in the exception handler. Oh crap...\n");
        for (u32 waited = 0; owner != self && g_crash_report_owner.load() != 0 && waited < CrashReportWaitMs;
             waited += 10)
            os::sleep_ms(10);
    } else {
        if (record) {
            const char* summary = exception_name(record->code);
            char description[CrashDescriptionSize];
            describe_exception(record, "unknown", record->address, description, sizeof(description));
            uintptr_t addresses[CrashReportFrames];
            // The walk starts at the faulting frame; without it the list is the code address alone.
            u32 count = os::crash_walk_from(record->context, addresses, CrashReportFrames);
            if (count == 0)
                count = 1;
            // The recorded code address takes the first place whatever the walk found there, which
            // is why report_unhandled passes a code_count of 1 to print_frames.
            addresses[0] = record->address;
            Handler& h = g_crash_handler;
            if (h.initialized && h.report_callback)
                h.report_callback(summary, description, addresses, count, record, h.report_user_data);
        }
        // Releasing the owner lets waiting threads leave their loop, and lets a later crash be
        // reported when the process is not terminated.
        g_crash_report_owner.store(0);
    }
    if (g_crash_terminate.load())
        os::exit_now(CrashExitCode);
}

void report_unhandled(const char* summary, const char* description, const uintptr_t* addresses, u32 count,
                      const ExceptionRecord* record, void* user_data)
{
    (void)record;
    (void)user_data;
    log::print("***** Unhandled exception *****\nSummary: %s\nDescription: %s\n\n", summary ? summary : "",
               description ? description : "");
    print_frames(addresses, count, 1);
}

void on_pure_call()
{
    log::error("app", "pure-function call\n");
    print_call_stack(64, 0);
    os::crash_break();
    // Keeps the process from going on should the break above return, as after a debugger continues
    // it.
    os::exit_now(CrashExitCode);
}

void on_abort(int signal)
{
    log::error("app", "abort( %i ) called\n", signal);
    print_call_stack(64, 0);
    os::crash_break();
    os::exit_now(CrashExitCode);
}

// The answer travels back through run_assert_handler and report_assertion to the assertion macro,
// where true means trap at the failing site. With a debugger attached that happens at once,
// without text or box.
bool assertion_dialog(const char* expression, const char* message, const char* file, int line, bool silent,
                      void* user_data)
{
    (void)user_data;
    if (silent)
        return false;
    if (os::debugger_attached())
        return true;
    if (!g_crash_handler.initialized)
        return false;

    char text[4096];
    CrashText t(text, sizeof(text));
    char program[256];
    crash_copy_cut(program, sizeof(program), core::core().executable_path());
    t.add("Assertion Failed!\n");
    t.add("Program:%s\n", program);
    t.add("File: %s\n", file ? file : "");
    t.add("Line: %i\n\n", line);
    t.add("Expression: %s\n", expression ? expression : "");
    if (message && message[0])
        t.add("Message: %s\n", message);
    // Each frame takes at least 140 characters here (130 dashes, 8 address digits, two line ends),
    // so at most seven whole frames fit.
    char stack[1024];
    walk_stack(stack, sizeof(stack), 2);
    t.add("%s\n", stack);

    if (core::core().smoke_test_flag() || !g_assert_box.load())
        return false;
    t.add("\n(Press Retry to debug the application)");
    switch (core::show_message_box("Assertion FAILED!", text, core::BoxKind::abort_retry_ignore)) {
    case core::BoxAnswer::abort: os::exit_now(CrashAbortExitCode);
    // Breaking without a debugger would only crash the program, so Retry goes on then.
    case core::BoxAnswer::retry: return os::crash_debugger_attached_now();
    default: return false;
    }
}

void set_assertion_box(bool on)
{
    g_assert_box.store(on);
}
bool assertion_box()
{
    return g_assert_box.load();
}

void set_assertion_stacks(bool on)
{
    g_assert_stacks.store(on);
}
bool assertion_stacks()
{
    return g_assert_stacks.load();
}

bool first_report_of_site(const char* file, int line)
{
    // With the box on, or with a handler other than assertion_dialog installed, every failure
    // counts as a first one, so a custom handler sees repeats too.
    if (g_assert_box.load() || g_crash_handler.assert_callback != assertion_dialog)
        return true;
    if (file == nullptr)
        file = "";
    // FNV-1a over the file text, with the line mixed into the start value so that sites of one
    // file spread over the table.
    u32 h = 2166136261u ^ u32(line);
    for (const char* c = file; *c != 0; ++c)
        h = (h ^ u8(*c)) * 16777619u;
    for (u32 probe = 0; probe < AssertSiteCount; ++probe) {
        // Linear probing that wraps: a site hashing to slot 1023 tries slot 0 next. Overflow of h
        // + probe does no harm, since 1024 divides the 32-bit range evenly.
        AssertSite& s = g_assert_sites[(h + probe) % AssertSiteCount];
        if (s.file == nullptr) {
            // Insertion stops at 1023 entries, so one slot stays empty and ends the search for an
            // unknown site. Known sites are still found and filtered then.
            if (g_assert_site_used + 1 >= AssertSiteCount)
                return true;
            // The pointer is kept, not the text, so file must live as long as the program, as the
            // __FILE__ literals of the assertion macros do.
            s.file = file;
            s.line = line;
            ++g_assert_site_used;
            return true;
        }
        // Compared as text because the same path can be a different literal in each translation
        // unit.
        if (s.line == line && std::strcmp(s.file, file) == 0)
            return false;
    }
    return true;
}

// ----------------------------------------------------------------------------- call stacks
__attribute__((noinline)) u32 print_call_stack(u32 frame_count, u32 skip)
{
    if (frame_count == 0)
        return 0;
    uintptr_t frames[CrashPrintFrameLimit];
    const u32 want = frame_count < CrashPrintFrameLimit ? frame_count : CrashPrintFrameLimit;
    // Kept out of tail position so that this frame is the one skipped.
    volatile u32 count = os::crash_walk(frames, want, skip + 1);
    for (u32 i = 0; i < count; ++i) {
        char line[512];
        CrashText t(line, sizeof(line));
        crash_format_frame(t, frames[i], true, 70, false);
        // The line goes in as an argument, since a symbol such as operator% would otherwise be
        // read as a format directive.
        log::print("%s", line);
    }
    return count;
}

// skip counts the frames above this function; the added 1 accounts for this one. The loop stops
// looking up symbols as soon as the buffer is full, and an empty walk leaves an empty text.
__attribute__((noinline)) void walk_stack(char* buffer, u32 size, u32 skip)
{
    if (!buffer || size == 0)
        return;
    CrashText t(buffer, size);
    uintptr_t frames[CrashWalkFrameLimit];
    volatile u32 count = os::crash_walk(frames, CrashWalkFrameLimit, skip + 1);
    for (u32 i = 0; i < count && t.len + 1 < size; ++i)
        crash_format_frame(t, frames[i], true, 130, true);
}

__attribute__((noinline)) u32 capture_stack(uintptr_t* addresses, u32 count, u32 skip)
{
    if (!addresses || count == 0)
        return 0;
    volatile u32 stored = os::crash_walk(addresses, count, skip + 1);
    return stored;
}

// Treats the address as the instruction itself, not as a return address. Apart from a null info or
// address 0, which are refused untouched, the result fields are cleared first, so nothing stale
// remains when the lookup fails.
bool format_symbol(AddressInfo* info)
{
    if (!info || info->address == 0)
        return false;
    info->symbol[0] = 0;
    info->file[0] = 0;
    info->line = 0;
    info->displacement = 0;
    info->module_offset = 0;
    os::CrashSymbol s;
    const bool found = os::crash_lookup(info->address, false, &s);
    // Filled before the found test, so a caller still gets the offset within the module when the
    // answer is false.
    if (s.has_module)
        info->module_offset = s.module_offset;
    if (!found)
        return false;
    info->displacement = s.displacement;
    crash_copy_cut(info->symbol, sizeof(info->symbol), s.name);
    if (s.line) {
        info->line = s.line;
        crash_copy_cut(info->file, sizeof(info->file), s.file);
    }
    return true;
}

int resolve_address(AddressInfo* info, int flag)
{
    (void)flag;
    return format_symbol(info) ? 1 : 0;
}

// The first code_count entries are looked up as exact instruction addresses, the rest as return
// addresses. An entry without a symbol name prints its offset in the module, or the raw address
// when no module is known.
void print_frames(const uintptr_t* addresses, u32 count, u32 code_count)
{
    if (!addresses)
        return;
    for (u32 i = 0; i < count; ++i) {
        os::CrashSymbol s;
        const bool found = os::crash_lookup(addresses[i], i >= code_count, &s) && s.name[0];
        if (!found) {
            log::print("0x%08llX\n", (unsigned long long)(s.has_module ? s.module_offset : addresses[i]));
            continue;
        }
        char line[512];
        CrashText t(line, sizeof(line));
        t.add("%.*s\n", 130, g_crash_dashes.text);
        if (s.displacement != 0 && s.line)
            t.add("%s() + 0x%08llX  %s:%u\n", s.name, (unsigned long long)s.displacement, s.file, s.line);
        else if (s.displacement != 0)
            t.add("%s() + 0x%08llX\n", s.name, (unsigned long long)s.displacement);
        else
            t.add("%s()  %s:%u\n", s.name, s.file, s.line);
        log::print("%s", line);
    }
}

// ------------------------------------------------------------------------ assertion handler
void set_assert_handler(AssertHandler handler, void* user_data)
{
    g_crash_handler.assert_callback = handler;
    g_crash_handler.assert_user_data = handler ? user_data : nullptr;
}

bool run_assert_handler(const char* expression, const char* message, const char* file, int line, bool silent)
{
    const AssertHandler handler = g_crash_handler.assert_callback;
    if (!handler)
        return false;
    return handler(expression, message, file, line, silent, g_crash_handler.assert_user_data);
}

} // namespace tarnel::crash
