/*
 * Hands out reference-counted handles for texture sets, depth-stencil states and sampler states,
 * so that equal descriptors share one object. An acquire scans a table for a match and raises its
 * count, or creates the object, appends an entry and starts the count at 1; a release counts down
 * and at zero gives up both object and entry. Sets live in a handle pool beside a registry of the
 * descriptors they were requested with, while states keep their count in the table entry itself.
 * Rebinding and forgetting textures walk that same registry.
 */
#include "Driver/RHI-Common/rhi_TextureSet.h"

#include "Core/base/Array.h"
#include "Core/log/Assert.h"
#include "Core/base/Lasting.h"
#include "Core/log/Log.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_ResourcePool.h"
#include "Driver/RHI-Common/rhi_Stats.h"

#include <cstring>

namespace tarnel::rhi {
namespace {

// desc is the lookup key, handle leads to the live set in the pool, and the two can differ. After
// an acquire with textures {A, B} and a rebind of B's slot to C, desc still holds {A, B} while the
// set holds {A, C}, and a request for {A, B} still finds it.
struct RhiSetEntry {
    TextureSetDesc desc;
    Handle handle;
};

// A shared state is shared on the device it was made on: a process that changes its device
// (tests) gets new states on the new one.
struct RhiDepthEntry {
    DepthStencilStateDesc desc;
    Handle handle;
    u32 ref_count;
    // Compared by address as part of the match, so an entry made on another device is passed over.
    const d3d::Device* device;
};

struct RhiSamplerEntry {
    SamplerStateDesc desc;
    Handle handle;
    u32 ref_count;
    const d3d::Device* device;
};

ResourcePool<TextureSet, kindTextureSet>& rhi_set_pool()
{
    return lasting<ResourcePool<TextureSet, kindTextureSet>>();
}

// The tables outlive every static that may still release a set or state (a font list's pool
// emptied by exit() without shutdown, say): like the pools they are never destroyed.
template <class E>
struct RhiTable : Array<E> {
    RhiTable() : Array<E>(mem::tmp_mem()) {}
};

Array<RhiSetEntry>& rhi_set_registry()
{
    return lasting<RhiTable<RhiSetEntry>>();
}

Array<RhiDepthEntry>& rhi_depth_cache()
{
    return lasting<RhiTable<RhiDepthEntry>>();
}

Array<RhiSamplerEntry>& rhi_sampler_cache()
{
    return lasting<RhiTable<RhiSamplerEntry>>();
}

// The counts are tested first, so memcmp covers a length both sides share. Order matters: {A, B}
// and {B, A} are different sets.
bool rhi_same_textures(const TextureSetDesc& a, const TextureSetDesc& b)
{
    return a.count == b.count && std::memcmp(a.texture, b.texture, a.count * sizeof(Handle)) == 0;
}

bool rhi_same_samplers(const SamplerStateDesc& a, const SamplerStateDesc& b)
{
    if (a.count != b.count)
        return false;
    // Callers pass the count through unclamped, so this bound keeps memcmp inside the slot array.
    const u32 n = a.count <= MaxSamplerSlots ? a.count : MaxSamplerSlots;
    return std::memcmp(a.slot, b.slot, n * sizeof(SamplerStateDesc::Slot)) == 0;
}

} // namespace

Handle acquire_texture_set(const TextureSetDesc& in)
{
    if (in.count == 0)
        return InvalidHandle;
    TARNEL_ASSERT(in.count <= MaxTextureSetSlots);
    TextureSetDesc desc = in;
    // Where the assertion does not stop the program, a count of 20 becomes 16 here and the loops
    // below stay inside the arrays.
    if (desc.count > MaxTextureSetSlots)
        desc.count = MaxTextureSetSlots;
    for (u32 i = 0; i < desc.count; ++i)
        TARNEL_ASSERT(desc.texture[i] != InvalidHandle);

    Array<RhiSetEntry>& registry = rhi_set_registry();
    for (const RhiSetEntry& e : registry) {
        if (!rhi_same_textures(e.desc, desc))
            continue;
        if (TextureSet* set = rhi_set_pool().get(e.handle)) {
            ++set->ref_count;
            return e.handle;
        }
    }
    const Handle h = rhi_set_pool().alloc();
    TextureSet* set = rhi_set_pool().get(h);
    if (set == nullptr)
        return InvalidHandle;
    *set = TextureSet{};
    set->ref_count = 1;
    set->count = desc.count;
    for (u32 i = 0; i < desc.count; ++i) {
        set->texture[i] = desc.texture[i];
        set->name[i] = desc.name[i];
    }
    const RhiSetEntry entry{desc, h};
    // A set without an entry could not be found by a later acquire, so a failed append gives the
    // pool slot back. The statistic is raised only past this point, which keeps it paired with the
    // decrement in the final release.
    if (registry.append(1, &entry, 8) < 0) {
        rhi_set_pool().free(h);
        return InvalidHandle;
    }
    render_stat_add(statTextureSetCount);
    return h;
}

void release_texture_set(Handle h)
{
    TextureSet* set = rhi_set_pool().get(h);
    if (set == nullptr) {
        // The lookup also fails for handles that are no longer live; those return silently, and
        // only InvalidHandle is logged.
        if (h == InvalidHandle)
            log::warning("rhi.TextureSet", "attempt to release non-acquired handle %08X, ignoring\n", h);
        return;
    }
    TARNEL_ASSERT(set->ref_count > 0);
    if (set->ref_count > 1) {
        --set->ref_count;
        return;
    }
    set->ref_count = 0;
    rhi_set_pool().free(h);
    Array<RhiSetEntry>& registry = rhi_set_registry();
    for (u32 i = 0; i < registry.count(); ++i) {
        // The pool slot is already freed, so h serves here purely as a value to find the entry by.
        if (registry[i].handle == h) {
            registry.erase(i);
            break;
        }
    }
    render_stat_sub(statTextureSetCount);
}

void rebind_named_texture(u32 name_hash, Handle texture)
{
    for (const RhiSetEntry& e : rhi_set_registry()) {
        TextureSet* set = rhi_set_pool().get(e.handle);
        if (set == nullptr)
            continue;
        for (u32 i = 0; i < set->count; ++i) {
            if (set->name[i].id() == name_hash) {
                set->texture[i] = texture;
                break;
            }
        }
    }
}

void forget_texture(Handle texture)
{
    if (texture == InvalidHandle)
        return;
    // Both copies are cleared: the key, so that a later texture with the same handle value cannot
    // match this old entry, and the live set, so that it stops referring to the texture.
    for (RhiSetEntry& e : rhi_set_registry()) {
        for (u32 i = 0; i < e.desc.count && i < MaxTextureSetSlots; ++i)
            if (e.desc.texture[i] == texture)
                e.desc.texture[i] = InvalidHandle;
        if (TextureSet* set = rhi_set_pool().get(e.handle))
            for (u32 i = 0; i < set->count && i < MaxTextureSetSlots; ++i)
                if (set->texture[i] == texture)
                    set->texture[i] = InvalidHandle;
    }
}

TextureSet* texture_set(Handle h) { return rhi_set_pool().get(h); }

u32 texture_set_count() { return rhi_set_registry().count(); }

Handle acquire_depth_stencil_state(const DepthStencilStateDesc& desc)
{
    Array<RhiDepthEntry>& cache = rhi_depth_cache();
    for (RhiDepthEntry& e : cache) {
        if (e.device == dx11::device() && std::memcmp(&e.desc, &desc, sizeof(desc)) == 0) {
            ++e.ref_count;
            return e.handle;
        }
    }
    const Handle h = create_depth_stencil_state(desc);
    if (h == InvalidHandle)
        return InvalidHandle;
    RhiDepthEntry entry;
    // Copied as raw bytes because the lookup compares raw bytes; plain assignment need not carry
    // over padding.
    std::memcpy(static_cast<void*>(&entry.desc), &desc, sizeof(desc));
    entry.handle = h;
    entry.ref_count = 1;
    entry.device = dx11::device();
    if (cache.append(1, &entry, 128) < 0) {
        // Without an entry no release could find the state, so it is destroyed at once.
        destroy_depth_stencil_state(h);
        return InvalidHandle;
    }
    return h;
}

void release_depth_stencil_state(Handle h)
{
    Array<RhiDepthEntry>& cache = rhi_depth_cache();
    for (u32 i = 0; i < cache.count(); ++i) {
        RhiDepthEntry& e = cache[i];
        if (e.handle != h)
            continue;
        // The search goes by handle alone, so a state made on an earlier device can still be
        // released after a change. With a count of 2, the first release leaves 1 and the second
        // destroys the state.
        if (--e.ref_count == 0) {
            destroy_depth_stencil_state(h);
            cache.erase(i);
        }
        return;
    }
}

Handle acquire_sampler_state(const SamplerStateDesc& desc)
{
    Array<RhiSamplerEntry>& cache = rhi_sampler_cache();
    for (RhiSamplerEntry& e : cache) {
        // Slots past count are ignored, so descriptors that differ only there share one state.
        if (e.device == dx11::device() && rhi_same_samplers(e.desc, desc)) {
            ++e.ref_count;
            return e.handle;
        }
    }
    const Handle h = create_sampler_state(desc);
    if (h == InvalidHandle)
        return InvalidHandle;
    RhiSamplerEntry entry;
    std::memcpy(static_cast<void*>(&entry.desc), &desc, sizeof(desc));
    entry.handle = h;
    entry.ref_count = 1;
    entry.device = dx11::device();
    if (cache.append(1, &entry, 128) < 0) {
        release_sampler_state(h);
        return InvalidHandle;
    }
    return h;
}

void release_sampler_state_shared(Handle h)
{
    Array<RhiSamplerEntry>& cache = rhi_sampler_cache();
    for (u32 i = 0; i < cache.count(); ++i) {
        RhiSamplerEntry& e = cache[i];
        if (e.handle != h)
            continue;
        // The counting happens in this table, so release_sampler_state is reached once per cached
        // state, at its last release.
        if (--e.ref_count == 0) {
            release_sampler_state(h);
            cache.erase(i);
        }
        return;
    }
}

u32 shared_state_ref_count(Handle h)
{
    for (const RhiDepthEntry& e : rhi_depth_cache())
        if (e.handle == h)
            return e.ref_count;
    for (const RhiSamplerEntry& e : rhi_sampler_cache())
        if (e.handle == h)
            return e.ref_count;
    return 0;
}

} // namespace tarnel::rhi
