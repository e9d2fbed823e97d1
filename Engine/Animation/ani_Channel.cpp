// Animation channels: key adders, the text parse, the "A2CH" chunk, evaluation and the dump.
#include "Engine/Animation/ani_Channel.h"

#include "Core/base/StringUtil.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/base/Stream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace tarnel::ani2 {

namespace {

// Builds, loads, saves and plays channels of timed keys. Keys arrive one at a time through the
// adders, which share append_key, or as one checked block through read. Playback works on a State
// owned by the caller: init_state puts the cursor on the first pair of keys, advance adds time and
// walks the cursor forward, and both finish in evaluate, which writes the value. Since evaluate
// divides by the time between two keys, both the text and the binary loader refuse times that do
// not rise.
constexpr char ChannelSignature[5] = "A2CH";
// Signature 4, data type 4, interpolation 4, two modes of 2 each, stride 4 and key block size 4
// make 24 bytes.
constexpr u32 ChannelHeaderSize = 24;

// A string attribute's text, or null when the node has none of that name or it is no text.
const char* chan_text(const da::Node* node, const char* name)
{
    const da::Attribute* a = node->find_attribute(name);
    return a != nullptr && a->type() == da::typeString ? a->as_string() : nullptr;
}

// The float truncated toward zero, held within the range of i32 (NaN gives 0).
i32 chan_truncate(f32 v)
{
    if (!(v == v))
        return 0;
    // 2147483520 is the largest float below 2^31. Casting a float outside the range of i32 is
    // undefined, so both ends are answered before the cast.
    if (v >= 2147483520.0f)
        return 0x7FFFFFFF;
    if (v <= -2147483648.0f)
        return i32(-2147483647 - 1);
    return i32(v);
}

// The number of floats a value of this type fills; float1, int1 and unknown codes count as one.
u32 chan_components(u32 data_type)
{
    switch (data_type) {
    case Channel::dataFloat3: return 3;
    case Channel::dataFloat4: return 4;
    default: return 1;
    }
}

Quaternion chan_quat(const Channel::Key& k)
{
    return Quaternion(k.v[0], k.v[1], k.v[2], k.v[3]);
}

} // namespace

u32 bytes_left(const io::InputStream* in)
{
    const u32 size = in->size(), at = in->position();
    // A position at or past the end gives 0, where a plain unsigned subtraction could wrap round
    // to a huge count.
    return at < size ? size - at : 0;
}

bool read_signature(io::InputStream* in, const char (&signature)[5])
{
    if (in == nullptr || bytes_left(in) < 4)
        return false;
    char sig[4];
    in->read(4, sig);
    // The array's fifth character is the terminating zero and is not compared. After a mismatch
    // the four bytes stay consumed.
    return std::memcmp(sig, signature, 4) == 0;
}

Quaternion slerp_blend(const Quaternion& q1, const Quaternion& q2, float t)
{
    // q and -q are the same rotation, so a non-positive dot product flips q2 to blend along the
    // shorter arc. With q2 equal to -q1, b becomes q1 and the result stays at q1 for any t instead
    // of passing through zero.
    const float d = Quaternion::dot4(q1, q2);
    const Quaternion b = d > 0.0f ? q2 : Quaternion(-q2.x, -q2.y, -q2.z, -q2.w);
    Quaternion r(q1.x + t * (b.x - q1.x), q1.y + t * (b.y - q1.y), q1.z + t * (b.z - q1.z), q1.w + t * (b.w - q1.w));
    // A straight line between two unit quaternions cuts inside the unit sphere, so the length has
    // to be restored.
    r.normalize();
    return r;
}

// An int1 value lives in v[0] as raw bits, so it is copied byte for byte. A numeric conversion
// from float would give a different number.
i32 Channel::Key::int_value() const
{
    i32 out;
    std::memcpy(&out, &v[0], 4);
    return out;
}

void Channel::Key::set_int_value(i32 value)
{
    std::memcpy(&v[0], &value, 4);
}

Channel::~Channel()
{
    free_keys();
}

