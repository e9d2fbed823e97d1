// Animation clips: the "Animation2" record, its writer, node poses, the dump and the pool.
#include "Engine/Animation/ani_Clip.h"

#include "Core/base/CharBuffer.h"
#include "Core/base/HString.h"
#include "Core/base/HandleCast.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourceClass.h"

#include <cstring>
#include <new>

namespace tarnel::ani2 {

namespace {

// The least a node takes in a record: its name index and an empty "A2CS" chunk.
constexpr u32 MinNodeBytes = 4 + 4 + 8 + 4;
// Behind the nodes: the motive node and its offset.
constexpr u32 TailBytes = 4 + 12;


} // namespace

Clip::Clip(const char* name_text) : rc::Resource(name_text), _names(mem::string_mem()) {}

Clip::~Clip()
{
    // The class is final, so this virtual call from the destructor reaches the unload below.
    unload();
}

// Also serves as the clean-up of a refused load, so it has to cope with either array missing. The
// entries of _node_names point to text obtained from _names, and therefore go together with it.
bool Clip::unload()
{
    delete[] _sets;
    _sets = nullptr;
    delete[] _node_names;
    _node_names = nullptr;
    _names.clear();
    _node_count = 0;
    return true;
}

// Reads in the order write_payload writes: name table, layout, node count, then a name index and a
// channel set per node, and last the motive node with its offset. The clip is emptied first, so
// loading again does not leak the earlier arrays.
bool Clip::load(io::InputStream* in)
{
    unload();
    const char* res = name.c_str();
    if (!rc::read_record_header(in, res, DataVersion, LogChannel))
        return false;
    if (!_names.read(in)) {
        log::error(LogChannel, "\"%s\": bad node name table, ignoring it\n", res);
        return false;
    }
    // Covers the layout and the count (8 bytes) and the 16 bytes of the tail, 24 in all, so the
    // next two reads cannot run past the record.
    if (bytes_left(in) < 8 + TailBytes) {
        log::error(LogChannel, "\"%s\": record ends before its nodes, ignoring it\n", res);
        unload();
        return false;
    }
    const u32 layout = in->read_u32();
    const u32 n = in->read_u32();
    if (layout != layoutEuler && layout != layoutQuaternion) {
        log::error(LogChannel, "\"%s\": unknown channel layout %u, ignoring it\n", res, layout);
        unload();
        return false;
    }
    // Tests the count before it sizes the allocations: 3 nodes need 3 * 20 + 16 = 76 bytes. The
    // 64-bit product keeps a huge count from wrapping to a small one.
    if (u64(n) * MinNodeBytes + TailBytes > bytes_left(in)) {
        log::error(LogChannel, "\"%s\" claims %u nodes, more than its record holds, ignoring it\n", res, n);
        unload();
        return false;
    }
    _layout = layout;
    if (n != 0) {
        _sets = new (std::nothrow) ChannelSet[n];
        _node_names = new (std::nothrow) const char*[n];
        if (_sets == nullptr || _node_names == nullptr) {
            unload();
            return false;
        }
    }
    // Set once both arrays exist, since the accessors trust this count. The name entries are still
    // uninitialized here and are filled one by one; a failure inside the loop goes through unload,
    // which puts the count back to 0.
    _node_count = n;
    for (u32 i = 0; i < n; ++i) {
        // Here the index comes before the channel set, unlike inside a set, where it follows the
        // channel. Too few bytes yield NameTable::Full, which takes the same null test as a stored
        // index.
        const u32 index = bytes_left(in) >= 4 ? in->read_u32() : NameTable::Full;
        _node_names[i] = _names.get(index);
        if (_node_names[i] == nullptr) {
            log::error(LogChannel, "\"%s\": node [%u] names entry %u of %u, ignoring it\n", res, i, index,
                       _names.count());
            unload();
            return false;
        }
        if (!_sets[i].read(in)) {
            log::error(LogChannel, "\"%s\": channels of node [%u] do not read, ignoring it\n", res, i);
            unload();
            return false;
        }
    }
    // The earlier check counted empty channel sets only. Sets with channels take more than that,
    // so the room for the tail has to be tested again.
    if (bytes_left(in) < TailBytes) {
        log::error(LogChannel, "\"%s\": record ends before its motive node, ignoring it\n", res);
        unload();
        return false;
    }
    const i32 motive = in->read_i32();
    // For 5 nodes the values -1 to 4 pass. The sign is tested before the cast because -1 as u32 is
    // 4294967295 and would be refused as too large.
    if (motive < -1 || (motive >= 0 && u32(motive) >= n)) {
        log::error(LogChannel, "\"%s\": motive node %d of %u nodes, ignoring it\n", res, motive, n);
        unload();
        return false;
    }
    _motive_node = motive;
    _motive_offset.x = in->read_f32();
    _motive_offset.y = in->read_f32();
    _motive_offset.z = in->read_f32();
    return true;
}

// Collects all name indices before writing, because the name table stands in front of the nodes
// that refer to it. The layout goes out as given; load takes only 1 and 2, so the caller must
// supply one of these. A channel set that fails leaves a partial payload behind.
bool Clip::write_payload(io::OutputStream* out, const ClipSource& clip)
{
    // The node arrays may be null only when there are no nodes.
    if (out == nullptr || (clip.node_count != 0 && (clip.node_names == nullptr || clip.nodes == nullptr)))
        return false;
    NameTable names(mem::string_mem());
    Array<u32> index(mem::tmp_mem());
    for (u32 i = 0; i < clip.node_count; ++i) {
        // A null name is turned into the value that add gives on failure, so one test refuses
        // both.
        const u32 at = clip.node_names[i] != nullptr ? names.add(clip.node_names[i]) : NameTable::Full;
        if (at == NameTable::Full || index.push_back(at) < 0)
            return false;
    }
    names.write(out);
    out->write_u32(clip.layout);
    out->write_u32(clip.node_count);
    for (u32 i = 0; i < clip.node_count; ++i) {
        out->write_u32(index[i]);
        if (!ChannelSet::write(out, clip.nodes[i]))
            return false;
    }
    // A motive node of -1 goes out as 0xFFFFFFFF, which read_i32 in load turns back into -1.
    out->write_u32(u32(clip.motive_node));
    out->write_f32(clip.motive_offset.x);
    out->write_f32(clip.motive_offset.y);
    out->write_f32(clip.motive_offset.z);
    return true;
}

// The header precedes the payload but carries its size, so the payload is built in memory first. A
// payload that fails therefore leaves the target stream untouched.
bool Clip::write_record(io::OutputStream* out, const ClipSource& clip, u8 version)
{
    io::MemOutputStream payload;
    if (out == nullptr || !write_payload(&payload, clip))
        return false;
    rc::RecordHeader h;
    // The two sizes differ: size adds the counted part of the header, unpacked_size is the payload
    // alone. For a payload of 100 bytes they are CountedSize + 100 and 100.
    h.size = rc::RecordHeader::CountedSize + payload.size();
    h.class_id = core::hash_string(ClassName);
    h.data_version = version;
    h.unpacked_size = payload.size();
    u8 head[rc::RecordHeader::Size];
    h.store(head);
    out->write(head, sizeof(head));
    if (payload.size() != 0)
        out->write(payload.data(), payload.size());
    return true;
}

// Compares with strcmp node by node, so case matters and the cost grows with the node count; a
// caller that needs the index often does better to keep it.
i32 Clip::node_index(const char* node) const
{
    if (node == nullptr || node[0] == 0)
        return -1;
    for (u32 i = 0; i < _node_count; ++i)
        if (std::strcmp(_node_names[i], node) == 0)
            return i32(i);
    return -1;
}

Handle Clip::find(const char* clip_name)
{
    static const ShortName class_name(ClassName);
    HString key;
    key.refer(clip_name != nullptr ? clip_name : "");
    rc::Resource* r = rc::cache().find_resource(class_name, key);
    // The resource pointer has to become a Clip first, because the HandleObject base is reachable
    // only through the full class. The lookup was made under this class's name, which is what the
    // cast relies on.
    return r != nullptr ? static_cast<Clip*>(r)->HandleObject::handle() : 0;
}

Clip* Clip::resolve(Handle ref)
{
    return resolve_handle_as<Clip>(ref);
}

// In the Euler layout channels 0, 1 and 2 each give one coordinate as their first value; in the
// quaternion layout channel 0 alone gives all three. A missing Euler channel reads as 0, so the
// other coordinates still count.
void Clip::node_translation(Vector3* out, const ChannelSet& set, const ChannelSet::State& state, u32 layout)
{
    *out = Vector3();
    if (layout == layoutEuler) {
        *out = Vector3(set.value(&state, 0), set.value(&state, 1), set.value(&state, 2));
    } else if (layout == layoutQuaternion) {
        if (const f32* v = set.vector(&state, 0))
            *out = Vector3(v[0], v[1], v[2]);
    } else {
        TARNEL_ASSERT_MSG(false, "unsupported channel-layout");
    }
}

// In the Euler layout channels 3, 4 and 5 hold the angles about y, x and z, in that order. Each
// becomes a matrix, and the product ry * rx * rz is turned into a quaternion. The factors do not
// commute, so their order must match the data. A missing channel reads as angle 0, whose matrix is
// the identity.
void Clip::node_rotation(Quaternion* out, const ChannelSet& set, const ChannelSet::State& state, u32 layout)
{
    *out = Quaternion::identity();
    if (layout == layoutEuler) {
        const f32 a = set.value(&state, 3), b = set.value(&state, 4), c = set.value(&state, 5);
        const f32 sa = Mathf::sin(a), ka = Mathf::cos(a);
        const f32 sb = Mathf::sin(b), kb = Mathf::cos(b);
        const f32 sc = Mathf::sin(c), kc = Mathf::cos(c);
        Matrix3 ry, rx, rz;
        // At a quarter turn (sine 1, cosine 0) this is 0 0 -1, 0 1 0, 1 0 0. The sign placement is
        // the same convention in all three matrices and has to be changed in all or none.
        const f32 y[9] = {ka, 0.0f, -sa, 0.0f, 1.0f, 0.0f, sa, 0.0f, ka};
        const f32 x[9] = {1.0f, 0.0f, 0.0f, 0.0f, kb, sb, 0.0f, -sb, kb};
        const f32 z[9] = {kc, sc, 0.0f, -sc, kc, 0.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(ry.m, y, sizeof(y));
        std::memcpy(rx.m, x, sizeof(x));
        std::memcpy(rz.m, z, sizeof(z));
        Quaternion::from_matrix3(Matrix3::multiplied(Matrix3::multiplied(ry, rx), rz), out);
    } else if (layout == layoutQuaternion) {
        // Channel 1 gives the four components as they stand, without normalizing them. Without
        // that channel the identity set above remains.
        if (const f32* v = set.vector(&state, 1))
            *out = Quaternion(v[0], v[1], v[2], v[3]);
    } else {
        TARNEL_ASSERT_MSG(false, "unsupported channel-layout");
    }
}

// A verbosity of 1 dumps the channels of each node in full; other values print one line per node
// with the channel names and key counts. The duration shown is that of the longest set.
void Clip::dump(u32 verbosity)
{
    log::print_local("%s:\n", name.c_str());
    f32 duration = 0.0f;
    for (u32 i = 0; i < _node_count; ++i)
        duration = Mathf::max(duration, _sets[i].duration());
    log::print_local("  duration    : %.4fs\n", double(duration));
    // Tested against the present node count, so a clip without nodes prints NONE instead of
    // indexing the name array.
    if (_motive_node >= 0 && u32(_motive_node) < _node_count)
        log::print_local("  motive-node : \"%s\" offset= {%.4f %.4f %.4f}\n", _node_names[_motive_node],
                         double(_motive_offset.x), double(_motive_offset.y), double(_motive_offset.z));
    else
        log::print_local("  motive-node : NONE\n");
    for (u32 i = 0; i < _node_count; ++i) {
        if (verbosity == 1) {
            log::print_local("  node [%02u] \"%s\":\n", i, node_name(i));
            _sets[i].dump(2);
            continue;
        }
        CharBuffer<256> line;
        line.format("node [%02u] \"%s\"  channels:  ", i, node_name(i));
        for (u32 c = 0; c < _sets[i].channel_count(); ++c)
            line.append_format("\"%s\" (%u keys)  ", _sets[i].channel_name(c), _sets[i].channel(c)->key_count());
        line.append("\n");
        // Passed through %s because the line contains node and channel names, in which a percent
        // sign would otherwise act as a format.
        log::print_local("%s", line.c_str());
    }
}

bool Clip::register_class()
{
    return rc::ResourceClass<Clip>::register_class();
}

void Clip::unregister_class()
{
    rc::ResourceClass<Clip>::unregister_class();
}

} // namespace tarnel::ani2
