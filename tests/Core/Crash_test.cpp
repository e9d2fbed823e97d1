// The crash handler: exception names and descriptions, stack walks and symbols, the assertion
// dialog, and the reports of real crashes (death tests).
#include "Core/log/Assert.h"
#include "Core/base/CoreObject.h"
#include "Core/log/Crash.h"
#include "Core/log/Log.h"
#include "Core/log/MessageBox.h"
#include "Core/mem/mem_Heap.h"
#include "Core/mem/mem_Tracker.h"
#include "Core/mt/mt_Thread.h"
#include "LogRecorder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>

// Functions the optimiser must not see into (or must not optimise at all), in each compiler's terms.
#if defined(__clang__)
#define CRASH_TEST_OPAQUE __attribute__((noinline, optnone))
// Clang has no noipa, so both macros fall back to optnone there; it is accepted only together with
// noinline.
#define CRASH_TEST_UNOPTIMISED __attribute__((noinline, optnone))
#else
// noipa stops GCC from inlining, cloning or analysing the function across its callers, while the
// body itself is still optimised.
#define CRASH_TEST_OPAQUE __attribute__((noipa))
// At O0 a loop keeps its single call instruction. Unrolling would make several, each with its own
// return address, and that address shows in a stack walk.
#define CRASH_TEST_UNOPTIMISED __attribute__((noinline, optimize("O0")))
#endif

using namespace tarnel;
using test::RecordingOutput;

namespace tarnel_crash_test {

// Declared ahead because the constructor hands this to a function that must be defined outside the
// class, where it can be kept opaque.
struct CrashPureBase;
void crash_test_call_run(CrashPureBase* b);
struct CrashPureBase {
    // While this constructor runs, the object's dynamic type is still CrashPureBase, even inside a
    // CrashPureDerived. The virtual call made from here therefore finds the pure entry and not the
    // derived override.
    CrashPureBase() { crash_test_call_run(this); }
    virtual ~CrashPureBase() = default;
    virtual void run() = 0;
};
// Opaque to the optimiser, which would otherwise see the pure call coming. The classes have
// external linkage so that the optimiser cannot know every class that overrides run.
CRASH_TEST_OPAQUE void crash_test_call_run(CrashPureBase* b)
{
    // Dispatched through the table of the class under construction, so it ends in the C++
    // runtime's pure-call handler.
    b->run();
}
// The override only makes the class concrete, so that the test can create one; the pure call
// happens earlier, while the base is being built.
struct CrashPureDerived : CrashPureBase {
    void run() override {}
};


} // namespace tarnel_crash_test

namespace {

// Writes every line to standard error, where a death test looks for it.
class CrashStderrOutput final : public log::Output {
public:
    bool open() override { return true; }
    bool close() override { return true; }
    // Plain prints, such as the frames of a call stack, have no level mark and no channel.
    void print(const char* text) override { put("", nullptr, text); }
    void note(const char* channel, const char* text) override { put("[i] ", channel, text); }
    void warning(const char* channel, const char* text) override { put("[W] ", channel, text); }
    void error(const char* channel, const char* text) override { put("[E] ", channel, text); }
    void fatal(const char* channel, const char* text) override { put("[F] ", channel, text); }

    // Meant for the body of a death test, which runs in a child process: the added output and the
    // opened session vanish with the child. add_output gets nothing but the id, so the class is
    // registered under it first.
    static void install()
    {
        const u32 id = core::hash_string("CrashStderrOutput");
        log::OutputFactory::register_class(id, []() -> log::Output* { return new CrashStderrOutput; });
        log::add_output(id);
        log::enable_output(id, true);
        log::session_open();
    }

private:
    static void put(const char* level, const char* channel, const char* text)
    {
        // With a channel the line reads "[E] app> text", the form the abort and pure-call reports
        // are matched against; a null channel leaves out the "> " too. No newline is added, since
        // the text brings its own.
        std::fprintf(stderr, "%s%s%s%s", level, channel ? channel : "", channel ? "> " : "", text);
        // The process may end right after this line, so nothing may wait in a buffer.
        std::fflush(stderr);
    }
};

// Gives each case an open log session whose lines land in RecordingOutput, where they can be
// counted by level.
class CrashLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::set_verbosity(4);
        RecordingOutput::install();
        log::session_open();
        // Cleared after the session opens, so that lines written by the opening don't enter a
        // case's counts.
        RecordingOutput::clear();
    }
    void TearDown() override { log::session_close(); }
};

// Functions whose names the tests look for; kept out of line so that each has its own frame.
__attribute__((noinline)) u32 crash_test_print_here()
{
    const u32 n = crash::print_call_stack(64, 0);
    // Work after the call keeps it from becoming a tail call. As a tail call it would reuse this
    // function's frame, and the name the test expects first would be missing from the walk.
    asm volatile("" ::: "memory");
    return n;
}