// The member defaults make this an empty channel first, so the assignment finds no keys to free.
Channel::Channel(Channel&& other) noexcept
{
    *this = static_cast<Channel&&>(other);
}

Channel& Channel::operator=(Channel&& other) noexcept
{
    // Without this check a self-move would free the very keys it is meant to keep.
    if (this == &other)
        return *this;
    free_keys();
    // Copies the settings along with the key pointer and the ownership flag. The source must be
    // emptied afterwards, or both destructors would free the same block.
    std::memcpy(static_cast<void*>(this), &other, sizeof(Channel));
    other._keys = other._last = nullptr;
    other._key_count = 0;
    other._owns_keys = false;
    return *this;
}

// A block the channel does not own is dropped without being freed. Data type, interpolation,
// stride and modes stay as they are.
void Channel::free_keys()
{
    if (_owns_keys && _keys != nullptr)
        mem::std_mem()->free(_keys);
    _keys = _last = nullptr;
    _key_count = 0;
    _owns_keys = false;
}

// Leaves the pre and post modes alone. The stride set here is what allows keys to be appended,
// since a default-constructed channel has stride 0 and append_key refuses it.
void Channel::reset(u32 data_type, u32 interpolation)
{
    free_keys();
    _data_type = data_type;
    _interp = interpolation;
    _data_stride = KeyStride;
}

Channel::Key* Channel::append_key(f32 time, u32 type)
{
    TARNEL_ASSERT(_data_stride);
    if (_data_stride == 0)
        return nullptr;
    // A block that is not owned must not be resized, so the channel starts a new list of its own.
    if (!_owns_keys) {
        _keys = _last = nullptr;
        _key_count = 0;
        _owns_keys = true;
    }
    // The block grows by exactly one key per call, so the third key asks for 72 bytes. Pointers to
    // earlier keys may go stale, because the block can move.
    const size_t size = size_t(_key_count + 1) * KeyStride;
    void* block = _keys == nullptr ? mem::std_mem()->alloc(size) : mem::std_mem()->realloc(_keys, size);
    // The members change only after this succeeds, so a failure leaves the key pointer and the
    // count as they were.
    if (block == nullptr)
        return nullptr;
    _keys = static_cast<Key*>(block);
    Key* k = _keys + _key_count++;
    _last = k;
    // Clearing the record leaves zeros in the components that an adder does not fill.
    std::memset(k, 0, sizeof(Key));
    k->type = type;
    k->time = time;
    return k;
}

void Channel::add_key(f32 time, f32 value)
{
    if (_data_type != dataFloat1)
        return;
    if (Key* k = append_key(time, Key::typeLinear))
        k->v[0] = value;
}

void Channel::add_key(f32 time, f32 value, f32 tension, f32 continuity, f32 bias)
{
    if (_data_type != dataFloat1)
        return;
    // The layout is value, tension, continuity, bias, which the tangent functions and the dump
    // rely on. The three shape values are held within 0 to 1, so a tension of -0.5 is stored as 0.
    if (Key* k = append_key(time, Key::typeTCB)) {
        k->v[0] = value;
        k->v[1] = Mathf::clamp(tension, 0.0f, 1.0f);
        k->v[2] = Mathf::clamp(continuity, 0.0f, 1.0f);
        k->v[3] = Mathf::clamp(bias, 0.0f, 1.0f);
    }
}

void Channel::add_key(f32 time, const Vector3& value)
{
    if (_data_type != dataFloat3)
        return;
    if (Key* k = append_key(time, Key::typeLinear)) {
        k->v[0] = value.x;
        k->v[1] = value.y;
        k->v[2] = value.z;
    }
}

void Channel::add_key(f32 time, const Vector4& value)
{
    if (_data_type != dataFloat4)
        return;
    if (Key* k = append_key(time, Key::typeLinear)) {
        k->v[0] = value.x;
        k->v[1] = value.y;
        k->v[2] = value.z;
        k->v[3] = value.w;
    }
}

