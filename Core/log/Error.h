// Error codes and the chain of error handlers.
//
// Contract: objects that wrap system services (events, semaphores, threads, runnables) derive
// from ErrorReporter and report a failing call with one single-bit code and a text; the report
// clears the object's `ok` flag and runs the handlers whose mask shares a bit with the code, in
// registration order. The default handler logs the error with the code's name as the channel.
// A fatal report ends the process with exit code 13. Reports may come from any thread; the
// dispatcher is created on first use and its handler list does not change after start-up.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::core {

// Single-bit error codes; bits 0x2 to 0x20 have no name.
enum ErrorCode : u32 {
    UnknownError = 0x1,
    NotFoundError = 0x40,
    TimeoutError = 0x80,
    SystemError = 0x100,
    IOError = 0x200,
    FileError = 0x400,
    FileExistsError = 0x800,
    FileNotFoundError = 0x1000,
    PathNotFoundError = 0x2000,
    FileReadOnlyError = 0x4000,
    FileAccessDeniedError = 0x8000,
    CreateFileError = 0x10000,
    OpenFileError = 0x20000,
    WriteFileError = 0x40000,
    ReadFileError = 0x80000,
    NoThreadAvailableError = 0x100000,
    DataError = 0x200000,
    SyntaxError = 0x400000,
    DataFormatError = 0x800000,
};

// The code's name; "" for 0, an unnamed bit or a combination of bits.
const char* error_name(u32 code);

class ErrorReporter {
public:
    ErrorReporter() = default;
    virtual ~ErrorReporter() = default;
    // Formats the text (2,048 bytes, cut to fit), clears ok and asks the error handlers.
    virtual void report_error(u32 code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    // As report_error through the fatal handlers; ends the process with exit code 13.
    [[noreturn]] virtual void report_fatal(u32 code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    // False after a report that no handler resolved.
    bool ok = true;
};

// Free-standing reports for code without a reporter object.
void report_error(u32 code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void report_fatal(u32 code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Answers of an error handler.
enum ErrorAnswer : int {
    ErrorResolved = 0, // stop; the reporter's ok becomes true again
    ErrorPassOn = 1,   // ask the next matching handler
    ErrorHandled = 2,  // stop; ok stays false
};

class ErrorHandler {
public:
    virtual int on_error(const char* code_name, const char* message) = 0;
    virtual int on_fatal(const char* code_name, const char* message) = 0;
    virtual ~ErrorHandler() = default;
};

// The default handler: an error line on the channel of the code's name (a fatal line for fatals).
class LogErrorHandler final : public ErrorHandler {
public:
    int on_error(const char* code_name, const char* message) override;
    int on_fatal(const char* code_name, const char* message) override;
};

class ErrorHandlers {
public:
    ErrorHandlers();
    virtual ~ErrorHandlers();
    ErrorHandlers(const ErrorHandlers&) = delete;
    ErrorHandlers& operator=(const ErrorHandlers&) = delete;

    // Runs the matching handlers in registration order; ok (may be null) is set when one resolves.
    virtual void dispatch_error(u32 code, const char* message, bool* ok);
    // Asks the first matching handler, then ends the process with exit code 13.
    [[noreturn]] virtual void dispatch_fatal(u32 code, const char* message, bool* ok);

    // Appends a handler for the codes of mask; a null handler is refused with an assertion.
    void add(u32 mask, ErrorHandler* handler);
    u32 handler_count() const { return _count; }

private:
    struct Entry {
        u32 mask;
        ErrorHandler* handler;
    };
    Entry* _entries = nullptr;
    u32 _count = 0;
    u32 _capacity = 0;
    LogErrorHandler _log_handler;
};

// The one dispatcher, created on first use and destroyed at program exit.
ErrorHandlers& error_handlers();

} // namespace tarnel::core
