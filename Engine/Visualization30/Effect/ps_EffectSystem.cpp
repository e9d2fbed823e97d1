// The particle-system class "effect".
#include "Engine/Visualization30/Effect/ps_EffectSystem.h"

#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/log/Log.h"
#include "Engine/Visualization30/Effect/ps_Manager.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"

#include <new>

namespace tarnel::ps {

// Runs one visual effect as a particle system by turning the manager's calls into calls on the
// effect. load_settings picks the effect, start activates it, and update steps it and clears the
// running bit once it is no longer active. Destruction, restart, release and start go through
// stop_now first, as does load_settings before it swaps the effect.
EffectSystem::EffectSystem()
{
    attach_child(&_effect);
}

EffectSystem::~EffectSystem()
{
    stop_now();
}

System* EffectSystem::create(u32)
{
    return new (std::nothrow) EffectSystem;
}

// Gives the number of sub-classes added, so 0 can also mean that no pattern was given.
u32 EffectSystem::register_class(const char* subclass_pattern)
{
    Manager& m = Manager::instance();
    if (!m.register_class(ClassName, &EffectSystem::create))
        return 0;
    return subclass_pattern != nullptr ? m.add_subclasses(ClassName, subclass_pattern) : 0;
}

bool EffectSystem::write_settings(da::Tree* tree, u32 parent, const char* effect_uid)
{
    const u32 id = ps::write_settings(tree, parent, false, 0.0f, false);
    return id != da::Tree::InvalidId && da::Utility::set_string(tree, id, "effect", effect_uid);
}

const HString& EffectSystem::type_name() const
{
    static const HString name("ps.EffectSystem");
    return name;
}

void EffectSystem::prepare(const ShortName& pass, Array<rhi::Packet>* opaque, Array<rhi::Packet>* blended)
{
    _effect.render(pass, opaque, blended);
}

void EffectSystem::update(float dt)
{
    if (stop_requested() && _effect.is_active())
        _effect.deactivate(false);
    _effect.set_alpha(opacity);
    _effect.update(dt);
    // The running bit can drop before alive() does: while live_count() is not 0, the manager goes
    // on stepping the system.
    if (!_effect.is_active())
        flags = u8(flags & ~RunningBit);
}

bool EffectSystem::alive() const
{
    return _effect.is_active() || _effect.live_count() != 0;
}

void EffectSystem::load_settings(const da::Tree& tree)
{
    const da::Node* node = tree.find_node("/particle_system");
    CharBuffer<32> uid;
    if (node == nullptr || !da::Utility::get_string(node, "effect", &uid))
        return;
    // Settings without an "effect" key have returned by now and leave the current effect
    // untouched.
    stop_now();
    _effect_uid = ShortName(uid.c_str());
    if (!vfx::load_effect_by_type(_effect, _effect_uid))
        _effect.clear();
}

void EffectSystem::stop_now()
{
    if (_effect.is_fading() && !_effect.is_active())
        _effect.activate(0.0f, 0); // a fading effect ends through an activation
    if (_effect.is_active())
        _effect.deactivate(true);
    flags = u8(flags & ~RunningBit);
}

void EffectSystem::restart()
{
    stop_now();
}

void EffectSystem::release()
{
    stop_now();
}

void EffectSystem::start()
{
    // Each start passes the next seed. A stored time of 1500 ms activates the effect for 1.5
    // seconds.
    stop_now();
    // A life of 0 runs without limit (the effect's own rule).
    _effect.activate(float(active_time_ms) * 0.001f, _seed++);
}

} // namespace tarnel::ps