void Channel::add_slerp_key(f32 time, const Quaternion& value)
{
    if (_data_type != dataFloat4)
        return;
    // Stored at unit length, so a quaternion passed in with another length does not reach the
    // slerp that way.
    const Quaternion q = Quaternion::normalized(value);
    if (Key* k = append_key(time, Key::typeSlerp)) {
        k->v[0] = q.x;
        k->v[1] = q.y;
        k->v[2] = q.z;
        k->v[3] = q.w;
    }
}

void Channel::add_step_key(f32 time, i32 value)
{
    if (_data_type != dataInt1)
        return;
    if (Key* k = append_key(time, Key::typeStep))
        k->set_int_value(value);
}

const char* Channel::key_type_name(u32 type)
{
    switch (type) {
    case Key::typeTCB: return "TCB";
    case Key::typeSpline: return "Spline";
    case Key::typeStep: return "Step";
    case Key::typeLinear: return "Linear";
    case Key::typeBezier: return "Bezier";
    case Key::typeSlerp: return "Slerp";
    case Key::typeLinearBlend: return "LinearBlend";
    default: return "<unknown>";
    }
}

// Null for an unknown code is also how read recognises a bad data type.
const char* Channel::data_type_name(u32 type)
{
    switch (type) {
    case dataFloat1: return "float1";
    case dataFloat3: return "float3";
    case dataFloat4: return "float4";
    case dataInt1: return "int1";
    default: return nullptr;
    }
}

const char* Channel::interpolation_name(u32 interp)
{
    switch (interp) {
    case interpLinear: return "linear";
    case interpSpherical: return "spherical";
    case interpLinearBlend: return "linear_blend";
    case interpStep: return "step";
    default: return nullptr;
    }
}

// ---- Text parse

bool Channel::parse(const da::Node* cfg)
{
    TARNEL_ASSERT(cfg);
    if (cfg == nullptr)
        return false;
    const char* dtype_text = chan_text(cfg, "data_type");
    const char* interp_text = chan_text(cfg, "interp_type");
    if (dtype_text == nullptr) {
        log::error(LogChannel, "'data_type' missing\n");
        return false;
    }
    if (interp_text == nullptr)
        return false;
    u32 dtype = 0;
    for (u32 code : {u32(dataFloat1), u32(dataFloat3), u32(dataFloat4), u32(dataInt1)})
        if (strcasecmp(dtype_text, data_type_name(code)) == 0)
            dtype = code;
    // No data type has the code 0, so 0 still means that no name matched.
    if (dtype == 0) {
        log::error(LogChannel, "unknown data_type \"%s\"\n", dtype_text);
        return false;
    }
    u32 interp = 0;
    for (u32 code : {u32(interpLinear), u32(interpSpherical), u32(interpLinearBlend), u32(interpStep)})
        if (strcasecmp(interp_text, interpolation_name(code)) == 0)
            interp = code;
    if (interp == 0) {
        log::error(LogChannel, "unknown interp_type \"%s\"\n", interp_text);
        return false;
    }
    // An int1 channel is stepped whatever the text says, though interp_type must still be present
    // and known.
    if (dtype == dataInt1)
        interp = interpStep;
    // Earlier keys are dropped here, after the type checks, so a bad type leaves the old channel
    // in place while a bad key further down does not.
    reset(dtype, interp);

    static const char* const ValueNames[4] = {"val_0", "val_1", "val_2", "val_3"};
    u32 i = 0;
    for (u32 c = 0; c < cfg->child_count(); ++c) {
        const da::Node* key_node = cfg->child(c);
        if (std::strcmp(key_node->name(), "key") != 0)
            continue;
        const char* type_text = chan_text(key_node, "type");
        f32 time = 0.0f;
        if (type_text == nullptr) {
            log::error(LogChannel, "'type' misssing in key [%u]\n", i);
            return false;
        }
        if (!da::Utility::get_float(key_node, "time", &time)) {
            log::error(LogChannel, "'time' misssing in key [%u]\n", i);
            return false;
        }
        u32 type;
        if (strcasecmp(type_text, "linear") == 0)
            type = Key::typeLinear;
        else if (strcasecmp(type_text, "tcb") == 0)
            type = Key::typeTCB;
        else if (strcasecmp(type_text, "slerp") == 0)
            type = Key::typeSlerp;
        else if (strcasecmp(type_text, "linearblend") == 0 || strcasecmp(type_text, "nlerp") == 0)
            type = Key::typeLinearBlend;
        else if (strcasecmp(type_text, "step") == 0)
            type = Key::typeStep;
        else {
            log::error(LogChannel, "unknown type \"%s\" in key [%u]\n", type_text, i);
            return false;
        }
        // A float1 TCB key needs its value and three shape values, 4 in all. In a float3 channel
        // it would need 6, which is refused below.
        u32 wanted = chan_components(dtype);
        // The key's own type text must be a known one, but an int1 channel then stores a step key
        // regardless.
        if (dtype == dataInt1)
            type = Key::typeStep;
        else if (type == Key::typeTCB)
            wanted += 3;
        if (wanted > 4) {
            // Only four value names exist: such a key could never be added anyway.
            log::error(LogChannel, "tcb key in a %s channel in key [%u]\n", data_type_name(dtype), i);
            return false;
        }
        f32 v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (u32 n = 0; n < wanted; ++n)
            if (!da::Utility::get_float(key_node, ValueNames[n], &v[n])) {
                log::error(LogChannel, "missing \"%s\" in key [%u]\n", ValueNames[n], i);
                return false;
            }
        // Segments divide by the time between their keys: times must rise.
        if (_key_count != 0 && !(time > _last->time)) {
            log::error(LogChannel, "time %.4f of key [%u] does not follow %.4f\n", double(time), i,
                       double(_last->time));
            return false;
        }
        // The comparison above already refuses a NaN once a key exists; this catches it while the
        // channel is still empty.
        if (!(time == time)) {
            log::error(LogChannel, "time of key [%u] is not a number\n", i);
            return false;
        }
        switch (type) {
        case Key::typeLinear:
            if (dtype == dataFloat1)
                add_key(time, v[0]);
            else if (dtype == dataFloat3)
                add_key(time, Vector3(v[0], v[1], v[2]));
            else
                add_key(time, Vector4(v[0], v[1], v[2], v[3]));
            break;
        case Key::typeTCB: add_key(time, v[0], v[1], v[2], v[3]); break;
        case Key::typeSlerp: add_slerp_key(time, Quaternion(v[0], v[1], v[2], v[3])); break;
        case Key::typeStep:
            TARNEL_ASSERT(dtype == dataInt1);
            add_step_key(time, chan_truncate(v[0]));
            break;
        default: break; // a blend key's values are read, but it makes no key
        }
        // Counts every key node accepted, also one that adds no key, so the index in the log
        // matches the position in the text.
        ++i;
    }
    return true;
}

