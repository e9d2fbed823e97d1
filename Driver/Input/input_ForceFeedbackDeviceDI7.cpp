/*
 * Turns a DirectInput 7 controller's force feedback into effect objects that a caller can tune,
 * download and play. Device init reads the capability flag and runs two enumerations, whose
 * callbacks fill the tables that create_effect consults. The setters edit records kept in memory
 * and collect bits in _changed; update hands the marked fields to the platform effect and
 * downloads it, and start and stop are refused until that has worked. Effects keep a plain pointer
 * to their device and acquire it before each download, unload, start or stop, so the device has to
 * outlive their use.
 */
#include "Driver/Input/input_ForceFeedbackDeviceDI7.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"

#include <new>

namespace tarnel::input {

namespace {

constexpr const char* kFfDeviceChannel = "ForceFeedbackDeviceDI7";
constexpr const char* kFfEffectChannel = "ForceFeedbackDeviceDI7::EffectDI7";

// Indexed by EffectType, so the order has to follow the enum.
const char* const kEffectTypeNames[EffectTypeCount] = {"ConstForce", "RampForce",  "Square",      "Sine",
                                                       "Triangle",   "SawtoothUp", "SawtoothDown"};

struct EffectGuids {
    Guid guid[EffectTypeCount];
    EffectGuids()
    {
        for (u32 i = 0; i < EffectTypeCount; ++i) {
            guid[i] = GUID_ConstantForce;
            // The platform's effect identifiers run consecutively in their first field, in
            // EffectType order, so each one is the constant-force identifier plus its index: Sine,
            // value 3, adds 3 to data1. Reordering the enum would pair types with the wrong
            // identifiers.
            guid[i].data1 += i;
        }
    }
};
const EffectGuids g_effect_guids;

i32 scaled(float value, float lo, float hi)
{
    // Clamping before scaling makes an out-of-range level saturate: 0.25 gives 2500, and 1.7 with
    // limits -1 and 1 gives 10000.
    return i32(Mathf::clamp(value, lo, hi) * 10000.0f);
}

} // namespace

const char* effect_type_name(u32 type)
{
    return type < EffectTypeCount ? kEffectTypeNames[type] : "Unknown";
}

const Guid& effect_type_guid(u32 type)
{
    // A type outside the enum gets the constant-force identifier instead of a read past the table,
    // so callers that must tell them apart check the range first, as create does.
    return g_effect_guids.guid[type < EffectTypeCount ? type : 0];
}

// --- device

bool ForceFeedbackDeviceDI7::init(DirectInputDevice7* device)
{
    if (!DeviceDI7::init(device))
        return false;
    DeviceCaps caps{};
    const DiResult r = device->get_capabilities(&caps);
    if (di_failed(r)) {
        log::error(kFfDeviceChannel, "FAILED to get device capabilities:\n%s\n", DirectInput::error_text(r));
        return false;
    }
    // Lacking force feedback only causes a warning, not a failed init; with _force_feedback at 0,
    // is_effect_supported refuses every type.
    if (caps.flags & DIDC_FORCEFEEDBACK)
        _force_feedback = 1;
    else
        log::warning(kFfDeviceChannel, "Device do not support Force Feedback\n");
    const bool effects = enumerate_effects();
    // Both calls run before their results are combined; joining them directly with && would skip
    // the actuators whenever the effects fail.
    const bool actuators = enumerate_actuators();
    return effects && actuators;
}

bool ForceFeedbackDeviceDI7::on_effect(const EffectInfo* effect, void* ref)
{
    ForceFeedbackDeviceDI7* self = static_cast<ForceFeedbackDeviceDI7*>(ref);
    // Returning true asks for the next entry, so a null or unknown effect is passed over without
    // ending the enumeration.
    if (effect == nullptr)
        return true;
    for (u32 t = 0; t < EffectTypeCount; ++t) {
        if (!guid_equal(effect->guid, effect_type_guid(t)))
            continue;
        self->_supported[t] = 1;
        if (effect->type & DIEFT_FFATTACK)
            self->_attack[t] = 1;
        if (effect->type & DIEFT_FFFADE)
            self->_fade[t] = 1;
        break;
    }
    return true;
}

bool ForceFeedbackDeviceDI7::enumerate_effects()
{
    // Cleared before the open check, so a closed device reports no effects rather than those of an
    // earlier enumeration.
    for (u32 t = 0; t < EffectTypeCount; ++t)
        _supported[t] = _attack[t] = _fade[t] = 0;
    if (!is_open())
        return false;
    const DiResult r = device()->enum_effects(&on_effect, this, DIEFT_ALL);
    if (di_failed(r)) {
        log::error(kFfDeviceChannel, "FAILED to enumerate supported effects:\n%s\n", DirectInput::error_text(r));
        return false;
    }
    return true;
}

bool ForceFeedbackDeviceDI7::on_actuator(const DeviceObjectInstance* object, void* ref)
{
    ForceFeedbackDeviceDI7* self = static_cast<ForceFeedbackDeviceDI7*>(ref);
    // The enumeration covers all axes, but only those that can exert force carry the actuator
    // flag.
    if (object == nullptr || (object->flags & DIDOI_FFACTUATOR) == 0)
        return true;
    // This order defines the index that actuator() takes: a motor on the Y axis sets slot 1, one
    // on Rz slot 5.
    const Guid* kinds[6] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis, &GUID_RyAxis, &GUID_RzAxis};
    for (u32 i = 0; i < 6; ++i)
        if (guid_equal(object->guid_type, *kinds[i]))
            self->_actuators[i] = 1;
    return true;
}

