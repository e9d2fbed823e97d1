// Translator messages and the small text operations the translator shares.
//
// Contract: every parser and generator message goes through print_message. While a message list
// is installed (set_message_list) each message is added to it as an error; otherwise it goes to
// the log as one raw line. The sink is one process-wide pointer without a lock: translate on the
// main thread only, and clear the list (set_message_list(nullptr)) before it dies.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::core {
class MessageList;
}

namespace tarnel::sl {

// Installs the sink of translator messages; null sends them to the log.
void set_message_list(core::MessageList* list);
core::MessageList* get_message_list();

// Formats into 4,096 bytes (longer texts are cut) and hands the text to the sink.
void print_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Same pointer, or both non-null and equal; two nulls are equal.
bool string_equal(const char* a, const char* b);
// As string_equal, ignoring ASCII letter case.
bool string_equal_no_case(const char* a, const char* b);
// strtod / strtol (base 10) of a NUL-terminated text; 0 for null.
double string_to_float(const char* text);
i32 string_to_int(const char* text);
// value written with "%f" into buffer (cut to size); the characters written.
i32 format_float(char* buffer, u32 size, float value);

} // namespace tarnel::sl