// ---- Binary chunk

bool Channel::read(io::InputStream* in)
{
    if (!read_signature(in, ChannelSignature))
        return false;
    // Four of the header's 24 bytes were consumed with the signature, so 20 must remain.
    if (bytes_left(in) < ChannelHeaderSize - 4) {
        log::error(LogChannel, "A2CH chunk ends inside its header\n");
        return false;
    }
    const u32 dtype = in->read_u32();
    const u32 interp = in->read_u32();
    const u16 pre = in->read_u16();
    const u16 post = in->read_u16();
    const u32 stride = in->read_u32();
    const u32 size = in->read_u32();
    if (data_type_name(dtype) == nullptr) {
        log::error(LogChannel, "A2CH chunk of unknown data type %u\n", dtype);
        return false;
    }
    if (stride != KeyStride) {
        log::error(LogChannel, "A2CH chunk with key stride %u, need %u\n", stride, KeyStride);
        return false;
    }
    // The size must be whole keys and lie within the stream, which is settled before any memory is
    // requested. 48 bytes are two keys; 50 are refused.
    if (size % KeyStride != 0 || size > bytes_left(in)) {
        log::error(LogChannel, "A2CH key block of %u bytes does not fit (%u left)\n", size, bytes_left(in));
        return false;
    }
    Key* block = nullptr;
    if (size != 0) {
        block = static_cast<Key*>(mem::std_mem()->alloc_aligned(size, 16));
        if (block == nullptr)
            return false;
        in->read(size, block);
        const u32 count = size / KeyStride;
        for (u32 k = 0; k < count; ++k) {
            // The first key has no predecessor and is compared with itself, which fails only for
            // NaN. A NaN in a later key fails the greater-than test.
            const bool rising = k == 0 ? block[k].time == block[k].time : block[k].time > block[k - 1].time;
            if (!rising) {
                log::error(LogChannel, "A2CH key [%u] does not follow the previous key in time\n", k);
                mem::std_mem()->free(block);
                return false;
            }
        }
    }
    // Every check has passed, so the old keys can go. The reset must come before the assignments
    // below, since it clears the key pointer and the count.
    reset(dtype, interp);
    _pre_mode = pre;
    _post_mode = post;
    _keys = block;
    _key_count = size / KeyStride;
    _last = _key_count ? _keys + _key_count - 1 : nullptr;
    // A chunk without keys has no block, so there is nothing to own.
    _owns_keys = block != nullptr;
    return true;
}

