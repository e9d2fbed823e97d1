// game::SpineData: the package resource of class "SpineModel" (record version 1), a 2D skeletal
// model as the skeletal runtime reads it: a texture atlas whose pages name "Texture3" resources,
// the skeleton data (JSON) and the animation-state data built on it.
//
// Contract: load reads the 20-byte record header (another version: "version mismatch in ..." on
// "game::SpineData", false), the name table, the name index (the name at that index becomes the
// tag, none when it is not below the count), the atlas text (u32 size A, A bytes), the skeleton
// data (u32 size S, S bytes: JSON when its first byte is '{', else the binary form, which is
// refused) and a float value. Sizes are checked against the bytes the record holds and the texts
// are read in place, with their lengths. Every atlas page must name a loaded "Texture3": the page
// gets its render handle and size. A record that is short, names a texture that is not loaded or
// carries skeleton data that does not read is refused with a log line, and the resource keeps
// what it had (a refused reload changes nothing). A good reload replaces the runtime objects:
// skeletons and animation states made from the earlier ones hold them until they are disposed.
// make_skeleton and make_animation_state hand out new objects the caller disposes (null while
// nothing was loaded). The class is registered and unregistered by the SpineModel part class.
// Main thread only.
#pragma once
#include "Core/base/Handle.h"
#include "Core/base/NameTable.h"
#include "Core/rc/rc_Resource.h"
#include "Platform/spine/spine_Runtime.h"

namespace tarnel::rc {
class ResourcePool;
}

namespace tarnel::game {

// What the record writer takes; names may be null (stored as "").
struct SpineDataSource {
    const char* const* names = nullptr;
    u32 name_count = 0;
    u32 tag_index = 0;
    const void* atlas = nullptr;
    u32 atlas_size = 0;
    const void* skeleton = nullptr;
    u32 skeleton_size = 0;
    f32 value = 0.0f;
};

class SpineData final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "SpineModel";
    static constexpr const char* Channel = "game::SpineData";
    static constexpr u8 DataVersion = 1;

    explicit SpineData(const char* name);
    ~SpineData() override;

    bool load(io::InputStream* in) override;

    spSkeleton* make_skeleton() const;
    spAnimationState* make_animation_state() const;

    const NameTable& name_table() const { return *_name_table; }
    const char* tag() const { return _tag; }
    f32 value() const { return _value; }
    spAtlas* atlas() const { return _atlas; }
    spSkeletonData* skeleton_data() const { return _data; }
    spAnimationStateData* state_data() const { return _state_data; }

    // The resource of that name in the cache, or null (the cache logs the miss).
    static SpineData* find(const char* name);
    static bool register_class();
    static void unregister_class();
    static bool is_registered();

    static bool write_payload(io::OutputStream* out, const SpineDataSource& source);
    static bool write_record(io::OutputStream* out, const SpineDataSource& source, u8 version = DataVersion);

private:
    NameTable* _name_table;
    const char* _tag = nullptr;
    f32 _value = 0.0f;
    spAtlas* _atlas = nullptr;
    spSkeletonData* _data = nullptr;
    spAnimationStateData* _state_data = nullptr;
};

} // namespace tarnel::game
