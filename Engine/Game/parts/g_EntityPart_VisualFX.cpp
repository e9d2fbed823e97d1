// The VisualFX part, the checks and attachment the effect parts share, and their registration.
#include "Engine/Game/parts/g_EntityPart_VisualFX.h"

#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_PartFade.h"
#include "Engine/Game/parts/g_EntityPart_ParticleSystem.h"
#include "Engine/Game/parts/g_EntityPart_Sound3D.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"
#include "Engine/Visualization30/v3_Scene3D.h"

namespace tarnel::game {

// ---- shared by the effect parts

float effect_part::checked_radius(float r, const char* channel)
{
    // A NaN radius fails this comparison as well and ends up as 10.
    if (r > Mathf::Epsilon)
        return r;
    log::warning(channel, "bound_radius %g is not above 1e-6, using 10\n", double(r));
    return 10.0f;
}

float effect_part::checked_pre_update(float seconds, const char* channel)
{
    // The negation sends NaN to the cap too, while zero and negative values pass through and cause
    // no steps in init. The cap bounds init's loop to roughly 600 steps of 0.1 s.
    if (!(seconds <= MaxPreUpdate)) {
        log::warning(channel, "pre_update_duration %g capped at %g s\n", double(seconds), double(MaxPreUpdate));
        return MaxPreUpdate;
    }
    return seconds;
}

void effect_part::attach(Handle part, const PartDesc& desc, viz3::Node3D* node, viz3::Node3D* entity_node)
{
    if (desc.attach.locator.length() == 0) {
        // Without an entity node the effect's node gets no parent here.
        if (entity_node != nullptr)
            entity_node->attach_child(node);
        return;
    }
    AttachEntityToSkeletalMesh(part, node, desc.attach.target, desc.attach.locator.c_str(), Matrix4());
}

// ---- VisualFX

void VisualFXPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("vfx_type", &Desc::vfx_type, "", "", "VFX type");
    t.add("initially_active", &Desc::initially_active, true);
    t.add("initial_life_time", &Desc::initial_life_time, 0.0f, "", "zero means infinity");
    t.add("pre_update_duration", &Desc::pre_update_duration, 0.0f);
    t.add("fadeout_duration", &Desc::fadeout_duration, -1.0f, "", "negative value means `until all particles die`");
    t.add("bound_radius", &Desc::bound_radius, 10.0f);
}

VisualFXPartClass& VisualFXPartClass::instance()
{
    static VisualFXPartClass part_class;
    return part_class;
}

Handle VisualFXPart::handle() const
{
    return VisualFXPool::handle_of(this);
}

// Prepares a record whose effect object may have served an earlier part, so alpha, hidden bit,
// radius, state and scene are all set again. The fade fields are left alone, because deactivate
// and destroy set them when a fade begins.
void VisualFXPart::init(const Desc& d, viz3::Node3D* entity_node, EntityScene* scene)
{
    Matrix4 local;
    AttachmentXform(d, &local);
    _effect.set_xform(local);
    vfx::load_effect_by_type(_effect, d.vfx_type);
    _effect.set_alpha(1.0f);
    effect_part::attach(handle(), d, &_effect, entity_node);
    if (scene != nullptr)
        scene->add_renderable(&_effect);
    // Stays null while the part lives; destroy fills it in for the endings that finish later.
    _scene = nullptr;
    if (d.initially_active) {
        // A negative life time is passed on as 0, which means no limit.
        _effect.activate(d.initial_life_time > 0.0f ? d.initial_life_time : 0.0f, Seed);
        _state = stateActive;
        float r = effect_part::checked_pre_update(d.pre_update_duration, Channel);
        // Steps are taken whole, so the effect can run slightly further ahead than asked: 0.25
        // gives three steps, which is 0.3 s.
        if (r > 1e-6f)
            while (r > 0.0f) {
                _effect.update(0.1f);
                r -= 0.1f;
            }
    } else {
        _state = stateInactive;
    }
    _effect.set_hidden(false);
    _effect.set_radius(effect_part::checked_radius(d.bound_radius, Channel));
    _desc = &d;
}

// Drives both fades. At the end a deactivated part is parked as inactive and keeps its record,
// while a destroyed one gives its record back through finish.
void VisualFXPart::fade_step(float dt)
{
    _fade_time += dt;
    // The division is reached only while _fade_time is below _fade_duration, so a duration of 0
    // goes straight to the ending. With duration 2 and time 0.5 the ratio is 0.25.
    if (_fade_time < _fade_duration) {
        _effect.set_alpha(Mathf::smooth_step(_fade_time / _fade_duration, 1.0f, 0.0f));
        return;
    }
    if (_state == stateFading) {
        _effect.set_alpha(0.0f);
        _state = stateInactive;
    } else {
        finish();
    }
}

