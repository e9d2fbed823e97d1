// game::World: the engine module "game", the frame driver and event hub of the game side.
//
// Contract: start loads the built-in package "Game" from the image handed in (nothing when none
// was) and starts the entity system with the module node's "entity" child; every update runs the
// entity update, then hands the events queued before the dispatch began to the listeners, in
// queue order, and drops them; events posted during the dispatch wait for the next update. The
// events being handed out are taken out of the queue first, so a listener may post freely. An
// event with the invalid id is reported ("event.id != InvalidHash") and queued all the same.
// The listener list has 32 slots and does not own its listeners; a 33rd distinct listener is
// reported ("!do_reg") and not added; notify calls the slots in slot order, so a listener added
// during a notify into a later slot receives the event too. Main thread only.
#pragma once
#include "Core/base/DynArray.h"
#include "Core/app/g_Module.h"
#include "Engine/Game/g_PropSet.h"

namespace tarnel::game {

// The id of a name made from a null text.
constexpr u32 InvalidHash = 0;

class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void on_event(const Event& event) { (void)event; }
};

// The world's fixed table of 32 listener slots, filled in slot order; it owns no listener. Not
// the prioritized core::ListenerList of the input devices: the world's name for it is
// game::ListenerList, an alias of this table.
class EventListenerSlots {
public:
    static constexpr u32 MaxListeners = 32;

    void add(EventListener* listener);
    void remove(EventListener* listener);
    void notify(const Event& event);
    u32 count() const;

private:
    EventListener* _slots[MaxListeners] = {};
};
using ListenerList = EventListenerSlots;

// Interface bases of the world that declare nothing but their destructor.
class WorldInterfaceA {
public:
    virtual ~WorldInterfaceA() = default;
};
class WorldInterfaceB {
public:
    virtual ~WorldInterfaceB() = default;
};

class World final : public Module, public EventListenerSlots, public WorldInterfaceA, public WorldInterfaceB {
public:
    static constexpr i32 UpdatePriority = 1010;

    static World& instance();

    const char* name() const override { return "game"; }
    bool initialize(const da::Node* node) override { return start(node); }
    bool uninitialize() override { return stop(); }
    void update(float milliseconds) override;

    // The image of the built-in package "Game" that start loads; the bytes are not copied.
    void set_package_image(const void* data, u32 size);

    bool start(const da::Node* node);
    bool stop();
    void post_event(const Event& event);
    u32 queued_count() const { return _queue.count(); }

    EventListenerSlots& listeners() { return *this; }

private:
    World();

    DynArray<Event> _queue;
    DynArray<Event> _dispatching;
    const void* _package = nullptr;
    u32 _package_size = 0;
};

} // namespace tarnel::game
