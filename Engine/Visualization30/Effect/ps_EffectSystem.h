// ps::EffectSystem, the particle-system class "effect": a system that runs one visual effect
// (vfx::Effect) whose uid its sub-class file names ("/particle_system" key "effect"), so that a
// ParticleSystem part can spawn effects through the manager by class and sub-class.
//
// Contract: load_settings loads the named effect description (vfx_Registry.h) into the system's
// effect; an unknown uid logs and leaves the effect empty (it shows nothing and is not alive).
// start activates the effect for the stored time (0: no limit), a stop request lets it fade
// out, restart and release end it at once. The effect is the system's child node: it follows the
// system's transform, is stepped by the system's update and drawn by its prepare. Main thread.
#pragma once
#include "Engine/Visualization30/Effect/ps_System.h"
#include "Engine/Visualization30/VisualFX/vfx_Effect.h"

namespace tarnel::ps {

class EffectSystem final : public System {
public:
    static constexpr const char* ClassName = "effect";

    EffectSystem();
    ~EffectSystem() override;

    // The creator registered for the class.
    static System* create(u32 class_hash);
    // A sub-class file's settings for the effect of that uid (with the common keys).
    static bool write_settings(da::Tree* tree, u32 parent, const char* effect_uid);
    // Registers the class with the manager and its sub-classes from the files of the wildcard.
    static u32 register_class(const char* subclass_pattern);

    const HString& type_name() const override;
    void prepare(const ShortName& pass, Array<rhi::Packet>* opaque, Array<rhi::Packet>* blended) override;
    void update(float dt) override;

    bool alive() const override;
    void load_settings(const da::Tree& tree) override;
    void restart() override;
    void release() override;
    void start() override;

    vfx::Effect& effect() { return _effect; }
    const ShortName& effect_uid() const { return _effect_uid; }

private:
    void stop_now();

    vfx::Effect _effect;
    ShortName _effect_uid;
    u32 _seed = 1;
};

} // namespace tarnel::ps
