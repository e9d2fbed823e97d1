// The engine's input devices, sweeps and world events for the player controls' seams.
#include "Quarn/quarn_EngineAdapters.h"

#include "Core/math/Matrix4.h"
#include "Driver/Input/input_Keyboard.h"
#include "Driver/Input/input_System.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/g_World.h"
#include "Engine/Physics20/phys_World.h"

namespace tarnel::quarn {

bool EngineAdapters::key_down(u32 key) { return input::system().is_key_down(key); }

// Index 0 only: a second keyboard is not reached from here.
input::Keyboard* EngineAdapters::keyboard() { return input::system().keyboard(0); }

f32 EngineAdapters::key_held(u32 key, f32 from, f32 to)
{
    // Without a keyboard the key counts as not held, so callers get a share of 0 and need no null
    // check.
    input::Keyboard* k = input::system().keyboard(0);
    return k != nullptr ? k->held_share(key, from, to) : 0.0f;
}

input::Gamepad* EngineAdapters::gamepad(i32 id) { return input::system().raw_gamepad(id); }

input::Mouse* EngineAdapters::mouse(u32 index) { return input::system().mouse(index); }

bool EngineAdapters::sweep(phys::CollisionObject* object, const Vector3& from, const Vector3& to, u32 mask,
                           SweepHit* out)
{
    phys::World* world = phys::world();
    // The object is dereferenced for the sweep below, so null has to be turned away here. On every
    // false return, out keeps its old contents.
    if (object == nullptr || world == nullptr)
        return false;
    phys::SweepQuery q;
    // Both ends are pure translations, so the query carries no rotation from the caller.
    q.from = Matrix4::make_translation(from.x, from.y, from.z);
    q.to = Matrix4::make_translation(to.x, to.y, to.z);
    q.group_mask = mask;
    phys::SweepResult r;
    if (!world->convex_sweep(*object, q, r))
        return false;
    // A caller that only needs to know whether something was hit may pass null.
    if (out != nullptr) {
        out->object = r.object;
        out->point = r.point;
        out->normal = r.normal;
    }
    return true;
}

void EngineAdapters::post_event(const game::Event& e) { game::World::instance().post_event(e); }

// Listeners run inside this call, so a caller must read again any state they may have changed.
void EngineAdapters::notify_event(const game::Event& e) { game::World::instance().listeners().notify(e); }

} // namespace tarnel::quarn
