/*
 * Runs a job on a system thread of its own and lets code on that thread find its Thread object.
 * start creates the system thread held back, applies priority and affinity, then lets it go. entry
 * runs on the new thread: it stores the object in a thread-local pointer, names the thread and
 * calls the job. current, set_name and release_current_context depend on that pointer. Priority,
 * affinity and stack size stored beforehand are read by start.
 */
#include "Core/mt/mt_Thread.h"

#include "Core/log/Log.h"
#include "Core/base/OsServices.h"
#include "Core/mt/mt_ThreadOs.h"
#include <atomic>

namespace tarnel::mt {

namespace {

// The calling thread's own object; null on threads not started by Thread.
thread_local Thread* t_current_thread = nullptr;
std::atomic<u32> g_thread_id_counter{0};
std::atomic<u32> g_main_thread_id{0};

} // namespace

Thread::Thread(const char* text) : id(g_thread_id_counter.fetch_add(1) + 1), name(text) {}

Thread::~Thread()
{
    release_context();
    if (handle != nullptr) {
        os::thread_close(handle);
        handle = nullptr;
    }
}

void Thread::entry(void* arg)
{
    Thread* self = static_cast<Thread*>(arg);
    t_current_thread = self;
    {
        CharBuffer<16> text;
        self->get_name(&text);
        os::set_current_thread_name(text.c_str());
    }
    // The runnable may destroy this thread object: nothing touches self after run.
    Runnable* job = self->runnable;
    if (job != nullptr)
        job->run();
    // Clears a variable of the thread, not a field, so this works even when the job has destroyed
    // the Thread object.
    t_current_thread = nullptr;
}

void Thread::start(Runnable* job)
{
    if (is_running()) {
        report_error(core::SystemError, "thread already running");
        return;
    }
    runnable = job;
    // The handle of an earlier run that has ended is closed here, or the owner's share of it would
    // be lost when the new one is stored.
    if (handle != nullptr) {
        os::thread_close(handle);
        handle = nullptr;
    }
    handle = os::thread_create(stack_size, &Thread::entry, this);
    if (handle == nullptr) {
        report_error(core::SystemError, "cannot create thread");
        return;
    }
    // The new thread waits until thread_go, so it never sees a half set-up object.
    if (priority != 0 && !os::thread_set_priority(handle, priority)) {
        // The thread already exists and is held back, so this path must let it go too, or its job
        // would never run.
        report_error(core::SystemError, "cannot set thread priority");
        os::thread_go(handle);
        return;
    }
    if (!apply_affinity())
        report_error(core::SystemError, "cannot set thread affinity");
    os::thread_go(handle);
}

bool Thread::apply_affinity()
{
    if (affinity_mask == 0)
        return true;
    u64 process_mask = 0;
    if (!os::process_affinity(&process_mask)) {
        log::error("Thread", "GetProcessAffinityMask failed : %s\n", core::last_error_text());
        return false;
    }
    // A process mask of 0x0F and a wanted mask of 0x3C bind the thread to 0x0C, the processors
    // found in both.
    if (!os::thread_set_affinity(handle, process_mask & u64(affinity_mask))) {
        log::error("Thread", "SetThreadAffinityMask failed : %s\n", core::last_error_text());
        return false;
    }
    return true;
}

void Thread::set_priority(int value)
{
    if (value == priority)
        return;
    // Stored even when no thread runs, because start reads it for the next one.
    priority = value;
    if (handle != nullptr && os::thread_is_running(handle) && !os::thread_set_priority(handle, value))
        report_error(core::SystemError, "cannot set thread priority");
}

bool Thread::is_running() const
{
    return handle != nullptr && os::thread_is_running(handle);
}

void Thread::set_name(const char* text)
{
    ScopedLock guard(name_lock);
    name.assign(text != nullptr ? text : "");
    // The system call names the calling thread, so a rename from another thread changes the stored
    // text alone.
    if (t_current_thread == this)
        os::set_current_thread_name(name.c_str());
}

void Thread::get_name(CharBuffer<16>* out) const
{
    if (out == nullptr)
        return;
    ScopedLock guard(name_lock);
    *out = name;
}

void Thread::release_context()
{
    if (context != nullptr) {
        delete context;
        context = nullptr;
    }
}

Thread* Thread::current()
{
    return t_current_thread;
}

void release_current_context()
{
    if (Thread* t = Thread::current())
        t->release_context();
}

u32 main_thread_id()
{
    const u32 id = os::current_thread_id();
    g_main_thread_id.store(id);
    return id;
}

void sleep_ms(int ms)
{
    // A negative time becomes 0; converted directly, -1 would turn into 4294967295 milliseconds.
    os::sleep_ms(ms > 0 ? u32(ms) : 0u);
}

u32 processor_count()
{
    return os::processor_count();
}

} // namespace tarnel::mt
