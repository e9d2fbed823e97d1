// Render scenes (kind RenderScene 51), command lists (kind CommandList 52) and packet lists
// (kind PacketList 61): how a pass records its draws.
//
// Contract: a caller creates a scene of 1-31 lists from a PacketListDesc, begins it, begins
// each packet list with a viewport rectangle, submits packets (rhi_Packet.h), ends each list
// and ends the scene; rhi::present (rhi_Present.h) executes the frame's scenes in the order
// they began. Each command list records into a deferred context of its pool entry, and its
// uploads into a second one (the updater context); both are made the first time the entry is
// used and kept for every later list of that entry. A count of 0 or of 32 and more is reported
// and refused (InvalidHandle, nothing allocated); so is a scene whose pools run out half way
// (everything made for it is returned). Between two presents at most 32 scenes are queued: a
// further one is reported ("_size < MaxSize"), logged and not queued, and its lists and the
// scene go back to their pools at the next present without being executed. A packet list goes
// back to its pool when it ends; command lists and scenes after their execution (those of an
// immediate scene, which draws at once and is never queued, at end_render_scene). The three
// pools hold 1024 objects each and lock for allocation and release; the frame lock guards the
// queued batches. Recording runs on the main thread.
#pragma once
#include "Core/base/Types.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Platform/d3d11/d3d_Device.h"

namespace tarnel::rhi {

inline constexpr u32 MaxSceneLists = 31;
inline constexpr u32 MaxBatchScenes = 32;
inline constexpr u32 MaxColorTargets = 4;
// Depth handle of the default depth buffer made with the swap chain.
inline constexpr Handle DefaultDepthTarget = 0xFFFFFFFEu;

struct PacketListDesc {
    enum Flag : u8 { flagImmediate = 1, flagMirrored = 2 };
    struct Target {
        Handle texture = InvalidHandle; // slot 0: invalid = the back buffer; slots 1-3: none
        u32 mip = 0;
        u32 face = 1;         // faces 1-6 of a cube texture
        u32 load_action = 1;  // 1 clears at the start of the scene's first list
        u32 store_action = 1; // not read here
        f32 clear_color[4] = {0, 0, 0, 1};
    };
    struct Depth {
        Handle texture = DefaultDepthTarget; // InvalidHandle: no depth target
        u32 load_action = 1;
        u32 store_action = 1;                          // not read here
        f32 clear_depth = default_depth_clear_value(); // taken when the description is made
    };
    Target targets[MaxColorTargets];
    Depth depth;
    u32 rect[4] = {0, 0, 0, 0}; // kept with the lists; not read here
    u8 flags = 0;
    const char* name = nullptr; // debug event of every list of the scene
};

struct RenderScene {
    Handle lists[MaxSceneLists] = {};
    u32 count = 0;
    bool immediate = false;
    bool queued = false;
    const char* name = nullptr;
};

// Recording state of one command list.
struct CommandList {
    enum Flag : u8 { flagFirst = 1, flagLast = 2 };
    d3d::DeviceContext* context = nullptr;
    d3d::CommandList* command_list = nullptr;
    u32 target_count = 0;
    d3d::DeviceContext* updater_context = nullptr;
    d3d::CommandList* updater_command_list = nullptr;
    void* annotation = nullptr; // the device seam offers no annotation interface: always null
    PacketListDesc desc;
    u8 flags = 0;
    u32 topology = 0;
    Handle streams[4] = {};
    u32 strides[4] = {};
    Handle bound_streams[4] = {};
    u32 bound_strides[4] = {};
    u32 cur_vstream_count = 0;
    Handle index_buffer = InvalidHandle;
    Handle bound_index_buffer = InvalidHandle;
    Handle cur_pipelinestate = InvalidHandle;
    u32 layout_override = 0;
    d3d::Viewport viewport;       // the whole colour target
    d3d::Viewport begun_viewport; // what begin_packet_list set (the rectangle, else the whole target)
    d3d::Buffer* vertex_buffers[8] = {};
    d3d::Buffer* fragment_buffers[8] = {};
    // The two arrays may differ from what the context was last given: set at the list's start
    // and by each bind that changes a slot; a draw gives them to the context only then.
    bool const_buffers_changed = true;
    u8 raster_key = 0; // bits 0-2 cull mode, bit 3 scissor, bit 4 wireframe
    d3d::RasterizerState* raster_state = nullptr;
    d3d::RasterizerState* bound_raster_state = nullptr; // raster_state null: to be resolved
    const char* name = nullptr;
};

// What a packet list has bound, so that unchanged state is not issued again.
struct PacketList {
    enum Flag : u8 { flagScissor = 1, flagWireframe = 2, flagMirrored = 4 };
    Handle command_list = InvalidHandle;
    Handle pipeline_state = InvalidHandle;
    Handle depth_stencil_state = InvalidHandle;
    u32 cull_mode = 0;
    Handle sampler_state = InvalidHandle;
    u32 layout_override = 0;
    Handle texture_set = InvalidHandle;
    Handle default_depth_stencil_state = InvalidHandle;
    Handle default_sampler_state = InvalidHandle;
    u8 flags = 0;
};

// Creates a scene of count lists; lists[] (count entries) receives the packet-list handles.
// Answers the scene handle (also written to *scene), or InvalidHandle.
Handle create_render_scene(Handle* scene, const PacketListDesc& desc, u32 count, Handle* lists);
void begin_render_scene(Handle scene);
void end_render_scene(Handle scene);
// rect: x, y, width, height; all zero selects the full target.
void begin_packet_list(Handle list, const u32 rect[4]);
void end_packet_list(Handle list);
// True when the scene renders into a texture on a platform whose texture rows run upward.
bool is_flipped_target(const PacketListDesc& desc);

RenderScene* render_scene(Handle h);
CommandList* command_list(Handle h);
PacketList* packet_list(Handle h);
// Live objects of the three pools (render scenes, command lists, packet lists).
u32 render_scene_count();
u32 command_list_count();
u32 packet_list_count();

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {

Handle create_command_lists(Handle* scene, const PacketListDesc& desc, u32 count, Handle* command_lists);
void begin_scene(Handle scene);
void begin_command_list(Handle list, const u32 rect[4]);
void finish_command_list(Handle list);

// Frame execution (rhi_Present.cpp). The oldest queued batch, copied under the frame lock
// (false when none is queued; scenes has room for MaxBatchScenes); then, after its execution,
// its removal, which returns its scenes to their pool.
bool oldest_batch(Handle* scenes, u32* count);
void retire_oldest_batch();
// Ends the open batch: the next scene begun opens a new one.
void close_open_batch();
// Whether a scene has begun that no present has executed yet (a batch open or queued).
bool frame_under_way();
// Returns an executed command list to its pool (its recorded lists are released).
void release_command_list(Handle list);
// Scenes refused by a full batch: their recorded lists are dropped unexecuted and everything
// goes back to the pools.
void release_refused_scenes();
// Releases the deferred contexts of every pool entry, the default states and the queued
// batches (discarding their lists); for tools and tests that replace the device.
void release_frame_objects();

} // namespace tarnel::rhi::dx11
