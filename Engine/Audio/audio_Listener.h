// The abstract listener: the ear of the 3D audio world, one per device.
//
// Contract: vectors are in engine coordinates (the implementation negates z towards the sound
// library and back). Getters leave their outputs untouched (zero for the position) when the
// query fails; setters answer false. Main thread.
#pragma once
#include "Core/math/Vector3.h"

namespace tarnel::audio {

class Listener {
public:
    virtual ~Listener() = default;
    virtual bool is_valid() { return true; }
    virtual float gain() = 0;
    virtual bool set_gain(float value) = 0;
    virtual void position(Vector3* out) = 0;
    virtual bool set_position(const Vector3& value) = 0;
    virtual void velocity(Vector3* out) = 0;
    virtual bool set_velocity(const Vector3& value) = 0;
    virtual bool orientation(Vector3* forward, Vector3* up) = 0;
    virtual bool set_orientation(const Vector3& forward, const Vector3& up) = 0;
};

} // namespace tarnel::audio
