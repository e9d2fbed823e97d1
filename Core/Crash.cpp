// Call-stack services and the assertion handler slot of the crash handler. No stack walker is
// wired in yet: the stack functions report no frames.
#include "Core/Crash.h"

namespace tarnel::crash {

namespace {

struct CrashAssertSlot {
    bool initialized = false;
    AssertHandler handler = nullptr;
    void* user_data = nullptr;
};

CrashAssertSlot g_assert_slot;

} // namespace

u32 print_call_stack(u32 frame_count, u32 skip)
{
    (void)frame_count;
    (void)skip;
    return 0;
}

void walk_stack(char* buffer, u32 size, u32 skip)
{
    (void)skip;
    if (buffer && size > 0)
        buffer[0] = 0;
}

u32 capture_stack(uintptr_t* addresses, u32 count, u32 skip)
{
    (void)addresses;
    (void)count;
    (void)skip;
    return 0;
}

int resolve_address(AddressInfo* info, int flag)
{
    (void)flag;
    if (!info || info->address == 0)
        return 0;
    info->displacement = 0;
    info->symbol[0] = 0;
    info->file[0] = 0;
    info->line = 0;
    return 0;
}

void set_assert_handler(AssertHandler handler, void* user_data)
{
    g_assert_slot.handler = handler;
    g_assert_slot.user_data = user_data;
    g_assert_slot.initialized = handler != nullptr;
}

bool run_assert_handler(const char* expression, const char* message, const char* file, int line, bool silent)
{
    if (!g_assert_slot.initialized || !g_assert_slot.handler)
        return false;
    return g_assert_slot.handler(expression, message, file, line, silent, g_assert_slot.user_data);
}

} // namespace tarnel::crash
