// Assertions and bounded formatting.
//
// Contract: a failed assertion is reported once through core::report_assertion (log line, call
// stack, the crash handler's dialog) and execution continues with the next statement; it stops
// nothing by itself. Assertions stay on in release builds; there the crash handler's dialog
// opens no box and each site reports its first failure only (crash::first_report_of_site).
// Formatting never writes past the given size and always terminates what it wrote. Any thread may call these.
#pragma once
#include "Core/base/Types.h"
#include <cstdarg>

namespace tarnel::core {

// printf into buf, at most size - 2 characters and a terminator; -1 for a null buffer, size 0 or
// null format; size when the text was cut.
int format_to(char* buf, u32 size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// As format_to with the whole size available (at most size - 1 characters).
int vformat_to(char* buf, u32 size, const char* fmt, va_list args);

// Reports a failed assertion; true tells the call site to break into the debugger.
bool report_assertion(const char* expression, const char* message, const char* file, int line, bool silent);

} // namespace tarnel::core

#define TARNEL_DEBUG_BREAK() __builtin_trap()

// Checks cond; on failure reports it and goes on. The second form adds a message text.
#define TARNEL_ASSERT(cond)                                                                    \
    do {                                                                                       \
        if (!(cond) && ::tarnel::core::report_assertion(#cond, "", __FILE__, __LINE__, false)) \
            TARNEL_DEBUG_BREAK();                                                              \
    } while (0)

#define TARNEL_ASSERT_MSG(cond, msg)                                                              \
    do {                                                                                          \
        if (!(cond) && ::tarnel::core::report_assertion(#cond, (msg), __FILE__, __LINE__, false)) \
            TARNEL_DEBUG_BREAK();                                                                 \
    } while (0)

// A silent assertion prints its line without a call stack or dialog.
#define TARNEL_ASSERT_SILENT(cond)                                                 \
    do {                                                                           \
        if (!(cond))                                                               \
            ::tarnel::core::report_assertion(#cond, "", __FILE__, __LINE__, true); \
    } while (0)
