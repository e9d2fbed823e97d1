// The fly camera's configurations, inputs, targets, hold, height freeze and reset.
#include "Vesk/mission/vesk_FlyCamera.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Visualization30/v3_Node3D.h"

namespace tarnel::vesk {

namespace {

// Lets the constructor's initializer list take a configuration already filled with defaults, as
// set_defaults works on an existing object.
FlyCameraConfig default_config()
{
    FlyCameraConfig c;
    c.set_defaults();
    return c;
}

// Mends one duration of a configuration; true when it had to.
bool mend(f32& v)
{
    // The test is for above 0, not for below or equal, so a NaN is mended too.
    if (v > 0.0f)
        return false;
    v = FlyCamera::MinDuration;
    return true;
}

} // namespace

// Members initialize in declaration order: _base_config must stay declared before the three
// configurations that copy it here.
FlyCamera::FlyCamera()
    : _base_config(default_config()), _config(_base_config), _blend_from(_base_config), _blend_to(_base_config)
{}

// The slots release their animations in reverse order, then the targets, the configurations
// and the base go (members' order).
FlyCamera::~FlyCamera() = default;

f32 FlyCamera::usable_duration(f32 duration, const char* what)
{
    if (duration > 0.0f)
        return duration;
    log::warning(Channel, "%s: a duration of %g is not above 0, %g is used\n", what, double(duration),
                 double(MinDuration));
    return MinDuration;
}

FlyCamera::Config FlyCamera::usable(const Config& config, const char* what)
{
    Config c = config;
    bool mended = mend(c.strafe.period);
    // mend stands on the left of || so that it runs for each member; with mended first, one bad
    // period would leave the later ones unmended.
    mended = mend(c.strafe.offset.period) || mended;
    mended = mend(c.angular_motion.full_slerp_time) || mended;
    mended = mend(c.angular_motion.hold_restoration_duration) || mended;
    if (mended)
        log::warning(Channel, "%s: durations and periods not above 0 (strafe, angular_motion) count as %g\n", what,
                     double(MinDuration));
    return c;
}

void FlyCamera::apply_config(const Config& config)
{
    _base_config = usable(config, "apply_config");
    if (_steady)
        _config = _base_config;
}

bool FlyCamera::load_config(const da::Node* node)
{
    // Reading into a copy of the base lets members the read does not write keep their present
    // values.
    Config read = _base_config;
    const bool ok = read.read_from_node(node);
    // Members that were read stay read even when another one failed.
    _base_config = usable(read, "set_config");
    if (ok && _steady)
        _config = _base_config;
    return ok;
}

// Writes the base, so a blend in progress does not reach the saved file.
bool FlyCamera::save_config(const char* path)
{
    return _base_config.save_as_text(path);
}

void FlyCamera::blend_to(const Config& config, f32 duration)
{
    _steady = false;
    _blend_from = _config;
    _blend_to = usable(config, "blend_to");
    _blend_duration = usable_duration(duration, "blend_to");
    _blend_time = 0.0f;
}

void FlyCamera::blend_to_base(f32 duration)
{
    _steady = false;
    _blend_from = _config;
    // A copy: an apply_config during the blend changes _base_config but not this target.
    _blend_to = _base_config;
    _blend_duration = usable_duration(duration, "blend_to_base");
    _blend_time = 0.0f;
}

void FlyCamera::set_input_x(f32 v)
{
    _input_x = Mathf::clamp(v, -1.0f, 1.0f);
}
void FlyCamera::set_input_y(f32 v)
{
    _input_y = Mathf::clamp(v, -1.0f, 1.0f);
}
void FlyCamera::set_input_z(f32 v)
{
    _input_z = Mathf::clamp(v, -1.0f, 1.0f);
}

viz3::Node3D* FlyCamera::single_target()
{
    if (_target.count() != 1)
        core::report_assertion("_target.count()==1", "", __FILE__, __LINE__, false);
    // Reached after the report too: two targets give the first, none gives null, which callers
    // must check.
    return _target.count() > 0 ? _target[0] : nullptr;
}

void FlyCamera::set_hold(bool on)
{
    viz3::Node3D* target = single_target();
    if (target == nullptr)
        return;
    if (on) {
        _restoring = false;
        // Only the change from off to on captures. A second call with true keeps the first
        // orientation, while one made during a restoration, when _hold is already false, captures
        // anew and refills the timer.
        if (!_hold) {
            _held_orientation = target->world_orientation();
            _restore_time = _base_config.angular_motion.hold_restoration_duration;
        }
    } else if (!_restoring) {
        _restoring = true;
    }
    _hold = on;
}

void FlyCamera::set_freeze_offset(bool on)
{
    if (single_target() == nullptr)
        return;
    // Repeated calls with true keep the first frozen position; a new one needs false in between.
    if (on && !_freeze)
        _frozen_position = _position;
    _freeze = on;
}

void FlyCamera::set_target(void* target)
{
    _target.clear();
    if (target != nullptr)
        _target.push_back(static_cast<viz3::Node3D*>(target));
}

void FlyCamera::add_target(void* target)
{
    // The cast from void* is unchecked and adjusts no address, so callers must pass a pointer that
    // was a viz3::Node3D* when converted.
    viz3::Node3D* node = static_cast<viz3::Node3D*>(target);
    // Null and duplicates are dropped, which lets remove_target stop at its first match.
    if (node != nullptr && _target.find(node) == _target.end())
        _target.push_back(node);
}

void FlyCamera::remove_target(void* target)
{
    for (u32 i = 0; i < _target.count(); ++i)
        if (_target[i] == static_cast<viz3::Node3D*>(target)) {
            _target.erase(i);
            return;
        }
}

void FlyCamera::reset()
{
    _input_x = _input_y = _input_z = 0.0f;
    _bank = _bank_target = 0.0f;
    _sway = _sway_target = 0.0f;
    _restore_time = 0.0f;
    _snap = true;
    _steady = true;
    stop_animations();
}

} // namespace tarnel::vesk
