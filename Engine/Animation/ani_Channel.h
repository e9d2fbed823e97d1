// Animation channels: an ordered block of keys of one data type and the rules that give a value
// for any time.
//
// Contract: a channel holds no time. Every player keeps a Channel::State per channel, starts it
// with init_state and moves it with advance; the cursor only moves forward, so a playing state
// costs nothing for the keys already passed, and evaluation allocates nothing. Keys are 24-byte
// records in strictly increasing time, used exactly as read from an "A2CH" chunk. A channel
// without keys evaluates to zero. parse (text nodes) and read (binary chunks) refuse bad input
// with a line on "ani2.Channel" and answer false; read checks the chunk before it changes the
// channel. Key blocks come from "StdMem". A channel is read-only while states play it; one thread.
#pragma once
#include "Core/base/Types.h"
#include "Core/math/Quaternion.h"

namespace tarnel::da {
class Node;
}
namespace tarnel::io {
class InputStream;
class OutputStream;
} // namespace tarnel::io

namespace tarnel::ani2 {

// Normalised linear blend of two rotations along the shorter arc (q2 is flipped at a dot
// product of 0 too).
Quaternion slerp_blend(const Quaternion& q1, const Quaternion& q2, float t);

// Bytes between the stream's position and its end.
u32 bytes_left(const io::InputStream* in);
// Consumes four bytes and answers whether they are the signature (false, nothing read, when
// fewer than four are left or the stream is null).
bool read_signature(io::InputStream* in, const char (&signature)[5]);

class Channel {
public:
    enum DataType : u32 { dataFloat1 = 1, dataFloat3 = 3, dataFloat4 = 4, dataInt1 = 11 };
    enum Interpolation : u32 { interpLinear = 1, interpSpherical = 2, interpLinearBlend = 3, interpStep = 7 };
    enum Mode : u32 { modeZero = 0, modeHold = 1 };

    static constexpr u32 KeyStride = 24;
    static constexpr const char* LogChannel = "ani2.Channel";

    struct Key {
        enum Type : u32 {
            typeTCB = 0,
            typeSpline = 1,
            typeStep = 2,
            typeLinear = 3,
            typeBezier = 5,
            typeSlerp = 77,
            typeLinearBlend = 88,
        };
        u32 type;
        f32 time;
        // float1: value, then tension, continuity, bias (TCB) or the tangent (Spline); float3:
        // x y z; float4: x y z w; int1: the bits of the value in v[0].
        f32 v[4];

        i32 int_value() const;
        void set_int_value(i32 value);
    };
    static_assert(sizeof(Key) == KeyStride);

    struct State {
        u32 current_key = 0;
        u32 next_key = 0;
        f32 time = 0.0f;
        f32 value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };

    Channel() = default;
    ~Channel();
    Channel(Channel&& other) noexcept;
    Channel& operator=(Channel&& other) noexcept;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Frees an owned block, sets the kinds, empties the channel; the stride becomes 24.
    void reset(u32 data_type, u32 interpolation);

    // Key adders: each appends one key (the caller gives increasing times); a form that does not
    // fit the channel's data type appends nothing.
    void add_key(f32 time, f32 value);
    void add_key(f32 time, f32 value, f32 tension, f32 continuity, f32 bias);
    void add_key(f32 time, const Vector3& value);
    void add_key(f32 time, const Vector4& value);
    void add_slerp_key(f32 time, const Quaternion& value);
    void add_step_key(f32 time, i32 value);

    // Fills the channel from a configuration node; false after logging why (keys added before
    // the failure stay).
    bool parse(const da::Node* cfg);
    // Fills the channel from an "A2CH" chunk; false (channel unchanged) for a chunk without the
    // signature or with a bad header or keys.
    bool read(io::InputStream* in);
    // Writes the channel as an "A2CH" chunk; false when the stream took fewer bytes.
    bool write(io::OutputStream* out) const;

    void init_state(State* state) const;
    void advance(f32 dt, State* state) const;
    // The time of the last key, 0 without keys.
    f32 duration() const { return _key_count ? _last->time : 0.0f; }

    u32 key_count() const { return _key_count; }
    // Null when i is not below the count.
    const Key* key(u32 i) const { return i < _key_count ? _keys + i : nullptr; }
    u32 data_type() const { return _data_type; }
    u32 interpolation() const { return _interp; }
    u32 pre_mode() const { return _pre_mode; }
    u32 post_mode() const { return _post_mode; }

    void dump(u32 indent) const;

    // The name the dump prints for a key type ("<unknown>" for others).
    static const char* key_type_name(u32 type);
    // The text forms of the kinds ("float1", "linear"...), null for unknown codes.
    static const char* data_type_name(u32 type);
    static const char* interpolation_name(u32 interp);

private:
    Key* append_key(f32 time, u32 type);
    void free_keys();
    void evaluate(State* state) const;
    void eval_float1(const State& s, f32* out) const;
    f32 out_tangent(u32 k1, u32 k2) const;
    f32 in_tangent(u32 k1, u32 k2) const;

    u32 _data_type = dataFloat1;
    u32 _interp = interpLinear;
    Key* _keys = nullptr;
    Key* _last = nullptr;
    u32 _data_stride = 0;
    u32 _key_count = 0;
    bool _owns_keys = false;
    u32 _pre_mode = modeHold;
    u32 _post_mode = modeHold;
};

} // namespace tarnel::ani2
