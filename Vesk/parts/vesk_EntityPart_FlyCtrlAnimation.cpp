// The flight-control part's animation: the primary motion by flight state with its blend nodes
// (or the meshes turned along the flight), and the detail motions at random lengths and pauses.
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrlHelpers.h"

#include "Core/math/Math.h"

#include <cmath>

namespace tarnel::vesk {

namespace {

// The primary motion's blend nodes the weights feed, in the order they are looked up.
enum Node : u32 { NodeRoot, NodeHorz, NodeVert, NodeLeft, NodeRight, NodeUp, NodeDown, NodeCount };

// The static array is built on the first call and reused after that. Its order has to match Node,
// because animate() uses one index for the name and for the node it finds.
const ShortName* node_names()
{
    static const ShortName names[NodeCount] = {ShortName("root"), ShortName("horz"),  ShortName("vert"),
                                               ShortName("left"), ShortName("right"), ShortName("up"),
                                               ShortName("down")};
    return names;
}

// Moves a directional weight along the rise curve while on is set, else along the fall curve;
// switching curves re-places it where the new curve has its current value.
void advance_weight(FlyCtrlPart::Weight& w, bool on, f32 dt, const Envelope& rise, const Envelope& fall)
{
    // Both curves share one cursor, so on a switch the new curve is searched for the weight's
    // present value first. Without that the weight would jump to whatever the new curve holds at
    // the old position.
    if (w.rising != on) {
        const f32 value = w.cursor.value;
        (on ? rise : fall).find_time(value, w.cursor);
        w.rising = on;
    }
    (on ? rise : fall).advance(dt, w.cursor);
}

// The orientation that looks along forward with +y up.
Matrix4 facing(const Vector3& forward)
{
    const Vector3 z = Vector3::normalized_copy(forward);
    Vector3 x = Vector3::cross(Vector3(0.0f, 1.0f, 0.0f), z);
    // A forward that points straight up or down is parallel to +y and leaves a cross product of no
    // length, which can't be normalized. For forward (0, 1, 0) the x axis becomes (1, 0, 0) and y
    // then comes out as (0, 0, -1).
    if (x.length() <= Mathf::Epsilon)
        x = Vector3(1.0f, 0.0f, 0.0f);
    x = Vector3::normalized_copy(x);
    const Vector3 y = Vector3::cross(z, x);
    return Matrix4::from_axes(x, y, z);
}

} // namespace

// Takes the horizontal rate of the previous step so that a turn from one side to the other can be
// seen. States other than Flying, Dodge and HitResponse change nothing here.
void FlyCtrlPart::animate(f32 dt, f32 prev_h_rate)
{
    const game::Handle primary = _player_primary_motion;
    if (primary == game::InvalidHandle)
        return;
    const FlyCtrlOps& s = fly_ctrl_ops();
    const struct FlyCtrlDesc::movement& m = _desc->movement;

    if (_state == State::Flying) {
        // _prev_state keeps its value until the next set_state(), so the same blend value is
        // passed for the whole stretch of flight that follows a hit or a dodge.
        const f32 blend = _prev_state == State::HitResponse ? 1.2f : (_prev_state == State::Dodge ? 1.5f : 0.0f);
        const f32 h_rate = _horz.rate, v_rate = _vert.rate;
        // Only a direct sign change counts: -0.2 to 0.1 is a reversal, while -0.2 to 0 and then 0
        // to 0.1 is not.
        const bool reversed = prev_h_rate != 0.0f && h_rate != 0.0f && (prev_h_rate < 0.0f) != (h_rate < 0.0f);
        if (reversed) {
            if (s.play_motion)
                s.play_motion(primary, m.motion, m.ani_dir_duration);
        } else if (s.play_motion_blend) {
            s.play_motion_blend(primary, m.motion, blend);
        }
        i32 node[NodeCount];
        // One missing node is enough to give up the blend. The entries of node after the failed
        // one stay unset, so they must not be read unless complete is true.
        bool complete = s.find_node != nullptr;
        for (u32 i = 0; i < NodeCount && complete; ++i) {
            node[i] = s.find_node(primary, node_names()[i]);
            complete = node[i] >= 0;
        }
        if (!complete) {
            if (s.set_mesh_local_xform != nullptr) {
                // The turn is applied to the stored mesh transforms rather than to the last
                // result, so it doesn't build up from frame to frame.
                const Matrix4 turn = facing(_direction.current);
                for (i32 i = 0; i < _player_mesh_count; ++i)
                    s.set_mesh_local_xform(_player_mesh[i], Matrix4::multiplied(turn, _player_mesh_xform[i]));
            }
            return;
        }
        const f32 rh = _horz.ratio(m.horz.max_angle);
        // The share of the climb or the dive limit (min_angle is negative, so a dive gives rv < 0).
        const f32 rv = _vert.angle < 0.0f ? _vert.ratio(-m.vert.min_angle) : _vert.ratio(m.vert.max_angle);
        // The turn's share of the (turn, 2 x climb) direction.
        f32 nx = rh;
        // With rh 0.6 and rv 0.4 the length is sqrt(0.36 + 0.64) = 1, so nx is 0.6 and the root
        // node gets 0.4. A level turn gives nx 1 or -1 and root 0; a pure climb or dive gives root
        // 1. Near zero length nx stays at rh, which is itself about 0.
        const f32 len = std::sqrt(rh * rh + 4.0f * rv * rv);
        if (len > Mathf::Epsilon)
            nx /= len;
        // Maps the sign -1, 0 or 1 to 0, 0.5 or 1. Those values are exact in floating point, so
        // the plain comparison below detects a real change of target.
        const f32 horz_target = 0.5f * f32(flyctrl::sign_of(h_rate)) + 0.5f;
        if (_horz_blend.target != horz_target)
            _horz_blend.set_target(horz_target);
        _horz_blend.update(dt);
        const f32 vert_target = 0.5f * f32(flyctrl::sign_of(v_rate)) + 0.5f;
        if (_vert_blend.target != vert_target)
            _vert_blend.set_target(vert_target);
        _vert_blend.update(dt);

        // All four weights advance on every pass, whether on or off, so the side that was left
        // falls while the other rises. Inside the 1e-6 dead band both sides of an axis fall.
        advance_weight(_left_cursor, h_rate < -1e-6f, dt, _rise_curve, _fall_curve);
        advance_weight(_right_cursor, h_rate > 1e-6f, dt, _rise_curve, _fall_curve);
        advance_weight(_down_cursor, v_rate < -1e-6f, dt, _rise_curve, _fall_curve);
        advance_weight(_up_cursor, v_rate > 1e-6f, dt, _rise_curve, _fall_curve);

        if (s.set_node_param != nullptr) {
            s.set_node_param(primary, u32(node[NodeRoot]), 1.0f - Mathf::abs(nx));
            s.set_node_param(primary, u32(node[NodeHorz]), _horz_blend.current);
            s.set_node_param(primary, u32(node[NodeLeft]), _left_cursor.cursor.value);
            s.set_node_param(primary, u32(node[NodeRight]), _right_cursor.cursor.value);
            s.set_node_param(primary, u32(node[NodeVert]), _vert_blend.current);
            s.set_node_param(primary, u32(node[NodeUp]), _up_cursor.cursor.value);
            s.set_node_param(primary, u32(node[NodeDown]), _down_cursor.cursor.value);
        }
    } else if (_state == State::Dodge) {
        const FlyCtrlDesc::dodge& d = m.dodge;
        // The sideways component is tested first, so it decides a diagonal dodge. A direction with
        // neither x nor a positive y takes the down motion.
        const ShortName& motion = _dodge_direction.x < 0.0f   ? d.motion_left
                                  : _dodge_direction.x > 0.0f ? d.motion_right
                                  : _dodge_direction.y > 0.0f ? d.motion_up
                                                              : d.motion_down;
        if (s.play_motion_blend)
            s.play_motion_blend(primary, motion, 0.0f);
        static const ShortName dodge_node("dodge");
        const i32 node = s.find_node ? s.find_node(primary, dodge_node) : -1;
        // dodge_offset() caps _dodge_time at this same duration, so the parameter doesn't run past
        // 1.
        if (node >= 0 && s.set_node_param)
            s.set_node_param(primary, u32(node), _dodge_time / flyctrl::duration_of(d.duration));
    } else if (_state == State::HitResponse) {
        const struct FlyCtrlDesc::hit_response& h = _desc->hit_response;
        // With no motion named for the hit, the motion already playing and its rate are left
        // alone.
        if (h.motion.c_str()[0] != '\0') {
            if (s.play_motion_blend)
                s.play_motion_blend(primary, h.motion, 0.0f);
            // The clip's length at rate 1, so the rate is the same on every frame.
            const f32 length = s.motion_length ? s.motion_length(primary) : 0.0f;
            // A 2 second clip over a 0.5 second response gets rate 4. A length near 0 would stop
            // the clip, so the rate is then left as it is.
            if (length > 1e-6f && s.set_rate)
                s.set_rate(primary, length / flyctrl::duration_of(h.duration));
        }
    }
}

void FlyCtrlPart::animate_details(f32 dt)
{
    const FlyCtrlOps& s = fly_ctrl_ops();
    // Clearing playing as well makes each detail start afresh, with a new random length, on the
    // first pass back in flight.
    if (_state != State::Flying) {
        for (DetailMotion& d : _detail) {
            if (d.motion_part != game::InvalidHandle && s.clear_motion)
                s.clear_motion(d.motion_part);
            d.playing = false;
        }
        return;
    }
    for (u32 i = 0; i < _detail.count() && i < _desc->movement.detail.count(); ++i) {
        DetailMotion& d = _detail[i];
        if (d.motion_part == game::InvalidHandle)
            continue;
        const FlyCtrlDesc::detail& dd = _desc->movement.detail[i];
        // A detail whose envelope ends here isn't skipped below but starts its next round in the
        // same pass.
        if (d.playing) {
            d.envelope.update(dt);
            if (d.envelope.finished())
                d.playing = false;
        }
        if (d.playing)
            continue;
        const f32 length =
            flyctrl::duration_of(dd.duration_min + _random.next_float(dd.duration_max - dd.duration_min));
        if (s.play_motion)
            s.play_motion(d.motion_part, d.motion, 0.3f * length);
        // Read after play_motion, since the rate has to fit the motion just started: a play time
        // of 3 over a length of 1.5 gives rate 2.
        const f32 play = s.normalized_time ? s.normalized_time(d.motion_part) : 0.0f;
        if (play > 1e-6f && s.set_rate)
            s.set_rate(d.motion_part, play / length);
        const f32 pause = _random.next_float(dd.pause_max - dd.pause_min);
        // One envelope times the motion and the rest after it. Length 2, pause_min 1 and a random
        // extra of 0.5 give 3.5, and the next round waits for the envelope to finish.
        d.envelope.set(pause + length + dd.pause_min, 0.01f, 0.01f, 0.01f);
        d.envelope.restart();
        d.playing = true;
    }
}

} // namespace tarnel::vesk
