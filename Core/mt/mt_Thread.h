// Threads that run one Runnable each, and the calling thread's own thread object.
//
// Contract: a Thread is created stopped; start runs the runnable on a new system thread, which
// ends when run returns, and may be called again once is_running answers false. The destructor
// neither waits for the thread nor ends it: the owner makes sure the thread is done with the
// object (a thread may also destroy its own object as its last action). Failing system calls
// are reported with SystemError through the ErrorReporter base ("thread already running",
// "cannot create thread", "cannot set thread priority", "cannot set thread affinity") and the
// call returns. Priorities the system refuses (raising one needs privileges on Linux) are
// reported the same way and the thread runs on at its old priority. A thread object is started
// and destroyed by its owner's thread; the name is guarded by its own lock.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/log/Error.h"
#include "Core/base/Mutex.h"
#include "Core/base/Types.h"

namespace tarnel::os {
struct ThreadHandle;
}

namespace tarnel::mt {

// A body of work for a thread or a pool worker.
class Runnable : public core::ErrorReporter {
public:
    virtual void run() = 0;
};

// Per-thread objects a thread owns; destroyed through their virtual destructor with the thread.
class ThreadContext {
public:
    virtual ~ThreadContext() = default;
};

// Thread priorities, as the enumeration "Thread.Priority" names them.
enum ThreadPriority : int {
    PriorityLowest = -2,
    PriorityLow = -1,
    PriorityNormal = 0,
    PriorityHigh = 1,
    PriorityHighest = 2,
};

class Thread : public core::ErrorReporter {
public:
    // Takes the next id (the first thread object gets 1) and the name, cut to 11 characters.
    explicit Thread(const char* name);
    ~Thread() override;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs runnable->run() on a new thread; refused ("thread already running") while running.
    void start(Runnable* runnable);
    // Stores the priority and applies it when the thread exists and the value changed.
    void set_priority(int priority);
    // True while the started thread has not returned from run.
    bool is_running() const;
    // Stack size of the next start; 0 = the system's default.
    void set_stack_size(u32 size) { stack_size = size; }
    // Processors of the next start, ANDed with the process's own; 0 = leave unchanged.
    void set_affinity_mask(u32 mask) { affinity_mask = mask; }
    // Replaces the name (cut to 11 characters); the calling thread's own object also renames
    // the system thread.
    void set_name(const char* text);
    // Copies the name into out under the name lock.
    void get_name(CharBuffer<16>* out) const;

    // Destroys the context, if there is one.
    void release_context();

    // The calling thread's object; null on the main thread and on threads not started here.
    static Thread* current();

    u32 id = 0;
    CharBuffer<16> name;
    ThreadContext* context = nullptr;
    mutable Mutex name_lock;
    u32 affinity_mask = 0;
    Runnable* runnable = nullptr;
    os::ThreadHandle* handle = nullptr;
    int priority = 0;
    u32 stack_size = 0;

private:
    static void entry(void* arg);
    bool apply_affinity();
};

// Destroys the context of the calling thread's object, when there is one.
void release_current_context();
// Records the calling thread as the main thread and answers its system id.
u32 main_thread_id();
void sleep_ms(int ms);
// The number of processors the system reports.
u32 processor_count();

} // namespace tarnel::mt
