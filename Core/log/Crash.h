// The crash handler, call stacks and symbols.
//
// Contract: crash::init (main thread, early at start-up) installs the process-wide hooks: the
// fault signals (segmentation fault, bus error, illegal instruction, arithmetic fault, trap) are
// reported from an alternate signal stack, so a stack overflow is reported too; abort and pure
// virtual calls log their line and call stack. Reports go to the engine log only. crash::uninit
// puts the previous hooks back. The stack functions work on the calling thread's stack, use
// fixed local buffers and allocate nothing from the engine heaps; symbols of a module are read
// from its ELF file the first time an address in it is looked up. Without a symbol table an
// address shows as a number. Local variables are not printed: frames only.
// The assertion handler is installed before other threads run; until then run_assert_handler
// answers false.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::crash {

// One resolved stack address.
struct AddressInfo {
    uintptr_t address = 0;       // input
    uintptr_t displacement = 0;  // from the start of the symbol
    uintptr_t module_offset = 0; // from the load address of its module
    char symbol[128] = {};       // undecorated name (no arguments), at most 127 characters
    char file[128] = {};         // source path, at most 127 characters
    u32 line = 0;
};

// Registers of the faulting frame.
struct ExceptionContext {
    uintptr_t pc = 0, sp = 0, fp = 0;
};

// A fault as the signal handler saw it. Codes are those the name table knows
// (0xC0000005 access violation, ...); an access violation carries the access kind (0 read,
// 1 write, 8 execute) and the data address as its two parameters.
struct ExceptionRecord {
    u32 code = 0;
    uintptr_t address = 0; // code address
    u32 param_count = 0;
    uintptr_t params[2] = {};
    int signal = 0;
    ExceptionContext context;
};

// summary, description, code addresses, address count, record, user data.
using ReportCallback = void (*)(const char*, const char*, const uintptr_t*, u32, const ExceptionRecord*, void*);
// expression, message, file, line, silent, user data -> true to break into the debugger.
using AssertHandler = bool (*)(const char*, const char*, const char*, int, bool, void*);

class HandlerBase {
public:
    virtual ~HandlerBase() = default;
};

class Handler : public HandlerBase {
public:
    bool initialized = false;
    ReportCallback report_callback = nullptr;
    void* report_user_data = nullptr;
    AssertHandler assert_callback = nullptr;
    void* assert_user_data = nullptr;
    u32 stack_guarantee = 0x8000; // the least size of the signal stack
};

Handler& instance();

// Installs the hooks once; false (and the warning "failed to initialize") when the system refuses.
bool init();
void uninit();
// Ends the process with exit code 13 after a crash report.
void set_terminate_on_exception(bool on);
bool terminate_on_exception();

// "ACCESS_VIOLATION", ...; "Unknown" for a code not in the table.
const char* exception_name(u32 code);
// The crash description sentence, cut and terminated at size - 1.
void describe_exception(const ExceptionRecord* record, const char* thread, uintptr_t code_address, char* text,
                        u32 size);
// The report of one fault, run by the signal handler on the faulting thread: guarded against
// re-entry, ends the process with exit code 13 when terminate_on_exception is set, else returns
// so that the previous handling follows.
void on_exception(const ExceptionRecord* record);
// The default report: the headline, summary, description and the frames.
void report_unhandled(const char* summary, const char* description, const uintptr_t* addresses, u32 count,
                      const ExceptionRecord* record, void* user_data);
// Runtime failure handlers: log the line and call stack, break, end with exit code 13.
[[noreturn]] void on_pure_call();
[[noreturn]] void on_abort(int signal);
// The assertion dialog that init installs (through the window layer's message box). Without
// the box (release builds) it shows nothing and answers false: the report is in the log.
bool assertion_dialog(const char* expression, const char* message, const char* file, int line, bool silent,
                      void* user_data);
// Whether the assertion dialog may open its box: on in debug builds, off in release builds.
void set_assertion_box(bool on);
bool assertion_box();
// Whether the report of a failed assertion that is not silent prints the call stack after its line:
// on until turned off. A program that feeds hostile input on purpose turns it off: there a failed
// assertion is the expected refusal of bad data, and symbolising a stack would cost more than the
// input does.
void set_assertion_stacks(bool on);
bool assertion_stacks();
// Whether a failed assertion at file:line is reported: always while the box may open or a handler
// other than the dialog is installed; otherwise the first time at each site only, so that an
// assertion failing every frame says its line once. Called by the reporter under its own flag.
bool first_report_of_site(const char* file, int line);

// Prints at most frame_count frames of the current stack through log::print after skipping
// skip frames besides its own; returns the number printed.
u32 print_call_stack(u32 frame_count, u32 skip);
// Writes the current stack as text into buffer (size bytes, cut to fit, always terminated).
void walk_stack(char* buffer, u32 size, u32 skip);
// Stores at most count return addresses after dropping skip + 1 frames; returns the number stored.
u32 capture_stack(uintptr_t* addresses, u32 count, u32 skip);
// Fills the record for its address; false for address 0 (record untouched) or without a symbol.
bool format_symbol(AddressInfo* info);
// As format_symbol: 1 when a symbol was found, else 0. flag is unused.
int resolve_address(AddressInfo* info, int flag);
// Prints a list of code addresses; the first code_count of them are where code faulted rather
// than return addresses.
void print_frames(const uintptr_t* addresses, u32 count, u32 code_count = 0);

// Installs the assertion handler (null removes it).
void set_assert_handler(AssertHandler handler, void* user_data);
// Asks the installed handler; false when none is installed.
bool run_assert_handler(const char* expression, const char* message, const char* file, int line, bool silent);

} // namespace tarnel::crash

// What the crash handler needs of the operating system (Platform/posix/crash_*.cpp).
namespace tarnel::os {

struct CrashSymbol {
    uintptr_t module_offset = 0;
    uintptr_t displacement = 0;
    bool has_module = false;
    char name[256] = {}; // undecorated, name only
    char file[128] = {};
    u32 line = 0;
};

// Alternate signal stack of the calling thread and the signal handlers; false when refused.
bool crash_install_hooks(u32 signal_stack_size);
void crash_remove_hooks();
// The alternate signal stack of a thread the engine started: a fault on it (a stack overflow
// included) then reaches the handlers with a stack to run on. thread_enter maps it (nothing
// when it cannot), thread_leave unmaps it; both are called on the thread itself.
void crash_thread_enter();
void crash_thread_leave();
// Stores the return addresses of the current stack, skipping its own frame and skip more.
u32 crash_walk(uintptr_t* out, u32 max, u32 skip);
// Inside a signal handler: stores the faulting frame's pc, then the return addresses below it;
// 0 when the faulting frame is not found.
u32 crash_walk_from(const crash::ExceptionContext& context, uintptr_t* out, u32 max);
// Symbol (and, where known, file and line) of a code address; return_address looks up the call
// before it. False without a symbol (module_offset is still filled when the module is known).
bool crash_lookup(uintptr_t address, bool return_address, CrashSymbol* out);
// The exception code of a signal and its si_code.
u32 crash_code_for_signal(int signal, int code, bool stack_fault);
// Raises a breakpoint trap.
void crash_break();
// Asks the system now (not the answer kept at first use) whether a debugger is attached.
bool crash_debugger_attached_now();

} // namespace tarnel::os
