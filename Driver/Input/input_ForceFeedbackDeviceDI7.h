// Force feedback on a DirectInput 7 device: the effects the controller lists, its actuators, and
// effect objects that own one platform effect with its parameter records.
//
// Contract: create_effect answers a new effect (owned by the caller) only for a supported type
// on a device with force feedback, else null with the "Unsupported effect" error. An effect
// collects parameter changes until update writes them and downloads it; start and stop need a
// downloaded (bound) effect. Levels use 10000 for full strength, times microseconds. The effect
// frees its platform effect, parameters and envelope when it dies. Logs on
// "ForceFeedbackDeviceDI7" and "ForceFeedbackDeviceDI7::EffectDI7". Main thread only.
#pragma once
#include "Core/math/Vector3.h"
#include "Driver/Input/input_DeviceDI7.h"

namespace tarnel::input {

enum EffectType : u32 { ConstForce = 0, RampForce, Square, Sine, Triangle, SawtoothUp, SawtoothDown, EffectTypeCount };
// "ConstForce" ... "SawtoothDown", "Unknown" from 7 on.
const char* effect_type_name(u32 type);
// The platform identifier of an effect type (type < EffectTypeCount).
const Guid& effect_type_guid(u32 type);

class ForceFeedbackEffect {
public:
    virtual ~ForceFeedbackEffect() = default;
    virtual bool update() = 0;
    virtual bool unload() = 0;
    virtual bool start(u32 iterations) = 0;
    virtual bool stop() = 0;
    virtual bool set_duration(u32 milliseconds) = 0;
    virtual bool set_gain(float gain) = 0;
    virtual bool set_envelope(float attack_level, u32 attack_time, float fade_level, u32 fade_time) = 0;
    virtual bool set_direction(const Vector3& direction) = 0;
    virtual bool set_magnitude(float start, float end) = 0;
    virtual bool set_magnitude(float magnitude) = 0;
    virtual bool set_period(u32 milliseconds) = 0;

    bool is_bound() const { return _bound != 0; }

protected:
    u8 _bound = 0;
};

class ForceFeedbackDeviceDI7 : public DeviceDI7 {
public:
    class EffectDI7 final : public ForceFeedbackEffect {
    public:
        enum Kind : u32 { KindConstant, KindRamp, KindPeriodic, KindNone };

        explicit EffectDI7(ForceFeedbackDeviceDI7* device);
        ~EffectDI7() override;

        bool update() override;
        bool unload() override;
        bool start(u32 iterations) override;
        bool stop() override;
        bool set_duration(u32 milliseconds) override;
        bool set_gain(float gain) override;
        bool set_envelope(float attack_level, u32 attack_time, float fade_level, u32 fade_time) override;
        bool set_direction(const Vector3& direction) override;
        bool set_magnitude(float start, float end) override;
        bool set_magnitude(float magnitude) override;
        bool set_period(u32 milliseconds) override;

        bool create(u32 type);
        void free();

        Kind kind() const { return _kind; }
        const DiEffect* description() const { return _effect; }
        const void* type_params() const { return _params; }
        const DiEnvelope* envelope() const { return _envelope; }
        u32 changed_flags() const { return _changed; }
        const i32* direction() const { return _direction; }

    private:
        Kind _kind = KindNone;
        void* _params = nullptr;
        DiEffect* _effect = nullptr;
        DiEnvelope* _envelope = nullptr;
        u32 _changed = DIEP_NODOWNLOAD;
        DirectInputEffect* _platform = nullptr;
        ForceFeedbackDeviceDI7* _device;
        u32 _axes[2] = {DIJOFS_X, DIJOFS_Y};
        i32 _direction[2] = {0, 0};
    };

    bool init(DirectInputDevice7* device);
    bool enumerate_effects();
    bool enumerate_actuators();
    bool is_effect_supported(u32 type) const;
    // A new effect of the type, or null.
    ForceFeedbackEffect* create_effect(u32 type);
    bool has_force_feedback() const { return _force_feedback != 0; }
    bool attack_supported(u32 type) const { return type < EffectTypeCount && _attack[type] != 0; }
    bool fade_supported(u32 type) const { return type < EffectTypeCount && _fade[type] != 0; }
    bool actuator(u32 axis) const { return axis < 6 && _actuators[axis] != 0; }

private:
    static bool on_effect(const EffectInfo* effect, void* ref);
    static bool on_actuator(const DeviceObjectInstance* object, void* ref);

    u8 _supported[EffectTypeCount] = {};
    u8 _attack[EffectTypeCount] = {};
    u8 _fade[EffectTypeCount] = {};
    u8 _actuators[6] = {};
    u8 _force_feedback = 0;
};

} // namespace tarnel::input