bool ForceFeedbackDeviceDI7::enumerate_actuators()
{
    for (u8& a : _actuators)
        a = 0;
    if (!is_open())
        return false;
    const DiResult r = device()->enum_objects(&on_actuator, this, DIDFT_AXIS);
    if (di_failed(r)) {
        log::error(kFfDeviceChannel, "FAILED to enumerate supported effects:\n%s\n", DirectInput::error_text(r));
        return false;
    }
    return true;
}

bool ForceFeedbackDeviceDI7::is_effect_supported(u32 type) const
{
    // The range test has to precede the table read, since type comes unchecked from the caller.
    return _force_feedback && type < EffectTypeCount && _supported[type];
}

ForceFeedbackEffect* ForceFeedbackDeviceDI7::create_effect(u32 type)
{
    if (!is_effect_supported(type)) {
        log::error(kFfDeviceChannel, "Unsupported effect (%s)\n", effect_type_name(type));
        return nullptr;
    }
    EffectDI7* effect = new (std::nothrow) EffectDI7(this);
    if (effect == nullptr)
        return nullptr;
    // create can fail with some records already allocated; deleting the effect releases whatever
    // was made.
    if (!effect->create(type)) {
        delete effect;
        return nullptr;
    }
    return effect;
}

// --- effect

ForceFeedbackDeviceDI7::EffectDI7::EffectDI7(ForceFeedbackDeviceDI7* device) : _device(device)
{
    TARNEL_ASSERT(device);
}

ForceFeedbackDeviceDI7::EffectDI7::~EffectDI7()
{
    free();
    // free leaves the envelope alone because create calls it too, and an envelope set earlier has
    // to carry over into the new description. That leaves its deletion to the destructor.
    delete _envelope;
}

void ForceFeedbackDeviceDI7::EffectDI7::free()
{
    if (_platform != nullptr) {
        _platform->release();
        _platform = nullptr;
    }
    // _params is an untyped pointer, so _kind decides which type is deleted. The two must change
    // together, and _kind may be reset only after this switch.
    switch (_kind) {
    case KindConstant: delete static_cast<DiConstantForce*>(_params); break;
    case KindRamp: delete static_cast<DiRampForce*>(_params); break;
    case KindPeriodic: delete static_cast<DiPeriodic*>(_params); break;
    case KindNone: break;
    }
    _params = nullptr;
    delete _effect;
    _effect = nullptr;
    _kind = KindNone;
    _bound = 0;
}

