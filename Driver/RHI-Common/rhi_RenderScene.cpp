// Render scenes, command lists and packet lists: the three pools, the deferred contexts kept
// per command-list entry, the frame batches and the beginning and end of each list.
#include "Driver/RHI-Common/rhi_RenderScene.h"

#include "Core/base/Array.h"
#include "Core/log/Assert.h"
#include "Core/base/Lasting.h"
#include "Core/log/Log.h"
#include "Core/base/Mutex.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Driver/RHI-Common/rhi_ResourcePool.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture.h"

namespace tarnel::rhi {
namespace {

using RsScenePool = ResourcePool<RenderScene, kindRenderScene>;
using RsListPool = ResourcePool<CommandList, kindCommandList>;
using RsPacketPool = ResourcePool<PacketList, kindPacketList>;

RsScenePool& rs_scene_pool()
{
    return lasting<RsScenePool>();
}

RsListPool& rs_list_pool()
{
    return lasting<RsListPool>();
}

RsPacketPool& rs_packet_pool()
{
    return lasting<RsPacketPool>();
}

// The two deferred contexts of a command-list pool entry, made on its first use.
struct RsEntryContexts {
    d3d::DeviceContext* context = nullptr;
    d3d::DeviceContext* updater = nullptr;
};
// Indexed by the command list's handle index, parallel to the pool. The contexts outlive the
// CommandList record: release_command_list resets the record, and the next list in the same entry
// finds its contexts here instead of creating new ones.
RsEntryContexts rs_entry_contexts[RsListPool::DefaultCapacity];

struct RsBatch {
    Handle scenes[MaxBatchScenes];
    u32 count;
};

// A queue of frames: begin_scene adds to the last batch while open is true, and oldest_batch and
// retire_oldest_batch work on index 0. Scenes that found no place in a batch wait in refused until
// release_refused_scenes drops them.
struct RsFrame {
    mt::Mutex lock;
    Array<RsBatch> batches;
    Array<Handle> refused;
    bool open = false;
};

RsFrame& rs_frame()
{
    static RsFrame frame;
    return frame;
}

Handle rs_default_depth_stencil = InvalidHandle;
Handle rs_default_sampler = InvalidHandle;

#define TARNEL_RS_CHECK_HR(hr) TARNEL_ASSERT_MSG(!d3d::failed(hr), "(((HRESULT)(hr)) >= 0)")

void rs_make_default_states()
{
    // InvalidHandle means not made yet, so a creation that failed is tried again with the next
    // scene, and release_frame_objects can reset both handles to have them rebuilt.
    if (rs_default_depth_stencil == InvalidHandle)
        rs_default_depth_stencil = create_depth_stencil_state(DepthStencilStateDesc());
    if (rs_default_sampler == InvalidHandle) {
        SamplerStateDesc sd;
        sd.count = MaxSamplerSlots;
        rs_default_sampler = create_sampler_state(sd);
    }
}

// Makes the entry's contexts when it has none; false when either is still missing.
bool rs_entry_ready(Handle h)
{
    const u32 index = handle_index(h);
    // The context table has a fixed size, so a pool entry beyond it cannot get contexts and its
    // scene is refused.
    if (index >= RsListPool::DefaultCapacity)
        return false;
    RsEntryContexts& e = rs_entry_contexts[index];
    d3d::Device* device = dx11::device();
    // Each context is created separately and kept. If only the updater fails, the next attempt on
    // this entry reuses the first context and creates just the missing one.
    if (e.context == nullptr && device != nullptr) {
        const d3d::Result hr = device->create_deferred_context(&e.context);
        TARNEL_RS_CHECK_HR(hr);
    }
    CommandList* cl = rs_list_pool().get(h);
    if (cl == nullptr)
        return false;
    // The pointers are copied in for every new list, because create_command_lists has just cleared
    // the record. They are borrowed from the table; the record does not own them.
    cl->context = e.context;
    TARNEL_ASSERT(cl->context);
    if (e.context != nullptr && e.updater == nullptr && device != nullptr) {
        const d3d::Result hr = device->create_deferred_context(&e.updater);
        TARNEL_RS_CHECK_HR(hr);
    }
    cl->updater_context = e.updater;
    TARNEL_ASSERT(cl->updater_context);
    return cl->context != nullptr && cl->updater_context != nullptr;
}

// Frees only the scene object. Its command lists must already be released, or be released by the
// caller first as rs_drop_scene does, because the handles are wiped here.
void rs_free_scene_object(Handle scene)
{
    if (RenderScene* s = rs_scene_pool().get(scene)) {
        *s = RenderScene{};
        rs_scene_pool().free(scene);
    }
}

// Returns the scene, its command lists (recorded lists released) and nothing else.
void rs_drop_scene(Handle scene)
{
    RenderScene* s = rs_scene_pool().get(scene);
    if (s == nullptr)
        return;
    for (u32 i = 0; i < s->count && i < MaxSceneLists; ++i)
        dx11::release_command_list(s->lists[i]);
    rs_free_scene_object(scene);
}

// The command list named by the packet list is left alone: it belongs to the scene and may hold a
// recording that still has to be executed.
void rs_drop_packet_list(Handle list)
{
    if (PacketList* pl = rs_packet_pool().get(list)) {
        *pl = PacketList{};
        rs_packet_pool().free(list);
    }
}

} // namespace

RenderScene* render_scene(Handle h)
{
    return rs_scene_pool().get(h);
}
CommandList* command_list(Handle h)
{
    return rs_list_pool().get(h);
}
PacketList* packet_list(Handle h)
{
    return rs_packet_pool().get(h);
}
u32 render_scene_count()
{
    return rs_scene_pool().used_count();
}
u32 command_list_count()
{
    return rs_list_pool().used_count();
}
u32 packet_list_count()
{
    return rs_packet_pool().used_count();
}

Handle create_render_scene(Handle* scene, const PacketListDesc& desc, u32 packet_list_count, Handle* lists)
{
    if (scene != nullptr)
        *scene = InvalidHandle;
    // One element larger than the limit, so the strict comparison below accepts exactly
    // MaxSceneLists and refuses one more. A count of 0 passes here and is refused by
    // create_command_lists.
    Handle cl[MaxSceneLists + 1];
    TARNEL_ASSERT(packet_list_count<(sizeof(cl)/sizeof(cl[0])));
    if (packet_list_count >= sizeof(cl) / sizeof(cl[0]) || lists == nullptr) {
        log::error("RHI", "render scene of %u packet lists refused (1-%u)\n", packet_list_count, MaxSceneLists);
        return InvalidHandle;
    }
    // The outputs are cleared only once the count is known to be in range; a refused count leaves
    // the caller's array untouched.
    for (u32 i = 0; i < packet_list_count; ++i)
        lists[i] = InvalidHandle;
    for (Handle& h : cl)
        h = InvalidHandle;
    Handle made = InvalidHandle;
    const Handle sh = dx11::create_command_lists(&made, desc, packet_list_count, cl);
    if (sh == InvalidHandle)
        return InvalidHandle;
    // Made after create_command_lists has succeeded, which proves that an immediate context
    // exists, and before begin_packet_list needs to bind them.
    rs_make_default_states();
    for (u32 i = 0; i < packet_list_count; ++i) {
        const Handle ph = rs_packet_pool().alloc();
        PacketList* pl = rs_packet_pool().get(ph);
        if (pl == nullptr) {
            // Undoes everything. If the third of three packet lists fails (i = 2), packet lists 0
            // and 1 are dropped first, while their handles are still readable, then all three
            // outputs become InvalidHandle and dropping the scene returns its three command lists.
            for (u32 j = 0; j < i; ++j)
                rs_drop_packet_list(lists[j]);
            for (u32 j = 0; j < packet_list_count; ++j)
                lists[j] = InvalidHandle;
            rs_drop_scene(sh);
            return InvalidHandle;
        }
        *pl = PacketList{};
        pl->command_list = cl[i];
        if (desc.flags & PacketListDesc::flagMirrored)
            pl->flags |= PacketList::flagMirrored;
        lists[i] = ph;
    }
    if (scene != nullptr)
        *scene = sh;
    return sh;
}

void begin_render_scene(Handle scene)
{
    dx11::begin_scene(scene);
}

void end_render_scene(Handle scene)
{
    // An immediate scene has drawn already and is never executed: it goes back here.
    RenderScene* s = rs_scene_pool().get(scene);
    // A deferred scene is left alone here: it stays in its batch until execute_frame has run its
    // lists and freed it.
    if (s != nullptr && s->immediate)
        rs_drop_scene(scene);
}

void begin_packet_list(Handle list, const u32 rect[4])
{
    PacketList* pl = rs_packet_pool().get(list);
    if (pl == nullptr)
        return;
    pl->pipeline_state = InvalidHandle;
    pl->layout_override = 0;
    pl->texture_set = InvalidHandle;
    const Handle ch = pl->command_list;
    // This comes before the state calls below because it resets the bindings tracked in the
    // command list. Each default is then set on the command list and mirrored in the packet list,
    // so both agree before the first draw.
    dx11::begin_command_list(ch, rect);
    dx11::set_depth_stencil_state(ch, rs_default_depth_stencil);
    pl->depth_stencil_state = pl->default_depth_stencil_state = rs_default_depth_stencil;
    dx11::set_cull_mode(ch, 0);
    pl->cull_mode = 0;
    dx11::set_sampler_state(ch, rs_default_sampler);
    pl->sampler_state = pl->default_sampler_state = rs_default_sampler;
    const u32 no_scissor[4] = {0, 0, 0, 0};
    dx11::set_scissor(ch, no_scissor);
    // Only the scissor and wireframe bits are cleared. flagMirrored was set when the packet list
    // was created and has to survive.
    pl->flags &= u8(~(PacketList::flagScissor | PacketList::flagWireframe));
}

void end_packet_list(Handle list)
{
    PacketList* pl = rs_packet_pool().get(list);
    if (pl == nullptr)
        return;
    dx11::finish_command_list(pl->command_list);
    // The packet list handle is dead after this, while the finished recording stays in the command
    // list for execute_frame. Immediate scenes need this call too, since dropping a scene does not
    // free packet lists.
    rs_drop_packet_list(list);
}

bool is_flipped_target(const PacketListDesc& desc)
{
    // The default depth target does not count as a texture, so a pass to the back buffer with
    // default depth answers false on every platform.
    const bool to_texture = desc.targets[0].texture != InvalidHandle || desc.targets[1].texture != InvalidHandle ||
                            (desc.depth.texture != InvalidHandle && desc.depth.texture != DefaultDepthTarget);
    return to_texture && platform_code() == platformGles2;
}

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {

// All or nothing: command_lists and scene receive handles only after every list has its contexts.
// Any earlier failure drops the partly built scene.
Handle create_command_lists(Handle* scene, const PacketListDesc& desc, u32 cmd_list_count, Handle* command_lists)
{
    TARNEL_ASSERT(cmd_list_count);
    if (scene != nullptr)
        *scene = InvalidHandle;
    if (cmd_list_count == 0 || cmd_list_count > MaxSceneLists || command_lists == nullptr)
        return InvalidHandle;
    d3d::DeviceContext* immediate = immediate_context();
    if (immediate == nullptr)
        return InvalidHandle; // no device: nothing is drawn
    const Handle sh = rs_scene_pool().alloc();
    RenderScene* s = rs_scene_pool().get(sh);
    if (s == nullptr)
        return InvalidHandle;
    *s = RenderScene{};
    s->immediate = (desc.flags & PacketListDesc::flagImmediate) != 0;
    // Only the pointer is kept, and begin_scene may still log it, so the text must live as long as
    // the scene.
    s->name = desc.name;
    for (u32 i = 0; i < cmd_list_count; ++i) {
        const Handle ch = rs_list_pool().alloc();
        CommandList* cl = rs_list_pool().get(ch);
        if (cl == nullptr) {
            rs_drop_scene(sh);
            return InvalidHandle;
        }
        *cl = CommandList{};
        cl->desc = desc;
        // A single list is both first and last. Of three lists, list 0 gets flagFirst, list 1
        // neither and list 2 flagLast. begin_command_list clears the targets only for flagFirst.
        cl->flags = u8((i == 0 ? CommandList::flagFirst : 0) | (i + 1 == cmd_list_count ? CommandList::flagLast : 0));
        cl->name = desc.name;
        s->lists[i] = ch;
        // The count grows with each list, so when a later one fails, rs_drop_scene returns exactly
        // the lists allocated so far.
        s->count = i + 1;
        if (s->immediate) {
            // Both contexts are the immediate one, so commands take effect as they are issued and
            // there is nothing to finish or queue.
            cl->context = immediate;
            cl->updater_context = immediate;
        } else if (!rs_entry_ready(ch)) {
            // A list without contexts could record nothing: the scene is refused as a whole.
            log::error("RHI", "no deferred context for a command list, render scene refused\n");
            rs_drop_scene(sh);
            return InvalidHandle;
        }
    }
    for (u32 i = 0; i < cmd_list_count; ++i)
        command_lists[i] = s->lists[i];
    if (scene != nullptr)
        *scene = sh;
    return sh;
}

void begin_scene(Handle scene)
{
    RenderScene* s = rs_scene_pool().get(scene);
    if (s == nullptr || s->immediate)
        return;
    if (s->queued) {
        log::warning("RHI", "render scene %08X begun twice, ignoring\n", scene);
        return;
    }
    RsFrame& f = rs_frame();
    mt::ScopedLock lock(f.lock);
    // Set before the scene has a place in a batch, so a scene refused below also gets the warning
    // on a second begin instead of entering the refused list twice.
    s->queued = true;
    if (!f.open) {
        if (f.batches.append(1) < 0) {
            log::error("RHI", "no memory for a frame batch, render scene \"%s\" is not drawn\n",
                       s->name != nullptr ? s->name : "");
            // The scene is set aside rather than dropped, so its command lists remain valid for
            // the caller to record into. They are released, undrawn, by release_refused_scenes.
            f.refused.push_back(scene, 32);
            return;
        }
        f.batches[f.batches.count() - 1].count = 0;
        f.open = true;
    }
    RsBatch& b = f.batches[f.batches.count() - 1];
    const u32 _size = b.count;
    constexpr u32 MaxSize = MaxBatchScenes;
    TARNEL_ASSERT(_size < MaxSize);
    // A full batch stays open and keeps the scenes it has; only the additional scene is refused.
    if (_size >= MaxSize) {
        log::error("RHI", "more than %u render scenes in one frame, render scene \"%s\" is not drawn\n", MaxSize,
                   s->name != nullptr ? s->name : "");
        f.refused.push_back(scene, 32);
        return;
    }
    b.scenes[b.count++] = scene;
}

void begin_command_list(Handle list, const u32 rect[4])
{
    CommandList* cl = rs_list_pool().get(list);
    if (cl == nullptr || cl->context == nullptr)
        return;
    // The device seam has no annotation interface, so the list's name opens no debug event.
    cl->topology = 0;
    // Requested and bound values are reset together, so nothing tracked from an earlier recording
    // is taken as already set.
    cl->index_buffer = cl->bound_index_buffer = cl->cur_pipelinestate = InvalidHandle;
    cl->layout_override = 0;
    cl->cur_vstream_count = 0;
    for (u32 i = 0; i < 4; ++i) {
        cl->streams[i] = cl->bound_streams[i] = InvalidHandle;
        cl->strides[i] = cl->bound_strides[i] = 0;
    }
    for (u32 i = 0; i < 8; ++i)
        cl->vertex_buffers[i] = cl->fragment_buffers[i] = nullptr;
    cl->const_buffers_changed = true;
    cl->viewport = d3d::Viewport{};
    cl->raster_key = 1;
    cl->raster_state = cl->bound_raster_state = nullptr;

    const DeviceState& ds = device_state();
    const PacketListDesc& desc = cl->desc;
    const bool first = (cl->flags & CommandList::flagFirst) != 0;
    d3d::DepthStencilView* depth = nullptr;
    if (desc.depth.texture == DefaultDepthTarget)
        depth = ds.depth_view;
    else if (desc.depth.texture != InvalidHandle)
        depth = texture_depth_view(desc.depth.texture);
    d3d::RenderTargetView* views[MaxColorTargets] = {};
    // Slot 0 is bound in every case, with the back buffer view when no texture is named. With only
    // target 1 set, the views are the back buffer and that texture, and count is 2.
    u32 count = 1;
    for (u32 slot = 0; slot < MaxColorTargets; ++slot) {
        const PacketListDesc::Target& t = desc.targets[slot];
        if (t.texture == InvalidHandle) {
            if (slot == 0) {
                views[0] = ds.back_buffer_view;
                if (ds.back_buffer != nullptr) {
                    cl->viewport.width = f32(ds.back_buffer->desc().width);
                    cl->viewport.height = f32(ds.back_buffer->desc().height);
                }
            }
            continue;
        }
        views[slot] = texture_render_target(t.texture, t.mip, t.face, cl->context);
        if (slot == 0) {
            // The viewport follows the chosen mip of target 0, not the full texture: mip 2 of a
            // 256x128 texture gives 64x32.
            const Vector2i size = mip_extent(texture_size(t.texture).x, texture_size(t.texture).y, t.mip);
            cl->viewport.width = f32(size.x);
            cl->viewport.height = f32(size.y);
        }
        // A gap leaves a null view between bound slots rather than shifting later targets.
        count = slot + 1;
    }
    cl->context->set_render_targets(count, views, depth);
    cl->target_count = count;
    // The lists of a scene share the same targets and execute in order, so a clear in a later list
    // would erase what the earlier ones drew.
    if (first) {
        for (u32 slot = 0; slot < count; ++slot)
            if (views[slot] != nullptr && desc.targets[slot].load_action == 1)
                cl->context->clear_render_target(views[slot], desc.targets[slot].clear_color);
        if (depth != nullptr && desc.depth.load_action == 1)
            cl->context->clear_depth_stencil(depth, u32(d3d::ClearFlag::Depth), desc.depth.clear_depth, 0);
    }
    // The rectangle is x, y, width, height; null or all zeros means the whole of target 0. With
    // {0, 0, 640, 360} the context gets a 640x360 viewport, while cl->viewport keeps the full
    // target size.
    if (rect == nullptr || (rect[0] == 0 && rect[1] == 0 && rect[2] == 0 && rect[3] == 0)) {
        cl->begun_viewport = cl->viewport;
        cl->context->set_viewports(1, &cl->viewport);
    } else {
        d3d::Viewport vp;
        vp.x = f32(rect[0]);
        vp.y = f32(rect[1]);
        vp.width = f32(rect[2]);
        vp.height = f32(rect[3]);
        cl->begun_viewport = vp;
        cl->context->set_viewports(1, &vp);
    }
}

void finish_command_list(Handle list)
{
    CommandList* cl = rs_list_pool().get(list);
    // Immediate lists have nothing to finish: their commands already went to the immediate
    // context.
    if (cl == nullptr || (cl->desc.flags & PacketListDesc::flagImmediate) || cl->context == nullptr)
        return;
    d3d::RenderTargetView* none[MaxColorTargets] = {};
    // In D3D11, finishing with true keeps the context's state afterwards. Unbinding the targets
    // first stops the idle deferred context from holding on to their views.
    cl->context->set_render_targets(cl->target_count <= MaxColorTargets ? cl->target_count : MaxColorTargets, none,
                                    nullptr);
    if (cl->updater_command_list != nullptr)
        cl->updater_command_list->release();
    if (cl->command_list != nullptr)
        cl->command_list->release();
    // Nulled before the calls, so a pointer that a failed call leaves unset reads as no recording
    // and execute_frame passes over it.
    cl->updater_command_list = nullptr;
    cl->command_list = nullptr;
    d3d::Result hr = cl->updater_context->finish_command_list(true, &cl->updater_command_list);
    TARNEL_RS_CHECK_HR(hr);
    hr = cl->context->finish_command_list(true, &cl->command_list);
    TARNEL_RS_CHECK_HR(hr);
    // The context's next list starts with nothing bound.
    cl->const_buffers_changed = true;
}

// Copies the handles out under the lock and leaves the batch queued; retire_oldest_batch removes
// it. The scenes array must have room for MaxBatchScenes handles.
bool oldest_batch(Handle* scenes, u32* count)
{
    RsFrame& f = rs_frame();
    mt::ScopedLock lock(f.lock);
    *count = 0;
    if (f.batches.count() == 0)
        return false;
    const RsBatch& b = f.batches[0];
    for (u32 i = 0; i < b.count; ++i)
        scenes[i] = b.scenes[i];
    *count = b.count;
    return true;
}

void retire_oldest_batch()
{
    RsFrame& f = rs_frame();
    mt::ScopedLock lock(f.lock);
    if (f.batches.count() == 0)
        return;
    const RsBatch& b = f.batches[0];
    // Runs before the erase because b refers into the array. Only scene objects are freed, so the
    // caller must have released their command lists already.
    for (u32 i = 0; i < b.count; ++i)
        rs_free_scene_object(b.scenes[i]);
    f.batches.erase(0u);
    // With no batch left, open must not stay true: begin_scene would skip the append and index
    // count() - 1 of an empty array.
    if (f.batches.count() == 0)
        f.open = false;
}

void close_open_batch()
{
    rs_frame().open = false;
}

bool frame_under_way()
{
    RsFrame& f = rs_frame();
    mt::ScopedLock lock(f.lock);
    // True from the first deferred scene that enters a batch until the last batch is retired.
    // Immediate scenes do not count, as they are never queued.
    return f.open || f.batches.count() != 0;
}

// Releases the recordings but not the contexts, which stay with the pool entry for its next list.
// A handle without a live record is ignored.
void release_command_list(Handle list)
{
    CommandList* cl = rs_list_pool().get(list);
    if (cl == nullptr)
        return;
    if (cl->updater_command_list != nullptr)
        cl->updater_command_list->release();
    if (cl->command_list != nullptr)
        cl->command_list->release();
    *cl = CommandList{};
    rs_list_pool().free(list);
}

void release_refused_scenes()
{
    RsFrame& f = rs_frame();
    mt::ScopedLock lock(f.lock);
    // Dropping scenes while holding the lock is possible because rs_drop_scene and
    // release_command_list do not take it themselves.
    for (u32 i = 0; i < f.refused.count(); ++i)
        rs_drop_scene(f.refused[i]);
    f.refused.clear();
}

void release_frame_objects()
{
    Handle scenes[MaxBatchScenes];
    u32 count = 0;
    // Discards queued batches without drawing them. Each pass must retire its batch, or the loop
    // would see the same one again.
    while (oldest_batch(scenes, &count)) {
        for (u32 i = 0; i < count; ++i) {
            RenderScene* s = rs_scene_pool().get(scenes[i]);
            for (u32 j = 0; s != nullptr && j < s->count; ++j)
                release_command_list(s->lists[j]);
        }
        retire_oldest_batch();
    }
    release_refused_scenes();
    close_open_batch();
    for (RsEntryContexts& e : rs_entry_contexts) {
        if (e.context != nullptr)
            e.context->release();
        if (e.updater != nullptr)
            e.updater->release();
        // Reset to null so that rs_entry_ready creates new contexts if scenes are made again on a
        // later device.
        e = RsEntryContexts{};
    }
    if (rs_default_depth_stencil != InvalidHandle)
        destroy_depth_stencil_state(rs_default_depth_stencil);
    if (rs_default_sampler != InvalidHandle)
        release_sampler_state(rs_default_sampler);
    rs_default_depth_stencil = InvalidHandle;
    rs_default_sampler = InvalidHandle;
    release_draw_objects();
}

} // namespace tarnel::rhi::dx11

#undef TARNEL_RS_CHECK_HR