bool Channel::write(io::OutputStream* out) const
{
    if (out == nullptr)
        return false;
    const u32 start = out->size();
    out->write(ChannelSignature, 4);
    out->write_u32(_data_type);
    out->write_u32(_interp);
    out->write_u16(u16(_pre_mode));
    out->write_u16(u16(_post_mode));
    out->write_u32(KeyStride);
    out->write_u32(_key_count * KeyStride);
    if (_key_count)
        out->write(_keys, _key_count * KeyStride);
    // Compares the growth of the stream with the expected size; two keys make 24 + 48 = 72 bytes.
    return out->size() - start == ChannelHeaderSize + _key_count * KeyStride;
}

// ---- Evaluation

void Channel::init_state(State* state) const
{
    TARNEL_ASSERT(state);
    if (state == nullptr)
        return;
    // The state starts at the first key's time, which need not be 0, and advance adds to it from
    // there.
    state->time = _key_count ? _keys[0].time : 0.0f;
    state->current_key = 0;
    // With fewer than two keys both cursors stay at 0, and evaluate then has no segment to
    // interpolate.
    state->next_key = _key_count > 1 ? 1 : 0;
    evaluate(state);
}

void Channel::advance(f32 dt, State* state) const
{
    TARNEL_ASSERT(state);
    if (state == nullptr)
        return;
    state->time += dt;
    if (_key_count != 0 && state->next_key < _key_count) {
        const u32 last = _key_count - 1;
        // Passes as many keys as the step covers. With keys at 0, 1 and 2, a step from 0 to 2.5
        // moves current to 1 and then to 2, where the loop breaks with both cursors on the last
        // key. The comparison is strict, so a time exactly on a key still belongs to the segment
        // ending there.
        while (state->time > _keys[state->next_key].time) {
            state->current_key = state->next_key;
            if (state->next_key >= last)
                break;
            ++state->next_key;
        }
    }
    evaluate(state);
}

// The slope with which the curve leaves k1, scaled to the length of the segment k1 to k2. The
// factor s1 is that length over the span from the key before k1 to k2. For linear keys at times 0,
// 1 and 3 with values 0, 3 and 6, the second segment gets 2/3 * (3 + 3) = 4. The first key has no
// predecessor and uses only the difference ahead.
f32 Channel::out_tangent(u32 k1, u32 k2) const
{
    const Key& a = _keys[k1];
    const Key& b = _keys[k2];
    const f32 p1 = a.v[0], p2 = b.v[0];
    f32 s1 = 0.0f, p0 = 0.0f;
    if (k1 > 0) {
        const f32 span = b.time - _keys[k1 - 1].time;
        s1 = span > 0.0f ? (b.time - a.time) / span : 0.0f;
        p0 = _keys[k1 - 1].v[0];
    }
    switch (a.type) {
    case Key::typeTCB: {
        const f32 t = a.v[1], c = a.v[2], bias = a.v[3];
        // With tension, continuity and bias at 0 both weights are 1, which matches the linear case
        // below. A tension of 1 makes both 0 and flattens the curve at the key.
        const f32 ao = (1.0f - t) * (1.0f + c) * (1.0f + bias);
        const f32 bo = (1.0f - t) * (1.0f - c) * (1.0f - bias);
        return k1 == 0 ? bo * (p2 - p1) : s1 * (ao * (p1 - p0) + bo * (p2 - p1));
    }
    case Key::typeLinear: return k1 == 0 ? p2 - p1 : s1 * ((p1 - p0) + (p2 - p1));
    case Key::typeSpline: return k1 == 0 ? b.v[1] : s1 * b.v[1];
    default: return 0.0f;
    }
}

