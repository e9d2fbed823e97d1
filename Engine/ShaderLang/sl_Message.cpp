// Translator message sink and shared text operations.
#include "Engine/ShaderLang/sl_Message.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/MessageList.h"
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace tarnel::sl {

namespace {
// Messages are formatted once and then routed by one shared pointer: an installed list receives
// them as errors, a null one leaves them to the log. The text helpers further down do not touch
// that state.
core::MessageList* sl_message_list = nullptr;
}

void set_message_list(core::MessageList* list)
{
    sl_message_list = list;
}

core::MessageList* get_message_list()
{
    return sl_message_list;
}

void print_message(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    core::vformat_to(text, sizeof(text), format, args);
    va_end(args);
    // The finished text is passed through "%s", so a percent sign brought in by an argument is not
    // read as a second format.
    if (sl_message_list)
        sl_message_list->add_error("%s", text);
    else
        log::print_local("%s", text);
}

bool string_equal(const char* a, const char* b)
{
    if (a == b)
        return true;
    return a && b && std::strcmp(a, b) == 0;
}

bool string_equal_no_case(const char* a, const char* b)
{
    if (a == b)
        return true;
    return a && b && strcasecmp(a, b) == 0;
}

double string_to_float(const char* text)
{
    return text ? std::strtod(text, nullptr) : 0.0;
}

i32 string_to_int(const char* text)
{
    if (!text)
        return 0;
    long value = std::strtol(text, nullptr, 10);
    // Clamps before narrowing: 3000000000 gives 2147483647 where long has 64 bits.
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : i32(value);
}

i32 format_float(char* buffer, u32 size, float value)
{
    return core::format_to(buffer, size, "%f", double(value));
}

} // namespace tarnel::sl
