// Animation clips: the skeletal animation resource "Animation2" (data version 7), a list of
// named nodes with one channel set each and an optional motive node with its offset.
//
// Contract: a clip is made and loaded by its resource pool (registered by the module
// "Animation") and read-only while loaded; players keep their own channel-set states and ask
// node_translation and node_rotation for a node's pose. load checks the record against the
// bytes it holds: the version, the name table, the layout (1 or 2), the node count, every name
// index, every channel set and the motive node (-1 or a node); a bad record is refused with a
// line on "ani2::Clip" and yields no clip. A clip registers itself as a handle object; find
// answers that handle, or 0. Main thread.
#pragma once
#include "Core/base/Handle.h"
#include "Core/base/NameTable.h"
#include "Core/rc/rc_Resource.h"
#include "Engine/Animation/ani_ChannelSet.h"

namespace tarnel::ani2 {

// What the clip writer takes: the layout, the nodes with their names and channels, the motive.
struct ClipSource {
    u32 layout = 1;
    u32 node_count = 0;
    const char* const* node_names = nullptr;
    const ChannelSetSource* nodes = nullptr;
    i32 motive_node = -1;
    Vector3 motive_offset;
};

class Clip final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "Animation2";
    static constexpr const char* LogChannel = "ani2::Clip";
    static constexpr u8 DataVersion = 7;
    enum Layout : u32 { layoutEuler = 1, layoutQuaternion = 2 };

    explicit Clip(const char* name);
    ~Clip() override;

    void dump(u32 verbosity) override;
    bool load(io::InputStream* in) override;
    bool unload() override;

    u32 node_count() const { return _node_count; }
    u32 layout() const { return _layout; }
    i32 motive_node() const { return _motive_node; }
    const Vector3& motive_offset() const { return _motive_offset; }
    const char* node_name(u32 i) const { return i < _node_count ? _node_names[i] : "<non-existing node>"; }
    const ChannelSet* node_channels(u32 i) const { return i < _node_count ? &_sets[i] : nullptr; }
    // The first node of exactly that name, -1 for none (and for null or "").
    i32 node_index(const char* name) const;

    // The registered-object handle of the loaded clip of that name, or 0.
    static Handle find(const char* name);
    static Clip* resolve(Handle ref);

    // A node's pose from its set's state: translation zero and rotation identity where the
    // layout has no channel to give them.
    static void node_translation(Vector3* out, const ChannelSet& set, const ChannelSet::State& state, u32 layout);
    static void node_rotation(Quaternion* out, const ChannelSet& set, const ChannelSet::State& state, u32 layout);

    // The pool of the class, entered with the resource cache by the module.
    static bool register_class();
    static void unregister_class();

    // Writes the payload of a record (everything behind the record header).
    static bool write_payload(io::OutputStream* out, const ClipSource& clip);
    // Writes a whole record, header included, as a pool reads it; for tools and tests.
    static bool write_record(io::OutputStream* out, const ClipSource& clip, u8 version = DataVersion);

private:
    NameTable _names;
    u32 _layout = layoutEuler;
    u32 _node_count = 0;
    ChannelSet* _sets = nullptr;
    const char** _node_names = nullptr;
    i32 _motive_node = -1;
    Vector3 _motive_offset;
};

} // namespace tarnel::ani2
