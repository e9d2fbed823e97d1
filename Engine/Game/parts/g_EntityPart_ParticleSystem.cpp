// The ParticleSystem part.
#include "Engine/Game/parts/g_EntityPart_ParticleSystem.h"

#include "Core/log/Log.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/parts/g_EntityPart_VisualFX.h"
#include "Engine/Visualization30/Effect/ps_Manager.h"
#include "Engine/Visualization30/v3_Scene3D.h"

namespace tarnel::game {

void ParticleSystemPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("ps_class", &Desc::ps_class, "", "", "PS class");
    t.add("ps_subclass", &Desc::ps_subclass, "default", "", "PS sub-class");
    t.add("initially_active", &Desc::initially_active, true);
    t.add("initial_life_time", &Desc::initial_life_time, 0.0f, "", "zero means infinity");
    t.add("pre_update_duration", &Desc::pre_update_duration, 0.0f);
    t.add("bound_radius", &Desc::bound_radius, 10.0f);
}

ParticleSystemPartClass& ParticleSystemPartClass::instance()
{
    static ParticleSystemPartClass part_class;
    return part_class;
}

Handle ParticleSystemPart::handle() const
{
    return ParticleSystemPool::handle_of(this);
}

u32 ParticleSystemPart::life_ms(float seconds)
{
    // Written as a negated test so that NaN also lands here, together with zero and negative
    // times.
    if (!(seconds > 0.0f))
        return OneDayMs;
    const float ms = seconds * 1000.0f;
    // 4294967040 is the largest float below 2^32; converting a float of 2^32 or more to u32 would
    // be undefined, so longer times are capped at that same value. 2.5 seconds gives 2500.
    return ms < 4294967040.0f ? u32(ms) : 0xFFFFFF00u;
}

u32 ParticleSystemPart::pre_update_steps(float seconds)
{
    u32 n = 0;
    // Counts steps of 100 ms, with a remainder counted as a whole step: 0.25 s runs through 250,
    // 150 and 50 and gives 3.
    if (seconds > 1e-6f)
        for (float r = seconds * 1000.0f; r > 0.0f; r -= 100.0f)
            ++n;
    return n;
}

void ParticleSystemPart::init(const Desc& d, viz3::Node3D* entity_node, EntityScene* scene)
{
    Matrix4 local;
    AttachmentXform(d, &local);
    ps::Manager& m = ps::Manager::instance();
    _system = m.spawn(d.ps_class.id(), d.ps_subclass.id(), local);
    // A failed spawn leaves the part alive with a null system, which release tests for.
    if (_system == nullptr) {
        log::error("game", "can't spawn particle-system \"%s\".\"%s\"\n", d.ps_class.c_str(), d.ps_subclass.c_str());
        return;
    }
    // Paired with the unhold in release; every path that gets past this line needs that call.
    m.hold(_system);
    effect_part::attach(handle(), d, _system, entity_node);
    if (scene != nullptr)
        scene->add_renderable(_system);
    if (d.initially_active)
        _system->set_active(true, life_ms(d.initial_life_time));
    ps::set_radius(_system, effect_part::checked_radius(d.bound_radius, "game"));
    const u32 steps = pre_update_steps(effect_part::checked_pre_update(d.pre_update_duration, "game"));
    // Each update of 0.1 s matches one 100 ms step counted above, so the effect appears already
    // under way.
    for (u32 i = 0; i < steps; ++i)
        _system->update(0.1f);
    _system->opacity = 1.0f;
}

void ParticleSystemPart::release(EntityScene* scene)
{
    if (_system == nullptr)
        return;
    // The system leaves its parent and the scene before the hold is given up, because the part
    // must not touch it afterwards. Clearing the pointer makes a second release do nothing.
    _system->detach();
    _system->set_active(false, 0);
    if (scene != nullptr)
        scene->remove_renderable(_system);
    ps::Manager::instance().unhold(_system);
    _system = nullptr;
}

} // namespace tarnel::game
