// An activity: a member function of an owner run as a job of the default thread pool.
//
// Contract: start schedules the owner's function once (a start while scheduled does nothing);
// wait blocks until the scheduled run has ended; the function polls stop_requested to end
// early after request_stop. When the pool has no worker left, start logs the refusal, leaves
// the activity unscheduled (so wait returns at once) and answers false. start, request_stop and
// wait may come from any thread; the run itself happens on a pool worker, or on the thread that
// starts it in the pool's inline mode, unless the activity runs until it is stopped (a loop),
// which always has a worker of its own.
#pragma once
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mt/mt_Event.h"
#include "Core/base/Mutex.h"
#include "Core/mt/mt_ThreadPool.h"
#include <atomic>

namespace tarnel::mt {

template <typename Owner>
class Activity : public Runnable {
public:
    using Function = void (Owner::*)();
    // Whether the function returns of itself or loops until request_stop, or returns of itself
    // at the lowest priority (ThreadPool::run_background).
    enum class Runs { Bounded, UntilStopped, InBackground };

    Activity(Owner* owner, Function function, Runs runs = Runs::Bounded)
        : _owner(owner), _function(function), _runs(runs)
    {
        TARNEL_ASSERT(owner);
    }
    // Waits for a scheduled run: the worker must be done with this object before it goes.
    ~Activity() override { wait(); }
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

    // Schedules the run; true when it is scheduled (also when it already was).
    bool start()
    {
        ScopedLock guard(_lock);
        if (_scheduled)
            return true;
        if (_owner == nullptr)
            return false;
        _done.reset();
        _stop_request.store(false);
        _scheduled = true;
        ThreadPool* pool = default_pool();
        const bool running = pool != nullptr && (_runs == Runs::InBackground ? pool->run_background(this)
                                                  : _runs == Runs::UntilStopped ? pool->run_endless(this) != nullptr
                                                                                 : pool->run(this) != nullptr);
        if (!running) {
            _scheduled = false;
            log::error("Activity", "no pool worker for the activity, not started\n");
            return false;
        }
        return true;
    }

    void request_stop()
    {
        ScopedLock guard(_lock);
        _stop_request.store(true);
    }

    // Blocks until a scheduled run has ended; returns at once when nothing is scheduled.
    void wait()
    {
        if (!is_scheduled())
            return;
        _done.wait();
        // The run signals under the lock: taking it once more lets the worker leave it first.
        ScopedLock guard(_lock);
    }

    bool is_scheduled()
    {
        ScopedLock guard(_lock);
        return _scheduled;
    }
    bool stop_requested() const { return _stop_request.load(std::memory_order_relaxed); }

    void run() override
    {
        (_owner->*_function)();
        ScopedLock guard(_lock);
        _scheduled = false;
        _done.signal();
    }

private:
    Owner* _owner;
    Function _function;
    Runs _runs;
    std::atomic<bool> _stop_request{true};
    bool _scheduled = false;
    Event _done;
    Mutex _lock;
};

} // namespace tarnel::mt
