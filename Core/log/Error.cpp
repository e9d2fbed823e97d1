// Error codes, reporters and the dispatcher of error handlers.
#include "Core/log/Error.h"
#include "Core/base/AppFlags.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/Allocator.h"

#include <cstdarg>

namespace tarnel::core {

namespace {

// Turns a printf-style report into one text and offers it to a chain of handlers chosen by bit
// mask. Each report formats into a buffer on its own stack, then goes through the dispatch helpers
// to the single dispatcher, or straight to a temporary log handler once that dispatcher is
// destroyed. The dispatcher registers its own log handler first, so handlers added later are asked
// after the log line is written. A reporter object passes its flag along so that a handler can set
// it back to true; the free functions pass null.
struct ErrorNameEntry {
    u32 code;
    const char* name;
};

const ErrorNameEntry g_error_names[] = {
    {UnknownError, "UnknownError"},
    {NotFoundError, "NotFoundError"},
    {TimeoutError, "TimeoutError"},
    {SystemError, "SystemError"},
    {IOError, "IOError"},
    {FileError, "FileError"},
    {FileExistsError, "FileExistsError"},
    {FileNotFoundError, "FileNotFoundError"},
    {PathNotFoundError, "PathNotFoundError"},
    {FileReadOnlyError, "FileReadOnlyError"},
    {FileAccessDeniedError, "FileAccessDeniedError"},
    {CreateFileError, "CreateFileError"},
    {OpenFileError, "OpenFileError"},
    {WriteFileError, "WriteFileError"},
    {ReadFileError, "ReadFileError"},
    {NoThreadAvailableError, "NoThreadAvailableError"},
    {DataError, "DataError"},
    {SyntaxError, "SyntaxError"},
    {DataFormatError, "DataFormatError"},
};

// The one dispatcher, and whether it is already destroyed at exit: reports made after that go
// straight to the log.
ErrorHandlers* g_error_dispatcher = nullptr;
// A plain bool with a constant initial value, so it stays readable while other statics are being
// destroyed.
bool g_error_handlers_gone = false;

constexpr u32 ErrorReportTextSize = 2048;
using ErrorText = char[ErrorReportTextSize];

// The report's text, cut to fit; empty when the format fails.
void error_format_text(ErrorText& text, const char* fmt, va_list args)
{
    // The parameter is a reference to the array, so sizeof gives 2048 and not the size of a
    // pointer.
    if (vformat_to(text, sizeof(text), fmt, args) < 0)
        text[0] = 0;
}

void dispatch_error_text(u32 code, const char* text, bool* ok)
{
    // Tested before error_handlers() is called, because that would return an object whose lifetime
    // has ended. On this path ok is left as the caller set it.
    if (g_error_handlers_gone) {
        LogErrorHandler().on_error(error_name(code), text);
        return;
    }
    error_handlers().dispatch_error(code, text, ok);
}

[[noreturn]] void dispatch_fatal_text(u32 code, const char* text, bool* ok)
{
    if (g_error_handlers_gone) {
        LogErrorHandler().on_fatal(error_name(code), text);
        exit_process();
    }
    error_handlers().dispatch_fatal(code, text, ok);
    exit_process(); // not reached: the dispatcher ends the process
}

} // namespace

// Compares the whole code, not single bits: 0x600 (IOError with FileError) still matches handler
// masks but gets "" as its name. The names are literals, so the log may keep the channel pointer
// after the call.
const char* error_name(u32 code)
{
    for (const ErrorNameEntry& e : g_error_names)
        if (e.code == code)
            return e.name;
    return "";
}

void ErrorReporter::report_error(u32 code, const char* fmt, ...)
{
    ErrorText text;
    va_list args;
    va_start(args, fmt);
    error_format_text(text, fmt, args);
    va_end(args);
    // Cleared before the dispatch: done afterwards, it would wipe out the true that a resolving
    // handler stores.
    ok = false;
    dispatch_error_text(code, text, &ok);
}

void ErrorReporter::report_fatal(u32 code, const char* fmt, ...)
{
    ErrorText text;
    va_list args;
    va_start(args, fmt);
    error_format_text(text, fmt, args);
    va_end(args);
    ok = false;
    dispatch_fatal_text(code, text, &ok);
}

// The text lives only until this function returns, so a handler that needs it later must copy it.
void report_error(u32 code, const char* fmt, ...)
{
    ErrorText text;
    va_list args;
    va_start(args, fmt);
    error_format_text(text, fmt, args);
    va_end(args);
    dispatch_error_text(code, text, nullptr);
}

void report_fatal(u32 code, const char* fmt, ...)
{
    ErrorText text;
    va_list args;
    va_start(args, fmt);
    error_format_text(text, fmt, args);
    va_end(args);
    dispatch_fatal_text(code, text, nullptr);
}

int LogErrorHandler::on_error(const char* code_name, const char* message)
{
    // The message is data, never a format: '%' in it reaches the log unchanged.
    log::error(code_name, "%s", message);
    log::print("\n");
    // Passing on keeps this handler, first in the list, from ending the chain.
    return ErrorPassOn;
}

int LogErrorHandler::on_fatal(const char* code_name, const char* message)
{
    log::fatal(code_name, "%s", message);
}

ErrorHandlers::ErrorHandlers()
{
    add(0xFFFFFFFFu, &_log_handler);
}

ErrorHandlers::~ErrorHandlers()
{
    if (_entries)
        mem::tmp_mem()->free(_entries);
    _entries = nullptr;
    _count = _capacity = 0;
    // Destroying some other instance must not divert reports from the dispatcher that is still in
    // use.
    if (this == g_error_dispatcher)
        g_error_handlers_gone = true;
}

void ErrorHandlers::add(u32 mask, ErrorHandler* handler)
{
    TARNEL_ASSERT(handler);
    if (!handler)
        return;
    // Capacity grows 0, 4, 8, 16. The result is stored only after the null check, so a failed
    // growth keeps the old list and its entries.
    if (_count == _capacity) {
        const u32 capacity = _capacity ? _capacity * 2 : 4;
        void* grown = mem::tmp_mem()->realloc(_entries, sizeof(Entry) * capacity);
        if (!grown) {
            // Goes to the log directly: the constructor calls add, and a report through
            // error_handlers() could re-enter the static still being built.
            log::error("Error", "no memory for the error handler list, ignoring handler\n");
            return;
        }
        _entries = static_cast<Entry*>(grown);
        _capacity = capacity;
    }
    _entries[_count++] = Entry{mask, handler};
}

void ErrorHandlers::dispatch_error(u32 code, const char* message, bool* ok)
{
    for (u32 i = 0; i < _count; ++i) {
        const Entry& e = _entries[i];
        // One shared bit is enough: mask 0x600 accepts code 0x200 and skips 0x100. Code 0 matches
        // no handler, not even the log's.
        if ((e.mask & code) == 0)
            continue;
        if (!e.handler) {
            report_assertion("i->value", "", __FILE__, __LINE__, false);
            continue;
        }
        const int answer = e.handler->on_error(error_name(code), message);
        if (answer == ErrorHandled)
            return;
        if (answer == ErrorResolved) {
            if (ok)
                *ok = true;
            return;
        }
    }
}

void ErrorHandlers::dispatch_fatal(u32 code, const char* message, bool* ok)
{
    for (u32 i = 0; i < _count; ++i) {
        const Entry& e = _entries[i];
        if ((e.mask & code) == 0)
            continue;
        if (!e.handler)
            report_assertion("i->value", "", __FILE__, __LINE__, false);
        else if (e.handler->on_fatal(error_name(code), message) == ErrorResolved && ok)
            *ok = true;
        // The first match ends the search whatever it answers, unlike dispatch_error, where
        // passing on continues.
        break;
    }
    exit_process();
}

ErrorHandlers& error_handlers()
{
    static ErrorHandlers dispatcher;
    // Set only after construction is complete; later calls store the same address again.
    g_error_dispatcher = &dispatcher;
    return dispatcher;
}

} // namespace tarnel::core
