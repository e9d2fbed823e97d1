// Texture resources: the package class "Texture3" (record version 4), the reference other
// resources hold to a texture (Texture_ref) and the table from a GPU texture back to its resource.
//
// Contract: a Texture3 is made by its pool with the resource name, filled by stream_in (which
// creates the GPU texture through rhi_Texture.h and fills its levels) and released by
// release_gpu (the cache's unload and the destructor). stream_in checks the record against its
// own sizes before anything reaches the device: a version other than 4 gives "version mismatch
// in ..." on "rhi.Texture"; a record without levels, with more levels than its size allows, with
// a block smaller than level 0, a level entry that does not hold exactly its level's bytes (sizes
// computed in 64 bits), a block or level larger than the record holds, or with a truncated tail is
// refused with a log line on "rhi.Texture" and leaves no GPU texture. Every level entry is checked
// before the texture is created, so no texture is larger than the record that describes it. A
// second stream_in (a rebuild) releases the previous texture first. Texture_ref is the
// registered-object handle of the resource: it stops resolving when the resource dies.
// from_handle answers the resource whose live GPU texture has exactly that handle. Main thread.
#pragma once
#include "Core/base/Handle.h"
#include "Core/math/Vector2.h"
#include "Core/rc/rc_Resource.h"
#include "Driver/RHI-Common/rhi_Texture.h"

namespace tarnel::rc {
class ResourcePool;
}

namespace tarnel::rhi {

inline constexpr u32 Texture3Version = 4;
// Record flag bits.
enum Texture3Flags : u8 {
    texture3Flag2 = 1 << 0, // carried into the descriptor's flag bit 2
    texture3Srgb = 1 << 1,
    texture3Block = 1 << 2, // level 0 follows as one block
};

class Texture3;

// Reference to a texture resource (its registered-object handle).
struct Texture_ref {
    tarnel::Handle ref = tarnel::InvalidHandle;

    static Texture_ref Null() { return Texture_ref{}; }
    // The loaded "Texture3" of that name, else Null() (the cache logs the miss).
    static Texture_ref by_name(const char* name);
    // The resource while it lives, else null.
    Texture3* resolve() const;
    bool is_null() const { return resolve() == nullptr; }
};

class Texture3 final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "Texture3";

    explicit Texture3(const char* name);
    ~Texture3() override;

    void dump(u32) override {}
    bool load(io::InputStream* in) override { return stream_in(in); }
    bool unload() override { return release_gpu(); }

    bool stream_in(io::InputStream* in);
    // Clears the table entry, destroys the GPU texture and frees the auxiliary block; true.
    bool release_gpu();

    // The GPU texture (InvalidHandle before creation and after release).
    Handle handle() const { return _gpu; }
    Vector2i size() const { return Vector2i(i32(_desc.width), i32(_desc.height)); }
    const TextureDesc& desc() const { return _desc; }
    Texture_ref make_ref() const { return Texture_ref{HandleObject::handle()}; }
    u32 aux_count() const { return _aux_count; }
    const u8* aux_block() const { return _aux; }

    // The resource that made the GPU texture h, or null (InvalidHandle, render targets).
    static Texture3* from_handle(Handle h);

private:
    TextureDesc _desc;
    Handle _gpu = InvalidHandle;
    u32 _aux_count = 0;
    u8* _aux = nullptr; // aux_count * aux_count * 12 bytes on "StdMem"
};

// Registers the Texture3 pool with the resource cache (once); the unregister call removes it
// and destroys its resources.
void register_texture3_class();
void unregister_texture3_class();
rc::ResourcePool* texture3_pool();

// Bytes of one level of one face in 64 bits; 0 for a format without a device format.
u64 texture3_level_bytes(u32 format, u32 width, u32 height, u32 level);

} // namespace tarnel::rhi
