// rhi::Config: the settings of the render hardware interface, the reflected structure
// "rhi_Config" of the module's configuration node, with its nested reflected "pool" and
// "dynamic_data" blocks.
//
// Contract: a default-made Config holds every declared default (the constructors apply them
// through the descriptor, so the member list is their one source). Reading, loading, saving,
// printing, resetting, paths and data objects are the reflected types' own
// (Core/README-reflection.md): read_from_node takes each member from the attribute of the same
// name, converted by the member's kind; a missing attribute or a missing "pool" /
// "dynamic_data" child keeps what the instance holds; names of no member are ignored; a value
// of a type the member cannot take is logged and ignored. Sizes and counts are unsigned 32-bit
// words read as the integer kind, each pool count and the sizes of the dynamic data and the
// const-buffer ring within a range checked on the number as written (outside it, or negative:
// the default with a warning). Device attachment checks the pool sizes again. register_config_types offers the three factories,
// in the order "rhi_Config", "pool", "dynamic_data". Equality compares every member. Built and read on the main thread.
#pragma once
#include "Core/base/Types.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::rhi {

struct Config : da::Serializable<Config> {
    struct Pool : da::Serializable<Pool> {
        TARNEL_REFLECT(Pool, "pool", "pool");
        Pool() { set_defaults(); }

        u32 max_vertex_buffer_count;
        u32 max_index_buffer_count;
        u32 max_const_buffer_count;
        u32 max_texture_count;
        u32 max_sampler_state_count;
        u32 max_draw_const_buffer_count; // per-draw blocks (rhi_ConstBuffer.h)
    };
    struct DynamicData : da::Serializable<DynamicData> {
        TARNEL_REFLECT(DynamicData, "dynamic_data", "dynamic_data");
        DynamicData() { set_defaults(); }

        u32 vertex_mem_size; // bytes per buffering slot
        u32 index_mem_size;
    };

    TARNEL_REFLECT(Config, "rhi_Config", "rhi_Config");
    Config() { set_defaults(); }

    bool debug_runtime;
    u32 heap_size;
    u32 default_queue_size;
    u32 buf1_size;
    u32 buf2_size;
    u32 buf3_size;
    u32 buf4_size;
    u32 texture_mem_size;
    u32 constbuffer_ringbuf_size;
    Pool pool;
    DynamicData dynamic_data;
};

void register_config_types();

// Whether every member holds the same value (compared through the descriptor's text form).
bool operator==(const Config& a, const Config& b);

} // namespace tarnel::rhi
