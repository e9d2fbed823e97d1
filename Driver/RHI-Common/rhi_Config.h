// rhi::Config: the settings of the render hardware interface, the "rhi_Config" structure of the
// module's configuration node, with its nested "pool" and "dynamic_data" blocks.
//
// Contract: a default-made Config holds every default. read_config fills an instance from a
// configuration node the way reflected reads do: each member takes the node's attribute of the
// same name, converted by the member's kind (integer, bool); a missing attribute or a missing
// "pool" / "dynamic_data" child keeps what the instance holds; attributes and children that name
// no member are ignored. An attribute of a type the member cannot take is logged on "RHI" and
// ignored. print_config writes the text configuration form that read_config (through the text
// reader) takes back. The structure validates nothing; device attachment checks the pool sizes.
// Built and read on the main thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"

namespace tarnel::da {
class Node;
}

namespace tarnel::rhi {

struct Config {
    struct Pool {
        u32 max_vertex_buffer_count = 1024;
        u32 max_index_buffer_count = 1024;
        u32 max_const_buffer_count = 1024;
        u32 max_texture_count = 1024;
        u32 max_sampler_state_count = 1024;
        bool operator==(const Pool&) const = default;
    };
    struct DynamicData {
        u32 vertex_mem_size = 0x100000;
        u32 index_mem_size = 0x10000;
        bool operator==(const DynamicData&) const = default;
    };

    bool debug_runtime = false;
    u32 heap_size = 0;
    u32 default_queue_size = 0;
    u32 buf1_size = 0;
    u32 buf2_size = 0;
    u32 buf3_size = 0;
    u32 buf4_size = 0;
    u32 texture_mem_size = 0x4000000;
    u32 constbuffer_ringbuf_size = 0x200000;
    Pool pool;
    DynamicData dynamic_data;

    bool operator==(const Config&) const = default;
};

// Registry and type names of the three structures.
inline constexpr const char* ConfigTypeName = "rhi_Config";
inline constexpr const char* ConfigPoolTypeName = "pool";
inline constexpr const char* ConfigDynamicDataTypeName = "dynamic_data";

// Fills config from node (null: nothing changes). False when a value was refused (logged).
bool read_config(const da::Node* node, Config& config);
// Reads the node named "rhi_Config" at the top of a document's root (null root or no such node:
// logged, false, config unchanged).
bool load_config_document(const da::Node* root, Config& config);
// Appends the text configuration form: the block "rhi_Config" with one line per member and the
// nested blocks, indented four spaces a level.
void print_config(const Config& config, Array<char>& out);
// Restores every default.
void reset_config(Config& config);

} // namespace tarnel::rhi
