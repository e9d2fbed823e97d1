// Engine modules: long-lived services the application registers with the core, which the
// module manager initialises in registration order, updates once per frame and shuts down in
// reverse order.
//
// Contract: a module joins the per-frame updatable list at construction (inactive) through its
// updatable member; Core::register_module activates it when active_by_default answers true.
// The manager calls the guarded wrappers Module::initialize(module, node) and
// Module::uninitialize(module), which log on the module's own channel (its name), refuse double
// calls and keep the initialised flag. A module whose initialisation failed is marked inactive
// and is not updated until a later initialisation succeeds. A paused module is skipped by the
// frame update. Everything a derived module needs is inline here, so areas below the shell can
// implement modules without linking the shell. Main thread only; the lock guards the flags.
#pragma once
#include "Core/base/Stopwatch.h"
#include "Core/base/Types.h"
#include "Core/base/Updatable.h"
#include "Core/base/Mutex.h"

namespace tarnel::da {
class Node;
}

namespace tarnel {

class Module;

// The second base of a module: only its destructor.
class ModuleBase {
public:
    virtual ~ModuleBase() = default;
};

class Module : public ModuleBase {
public:
    static constexpr u8 FlagInitialized = 0x1;
    static constexpr u8 FlagPaused = 0x2;
    static constexpr u8 FlagFailed = 0x4; // made inactive by a failed initialisation

    Module() : _tick(this) {}
    ~Module() override = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The module's name, also its log channel.
    virtual const char* name() const = 0;
    virtual void hook_a() {}
    virtual void hook_b() {}
    virtual bool active_by_default() const { return true; }
    // The module's own start-up from its configuration node (null when there is none).
    virtual bool initialize(const da::Node* node)
    {
        (void)node;
        return true;
    }
    virtual void configure(const da::Node* node) { (void)node; }
    virtual bool uninitialize() { return true; }
    // The per-frame work, milliseconds of the frame.
    virtual void update(float milliseconds) { (void)milliseconds; }

    // Guarded wrappers the manager calls (logging, timing, the initialised flag).
    static bool initialize(Module* module, const da::Node* node);
    static bool uninitialize(Module* module);

    // Makes the updatable active when active_by_default answers true; answers that.
    bool activate()
    {
        const bool on = active_by_default();
        if (on)
            _tick.active = 1;
        return on;
    }

    // What the updatable list calls every frame: update, timed, unless paused.
    void update_timed(float milliseconds)
    {
        if (_flags & FlagPaused)
            return;
        core::Stopwatch& watch = shared_stopwatch();
        watch.start();
        update(milliseconds);
        watch.stop();
        _last_update_ms = float(watch.elapsed_ms());
    }

    bool is_initialized() const { return (_flags & FlagInitialized) != 0; }
    bool is_paused() const { return (_flags & FlagPaused) != 0; }
    void set_paused(bool on)
    {
        mt::ScopedLock guard(_lock);
        _flags = on ? u8(_flags | FlagPaused) : u8(_flags & ~FlagPaused);
    }
    float last_update_ms() const { return _last_update_ms; }

    // The module's place in the per-frame list (priority, active, runs while frozen).
    Updatable& updatable() { return _tick; }
    const Updatable& updatable() const { return _tick; }
    bool is_active() const { return _tick.active != 0; }
    void set_priority(i32 priority) { _tick.set_priority(priority); }

protected:
    void set_flag(u8 bit, bool on)
    {
        mt::ScopedLock guard(_lock);
        _flags = on ? u8(_flags | bit) : u8(_flags & ~bit);
    }

private:
    // The list member that hands the frame to the module.
    class Tick : public Updatable {
    public:
        explicit Tick(Module* owner) : _owner(owner) {}
        void update(float step) override { _owner->update_timed(step); }

    private:
        Module* _owner;
    };

    static core::Stopwatch& shared_stopwatch()
    {
        static core::Stopwatch watch;
        return watch;
    }

    Tick _tick;
    mt::Mutex _lock;
    float _last_update_ms = 0.0f;
    u8 _flags = 0;
};

} // namespace tarnel