// The counterpart of out_tangent for the slope arriving at k2. Here s2 is the segment's length
// over the span from k1 to the key after k2, and the type of k2 picks the rule. The last key has
// no successor and uses only the difference behind it.
f32 Channel::in_tangent(u32 k1, u32 k2) const
{
    const Key& a = _keys[k1];
    const Key& b = _keys[k2];
    const f32 p1 = a.v[0], p2 = b.v[0];
    const bool last = k2 + 1 >= _key_count;
    f32 s2 = 0.0f, p3 = 0.0f;
    if (!last) {
        const f32 span = _keys[k2 + 1].time - a.time;
        s2 = span > 0.0f ? (b.time - a.time) / span : 0.0f;
        p3 = _keys[k2 + 1].v[0];
    }
    switch (b.type) {
    case Key::typeTCB: {
        const f32 t = b.v[1], c = b.v[2], bias = b.v[3];
        const f32 ai = (1.0f - t) * (1.0f - c) * (1.0f + bias);
        const f32 bi = (1.0f - t) * (1.0f + c) * (1.0f - bias);
        return last ? ai * (p2 - p1) : s2 * (bi * (p3 - p2) + ai * (p2 - p1));
    }
    case Key::typeLinear: return last ? p2 - p1 : s2 * ((p3 - p2) + (p2 - p1));
    case Key::typeSpline: return last ? a.v[1] : s2 * a.v[1];
    default: return 0.0f;
    }
}

// Writes the value for the state's time without moving the cursor. The type of the key that ends a
// segment decides how the segment is interpolated.
void Channel::evaluate(State* state) const
{
    State& s = *state;
    const u32 n = chan_components(_data_type);
    if (_key_count == 0) {
        for (u32 c = 0; c < n; ++c)
            s.value[c] = 0.0f;
        return;
    }
    const bool scalar = _data_type == dataFloat1 || _data_type == dataInt1;
    const Key* key1 = _keys + s.current_key;
    const Key* key2 = _keys + s.next_key;
    // Hold copies the key's value; zero clears; any other mode leaves vectors as they were.
    auto by_mode = [&](u32 mode, const Key* held) {
        if (mode == modeHold)
            std::memcpy(s.value, held->v, n * sizeof(f32));
        else if (mode == modeZero || scalar)
            for (u32 c = 0; c < n; ++c)
                s.value[c] = 0.0f;
    };
    // The cursor rests on the last key, so the time is past the end. A channel with a single key
    // also comes here from the start, even at that key's own time.
    if (s.current_key + 1 >= _key_count) {
        by_mode(_post_mode, _last);
        return;
    }
    TARNEL_ASSERT(key1->time < key2->time);
    // Holds at or before the first key, so right after init_state the value comes from the pre
    // mode. Later segments do not get here while time moves forward, because advance enters them
    // only once the time is past their first key.
    if (!(s.time > key1->time)) {
        by_mode(_pre_mode, _keys);
        return;
    }
    // Lies above 0 and at most 1, since advance stops at a segment whose end is not yet passed.
    // Keys at 1 and 3 with time 1.5 give 0.25.
    const f32 u = (s.time - key1->time) / (key2->time - key1->time);
    switch (_data_type) {
    case dataFloat1: {
        const f32 p1 = key1->v[0], p2 = key2->v[0];
        if (key2->type == Key::typeLinear) {
            s.value[0] = p1 + u * (p2 - p1);
        } else if (key2->type == Key::typeTCB || key2->type == Key::typeSpline) {
            const u32 k1 = s.current_key, k2 = s.next_key;
            const f32 u2 = u * u, u3 = u2 * u;
            // Cubic Hermite weights: h00 and h01 blend the two values and sum to 1, h10 and h11
            // scale the two tangents. At u = 0.5 they are 0.5, 0.5, 0.125 and -0.125. At u = 1
            // only h01 is left, so the curve meets the key's value exactly.
            const f32 h01 = 3.0f * u2 - 2.0f * u3;
            const f32 h00 = 1.0f - h01;
            const f32 h10 = u3 - 2.0f * u2 + u;
            const f32 h11 = u3 - u2;
            s.value[0] = h00 * p1 + h01 * p2 + h10 * out_tangent(k1, k2) + h11 * in_tangent(k1, k2);
        } else {
            // A scalar segment ending in any other key type evaluates to zero.
            s.value[0] = 0.0f;
        }
        break;
    }
    case dataFloat3:
    case dataFloat4:
        // A key type that matches none of these branches leaves the state's previous value in
        // place, unlike the scalar case above.
        if (key2->type == Key::typeLinear) {
            for (u32 c = 0; c < n; ++c)
                s.value[c] = key1->v[c] + u * (key2->v[c] - key1->v[c]);
        } else if (_data_type == dataFloat4 && key2->type == Key::typeSlerp) {
            const Quaternion q = Quaternion::normalized(Quaternion::slerp(chan_quat(*key1), chan_quat(*key2), u));
            s.value[0] = q.x, s.value[1] = q.y, s.value[2] = q.z, s.value[3] = q.w;
        } else if (_data_type == dataFloat4 && key2->type == Key::typeLinearBlend) {
            const Quaternion q = slerp_blend(chan_quat(*key1), chan_quat(*key2), u);
            s.value[0] = q.x, s.value[1] = q.y, s.value[2] = q.z, s.value[3] = q.w;
        }
        break;
    case dataInt1:
        TARNEL_ASSERT(key2->type == Key::typeStep);
        // Copies the bits of the earlier key, so an integer is neither blended nor converted. The
        // value changes only once the time is past the next key, not exactly on it.
        std::memcpy(s.value, key1->v, sizeof(f32));
        break;
    default: break;
    }
}

