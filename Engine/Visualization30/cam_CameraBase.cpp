// Camera controllers: sub-steps, shakes and the pose pass.
#include "Engine/Visualization30/cam_CameraBase.h"

#include "Core/math/Matrix4.h"
#include "Engine/Visualization30/cam_Camera.h"

#include <cmath>

namespace tarnel::cam {

void CameraShake::start(float period_s, float duration_s, float amplitude_value, const Vector3& dir)
{
    period = period_s;
    duration = duration_s;
    amplitude = amplitude_value;
    direction = dir;
    elapsed = 0.0f;
    offset = Vector3(0.0f, 0.0f, 0.0f);
    active = true;
}

void CameraShake::advance(float h)
{
    if (!active)
        return;
    elapsed += h;
    if (elapsed > duration) {
        active = false;
        offset = Vector3(0.0f, 0.0f, 0.0f);
        return;
    }
    constexpr float e = 2.718281f;
    constexpr float pi = 3.141592f;
    const float s = std::sin(elapsed / period * 2.0f * pi);
    const float g = std::exp(1.0f - (e + e) * elapsed / duration);
    offset = direction * (s * (2.0f * g / e) * amplitude);
}

CameraBase::CameraBase()
{
    set_pausable(false);
}

void CameraBase::set_active(bool on)
{
    on_activate(on);
    set_enabled(on);
    _active = on;
}

Vector3 CameraBase::shake_offset() const
{
    Vector3 sum(0.0f, 0.0f, 0.0f);
    for (u32 i = 0; i < _shake_count; ++i)
        if (_shakes[i].active)
            sum += _shakes[i].offset;
    return sum;
}

bool CameraBase::add_shake(float period, float duration, float amplitude, const Vector3& direction)
{
    if (_shake_count >= MaxShakes)
        return false;
    _shakes[_shake_count++].start(period, duration, amplitude, direction);
    return true;
}

void CameraBase::add_modifier(CameraModifier* modifier)
{
    if (!modifier)
        return;
    for (u32 i = 0; i < _modifiers.count(); ++i)
        if (_modifiers[i] == modifier)
            return;
    _modifiers.push_back(modifier);
}

void CameraBase::remove_modifier(CameraModifier* modifier)
{
    for (u32 i = 0; i < _modifiers.count(); ++i)
        if (_modifiers[i] == modifier) {
            _modifiers.erase(i);
            return;
        }
}

void CameraBase::update(float step_ms)
{
    float remaining = step_ms * 0.001f;
    // A step that is not finite, or so long that subtracting a sub-step no longer changes it,
    // would never end: such a frame runs at most MaxFrameTime of sub-steps.
    if (!std::isfinite(remaining))
        return;
    if (remaining > MaxFrameTime)
        remaining = MaxFrameTime;
    while (remaining > 0.0f) {
        const float h = remaining < MaxSubStep ? remaining : MaxSubStep;
        for (u32 i = 0; i < _shake_count; ++i)
            _shakes[i].advance(h);
        _main_shake.advance(h);
        _roll_shake.advance(h);

        step(h * 1000.0f);

        u32 kept = 0;
        for (u32 i = 0; i < _shake_count; ++i)
            if (_shakes[i].active)
                _shakes[kept++] = _shakes[i];
        _shake_count = kept;

        if (_camera)
            pose_pass(h);
        remaining -= MaxSubStep;
    }
}

void CameraBase::pose_pass(float h)
{
    Vector3 p = _camera->get_position();
    Quaternion q = _camera->get_rotation();
    const bool was_modified = _modified;
    bool changed = false;
    for (u32 i = 0; i < _modifiers.count(); ++i)
        if (_modifiers[i]->modify(&p, &q))
            changed = true;
    if (changed)
        _modified = true;

    Matrix4 m;
    Quaternion::to_matrix4(q, &m);
    const Vector3 forward = Vector3::transformed(Vector3(0.0f, 0.0f, 1.0f), m);
    const Vector3 up = Vector3::transformed(Vector3(0.0f, 1.0f, 0.0f), m);
    const Vector3 right = Vector3::transformed(Vector3(1.0f, 0.0f, 0.0f), m);
    _camera->set_axes(forward, up, right, p);

    // Only a pose a modifier changed in this pass is remembered: the way back starts from there.
    if (changed)
        _remembered = p;
    _returning = was_modified && !changed;
    if (!_returning)
        return;
    const Vector3 d = _camera->get_position() - _remembered;
    const float len = d.length();
    if (len < 0.01f) {
        // Back: the modified state ends, so the next modifier change starts a new return.
        _modified = false;
        _returning = false;
        return;
    }
    // The way back advances from the remembered position toward where the controller put the
    // camera, and the position reached becomes the next pass's start, so a return always ends.
    const float share = 8.0f * h < 1.0f ? 8.0f * h : 1.0f;
    _remembered = _remembered + Vector3::normalized_copy(d) * (len * share);
    _camera->set_position(_remembered);
}

} // namespace tarnel::cam
