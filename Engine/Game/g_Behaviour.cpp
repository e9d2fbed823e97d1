/*
 * Runs game behaviours as parts of entities. A class is registered under its name; init finds it
 * by the name's id and creates the behaviour, on_part_added tells it its part and starts it, and
 * update and send pass frames and events on to it. Calls into a behaviour go through one wrapper
 * that counts how deeply they nest, and release reads that count to put off the deletion while a
 * call is still running. The event tokens are independent of this: pooled records with a reference
 * count and a handled flag.
 */
#include "Engine/Game/g_Behaviour.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"

namespace tarnel::game {

namespace {

// The part class's fixed switches.
constexpr bool StartBehaviours = true;
constexpr bool UpdateBehaviours = true;
constexpr bool FallBackToDummy = false;

void delete_behaviour(Behaviour* b)
{
    // The dummy is a function-local static shared by its users, so it must never reach delete.
    if (b != nullptr && b != &DummyBehaviour::instance())
        delete b;
}

} // namespace

DummyBehaviour& DummyBehaviour::instance()
{
    static DummyBehaviour dummy;
    return dummy;
}

// ---- Behaviour class registry

BehaviourClassRegistry& BehaviourClassRegistry::instance()
{
    static BehaviourClassRegistry registry;
    return registry;
}

void BehaviourClassRegistry::add(const char* name, BehaviourCreateFunction create, BehaviourDestroyFunction destroy)
{
    Entry entry;
    entry.name = ShortName(name);
    entry.create = create;
    entry.destroy = destroy;
    // The key is the id of the name, the same id that init takes from the part's class_id.
    _table.insert(entry.name.id(), entry);
}

const BehaviourClassRegistry::Entry* BehaviourClassRegistry::find(u32 name_hash) const
{
    const auto* bucket = _table.find(name_hash);
    return bucket ? &bucket->value : nullptr;
}

void RegisterBehaviourClass(const char* name, BehaviourCreateFunction create, BehaviourDestroyFunction destroy)
{
    BehaviourClassRegistry::instance().add(name, create, destroy);
    log::note_verbose("game.Behaviour", "registered class \"%s\"\n", name ? name : "");
}

// ---- Behaviour part record

template <class F>
void BehaviourPart::call(F&& f)
{
    // Example of a behaviour that destroys its own part in update: depth is 1, release raises it
    // to 2 for shutdown and comes back to 1, so the behaviour is only marked as doomed. When
    // update returns, depth reaches 0 and it is deleted here, with none of its methods left on the
    // stack.
    ++call_depth;
    f();
    --call_depth;
    if (call_depth == 0 && doomed != nullptr) {
        Behaviour* b = doomed;
        // Cleared before the deletion, so a destructor that leads back into this record finds
        // nothing to delete a second time.
        doomed = nullptr;
        delete_behaviour(b);
    }
}

void BehaviourPart::init(const Desc& desc, viz3::Node3D*, EntityScene*)
{
    behaviour = nullptr;
    doomed = nullptr;
    flags = 0;
    call_depth = 0;
    const BehaviourClassRegistry::Entry* cls = BehaviourClassRegistry::instance().find(desc.class_id.id());
    if (cls != nullptr && cls->create != nullptr) {
        behaviour = cls->create();
        return;
    }
    if (FallBackToDummy) {
        behaviour = &DummyBehaviour::instance();
        return;
    }
    // The part stays without a behaviour, and the other methods of the record test for that and do
    // nothing.
    log::error("game.Behaviour", "can't create behaviour of unknown class \"%s\"\n", desc.class_id.c_str());
    TARNEL_ASSERT(cls);
}

void BehaviourPart::on_part_added(Handle entity, Handle part)
{
    if (behaviour != nullptr) {
        // Set before start runs, so the behaviour already knows its own part there.
        behaviour->_owner = part;
        if (StartBehaviours)
            call([&] { behaviour->start(entity); });
    }
    flags &= u8(~FirstFrameSeen);
}

void BehaviourPart::update(f32 dt)
{
    if (!UpdateBehaviours || behaviour == nullptr)
        return;
    // The first update after the part is added only sets the flag; the behaviour gets its first dt
    // with the second one. Adding the part again clears the flag and skips one update again.
    if (!(flags & FirstFrameSeen)) {
        flags |= FirstFrameSeen;
        return;
    }
    call([&] { behaviour->update(dt); });
}

void BehaviourPart::send(const Event& event)
{
    if (behaviour != nullptr)
        call([&] { behaviour->on_event(event); });
}

void BehaviourPart::release(EntityScene*)
{
    // The local copy keeps the behaviour reachable for shutdown and deletion once the member is
    // null. Events or updates that arrive during shutdown are dropped for the same reason.
    Behaviour* b = behaviour;
    if (b == nullptr)
        return;
    // Cleared first, so that a shutdown destroying its own part again finds nothing to release.
    behaviour = nullptr;
    if (StartBehaviours)
        call([&] { b->shutdown(); });
    // The record stays readable until the end of the frame, so a deletion deferred past the
    // running call still finds it.
    if (call_depth > 0)
        doomed = b;
    else
        delete_behaviour(b);
}

void BehaviourPart::dump(u32 indent)
{
    if (behaviour == nullptr)
        return;
    char spaces[128];
    // Leaves room for the terminator: an indent of 200 is cut to 127 spaces, and the zero goes
    // into the last of the 128 bytes.
    const u32 n = indent < sizeof(spaces) - 1 ? indent : u32(sizeof(spaces) - 1);
    for (u32 i = 0; i < n; ++i)
        spaces[i] = ' ';
    spaces[n] = 0;
    log::print_local("%sclass_id = \"%s\"\n", spaces, behaviour->class_name());
}

BehaviourPartClass& BehaviourPartClass::instance()
{
    static BehaviourPartClass part_class;
    return part_class;
}

void SendBehaviourEvent(Handle part, const Event& event)
{
    // A handle without a record drops the event without a message.
    if (BehaviourPart* record = BehaviourPool::get(part))
        record->send(event);
}

// ---- Behaviour-event tokens

Handle* BehaviourEvent(Handle* out, u32 initial_ref_count)
{
    TARNEL_ASSERT(initial_ref_count > 0);
    const Handle token = BehaviourEventPool::alloc();
    if (out != nullptr)
        *out = token;
    // The handle is written to out even when the pool gives no record for it; the other token
    // functions then find nothing and do nothing.
    if (BehaviourEventToken* t = BehaviourEventPool::get(token)) {
        t->ref_count = u16(initial_ref_count);
        t->flags = 0;
    }
    return out;
}

void ReleaseBehaviourEvent(Handle token)
{
    BehaviourEventToken* t = BehaviourEventPool::get(token);
    if (t == nullptr)
        return;
    // Each holder releases once. With a count of 2 the first release leaves 1, and the second
    // frees the record instead of counting down to 0.
    if (t->ref_count > 1)
        --t->ref_count;
    else
        BehaviourEventPool::free(token);
}

void MarkBehaviourEventHandled(Handle token)
{
    if (BehaviourEventToken* t = BehaviourEventPool::get(token))
        t->flags |= BehaviourEventToken::Handled;
}

bool ReleaseBehaviourEventRefCheck(Handle token)
{
    // Only reads the flag and gives up no reference, so the holder still has to call
    // ReleaseBehaviourEvent. Ask before the last release: a token without a record answers false,
    // just like one that was not handled.
    const BehaviourEventToken* t = BehaviourEventPool::get(token);
    return t != nullptr && (t->flags & BehaviourEventToken::Handled) != 0;
}

} // namespace tarnel::game
