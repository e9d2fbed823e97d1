// Reading and printing rhi::Config through one member table per structure, so that read, print
// and reset cannot disagree about names, kinds or defaults.
#include "Driver/RHI-Common/rhi_Config.h"

#include "Core/base/CharBuffer.h"
#include "Core/log/Log.h"
#include "Core/da/da_Tree.h"

#include <cmath>
#include <cstddef>

namespace tarnel::rhi {
namespace {

enum class RhiCfgKind : u8 { Int, Bool };

struct RhiCfgMember {
    const char* name;
    u32 offset;
    RhiCfgKind kind;
};

#define RHI_CFG_INT(T, m) RhiCfgMember{#m, u32(offsetof(T, m)), RhiCfgKind::Int}
#define RHI_CFG_BOOL(T, m) RhiCfgMember{#m, u32(offsetof(T, m)), RhiCfgKind::Bool}

const RhiCfgMember rhi_cfg_config_members[] = {
    RHI_CFG_BOOL(Config, debug_runtime),
    RHI_CFG_INT(Config, heap_size),
    RHI_CFG_INT(Config, default_queue_size),
    RHI_CFG_INT(Config, buf1_size),
    RHI_CFG_INT(Config, buf2_size),
    RHI_CFG_INT(Config, buf3_size),
    RHI_CFG_INT(Config, buf4_size),
    RHI_CFG_INT(Config, texture_mem_size),
    RHI_CFG_INT(Config, constbuffer_ringbuf_size),
};

const RhiCfgMember rhi_cfg_pool_members[] = {
    RHI_CFG_INT(Config::Pool, max_vertex_buffer_count),
    RHI_CFG_INT(Config::Pool, max_index_buffer_count),
    RHI_CFG_INT(Config::Pool, max_const_buffer_count),
    RHI_CFG_INT(Config::Pool, max_texture_count),
    RHI_CFG_INT(Config::Pool, max_sampler_state_count),
};

const RhiCfgMember rhi_cfg_dyn_members[] = {
    RHI_CFG_INT(Config::DynamicData, vertex_mem_size),
    RHI_CFG_INT(Config::DynamicData, index_mem_size),
};

#undef RHI_CFG_INT
#undef RHI_CFG_BOOL

template <u32 N>
bool rhi_cfg_read_members(const da::Node* node, const RhiCfgMember (&members)[N], void* instance)
{
    bool ok = true;
    char* base = static_cast<char*>(instance);
    for (const RhiCfgMember& m : members) {
        const da::Attribute* a = node->find_attribute(m.name);
        if (a == nullptr)
            continue;
        const u32 type = a->type();
        if (m.kind == RhiCfgKind::Bool) {
            bool* dst = reinterpret_cast<bool*>(base + m.offset);
            if (type == da::typeBool)
                *dst = a->value.flag != 0;
            else if (type == da::typeNumber)
                *dst = a->value.number != 0.0f;
            else {
                log::warning("RHI", "\"%s\" is no bool, ignoring\n", m.name);
                ok = false;
            }
            continue;
        }
        u32* dst = reinterpret_cast<u32*>(base + m.offset);
        const f32 v = type == da::typeNumber ? a->value.number : type == da::typeBool ? f32(a->value.flag) : NAN;
        // Sizes and counts are unsigned 32-bit words: negative, fractional-free overflow and
        // non-numbers are refused rather than wrapped.
        if (!std::isfinite(v) || v < -2147483648.0f || v >= 4294967296.0f) {
            log::warning("RHI", "\"%s\" is no 32-bit integer, ignoring\n", m.name);
            ok = false;
            continue;
        }
        *dst = v < 0.0f ? u32(i32(v)) : u32(v);
    }
    return ok;
}

template <u32 N>
void rhi_cfg_print_members(const RhiCfgMember (&members)[N], const void* instance, const char* indent,
                           Array<char>& out)
{
    const char* base = static_cast<const char*>(instance);
    CharBuffer<256> line;
    for (const RhiCfgMember& m : members) {
        if (m.kind == RhiCfgKind::Bool)
            line.format("%s    %s:b = %s\n", indent, m.name,
                        *reinterpret_cast<const bool*>(base + m.offset) ? "true" : "false");
        else
            line.format("%s    %s:n = %i\n", indent, m.name, *reinterpret_cast<const i32*>(base + m.offset));
        out.append_text(line.c_str());
    }
}

void rhi_cfg_open(const char* indent, const char* name, Array<char>& out)
{
    CharBuffer<128> line;
    out.append_text(line.format("%s%s\n%s{\n", indent, name, indent));
}

void rhi_cfg_close(const char* indent, Array<char>& out)
{
    CharBuffer<64> line;
    out.append_text(line.format("%s}\n", indent));
}

} // namespace

bool read_config(const da::Node* node, Config& config)
{
    if (node == nullptr)
        return true;
    bool ok = rhi_cfg_read_members(node, rhi_cfg_config_members, &config);
    if (const da::Node* pool = node->find_child(ConfigPoolTypeName))
        ok = rhi_cfg_read_members(pool, rhi_cfg_pool_members, &config.pool) && ok;
    if (const da::Node* dyn = node->find_child(ConfigDynamicDataTypeName))
        ok = rhi_cfg_read_members(dyn, rhi_cfg_dyn_members, &config.dynamic_data) && ok;
    return ok;
}

bool load_config_document(const da::Node* root, Config& config)
{
    const da::Node* node = root != nullptr ? root->find_child(ConfigTypeName) : nullptr;
    if (node == nullptr) {
        log::error("RHI", "there's no root-node named \"%s\" in \"%s\"\n", ConfigTypeName,
                   root != nullptr ? root->name() : "<null>");
        return false;
    }
    return read_config(node, config);
}

void print_config(const Config& config, Array<char>& out)
{
    rhi_cfg_open("", ConfigTypeName, out);
    rhi_cfg_print_members(rhi_cfg_config_members, &config, "", out);
    out.append_text("\n");
    rhi_cfg_open("    ", ConfigPoolTypeName, out);
    rhi_cfg_print_members(rhi_cfg_pool_members, &config.pool, "    ", out);
    rhi_cfg_close("    ", out);
    out.append_text("\n");
    rhi_cfg_open("    ", ConfigDynamicDataTypeName, out);
    rhi_cfg_print_members(rhi_cfg_dyn_members, &config.dynamic_data, "    ", out);
    rhi_cfg_close("    ", out);
    rhi_cfg_close("", out);
}

void reset_config(Config& config) { config = Config{}; }

} // namespace tarnel::rhi
