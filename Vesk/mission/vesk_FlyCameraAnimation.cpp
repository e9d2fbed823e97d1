// The fly camera's animation slots: starting an animation by name, advancing the slots and
// summing what they add to the camera.
#include "Vesk/mission/vesk_FlyCamera.h"

namespace tarnel::vesk {

namespace {

// The channels bound to the slot's five values, in value order.
const ani2::ParamBinding AnimBindings[FlyCamera::AnimValueCount] = {
    {"x_offset", 0, 1, {0.0f}}, {"y_offset", 1, 1, {0.0f}}, {"z_offset", 2, 1, {0.0f}},
    {"banking", 3, 1, {0.0f}},  {"pitch", 4, 1, {0.0f}},
};

} // namespace

// Claims the first inactive slot and returns its index, or -1 when every slot is taken, the name
// is null or the data cannot be set. The slot is marked active last, so a failed set_data leaves
// it free for the next call.
i32 FlyCamera::play_animation(const char* name, const AnimParams& params)
{
    u32 free_slot = AnimSlotCount;
    for (u32 i = 0; i < AnimSlotCount; ++i)
        if (!_anim[i].active) {
            free_slot = i;
            break;
        }
    if (free_slot == AnimSlotCount || name == nullptr)
        return -1;
    AnimSlot& slot = _anim[free_slot];
    if (!slot.animation.set_data(name))
        return -1;
    slot.animation.bind_params(AnimValueCount, AnimBindings);
    slot.animation.reset();
    slot.speed = params.speed;
    slot.scale = params.scale;
    slot.flags = u8(params.flags);
    slot.active = true;
    return i32(free_slot);
}

void FlyCamera::stop_animations()
{
    for (AnimSlot& slot : _anim)
        slot.active = false;
}

void FlyCamera::advance_animations(f32 dt, Vector3* offset, f32* banking, f32* pitch)
{
    for (AnimSlot& slot : _anim) {
        if (!slot.active)
            continue;
        slot.animation.update(dt * slot.speed);
        const ani2::GenericAnimation::Values& v = slot.animation.values();
        f32 value[AnimValueCount] = {};
        // An animation with fewer values than the bound channels leaves the rest at zero, so the
        // sums below need no further checks.
        for (u32 i = 0; i < AnimValueCount && i < v.count(); ++i)
            value[i] = slot.scale * v[i];
        const f32 x = (slot.flags & AnimMirror) != 0 ? -value[0] : value[0];
        *offset += Vector3(x, value[1], value[2]);
        *banking += value[3];
        *pitch += value[4];
        // This comes after the slot's values were added, so the final frame still counts. With
        // AnimKeep a finished animation holds its slot and goes on contributing until
        // stop_animations.
        if (slot.animation.is_finished() && (slot.flags & AnimKeep) == 0)
            slot.active = false;
    }
}

} // namespace tarnel::vesk
