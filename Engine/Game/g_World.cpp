#include "Engine/Game/g_World.h"

#include "Core/io/io_MemStream.h"
#include "Core/log/Assert.h"
#include "Core/rc/rc_Cache.h"
#include "Core/da/da_Tree.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_WorldSegment.h"

#include <utility>

namespace tarnel::game {

void EventListenerSlots::add(EventListener* listener)
{
    if (listener == nullptr)
        return;
    i32 free_slot = -1;
    for (u32 i = 0; i < MaxListeners; ++i) {
        if (_slots[i] == listener)
            return;
        if (_slots[i] == nullptr && free_slot < 0)
            free_slot = i32(i);
    }
    if (free_slot < 0) {
        // All slots taken: reported, the listener stays out.
        if (core::report_assertion("!do_reg", "", __FILE__, __LINE__, false))
            TARNEL_DEBUG_BREAK();
        return;
    }
    _slots[free_slot] = listener;
}

void EventListenerSlots::remove(EventListener* listener)
{
    for (EventListener*& slot : _slots)
        if (slot == listener && listener != nullptr) {
            slot = nullptr;
            return;
        }
}

void EventListenerSlots::notify(const Event& event)
{
    for (u32 i = 0; i < MaxListeners; ++i)
        if (EventListener* l = _slots[i])
            l->on_event(event);
}

u32 EventListenerSlots::count() const
{
    u32 n = 0;
    for (EventListener* slot : _slots)
        n += slot != nullptr;
    return n;
}

World& World::instance()
{
    static World* world = new World();
    return *world;
}

World::World() : _queue(mem::tmp_mem()), _dispatching(mem::tmp_mem())
{
    set_priority(UpdatePriority);
}

void World::set_package_image(const void* data, u32 size)
{
    _package = data;
    _package_size = size;
}

bool World::start(const da::Node* node)
{
    const da::Node* entity = node ? node->find_child("entity") : nullptr;
    WorldSegmentData::register_class();
    if (_package != nullptr && _package_size > 0) {
        io::MemInputStream in(_package, _package_size);
        rc::cache().load_package_from_stream(&in, "Game");
    }
    StartEntitySystem(entity);
    return true;
}

bool World::stop()
{
    WorldSegmentData::unregister_class();
    return true;
}

void World::post_event(const Event& event)
{
    if (event.id.id() == InvalidHash &&
        core::report_assertion("event.id != InvalidHash", "", __FILE__, __LINE__, false))
        TARNEL_DEBUG_BREAK();
    // Grows by half its size at least (8 records when small): a burst of events costs a few
    // moves of the queue, not one per 8 events.
    const u32 n = _queue.count();
    _queue.push_back(event, n / 2 > 8 ? n / 2 : 8);
}

void World::update(float milliseconds)
{
    UpdateEntities(milliseconds * 0.001f);
    // The events queued so far leave the queue before the first is handed out: what listeners
    // post meanwhile goes into the emptied queue, for the next update.
    std::swap(_queue, _dispatching);
    for (u32 i = 0; i < _dispatching.count(); ++i)
        notify(_dispatching[i]);
    _dispatching.clear();
}

} // namespace tarnel::game
