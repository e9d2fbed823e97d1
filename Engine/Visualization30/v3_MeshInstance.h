// Mesh instances: one GPU mesh bound to one list of material presets. Binding builds the
// instance's pass list (named passes, opaque packets first in each) and one render packet per
// element and pass; scene nodes copy or merge them into their own tables, and per-instance
// ("Unique") material values are written through the instance into the packets' buffers.
//
// Contract: Mesh::attach, then init with the presets; both mesh and presets must outlive the
// binding (release_presets lets go of them). An element whose material index is past the
// presets fails the bind: that element and every later one get no preset and no packets.
// Packets are built once per bind; copies made by copy_passes / merge_passes share the
// packets' buffer handles, so later parameter writes reach them. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/ShortName.h"
#include "Core/math/Matrix4.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Engine/Visualization30/v3_PassRange.h"

namespace tarnel::viz3 {

class Mesh;
class MaterialPreset;
struct MeshCpuGeometry;

class MeshInstance {
public:
    static constexpr const char* Channel = "vis3.MeshInst";
    static constexpr const char* OrderChannel = "viz3.Mesh";
    static constexpr const char* ParamChannel = "viz.Mesh";
    static constexpr u32 MaxPalette = 512;
    enum Flag : u8 { flagBound = 1 };

    struct Element {
        MaterialPreset* preset = nullptr;
        const u32* bones = nullptr;
        u32 bone_count = 0;
    };

    MeshInstance();
    ~MeshInstance();
    MeshInstance(const MeshInstance&) = delete;
    MeshInstance& operator=(const MeshInstance&) = delete;

    // Binds presets [presets, presets + count) and builds passes and packets.
    bool init(MaterialPreset* presets, u32 count);
    void release_presets();
    bool set_unique_param(const ShortName& name, const void* value);
    // The unique "World" of every packet; a matrix equal to the one the last call wrote is not
    // written again (the packets' blocks still hold it). Any other write of "World" and every
    // rebuild of the packets make the next call write.
    bool set_world(const Matrix4& world);
    void set_bone_weights(const Matrix4* palette, u32 count);
    void copy_passes(Array<PassRange>& passes, Array<rhi::Packet>& packets) const;
    void merge_passes(Array<PassRange>& passes, Array<rhi::Packet>& packets) const;
    bool cpu_geometry(MeshCpuGeometry& out) const;

    const Mesh* mesh() const { return _mesh; }
    bool is_bound() const { return (_flags & flagBound) != 0; }
    u32 element_count() const { return _elements.count(); }
    const Element& element(u32 i) const { return _elements[i]; }
    const Array<PassRange>& passes() const { return _passes; }
    const Array<rhi::Packet>& packets() const { return _packets; }
    u32 packet_pass_index(u32 i) const { return _packet_pass[i]; }
    const Element* packet_owner(u32 i) const { return _packet_owner[i]; }

private:
    friend class Mesh;
    void release_packets();
    void add_passes_of(MaterialPreset& preset);
    void build_packets();

    Array<Element> _elements;
    const Mesh* _mesh = nullptr;
    Array<PassRange> _passes;
    Array<rhi::Packet> _packets;
    Array<Element*> _packet_owner;
    Array<u32> _packet_pass;
    Matrix4 _world; // what set_world last wrote, while _world_written
    bool _world_written = false;
    u8 _flags = 0;
};

} // namespace tarnel::viz3
