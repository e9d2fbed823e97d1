// The platform layer's threads: what mt::Thread needs of the operating system.
//
// Contract: a started thread runs entry(arg) and ends when it returns. Its handle is shared by
// the thread and its owner, so either may go first: thread_close drops the owner's share and
// neither waits for nor ends the thread. The new thread does not call entry until thread_go
// was called for it, so the owner can finish setting it up. Any thread may call these.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::os {

struct ThreadHandle;
using ThreadEntry = void (*)(void* arg);

// Creates a thread (stack_size 0: the default). Null when the system refuses; errno tells why.
ThreadHandle* thread_create(u32 stack_size, ThreadEntry entry, void* arg);
// Lets a created thread call its entry.
void thread_go(ThreadHandle* handle);
// True until the thread's entry has returned.
bool thread_is_running(const ThreadHandle* handle);
// Drops the owner's share of the handle.
void thread_close(ThreadHandle* handle);
// Applies a thread priority (-2 lowest ... 2 highest, -15 idle, 15 time critical) as a nice
// value; false when the system refuses it (raising a priority needs privileges).
bool thread_set_priority(ThreadHandle* handle, int priority);
// The processors the process may run on, one bit each (the first 64); false on failure.
bool process_affinity(u64* mask);
// Binds the thread to the processors of mask; false on failure.
bool thread_set_affinity(ThreadHandle* handle, u64 mask);
// Names the calling thread for debuggers and tools (cut to the system's 15 characters).
void set_current_thread_name(const char* name);
// The number of processors the system has online (at least 1).
u32 processor_count();

} // namespace tarnel::os
