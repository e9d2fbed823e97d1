// Bounded formatting and the assertion reporter.
#include "Core/log/Assert.h"
#include "Core/log/Crash.h"
#include "Core/log/Log.h"

#include <atomic>
#include <cstdio>

namespace tarnel::core {

namespace {

// vsnprintf answers the length the whole text would have; a text that needed the last byte of
// the limit counts as cut, and the cut result is size with the final byte terminated.
int assert_bounded_format(char* buf, u32 size, u32 limit, const char* fmt, va_list args)
{
    const int n = std::vsnprintf(buf, limit, fmt, args);
    if (n >= 0 && u32(n) < limit)
        return n;
    if (n < 0)
        buf[0] = 0;
    buf[size - 1] = 0;
    return int(size);
}

std::atomic<bool> g_assert_in_progress{false};

} // namespace

int format_to(char* buf, u32 size, const char* fmt, ...)
{
    if (!buf || size == 0 || !fmt)
        return -1;
    va_list args;
    va_start(args, fmt);
    const int n = assert_bounded_format(buf, size, size - 1, fmt, args);
    va_end(args);
    return n;
}

int vformat_to(char* buf, u32 size, const char* fmt, va_list args)
{
    if (!buf || size == 0 || !fmt)
        return -1;
    return assert_bounded_format(buf, size, size, fmt, args);
}

bool report_assertion(const char* expression, const char* message, const char* file, int line, bool silent)
{
    // An assertion failing while another is reported (the log or the crash handler asserting)
    // is dropped, which also ends any recursion.
    if (g_assert_in_progress.exchange(true))
        return false;
    if (!expression)
        expression = "";
    if (!message)
        message = "";
    if (!file)
        file = "";
    // Without the box an assertion that fails again at its site (every frame, say) is not said again.
    if (!crash::first_report_of_site(file, line)) {
        g_assert_in_progress.store(false);
        return false;
    }

    log::print("%s(%d) : %s  \"%s%s%s\" \n", file, line, silent ? "*** Silent Assert ***" : "*** Assert failure ***",
               expression, message[0] ? ", " : "", message);
    if (!silent && crash::assertion_stacks())
        crash::print_call_stack(20, 1);
    const bool answer = crash::run_assert_handler(expression, message, file, line, silent);

    g_assert_in_progress.store(false);
    return answer;
}

} // namespace tarnel::core