bool ForceFeedbackDeviceDI7::EffectDI7::create(u32 type)
{
    // Drops the previous platform effect and records, so create can be called again on the same
    // object.
    free();
    if (type >= EffectTypeCount) {
        log::error(kFfEffectChannel, "unsupported effect-type (%s)", effect_type_name(type));
        return false;
    }
    u32 params_size = 0;
    // The records default to full strength: a constant 10000, a ramp from 0 to 10000, or a wave of
    // 10000 with a period of one second. _kind is set even if the allocation failed; the shared
    // null check below then calls free, where deleting null does nothing.
    if (type == ConstForce) {
        _params = new (std::nothrow) DiConstantForce{10000};
        params_size = sizeof(DiConstantForce);
        _kind = KindConstant;
    } else if (type == RampForce) {
        _params = new (std::nothrow) DiRampForce{0, 10000};
        params_size = sizeof(DiRampForce);
        _kind = KindRamp;
    } else {
        _params = new (std::nothrow) DiPeriodic{10000, 0, 0, 1000000};
        params_size = sizeof(DiPeriodic);
        _kind = KindPeriodic;
    }
    // The description points at _axes, _direction, _envelope and _params, so later edits to them
    // show through it and they must live as long as it does. _envelope is null unless set_envelope
    // ran before.
    _effect = new (std::nothrow)
        DiEffect{56, 0x12, 1000000, 0, 10000, ~u32(0), 0, 2, _axes, _direction, _envelope, params_size, _params, 0};
    if (_params == nullptr || _effect == nullptr) {
        free();
        return false;
    }
    _device->acquire();
    DirectInputEffect* created = nullptr;
    DiResult r = _device->is_open() ? _device->device()->create_effect(effect_type_guid(type), _effect, &created)
                                    : DIERR_NOTINITIALIZED;
    if (di_failed(r) || created == nullptr) {
        // A success code without an effect object is logged as DIERR_GENERIC, so the message still
        // carries an error text.
        log::error(kFfEffectChannel, "Couldn`t create effect:%s\n",
                   DirectInput::error_text(di_failed(r) ? r : DIERR_GENERIC));
        return false;
    }
    _platform = created;
    // The platform may download an effect on creation when the device is acquired. Unloading it
    // keeps the hardware in step with _bound, which stays 0 until update.
    r = _platform->unload();
    if (di_failed(r)) {
        log::error(kFfEffectChannel, "Couldn`t unload effect after creating:%s\n", DirectInput::error_text(r));
        return false;
    }
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::update()
{
    if (_platform == nullptr || _effect == nullptr)
        return false;
    // The mask limits the write to the changed fields, and its DIEP_NODOWNLOAD bit keeps this call
    // from downloading by itself. On failure the mask is kept, so the next update sends the same
    // changes again.
    DiResult r = _platform->set_parameters(_effect, _changed);
    if (di_failed(r)) {
        log::warning(kFfEffectChannel, "Couldn`t change effect parameters:%s\n", DirectInput::error_text(r));
        return false;
    }
    // The platform effect now holds the new values, so the mask can be emptied even if the
    // download below fails; a later update still downloads them.
    _changed = DIEP_NODOWNLOAD;
    _device->acquire();
    r = _platform->download();
    if (di_failed(r)) {
        log::error(kFfEffectChannel, "Couldn`t download effect:%s\n", DirectInput::error_text(r));
        return false;
    }
    _bound = 1;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::unload()
{
    if (_platform == nullptr)
        return false;
    _device->acquire();
    const DiResult r = _platform->unload();
    if (di_failed(r)) {
        log::error(kFfEffectChannel, "Couldn`t unload effect:%s\n", DirectInput::error_text(r));
        return false;
    }
    _bound = 0;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::start(u32 iterations)
{
    if (!_bound || _platform == nullptr) {
        log::error(kFfEffectChannel, "Effect is not bound\n");
        return false;
    }
    _device->acquire();
    // DIES_NODOWNLOAD forbids an implicit download, which is why the effect must already be bound
    // here.
    const DiResult r = _platform->start(iterations, DIES_NODOWNLOAD);
    if (di_failed(r)) {
        log::error(kFfEffectChannel, "Couldn`t start effect:%s\n", DirectInput::error_text(r));
        return false;
    }
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::stop()
{
    if (!_bound || _platform == nullptr) {
        log::error(kFfEffectChannel, "Effect is not bound\n");
        return false;
    }
    _device->acquire();
    const DiResult r = _platform->stop();
    if (di_failed(r)) {
        log::error(kFfEffectChannel, "Couldn`t stop effect:%s\n", DirectInput::error_text(r));
        return false;
    }
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_duration(u32 milliseconds)
{
    if (_effect == nullptr)
        return false;
    _effect->duration = milliseconds * 1000;
    // Without its bit in _changed, the new duration would stay in the local record and update
    // would not send it.
    _changed |= 0x1;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_gain(float gain)
{
    if (_effect == nullptr)
        return false;
    // The lower limit of 0 keeps the unsigned cast from wrapping; a gain of -0.5 becomes 0.
    _effect->gain = u32(scaled(gain, 0.0f, 1.0f));
    _changed |= 0x4;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_envelope(float attack_level, u32 attack_time, float fade_level,
                                                     u32 fade_time)
{
    if (_envelope == nullptr) {
        _envelope = new (std::nothrow) DiEnvelope{};
        if (_envelope == nullptr)
            return false;
    }
    // Before create there is no description to attach to; the envelope is kept and create picks it
    // up.
    if (_effect != nullptr)
        _effect->envelope = _envelope;
    _envelope->size = 20;
    _envelope->attack_level = u32(i32(attack_level * 10000.0f));
    _envelope->attack_time = attack_time * 1000;
    _envelope->fade_level = u32(i32(fade_level * 10000.0f));
    _envelope->fade_time = fade_time * 1000;
    _changed |= 0x80;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_direction(const Vector3& direction)
{
    _direction[0] = i32(-direction.x);
    _direction[1] = i32(direction.z);
    // No null check is needed, because _direction is a member array that the description made by
    // create points at.
    _changed |= 0x40;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_magnitude(float start, float end)
{
    if (_kind != KindRamp) {
        log::warning(kFfEffectChannel, "set_magnitude(float, float) can be used only for ramp effects\n");
        return false;
    }
    DiRampForce* p = static_cast<DiRampForce*>(_params);
    // Both ends are signed, so a ramp may cross zero: -0.5 to 0.5 is stored as -5000 to 5000.
    p->start = scaled(start, -1.0f, 1.0f);
    p->end = scaled(end, -1.0f, 1.0f);
    _changed |= 0x100;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_magnitude(float magnitude)
{
    // A constant force has a sign, a wave only an amplitude: -0.5 is stored as -5000 for the first
    // and as 0 for the second.
    if (_kind == KindConstant) {
        static_cast<DiConstantForce*>(_params)->magnitude = scaled(magnitude, -1.0f, 1.0f);
    } else if (_kind == KindPeriodic) {
        static_cast<DiPeriodic*>(_params)->magnitude = u32(scaled(magnitude, 0.0f, 1.0f));
    } else {
        log::warning(kFfEffectChannel, "set_magnitude(float) can be used only for periodic and constant effects\n");
        return false;
    }
    _changed |= 0x100;
    return true;
}

bool ForceFeedbackDeviceDI7::EffectDI7::set_period(u32 milliseconds)
{
    if (_kind != KindPeriodic) {
        log::warning(kFfEffectChannel, "set_period(int) can be used only for periodic effects\n");
        return false;
    }
    static_cast<DiPeriodic*>(_params)->period = milliseconds * 1000;
    // Period and magnitude share this bit because they sit in the same type-specific record, which
    // is sent as a whole.
    _changed |= 0x100;
    return true;
}

} // namespace tarnel::input
