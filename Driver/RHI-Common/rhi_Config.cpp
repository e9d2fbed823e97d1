// The member lists of rhi::Config and its nested blocks.
#include "Driver/RHI-Common/rhi_Config.h"

#include "Core/da/da_Reflect.h"
#include "Core/io/io_MemStream.h"
#include "Core/base/CharBuffer.h"
#include "Core/log/Log.h"
#include "Core/da/da_Tree.h"

#include <cstring>

namespace tarnel::rhi {
namespace {

// A size or count: an unsigned 32-bit word of the integer kind.
template <class T>
da::Member* rhi_cfg_add(da::TypeOf<T>& t, const char* name, u32 T::*field, u32 def)
{
    return t.add_int(name, da::detail::member_offset(field), i32(def));
}

// A size or count the device is made with, from the least the game's start-up needs to the most
// one machine can hold; a value outside (a negative one before it wraps) gives the default with
// a warning.
template <class T>
void rhi_cfg_add(da::TypeOf<T>& t, const char* name, u32 T::*field, u32 def, u32 lo, u32 hi)
{
    t.set_range(rhi_cfg_add(t, name, field, def), f32(lo), f32(hi));
}

// Pool capacities: the all-ones index stays free for the invalid handle.
constexpr u32 kPoolMin = 256;
constexpr u32 kPoolMax = 0xFFFFEu;
// Per-frame byte sizes of the dynamic data (three of each are made) and the const-buffer ring.
constexpr u32 kMiB = 1024u * 1024u;

} // namespace

void Config::Pool::da_describe(da::TypeOf<Pool>& t)
{
    rhi_cfg_add(t, "max_vertex_buffer_count", &Pool::max_vertex_buffer_count, 1024, kPoolMin, kPoolMax);
    rhi_cfg_add(t, "max_index_buffer_count", &Pool::max_index_buffer_count, 1024, kPoolMin, kPoolMax);
    rhi_cfg_add(t, "max_const_buffer_count", &Pool::max_const_buffer_count, 1024, kPoolMin, kPoolMax);
    rhi_cfg_add(t, "max_texture_count", &Pool::max_texture_count, 1024, kPoolMin, kPoolMax);
    rhi_cfg_add(t, "max_sampler_state_count", &Pool::max_sampler_state_count, 1024, kPoolMin, kPoolMax);
    rhi_cfg_add(t, "max_draw_const_buffer_count", &Pool::max_draw_const_buffer_count, 65536, kPoolMin, kPoolMax);
}

void Config::DynamicData::da_describe(da::TypeOf<DynamicData>& t)
{
    rhi_cfg_add(t, "vertex_mem_size", &DynamicData::vertex_mem_size, 0x100000, 64u * 1024u, 256u * kMiB);
    rhi_cfg_add(t, "index_mem_size", &DynamicData::index_mem_size, 0x10000, 16u * 1024u, 64u * kMiB);
}

void Config::da_describe(da::TypeOf<Config>& t)
{
    t.add("debug_runtime", &Config::debug_runtime, false);
    rhi_cfg_add(t, "heap_size", &Config::heap_size, 0);
    rhi_cfg_add(t, "default_queue_size", &Config::default_queue_size, 0);
    rhi_cfg_add(t, "buf1_size", &Config::buf1_size, 0);
    rhi_cfg_add(t, "buf2_size", &Config::buf2_size, 0);
    rhi_cfg_add(t, "buf3_size", &Config::buf3_size, 0);
    rhi_cfg_add(t, "buf4_size", &Config::buf4_size, 0);
    rhi_cfg_add(t, "texture_mem_size", &Config::texture_mem_size, 0x4000000);
    rhi_cfg_add(t, "constbuffer_ringbuf_size", &Config::constbuffer_ringbuf_size, 0x200000, 64u * 1024u, 256u * kMiB);
    // Named by their types: "pool" and "dynamic_data".
    t.add_struct(&Config::pool);
    t.add_struct(&Config::dynamic_data);
}

void register_config_types()
{
    da::register_types<Config, Config::Pool, Config::DynamicData>();
}

bool operator==(const Config& a, const Config& b)
{
    const da::Type& type = da::TypeOf<Config>::get();
    io::MemOutputStream ta, tb;
    type.write_text(&a, &ta);
    type.write_text(&b, &tb);
    return ta.size() == tb.size() && (ta.size() == 0 || std::memcmp(ta.data(), tb.data(), ta.size()) == 0);
}

} // namespace tarnel::rhi