// Appears in the expected text as the first frame, with crash_test_walk_both as the second;
// renaming either breaks WalkStack.
__attribute__((noinline)) void crash_test_walk_into(char* text, u32 size)
{
    crash::walk_stack(text, size, 0);
    asm volatile("" ::: "memory");
}

volatile int g_crash_two = 2; // a loop bound the optimiser cannot unroll

// The pointers are volatile, not the characters: every pass of the loop has to load its target
// afresh.
char* volatile g_crash_walk_text[2];
volatile u32 g_crash_walk_size[2];

// Walks into both texts from one call site, so that both see the same frames: the targets come
// from memory and the function is not optimised, so the loop keeps its one call.
CRASH_TEST_UNOPTIMISED void crash_test_walk_both(char* whole, u32 whole_size, char* cut, u32 cut_size)
{
    // The caller's frame is printed with its offset into the function, which depends on the call
    // site. Two separate calls would print two offsets, and the cut text would no longer be a
    // prefix of the whole one.
    g_crash_walk_text[0] = whole;
    g_crash_walk_size[0] = whole_size;
    g_crash_walk_text[1] = cut;
    g_crash_walk_size[1] = cut_size;
    // Pass 0 fills the whole text and pass 1 the cut one.
    for (int i = 0; i < g_crash_two; ++i) {
        crash_test_walk_into(g_crash_walk_text[i], g_crash_walk_size[i]);
        asm volatile("" ::: "memory");
    }
}

// A named frame between the test and the allocator, which the tracker's recorded stack must
// contain.
__attribute__((noinline)) void* crash_test_allocate(mem::Allocator* a)
{
    void* p = a->alloc(64);
    asm volatile("" ::: "memory");
    return p;
}

// A template instance for the symbol test: its name must come out as crash_test_twice<int>,
// without the return type or the argument list.
template <class T>
__attribute__((noinline)) T crash_test_twice(T v)
{
    return v + v;
}

// The address sanitizer handles faults itself once our handler passes them on.
#if defined(__SANITIZE_ADDRESS__)
#define CRASH_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature check is nested rather than joined with &&, because a preprocessor that lacks
// __has_feature could not parse the whole condition.
#define CRASH_TEST_ASAN 1
#endif
#endif
#ifndef CRASH_TEST_ASAN
// Always defined in the end, as 0 or 1, so it is tested with #if and not with #ifdef.
#define CRASH_TEST_ASAN 0
#endif

// Volatile, so the compiler can't know the pointer is null and replace the store with a trap or
// drop it. The write has to fault at address 0, which the report prints.
int* volatile g_crash_null = nullptr;
// Loaded at run time, which keeps the division from being folded or diagnosed while compiling.
volatile int g_crash_zero = 0;
volatile int g_crash_stop = 0;

// The faults below are wanted: the undefined-behaviour checks must let them reach the hardware.
__attribute__((noinline, no_sanitize("undefined"))) void crash_test_write_null()
{
    *g_crash_null = 1;
}

// Returns the quotient so that the caller can use it; an unused result would let the compiler
// remove the division.
__attribute__((noinline, no_sanitize("undefined"))) int crash_test_divide(int n)
{
    // An integer division by zero raises SIGFPE with FPE_INTDIV on x86, which the mapping names
    // INT_DIVIDE_BY_ZERO.
    return n / g_crash_zero;
}

// Called with 0 it counts upwards and the stack runs out first: each frame takes at least 512
// bytes, so a 256 KiB stack is gone within 512 calls.
__attribute__((noinline)) int crash_test_recurse(int n)
{
    volatile char pad[512];
    pad[0] = char(n);
    // The stop value is 0, so this compares n with -1, which a count from 0 doesn't meet before
    // the stack ends. The exit exists for the compiler, which can't prove the recursion endless
    // because the bound is volatile.
    if (n == g_crash_stop - 1)
        return 0;
    // Adding pad[0] after the call returns keeps every frame alive; a plain tail call could be
    // turned into a loop that uses no stack.
    return crash_test_recurse(n + 1) + pad[0];
}

// The message box as the window layer would show it, answering what the test chose.
struct BoxSeen {
    // Stays 0 when no box was opened, which is how the silent cases are checked.
    int calls = 0;
    std::string title, text;
    core::BoxKind kind = core::BoxKind::error_ok;
    // Set by a case before it triggers the assertion. The default lets the program go on, so a
    // case that forgets to choose doesn't end the test run.
    core::BoxAnswer answer = core::BoxAnswer::ignore;
};
// Global because the hook is a plain function without a context argument; the fixture resets it
// for every case.
BoxSeen g_box;

core::BoxAnswer crash_test_box(const char* title, const char* text, core::BoxKind kind)
{
    // Counts and copies before answering, so a case can inspect the box after the assertion has
    // returned.
    ++g_box.calls;
    g_box.title = title;
    g_box.text = text;
    g_box.kind = kind;
    return g_box.answer;
}