// ---- Dump

void Channel::dump(u32 indent) const
{
    char pad[16];
    // At most 15 spaces, which leaves room in the buffer for the terminating zero.
    const u32 w = indent < 15 ? indent : 15;
    std::memset(pad, ' ', w);
    pad[w] = 0;
    log::print_local("%skeys (%u) :\n", pad, _key_count);
    for (u32 i = 0; i < _key_count; ++i) {
        const Key& k = _keys[i];
        log::print_local("%s  [%02u] %s\n", pad, i, key_type_name(k.type));
        log::print_local("%s      time       : %.2f\n", pad, double(k.time));
        switch (_data_type) {
        case dataFloat1: log::print_local("%s      value      : %.2f\n", pad, double(k.v[0])); break;
        case dataFloat3:
            log::print_local("%s      value      : %.2f %.2f %.2f\n", pad, double(k.v[0]), double(k.v[1]),
                             double(k.v[2]));
            break;
        case dataFloat4: {
            log::print_local("%s      value      : %.2f %.2f %.2f %.2f\n", pad, double(k.v[0]), double(k.v[1]),
                             double(k.v[2]), double(k.v[3]));
            f32 a = 0.0f, h = 0.0f, b = 0.0f;
            // The rotation is also printed as Euler angles, on a line of its own under the four
            // components.
            Quaternion::to_euler(chan_quat(k), &a, &h, &b);
            log::print_local("%s                   %.2f %.2f %.2f\n", pad, double(a), double(h), double(b));
            break;
        }
        // An int1 key prints its type and time but no value.
        default: break;
        }
        // The three shape values are printed only for TCB keys, since other types use these
        // components differently.
        if (k.type == Key::typeTCB) {
            log::print_local("%s      tension    : %.2f\n", pad, double(k.v[1]));
            log::print_local("%s      bias       : %.2f\n", pad, double(k.v[3]));
            log::print_local("%s      continuity : %.2f\n", pad, double(k.v[2]));
        }
    }
}

} // namespace tarnel::ani2