void VisualFXPart::update(f32 dt)
{
    switch (_state) {
    case stateActive: _effect.update(dt); break;
    case stateFading:
    case stateDestroyFading: fade_step(dt); break;
    case stateDestroyDraining:
        // The step comes before the count, so the update in which the last particle dies also ends
        // the record.
        _effect.update(dt);
        if (_effect.live_count() == 0)
            finish();
        break;
    default: break;
    }
}

// Ends a record that has outlived its entity. The scene must drop the effect before it is cleared,
// and free comes last because the record may be reused afterwards.
void VisualFXPart::finish()
{
    if (_scene != nullptr)
        _scene->remove_renderable(&_effect);
    _scene = nullptr;
    _effect.clear();
    _state = stateInactive;
    VisualFXPool::free(handle());
}

// Picks the ending from fadeout_duration: -1 drains, 0 cuts and releases the record now, 2 fades
// for two seconds. Without a description it cuts.
void VisualFXPart::destroy(Handle self, EntityScene* scene)
{
    const float f = _desc != nullptr ? _desc->fadeout_duration : 0.0f;
    const bool cut = f >= -1e-6f && f < 1e-6f;
    if (_effect.is_active())
        _effect.deactivate(cut);
    // Every ending takes the node out of its parent; a lingering one stays where the entity left it.
    _effect.detach();
    // Done for every ending, since a lingering record must no longer count as a part of the entity
    // that is going.
    PartOwnerTable::instance().remove(self);
    if (cut) {
        if (scene != nullptr)
            scene->remove_renderable(&_effect);
        _scene = nullptr;
        _effect.clear();
        _state = stateInactive;
        VisualFXPool::release(self);
        return;
    }
    // finish needs the scene to remove the renderable once the fade or drain is over, so the scene
    // has to last until then.
    _scene = scene;
    if (f < -1e-6f) {
        _state = stateDestroyDraining;
    } else {
        _state = stateDestroyFading;
        _fade_duration = f;
        _fade_time = 0.0f;
    }
}

void VisualFXPartClass::destroy_part(Handle part, EntityScene* scene)
{
    // Overridden because a record may have to linger; the part's own destroy decides when it
    // returns to the pool.
    if (VisualFXPart* r = resolve(part))
        r->destroy(part, scene);
}

// Starts a fade that ends in stateInactive. The record, its parent and its place in the scene
// remain until the part is destroyed.
void VisualFXPart::deactivate(Handle part, float d)
{
    VisualFXPart* r = VisualFXPartClass::resolve(part);
    if (r == nullptr)
        return;
    if (r->_state != stateActive) {
        log::error(Channel, "can't de-activate VFX from state %i\n", i32(r->_state));
        return;
    }
    // An effect whose life ran out has deactivated itself already.
    if (r->_effect.is_active())
        r->_effect.deactivate(d < 1e-6f);
    // With a duration of 0 the effect has been cut above, and the next update ends the fade.
    r->_state = stateFading;
    r->_fade_duration = d;
    r->_fade_time = 0.0f;
}

void VisualFXPart::set_param(Handle part, float opacity)
{
    // A running fade overwrites this opacity at its next update.
    if (VisualFXPart* r = VisualFXPartClass::resolve(part))
        r->_effect.set_alpha(opacity);
}

vfx::Effector* VisualFXPart::get_effector(Handle part, u32 part_i, u32 effector_i)
{
    VisualFXPart* r = VisualFXPartClass::resolve(part);
    return r != nullptr ? r->_effect.effector(part_i, effector_i) : nullptr;
}

void VisualFXPart::dump(u32 indent)
{
    char pad[128];
    // Clamped so that the terminating zero still fits the 128-byte buffer: an indent of 200 prints
    // 127 spaces.
    const u32 n = indent < 127 ? indent : 127;
    for (u32 i = 0; i < n; ++i)
        pad[i] = ' ';
    pad[n] = '\0';
    log::print_local("%stype = \"%s\"\n", pad, _desc != nullptr ? _desc->vfx_type.c_str() : "");
}

void ProvideEffectPartClasses()
{
    VisualFXPartClass::register_desc_type();
    ParticleSystemPartClass::register_desc_type();
    Sound3DPartClass::register_desc_type();
    // instance() returns a function-local static, so the reference handed over stays valid until
    // the program exits.
    ProvidePartClass("VisualFX", VisualFXPartClass::instance());
    ProvidePartClass("ParticleSystem", ParticleSystemPartClass::instance());
    ProvidePartClass("Sound3D", Sound3DPartClass::instance());
    // A Projectile's energy fades the effects of its entity.
    ProvidePartFade("VisualFX", &VisualFXPart::set_fade);
}

} // namespace tarnel::game