// Runs a case with the crash log started, the box enabled and crash_test_box answering in place of
// a window, then puts the process state back.
class AssertionDialog : public CrashLog {
protected:
    void SetUp() override
    {
        CrashLog::SetUp();
        // Read before init, since afterwards it would be true in either case. TearDown stops the
        // crash log only if this fixture started it.
        _crash_was_initialized = crash::instance().initialized;
        ASSERT_TRUE(crash::init());
        const char* display = std::getenv("DISPLAY");
        // Kept apart from the text, because an unset DISPLAY and an empty one must be restored
        // differently.
        _had_display = display != nullptr;
        // Copied into a string: the pointer from getenv may no longer be valid once setenv below
        // replaces the variable.
        _display = display != nullptr ? display : "";
        // Gives the case a DISPLAY even on a machine without one. The hook answers the box, so no
        // window has to open there.
        setenv("DISPLAY", ":99", 1);
        core::set_message_box_hook(crash_test_box);
        core::core().set_smoke_test(false);
        // Switched on explicitly so that the dialog cases behave alike in debug and release
        // builds; TearDown turns it off again under NDEBUG.
        crash::set_assertion_box(true);
        g_box = BoxSeen{};
    }
    void TearDown() override
    {
        // Removed first, so that no later assertion in the process reaches the test's hook.
        core::set_message_box_hook(nullptr);
        core::core().set_smoke_test(false);
#ifdef NDEBUG
        crash::set_assertion_box(false);
#endif
        // The handlers and the display go back to what the case found: a later case that saves
        // the handlers before it starts the crash log must find its own, not this case's.
        if (!_crash_was_initialized)
            crash::uninit();
        if (_had_display)
            setenv("DISPLAY", _display.c_str(), 1);
        else
            unsetenv("DISPLAY");
        // The base comes last: uninit above writes a line to the log, which needs the session
        // still open.
        CrashLog::TearDown();
    }

private:
    bool _crash_was_initialized = false;
    bool _had_display = false;
    std::string _display;
};

} // namespace

