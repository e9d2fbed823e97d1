// Mesh instances: binding presets, building the pass list and packets, unique parameters, bone
// palettes, and copying or merging the packets into a node's tables.
#include "Engine/Visualization30/v3_MeshInstance.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"
#include "Engine/Visualization30/v3_Mesh.h"

#include <cstring>

namespace tarnel::viz3 {

// The old binding goes first, because its packets hold pointers into the element array that is
// resized next. Presets stay null afterwards, so init has to follow before anything can be drawn.
bool Mesh::attach(MeshInstance& instance) const
{
    instance.release_presets();
    if (!instance._elements.resize(_elements.count()))
        return true;
    instance._mesh = this;
    for (u32 i = 0; i < _elements.count(); ++i) {
        MeshInstance::Element& e = instance._elements[i];
        e.preset = nullptr;
        // The bone list is borrowed from the mesh, not copied, so the mesh's element data must
        // stay where it is while the instance is attached.
        e.bones = _elements[i].bones.data();
        e.bone_count = _elements[i].bones.count();
    }
    return true;
}

MeshInstance::MeshInstance() = default;

MeshInstance::~MeshInstance()
{
    release_presets();
}

// Each packet is handed back to the preset that filled it, under the binding index recorded when
// it was built. The element presets must therefore still be set when this runs. The three packet
// arrays are parallel and are cleared together.
void MeshInstance::release_packets()
{
    // New packets will not hold the last world matrix, so the next set_world has to write even an
    // equal one.
    _world_written = false;
    for (u32 i = 0; i < _packets.count(); ++i)
        if (_packet_owner[i]->preset != nullptr)
            _packet_owner[i]->preset->release_pass(_packet_pass[i], _packets[i]);
    _packet_owner.clear();
    _packet_pass.clear();
    _packets.clear();
    _passes.clear();
}

void MeshInstance::release_presets()
{
    // Must come before the elements are cleared: the packet owners point into _elements.
    release_packets();
    _elements.clear();
    _mesh = nullptr;
    _flags = u8(_flags & ~flagBound);
}

// Merges the preset's pass names into the instance's list, each name once, keeping passes it draws
// blended behind the new ones. With A (opaque) and B (blended) listed, a new name C goes in at
// index 1, giving A, C, B.
void MeshInstance::add_passes_of(MaterialPreset& preset)
{
    for (u32 j = 0; j < preset.binding_count(); ++j) {
        const ShortName& name = preset.texture_binding(j).name;
        bool listed = false;
        for (u32 k = 0; k < _passes.count() && !listed; ++k)
            listed = _passes[k].name == name;
        if (listed)
            continue;
        // In front of the first listed pass this preset draws blended. A listed pass the preset
        // does not have is not asked about (it has no blend state to report).
        u32 at = _passes.count();
        for (u32 k = 0; k < _passes.count(); ++k) {
            if (preset.find_pass(_passes[k].name) != nullptr && preset.is_pass_blended(_passes[k].name)) {
                at = k;
                break;
            }
        }
        PassRange r;
        r.name = name;
        _passes.insert(at, 1, &r);
    }
    // Opaque passes of this preset must not follow one of its blended passes.
    i32 blended_at = -1;
    // The whole list is checked, since earlier presets may have fixed an order that does not suit
    // this one. If S and T are already listed and this preset draws S blended and T opaque,
    // blended_at is 0 and T at 1 is reported. The list itself is left as it is.
    for (u32 k = 0; k < _passes.count(); ++k) {
        if (preset.find_pass(_passes[k].name) == nullptr)
            continue;
        if (preset.is_pass_blended(_passes[k].name)) {
            if (blended_at < 0)
                blended_at = i32(k);
        } else if (blended_at >= 0 && i32(k) > blended_at) {
            log::error(
                OrderChannel,
                "\"%s\" pass is opaque, and must be before (transparent) \"%s\" pass in material-config of \"%s\"\n",
                _passes[k].name.c_str(), _passes[u32(blended_at)].name.c_str(), preset.material_name().c_str());
            TARNEL_ASSERT_MSG(false, "Invalid material config");
        }
    }
}

// Lays out the packets pass by pass, so each PassRange is one contiguous run in _packets. It needs
// the finished pass list and must start with empty packet arrays.
void MeshInstance::build_packets()
{
    for (u32 p = 0; p < _passes.count(); ++p) {
        PassRange& P = _passes[p];
        P.first = _packets.count();
        P.count = 0;
        P.opaque_count = 0;
        // Sweep 0 takes the opaque elements and sweep 1 the blended ones, each in element order.
        // For elements opaque, blended, opaque the packets come out as 0, 2, 1. merge_passes
        // relies on the opaque packets being the front part of the range.
        for (int sweep = 0; sweep < 2; ++sweep) {
            const bool want_blended = sweep == 1;
            for (u32 i = 0; i < _elements.count(); ++i) {
                Element& e = _elements[i];
                // Elements left without a preset by a failed init give no packets, so every
                // packet's owner has a preset.
                if (e.preset == nullptr)
                    continue;
                for (u32 j = 0; j < e.preset->binding_count(); ++j) {
                    if (!(e.preset->texture_binding(j).name == P.name) ||
                        e.preset->is_pass_blended(P.name) != want_blended)
                        continue;
                    const Mesh::Element& me = _mesh->element(i);
                    // This pointer stays valid because _elements is not resized while packets
                    // exist: both attach and release_presets drop the packets first.
                    Element* owner = &e;
                    // The three arrays grow in step, so one index finds a packet, its owner and
                    // its binding.
                    if (_packets.append(1, nullptr, 16) < 0 || _packet_owner.push_back(owner, 16) < 0 ||
                        _packet_pass.push_back(j, 16) < 0) {
                        log::error(Channel, "no memory for the packets of pass \"%s\"\n", P.name.c_str());
                        return;
                    }
                    // Taken only after the append, which may have moved the storage.
                    rhi::Packet& pk = _packets[_packets.count() - 1];
                    pk.reset();
                    pk.words[0] = e.preset->sort_key();
                    pk.words[1] = 0;
                    pk.stream_count = 1;
                    pk.streams[0] = _mesh->vertex_buffer();
                    pk.layout_override = _mesh->layout_id();
                    pk.index_buffer = _mesh->index_buffer();
                    pk.primitive_type = rhi::primTriangleList;
                    pk.primitive_count = me.triangle_count;
                    pk.base_vertex = me.base_vertex;
                    pk.first_index = me.first_index;
                    e.preset->apply_pass(P.name, pk);
                    // Counted from bit 0 of the packet's flags, which is read after apply_pass has
                    // had its chance to set it.
                    if ((pk.flags & 1u) == 0)
                        ++P.opaque_count;
                    ++P.count;
                    // An element gives at most one packet to a pass, even if its preset lists the
                    // name twice.
                    break;
                }
            }
        }
    }
}

bool MeshInstance::init(MaterialPreset* presets, u32 count)
{
    // Packets go before the presets are set to null below, since releasing them goes through those
    // pointers.
    release_packets();
    bool result = true;
    for (u32 i = 0; i < _elements.count(); ++i)
        _elements[i].preset = nullptr;
    if (_mesh == nullptr) {
        _flags = u8(_flags & ~flagBound);
        return false;
    }
    for (u32 i = 0; i < _elements.count(); ++i) {
        const u32 m = _mesh->element(i).material_index;
        // The loop stops at the first bad index, but the elements before it still get packets.
        // With material indices 0, 5, 1 and two presets, element 0 is built, element 1 fails, and
        // element 2 stays without a preset although its index is valid.
        if (m >= count) {
            log::error(Channel, "elem[%u] mat.index exceeds preset count (%u >= %u)\n", i, m, count);
            result = false;
            break;
        }
        // Points into the caller's array, which must not move or go away while it is bound.
        _elements[i].preset = &presets[m];
        add_passes_of(presets[m]);
    }
    // Runs once all presets have added their names, because a later preset can still insert a pass
    // in the middle of the list.
    build_packets();
    _flags = result ? u8(_flags | flagBound) : u8(_flags & ~flagBound);
    return result;
}

namespace {

const ShortName& world_param()
{
    static const ShortName world("World");
    return world;
}

// Compares bytes, not values: 0.0 and -0.0 count as different, which only costs one extra write.
bool same_matrix(const Matrix4& a, const Matrix4& b)
{
    return std::memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

} // namespace

bool MeshInstance::set_world(const Matrix4& world)
{
    if (_world_written && same_matrix(world, _world))
        return true;
    // set_unique_param clears _world_written for this name, so the flag takes the result
    // afterwards. If no packet accepted the matrix it stays false, and the next call tries again
    // even with the same matrix.
    _world_written = set_unique_param(world_param(), &world);
    _world = world;
    return _world_written;
}

// Offers the value to every packet and succeeds if at least one takes it. No size is passed along,
// so the caller must point at data of the type the parameter expects.
bool MeshInstance::set_unique_param(const ShortName& name, const void* value)
{
    if (name == world_param())
        _world_written = false;
    bool found = false;
    for (u32 i = 0; i < _packets.count(); ++i)
        if (_packet_owner[i]->preset->set_pass_param(_packet_pass[i], name.c_str(), value, _packets[i]))
            found = true;
    if (!found)
        log::warning(ParamChannel, "ignoring unknown unique.prop \"%s\"\n", name.c_str());
    return found;
}

// Gives each packet the matrices of its own element's bones, in the order of that element's list.
// With bones 4 and 7 and a palette of 6, w[0] is palette[4] and w[1] the identity.
void MeshInstance::set_bone_weights(const Matrix4* palette, u32 count)
{
    TARNEL_ASSERT_MSG(count <= MaxPalette, "weight.count() <= (sizeof(w)/sizeof(w[0]))/16");
    // The assert does not stop every build, so an oversized palette is also dropped here and the
    // packets keep their earlier matrices.
    if (count > MaxPalette)
        return;
    static const ShortName bone_weight("BoneWeight");
    // An element names at most MaxMeshBones bones: that many matrices hold any element's list.
    Matrix4 w[MaxMeshBones];
    bool success = true;
    for (u32 i = 0; i < _packets.count(); ++i) {
        const Element* e = _packet_owner[i];
        // A bone past the palette (a skeleton that did not bind has none) takes the identity.
        for (u32 j = 0; j < e->bone_count; ++j) {
            if (e->bones[j] < count)
                w[j] = palette[e->bones[j]];
            else
                w[j].make_identity();
        }
        if (!e->preset->set_pass_param(_packet_pass[i], bone_weight.c_str(), w, _packets[i]))
            success = false;
    }
    TARNEL_ASSERT_MSG(success, "success");
}

// Replaces whatever the caller's tables held. The ranges can be copied unchanged because the
// packets land at index 0 again.
void MeshInstance::copy_passes(Array<PassRange>& passes, Array<rhi::Packet>& packets) const
{
    passes.clear();
    packets.clear();
    passes.append(_passes.count(), _passes.data(), 8);
    packets.append(_packets.count(), _packets.data(), 16);
}

void MeshInstance::merge_passes(Array<PassRange>& passes, Array<rhi::Packet>& packets) const
{
    for (u32 p = 0; p < _passes.count(); ++p) {
        const PassRange& P = _passes[p];
        bool found = false;
        for (u32 q = 0; q < passes.count(); ++q) {
            if (!(passes[q].name == P.name))
                continue;
            PassRange& Q = passes[q];
            const u32 f = Q.first;
            const u32 blended = P.count - P.opaque_count;
            // Blended packets go in first, at the end of the range, because inserting the opaque
            // ones would move that end. With Q at 10 holding 5 packets, 3 of them opaque, and P
            // holding 2 opaque and 1 blended, the inserts go to 15 and then 13, and Q ends with 8
            // packets, 5 opaque.
            if (blended != 0)
                packets.insert(Q.first + Q.count, blended, _packets.data() + P.first + P.opaque_count, 16);
            if (P.opaque_count != 0)
                packets.insert(Q.first + Q.opaque_count, P.opaque_count, _packets.data() + P.first, 16);
            Q.count += P.count;
            Q.opaque_count += P.opaque_count;
            // Ranges that start behind Q move by the number of packets inserted. In the case
            // above, a pass starting at 15 now starts at 18.
            for (u32 r = 0; r < passes.count(); ++r)
                if (passes[r].first > f)
                    passes[r].first += P.count;
            found = true;
        }
        if (!found) {
            // The start index is read before the append below, while packets.count() is still the
            // place where the new run begins.
            PassRange r{P.name, packets.count(), P.count, P.opaque_count};
            passes.push_back(r);
            packets.append(P.count, _packets.data() + P.first, 16);
        }
    }
}

bool MeshInstance::cpu_geometry(MeshCpuGeometry& out) const
{
    return _mesh != nullptr && _mesh->cpu_geometry(out);
}

} // namespace tarnel::viz3
