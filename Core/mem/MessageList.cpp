/*
 * Formats each message on the stack, copies it into the inherited string pool and queues its kind
 * with the pointer to the copy; flush replays the queue to the log in order, then empties both.
 */
#include "Core/mem/MessageList.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"

namespace tarnel::core {

MessageList::MessageList(u32 chunk_size) : StringPool(chunk_size), _entries(mem::tmp_mem()) {}

MessageList::~MessageList()
{
    clear();
}

void MessageList::add(i32 kind, const char* fmt, va_list args)
{
    char text[1024];
    text[0] = 0;
    if (fmt != nullptr && vformat_to(text, sizeof(text), fmt, args) < 0)
        text[0] = 0;
    const Entry e{kind, StringPool::add(text)};
    _entries.push_back(e, 8);
}

void MessageList::add_info(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    add(Info, fmt, args);
    va_end(args);
}

void MessageList::add_error(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    add(Error, fmt, args);
    va_end(args);
    // Set even when the pool could not store the text, so has_errors still reports the error.
    _has_errors = 1;
}

void MessageList::flush(const char* channel)
{
    for (const Entry& e : _entries) {
        if (e.text == nullptr)
            continue;
        if (e.kind == Error)
            log::error(channel, "%s", e.text);
        else
            log::print("%s", e.text);
    }
    clear();
}

void MessageList::clear()
{
    // Entries point into the region, so they go before it is released.
    _entries.clear();
    release_region();
    _has_errors = 0;
}

} // namespace tarnel::core