TEST(ExceptionName, names_the_known_codes_and_calls_the_rest_unknown)
{
    // The table also holds codes without a name. 0xC0000095 lies between two named neighbours and
    // must still give Unknown, so a lookup by range would fail here.
    const struct {
        u32 code;
        const char* name;
    } cases[] = {
        {0x80000001u, "GUARD_PAGE"},
        {0x80000002u, "DATATYPE_MISALIGNMENT"},
        {0x80000003u, "BREAKPOINT"},
        {0x80000004u, "SINGLE_STEP"},
        {0xC0000005u, "ACCESS_VIOLATION"},
        {0xC0000006u, "IN_PAGE_ERROR"},
        {0xC0000008u, "INVALID_HANDLE"},
        {0xC000001Du, "ILLEGAL_INSTRUCTION"},
        {0xC0000025u, "NONCONTINUABLE_EXCEPTION"},
        {0xC0000026u, "INVALID_DISPOSITION"},
        {0xC000008Cu, "ARRAY_BOUNDS_EXCEEDED"},
        {0xC000008Du, "FLT_DENORMAL_OPERAND"},
        {0xC000008Eu, "FLT_DIVIDE_BY_ZERO"},
        {0xC000008Fu, "FLT_INEXACT_RESULT"},
        {0xC0000090u, "FLT_INVALID_OPERATION"},
        {0xC0000091u, "FLT_OVERFLOW"},
        {0xC0000092u, "FLT_STACK_CHECK"},
        {0xC0000093u, "FLT_UNDERFLOW"},
        {0xC0000094u, "INT_DIVIDE_BY_ZERO"},
        {0xC0000096u, "PRIV_INSTRUCTION"},
        {0xC00000FDu, "STACK_OVERFLOW"},
        {0xC0000095u, "Unknown"},
        {0u, "Unknown"},
        {0xE06D7363u, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(crash::exception_name(c.code), c.name) << std::hex << c.code;
}

// Checks two steps in a row: os::crash_code_for_signal turns signal, code and stack flag into an
// exception code, and exception_name turns that into text.
TEST(ExceptionName, maps_signals_and_their_codes)
{
    const struct {
        int signal, code;
        // Tells whether the fault counts as a stack overflow. The same SIGSEGV with SEGV_MAPERR
        // gives ACCESS_VIOLATION without it and STACK_OVERFLOW with it.
        bool stack;
        const char* name;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, "ACCESS_VIOLATION"},
        {SIGSEGV, SEGV_ACCERR, false, "ACCESS_VIOLATION"},
        {SIGSEGV, SEGV_MAPERR, true, "STACK_OVERFLOW"},
        {SIGBUS, BUS_ADRALN, false, "DATATYPE_MISALIGNMENT"},
        {SIGBUS, BUS_ADRERR, false, "IN_PAGE_ERROR"},
        {SIGBUS, BUS_OBJERR, false, "IN_PAGE_ERROR"},
        {SIGILL, ILL_ILLOPN, false, "ILLEGAL_INSTRUCTION"},
        {SIGILL, ILL_ILLOPC, false, "ILLEGAL_INSTRUCTION"},
        {SIGILL, ILL_PRVOPC, false, "PRIV_INSTRUCTION"},
        {SIGILL, ILL_PRVREG, false, "PRIV_INSTRUCTION"},
        {SIGFPE, FPE_INTDIV, false, "INT_DIVIDE_BY_ZERO"},
        {SIGFPE, FPE_INTOVF, false, "Unknown"},
        {SIGFPE, FPE_FLTDIV, false, "FLT_DIVIDE_BY_ZERO"},
        {SIGFPE, FPE_FLTOVF, false, "FLT_OVERFLOW"},
        {SIGFPE, FPE_FLTUND, false, "FLT_UNDERFLOW"},
        {SIGFPE, FPE_FLTRES, false, "FLT_INEXACT_RESULT"},
        {SIGFPE, FPE_FLTINV, false, "FLT_INVALID_OPERATION"},
        {SIGFPE, FPE_FLTSUB, false, "ARRAY_BOUNDS_EXCEEDED"},
        {SIGTRAP, TRAP_BRKPT, false, "BREAKPOINT"},
        {SIGTRAP, SI_KERNEL, false, "BREAKPOINT"}, // int3 on x86
        {SIGTRAP, SI_TKILL, false, "BREAKPOINT"},  // raised
        {SIGTRAP, TRAP_TRACE, false, "SINGLE_STEP"},
        {SIGSEGV, SI_USER, false, "Unknown"}, // sent, not a fault
    };
    for (const auto& c : cases)
        EXPECT_STREQ(crash::exception_name(os::crash_code_for_signal(c.signal, c.code, c.stack)), c.name)
            << "signal " << c.signal << " code " << c.code;
}

TEST(DescribeException, writes_the_sentence_of_each_kind)
{
    // A real function's entry serves as the crash address, so its symbol ends the sentence. The
    // address 0x10 resolves to nothing and is printed as a @codeAddress of 16 digits instead.
    const uintptr_t in_fn = uintptr_t(&crash_test_write_null);
    const uintptr_t nowhere = 0x10;
    const struct {
        u32 code, params;
        // access and data become params[0] and params[1]: the kind of access (0 reads, 1 writes, 8
        // executes) and the address touched. That address is padded to 8 digits but not cut:
        // 0x1234 prints as 0x00001234, while 0x123456789AB keeps its 11 digits.
        uintptr_t access, data, at;
        const char* text;
    } cases[] = {
        {0xC0000005u, 2, 1, 0, in_fn,
         "Access violation in thread \"unknown\" writing to address 0x00000000! @summary Crash: ACCESS_VIOLATION "
         "(anonymous namespace)::crash_test_write_null"},
        {0xC0000005u, 2, 0, 0x1234, in_fn,
         "Access violation in thread \"unknown\" reading from address 0x00001234! @summary Crash: ACCESS_VIOLATION "
         "(anonymous namespace)::crash_test_write_null"},
        {0xC0000005u, 2, 8, 0x123456789AB, nowhere,
         "Access violation in thread \"unknown\" executing protected address 0x123456789ab! @summary Crash: "
         "ACCESS_VIOLATION @codeAddress 0x0000000000000010"},
        {0xC0000005u, 2, 77, 0, in_fn, // an access kind out of the table says nothing
         "Access violation in thread \"unknown\" address 0x00000000! @summary Crash: ACCESS_VIOLATION "
         "(anonymous namespace)::crash_test_write_null"},
        {0xC0000005u, 1, 1, 0, in_fn, // too few parameters: the generic sentence
         "An unhandled exception of type ACCESS_VIOLATION occurred in thread \"unknown\"! @summary "
         "ACCESS_VIOLATION Exception (anonymous namespace)::crash_test_write_null"},
        {0xC0000094u, 0, 0, 0, nowhere,
         "An unhandled exception of type INT_DIVIDE_BY_ZERO occurred in thread \"unknown\"! @summary "
         "INT_DIVIDE_BY_ZERO Exception @codeAddress 0x0000000000000010"},
        {0x12345678u, 0, 0, 0, in_fn,
         "An unhandled exception of type Unknown occurred in thread \"unknown\"! @summary Unknown Exception "
         "(anonymous namespace)::crash_test_write_null"},
    };
    for (const auto& c : cases) {
        crash::ExceptionRecord rec;
        rec.code = c.code;
        // Decides the sentence together with the code: an access violation with one parameter
        // falls back to the generic form, even though both values are filled in.
        rec.param_count = c.params;
        rec.params[0] = c.access;
        rec.params[1] = c.data;
        char text[1024];
        crash::describe_exception(&rec, "unknown", c.at, text, sizeof(text));
        EXPECT_STREQ(text, c.text);
    }
    // Cut and terminated at size - 1.
    crash::ExceptionRecord rec;
    rec.code = 0xC0000094u;
    // Room for 11 characters and the terminator, so the sentence stops after "An unhandle".
    char small[12];
    crash::describe_exception(&rec, "unknown", nowhere, small, sizeof(small));
    EXPECT_STREQ(small, "An unhandle");
}

TEST(Symbols, resolve_name_displacement_file_and_line)
{
    crash::AddressInfo info;
    // The entry point itself, hence a displacement of exactly 0 below.
    info.address = uintptr_t(&crash_test_write_null);
    ASSERT_TRUE(crash::format_symbol(&info));
    EXPECT_STREQ(info.symbol, "(anonymous namespace)::crash_test_write_null");
    EXPECT_EQ(info.displacement, 0u);
    EXPECT_NE(info.module_offset, 0u);
    EXPECT_NE(std::strstr(info.file, "Crash_test.cpp"), nullptr) << info.file;
    EXPECT_GT(info.line, 0u);

    // Templates and namespaces keep their names; arguments and return types go.
    info = crash::AddressInfo{};
    // One byte past the entry must still belong to the same function, now with a displacement of
    // 1. resolve_address returns how many addresses it resolved.
    info.address = uintptr_t(&crash_test_twice<int>) + 1;
    ASSERT_EQ(crash::resolve_address(&info, 0), 1);
    EXPECT_STREQ(info.symbol, "(anonymous namespace)::crash_test_twice<int>");
    EXPECT_EQ(info.displacement, 1u);
    EXPECT_EQ(crash_test_twice(2), 4);

    // A function of a shared library that exports its names.
    info = crash::AddressInfo{};
    // Needs no debug information for the name; only the symbol is checked, as file and line may be
    // unavailable for a system library.
    info.address = uintptr_t(&std::abort);
    ASSERT_TRUE(crash::format_symbol(&info));
    EXPECT_STREQ(info.symbol, "abort");
}

TEST(Symbols, address_zero_and_unknown_addresses_do_not_resolve)
{
    crash::AddressInfo info;
    // Filled beforehand to tell "left alone" from "cleared". format_symbol with address 0 fails
    // without touching the fields, whereas resolve_address on 0x10 fails and empties symbol, file
    // and line.
    std::strcpy(info.symbol, "kept");
    info.line = 5;
    EXPECT_FALSE(crash::format_symbol(&info));
    EXPECT_STREQ(info.symbol, "kept");
    EXPECT_EQ(info.line, 5u);

    info.address = 0x10;
    EXPECT_EQ(crash::resolve_address(&info, 0), 0);
    EXPECT_STREQ(info.symbol, "");
    EXPECT_STREQ(info.file, "");
    EXPECT_EQ(info.line, 0u);
}

TEST_F(CrashLog, print_call_stack_starts_at_its_caller)
{
    const u32 n = crash_test_print_here();
    // Needs two frames at least, because prints[1] is read further down.
    EXPECT_GT(n, 1u);
    const auto prints = RecordingOutput::of_level('p');
    // One print per frame, so the count returned must match the recorded lines. It is an ASSERT
    // because the indexing below depends on it.
    ASSERT_EQ(prints.size(), n);
    // Call stacks in the log use a rule of 70 dashes; walk_stack, which fills the dialog's text,
    // uses 130.
    const std::string rule(70, '-');
    const std::string& first = prints[0].text;
    // rfind with position 0 looks at the start only, so this is a "begins with" test.
    EXPECT_EQ(first.rfind(rule + "\n(anonymous namespace)::crash_test_print_here() +", 0), 0u) << first;
    EXPECT_NE(first.find("  at  "), std::string::npos) << first;
    EXPECT_NE(first.find("Crash_test.cpp:"), std::string::npos) << first;
    EXPECT_EQ(first.back(), '\n');
    // The caller follows.
    EXPECT_NE(prints[1].text.find("print_call_stack_starts_at_its_caller"), std::string::npos) << prints[1].text;
}

TEST_F(CrashLog, print_call_stack_keeps_to_the_frame_count)
{
    // A count of zero must print nothing at all, not even the rule.
    EXPECT_EQ(crash::print_call_stack(0, 0), 0u);
    EXPECT_TRUE(RecordingOutput::of_level('p').empty());
    // The real stack is deeper than two frames, so the limit alone decides the number.
    EXPECT_EQ(crash::print_call_stack(2, 0), 2u);
    EXPECT_EQ(RecordingOutput::of_level('p').size(), 2u);
}

TEST(WalkStack, writes_the_frames_and_cuts_to_the_buffer)
{
    const std::string rule(130, '-');
    // From room for nothing but the terminator up to the full buffer. Size 64 cuts inside the
    // first rule of 130 dashes; 200 cuts within the frame line after it.
    const u32 sizes[] = {1, 2, 64, 200, 1024};
    for (u32 size : sizes) {
        char whole[8192];
        char cut[1024];
        // Marks every byte, so that a write past the given size shows up as a missing '#'.
        std::memset(cut, '#', sizeof(cut));
        crash_test_walk_both(whole, sizeof(whole), cut, size);
        const std::string all = whole;
        ASSERT_EQ(all.rfind(rule + "\n(anonymous namespace)::crash_test_walk_into() +", 0), 0u) << all;
        // The leading newline proves that the second frame starts on a line of its own.
        EXPECT_NE(all.find("\n" + rule + "\n(anonymous namespace)::crash_test_walk_both() +"), std::string::npos);
        // A text cut to size holds size - 1 characters of the whole: none for size 1, 63 dashes
        // for size 64.
        EXPECT_EQ(std::string(cut), all.substr(0, size - 1)) << "size " << size;
        // Starts at size because the terminator belongs at or before size - 1. For 1024 there is
        // nothing left to check.
        for (u32 i = size; i < sizeof(cut); ++i)
            ASSERT_EQ(cut[i], '#') << "byte " << i << " written past size " << size;
    }
}

TEST(CaptureStack, stores_return_addresses_from_the_caller_on)
{
    uintptr_t frames[4] = {};
    // With 0 as the last argument the first entry is already the return address into this test
    // body; capture_stack itself doesn't appear.
    const u32 n = crash::capture_stack(frames, 4, 0);
    ASSERT_EQ(n, 4u);
    crash::AddressInfo info;
    info.address = frames[0];
    ASSERT_TRUE(crash::format_symbol(&info));
    EXPECT_NE(std::strstr(info.symbol, "stores_return_addresses_from_the_caller_on"), nullptr) << info.symbol;
    // Zero capacity stores nothing and returns 0.
    EXPECT_EQ(crash::capture_stack(frames, 0, 0), 0u);
}

TEST(CaptureStack, the_allocation_tracker_records_real_frames)
{
    mem::HeapAllocator a("CrashTracked");
    // Tracking is on for this one allocation only; it is switched off before the lookup and the
    // symbol work that follow.
    mem::set_tracking(true);
    void* p = crash_test_allocate(&a);
    mem::set_tracking(false);
    const mem::AllocRecord* r = mem::Tracker::find(&a, p);
    ASSERT_TRUE(r);
    bool named = false;
    // Any frame with the helper's name will do: how many allocator frames lie above it isn't fixed
    // by this test.
    for (uintptr_t frame : r->alloc_stack) {
        crash::AddressInfo info;
        info.address = frame;
        if (crash::resolve_address(&info, 0) && std::strstr(info.symbol, "crash_test_allocate"))
            named = true;
    }
    EXPECT_TRUE(named);
    // Freed last, so the record is read while its block is still live.
    a.free(p);
}

TEST_F(CrashLog, init_runs_once_and_uninit_restores_the_previous_handlers)
{
    struct sigaction mine {
    }, seen{};
    // Stands for a handler the program had before the crash log started; uninit must bring back
    // exactly this one.
    mine.sa_handler = [](int) {};
    sigemptyset(&mine.sa_mask);
    struct sigaction before {};
    // The handler found at the start is saved here and put back on the last line, so later cases
    // don't inherit the dummy.
    sigaction(SIGFPE, &mine, &before);

    // Starts from a stopped crash log, so that the first init does the work. What uninit logs is
    // cleared before the count.
    crash::uninit();
    RecordingOutput::clear();
    ASSERT_TRUE(crash::init());
    ASSERT_TRUE(crash::init());
    EXPECT_TRUE(crash::instance().initialized);
    // Two successful inits, one note: the second call finds the log running and does nothing more.
    EXPECT_EQ(RecordingOutput::of_level('i').size(), 1u);
    sigaction(SIGFPE, nullptr, &seen);
    EXPECT_NE(seen.sa_handler, mine.sa_handler);
    // SA_ONSTACK makes the handler run on the alternate stack. After a stack overflow the normal
    // one has no room left for it.
    EXPECT_TRUE(seen.sa_flags & SA_ONSTACK);
    stack_t alt{};
    // A null first argument only queries the alternate stack. SS_DISABLE in the answer would mean
    // that none is installed.
    sigaltstack(nullptr, &alt);
    EXPECT_FALSE(alt.ss_flags & SS_DISABLE);
    EXPECT_GE(alt.ss_size, 32768u);

    crash::uninit();
    EXPECT_FALSE(crash::instance().initialized);
    sigaction(SIGFPE, nullptr, &seen);
    EXPECT_EQ(seen.sa_handler, mine.sa_handler);
    EXPECT_EQ(RecordingOutput::of_level('i').back().text, "uninitialized\n");
    sigaction(SIGFPE, &before, nullptr);
}

TEST_F(AssertionDialog, shows_the_assertion_and_answers_ignore_and_retry)
{
    g_box.answer = core::BoxAnswer::ignore;
    // False tells the caller to go on without breaking into a debugger.
    EXPECT_FALSE(crash::assertion_dialog("x > 0", "needs x", "Core/Thing.cpp", 12, false, nullptr));
    ASSERT_EQ(g_box.calls, 1);
    EXPECT_EQ(g_box.title, "Assertion FAILED!");
    EXPECT_EQ(g_box.kind, core::BoxKind::abort_retry_ignore);
    const std::string& t = g_box.text;
    EXPECT_EQ(t.rfind("Assertion Failed!\nProgram:", 0), 0u) << t;
    EXPECT_NE(t.find("File: Core/Thing.cpp\nLine: 12\n\nExpression: x > 0\nMessage: needs x\n"), std::string::npos)
        << t;
    // The dashes show that a call stack from walk_stack is part of the text.
    EXPECT_NE(t.find(std::string(130, '-')), std::string::npos) << t;
    const std::string tail = "\n\n(Press Retry to debug the application)";
    EXPECT_EQ(t.substr(t.size() - tail.size()), tail);

    // Without a message there is no message line. Retry breaks only into an attached debugger.
    g_box.answer = core::BoxAnswer::retry;
    EXPECT_FALSE(crash::assertion_dialog("y", "", "a.cpp", 1, false, nullptr));
    EXPECT_EQ(g_box.calls, 2);
    EXPECT_EQ(g_box.text.find("Message:"), std::string::npos);
}

TEST_F(AssertionDialog, silent_and_smoke_test_assertions_show_no_box)
{
    // Here the silent argument alone suppresses the box; the next call isn't silent and relies on
    // the smoke-test switch instead.
    EXPECT_FALSE(crash::assertion_dialog("x", "", "a.cpp", 1, true, nullptr));
    core::core().set_smoke_test(true);
    EXPECT_FALSE(crash::assertion_dialog("x", "", "a.cpp", 1, false, nullptr));
    EXPECT_EQ(g_box.calls, 0);
}

TEST_F(AssertionDialog, is_what_a_failed_assertion_asks)
{
    g_box.answer = core::BoxAnswer::ignore;
    int reached = 0;
    // Fails because reached is still 0. The increment after it proves that Ignore lets execution
    // continue past the macro.
    TARNEL_ASSERT_MSG(reached == 1, "from the macro");
    ++reached;
    EXPECT_EQ(reached, 1);
    ASSERT_EQ(g_box.calls, 1);
    EXPECT_NE(g_box.text.find("Expression: reached == 1\nMessage: from the macro\n"), std::string::npos);
}

// A release build opens no box: each failing site says its line (and call stack) once, however
// often it fails, and the program goes on after every failure.
TEST_F(AssertionDialog, without_the_box_each_site_is_logged_once_and_the_program_goes_on)
{
    crash::set_assertion_box(false);
    // Should a box be asked after all, this answer would end the process with code 22, so the
    // mistake couldn't pass quietly.
    g_box.answer = core::BoxAnswer::abort;
    int passed = 0;
    // Three rounds over two failing sites make six failures but only two logged lines.
    for (int frame = 0; frame < 3; ++frame) {
        TARNEL_ASSERT_MSG(passed < 0, "every frame");
        TARNEL_ASSERT(passed < -1);
        ++passed;
    }
    EXPECT_EQ(passed, 3);
    EXPECT_EQ(g_box.calls, 0);
    u32 every_frame = 0, other = 0;
    for (const test::LogLine& l : RecordingOutput::of_level('p')) {
        const std::string text = l.text;
        // The comparison adds 0 or 1, so the sum counts matching lines and a repeated report would
        // show as 2 or more.
        every_frame += text.find("*** Assert failure ***  \"passed < 0, every frame\"") != std::string::npos;
        other += text.find("*** Assert failure ***  \"passed < -1\"") != std::string::npos;
    }
    EXPECT_EQ(every_frame, 1u);
    EXPECT_EQ(other, 1u);
    EXPECT_FALSE(crash::assertion_dialog("x", "", "a.cpp", 1, false, nullptr));
    EXPECT_EQ(g_box.calls, 0);
    // With the box on again every failure is asked.
    crash::set_assertion_box(true);
    g_box.answer = core::BoxAnswer::ignore;
    // The same site fails twice and asks twice: the once-per-site rule holds only while the box is
    // off.
    for (int frame = 0; frame < 2; ++frame)
        TARNEL_ASSERT(passed < 0);
    EXPECT_EQ(g_box.calls, 2);
}

TEST_F(AssertionDialog, abort_ends_the_process_with_22)
{
    // The statement runs in a child process, so the changed answer and the exit don't affect this
    // one.
    EXPECT_EXIT(
        {
            g_box.answer = core::BoxAnswer::abort;
            crash::assertion_dialog("x", "", "a.cpp", 1, false, nullptr);
        },
        ::testing::ExitedWithCode(22), "");
}

TEST(CrashReport, a_null_write_ends_with_13_and_the_report_in_the_log)
{
    // With terminate on, the handler writes its report and exits with 13 instead of dying by the
    // signal. The output is installed before the fault so that the report reaches standard error.
    // The pattern wants the faulting function as the first frame and this test as the next, so
    // frames of the handler itself must not show.
    EXPECT_EXIT(
        {
            CrashStderrOutput::install();
            crash::init();
            crash::set_terminate_on_exception(true);
            crash_test_write_null();
        },
        ::testing::ExitedWithCode(13),
        "\\*\\*\\*\\*\\* Unhandled exception \\*\\*\\*\\*\\*\nSummary: ACCESS_VIOLATION\nDescription: Access violation "
        "in thread \"unknown\" writing to address 0x00000000! @summary Crash: ACCESS_VIOLATION "
        "\\(anonymous namespace\\)::crash_test_write_null\n\n-+\n\\(anonymous namespace\\)::crash_test_write_null\\(\\) "
        "\\+ 0x[0-9A-F]+  [^\n]*Crash_test.cpp:[0-9]+\n-+\n[^\n]*a_null_write_ends_with_13");
}

TEST(CrashReport, a_runaway_recursion_is_reported_from_the_signal_stack)
{
    // The handler can run here only on its alternate stack. The fault arrives as a SIGSEGV but is
    // reported under STACK_OVERFLOW, so it gets the generic sentence and no address.
    EXPECT_EXIT(
        {
            CrashStderrOutput::install();
            crash::init();
            crash::set_terminate_on_exception(true);
            crash_test_recurse(0);
        },
        ::testing::ExitedWithCode(13),
        "Summary: STACK_OVERFLOW\nDescription: An unhandled exception of type STACK_OVERFLOW occurred in thread "
        "\"unknown\"! @summary STACK_OVERFLOW Exception \\(anonymous namespace\\)::crash_test_recurse\n\n-+\n"
        "[^\n]*crash_test_recurse\\(\\)");
}

// An alternate signal stack belongs to one thread, so the one that serves the main thread is no
// help to the worker, which needs its own.
TEST(CrashReport, a_runaway_recursion_on_a_worker_thread_is_reported_too)
{
    struct Recurse : mt::Runnable {
        void run() override { crash_test_recurse(0); }
    };
    // The small stack ends the recursion quickly. The main thread only pauses, so the exit with 13
    // has to come from the worker's crash; without one the child would wait forever.
    EXPECT_EXIT(
        {
            CrashStderrOutput::install();
            crash::init();
            crash::set_terminate_on_exception(true);
            static Recurse recurse;
            static mt::Thread worker("deep");
            worker.set_stack_size(256 * 1024);
            worker.start(&recurse);
            for (;;)
                pause();
        },
        ::testing::ExitedWithCode(13), "Summary: STACK_OVERFLOW\n");
}

TEST(CrashReport, without_terminate_the_default_action_follows)
{
#if CRASH_TEST_ASAN
    // GTEST_SKIP returns from the test, so the death test below is compiled but not run under the
    // sanitizer.
    GTEST_SKIP() << "the address sanitizer's own fault handler is the action that follows, and it exits";
#endif
    // The report is still written first; then the signal's default action ends the child, which is
    // why a signal and not an exit code is expected.
    EXPECT_EXIT(
        {
            CrashStderrOutput::install();
            crash::init();
            crash::set_terminate_on_exception(false);
            crash_test_write_null();
        },
        ::testing::KilledBySignal(SIGSEGV), "Summary: ACCESS_VIOLATION");
}

TEST(CrashReport, a_division_by_zero_is_named)
{
    // Printing the quotient keeps the division from being optimised away.
    EXPECT_EXIT(
        {
            CrashStderrOutput::install();
            crash::init();
            crash::set_terminate_on_exception(true);
            std::printf("%d", crash_test_divide(7));
        },
        ::testing::ExitedWithCode(13), "Summary: INT_DIVIDE_BY_ZERO\n");
}

TEST(CrashReport, abort_logs_its_line_and_the_call_stack)
{
    // SIGABRT is number 6 on Linux, hence the 6 in the logged line. The pattern also fixes the
    // order: the line, the call stack, then a report under the name BREAKPOINT.
    EXPECT_EXIT(
        {
            CrashStderrOutput::install();
            crash::init();
            crash::set_terminate_on_exception(true);
            std::abort();
        },
        ::testing::ExitedWithCode(13),
        "\\[E\\] app> abort\\( 6 \\) called\n-+\n[^\n]*\n(.*\n)*\\*\\*\\*\\*\\* Unhandled exception \\*\\*\\*\\*\\*\n"
        "Summary: BREAKPOINT\n");
}

TEST(CrashReport, a_pure_virtual_call_logs_its_line)
{
    // Creating d is what kills the child: its base constructor makes the pure call. The d.run()
    // after it would reach the harmless override and isn't executed.
    EXPECT_EXIT(
        {
            CrashStderrOutput::install();
            crash::init();
            crash::set_terminate_on_exception(true);
            tarnel_crash_test::CrashPureDerived d;
            d.run();
        },
        ::testing::ExitedWithCode(13), "\\[E\\] app> pure-function call\n");
}
