/*
 * Hands out short-lived vertex memory from a ring of dynamic buffers and keeps an index ring that
 * is mapped and advanced beside it. A slot's base pointer doubles as its state: null means
 * unmapped, so ensure_mapped can be called on every access and maps only once per frame, and
 * next_frame moves a ring on only if its slot was mapped. init must run first, and shutdown
 * returns the object to the state in which init is accepted again.
 */
#include "Driver/RHI-Common/rhi_DynamicData.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Driver/RHI-Common/rhi_Buffer.h"

namespace tarnel::rhi {

DynamicData::DynamicData() : _vertex(mem::tmp_mem()), _index(mem::tmp_mem()) {}

DynamicData::~DynamicData() = default;

bool DynamicData::init(u32 vertex_mem_size, u32 index_mem_size, u32 buffer_count)
{
    TARNEL_ASSERT(!_DynDataInited);
    TARNEL_ASSERT(buffer_count > 1);
    if (_DynDataInited)
        return false;
    // Both rings get their slots or neither does. After a failure both counts are 0, which skips
    // the creation loops below and makes the later calls return early.
    bool ok = _vertex.resize(buffer_count) && _index.resize(buffer_count);
    if (!ok) {
        _vertex.clear();
        _index.clear();
    }
    // A slot whose buffer is never created keeps InvalidHandle from these defaults, and
    // ensure_mapped then leaves it unmapped.
    for (Slot& s : _vertex)
        s = Slot{};
    for (Slot& s : _index)
        s = Slot{};
    for (u32 i = 0; ok && i < _vertex.count(); ++i) {
        BufferDesc desc(vertex_mem_size, 0);
        desc.usage = usageDynamic;
        const Handle h = create_vertex_buffer(desc);
        if (h == InvalidHandle) {
            ok = false;
            break;
        }
        _vertex[i].buffer = h;
        _vertex[i].size = vertex_mem_size;
    }
    for (u32 i = 0; ok && i < _index.count(); ++i) {
        BufferDesc desc(index_mem_size, 0);
        desc.usage = usageDynamic;
        const Handle h = create_index_buffer(desc);
        if (h == InvalidHandle) {
            ok = false;
            break;
        }
        _index[i].buffer = h;
        _index[i].size = index_mem_size;
    }
    _vertex_slot = 0;
    _index_slot = 0;
    // Set even when ok is false: a partly built ring stays in place, and another init is refused
    // until shutdown has run.
    _DynDataInited = true;
    char vtext[64];
    char itext[64];
    log::note_verbose("rhi.DynamicData", "inited with %u-buffering:\n  vertex-mem : %s\n  index-mem  : %s\n",
                      buffer_count, core::StringUtil::format_grouped(vertex_mem_size, '\'', vtext),
                      core::StringUtil::format_grouped(index_mem_size, '\'', itext));
    return ok;
}

Handle DynamicData::vertex_buffer() const
{
    const Slot* s = _vertex.count() > 0 ? &_vertex.data()[_vertex_slot] : nullptr;
    return s != nullptr ? s->buffer : InvalidHandle;
}

void DynamicData::ensure_mapped()
{
    TARNEL_ASSERT(_DynDataInited);
    if (!_DynDataInited || _vertex.count() == 0)
        return;
    Slot& v = _vertex[_vertex_slot];
    // A map that yields null is tried again on the next call, since base stays null.
    if (v.base == nullptr && v.buffer != InvalidHandle) {
        v.base = static_cast<u8*>(map_vertex_buffer(v.buffer, 0));
        v.used = 0;
    }
    Slot& i = _index[_index_slot];
    if (i.base == nullptr && i.buffer != InvalidHandle) {
        i.base = static_cast<u8*>(map_index_buffer(i.buffer, 0));
        i.used = 0;
    }
}

u8* DynamicData::vertex_base()
{
    ensure_mapped();
    return _vertex.count() > 0 ? _vertex[_vertex_slot].base : nullptr;
}

i32 DynamicData::alloc_vertices_checked(u32 size, u32 stride)
{
    TARNEL_ASSERT(stride > 0);
    ensure_mapped();
    // A zero stride has to leave here, before it is used as a divisor below.
    if (stride == 0 || _vertex.count() == 0)
        return -1;
    Slot& v = _vertex[_vertex_slot];
    // Rounds the used bytes up to a multiple of the stride: with used = 100 and stride = 32, (100
    // + 31) / 32 * 32 gives 128. The 64-bit arithmetic keeps the sum from wrapping near the top of
    // u32.
    const u64 offset = (u64(v.used) + stride - 1) / stride * stride;
    // A slot that could not be mapped has no room at all.
    if (v.base != nullptr && offset + size < v.size) {
        v.used = u32(offset + size);
        return i32(offset);
    }
    char text[64];
    log::warning("rhi.DynamicData", "failed to alloc %s bytes, consider increasing vertex_mem_size\n",
                 core::StringUtil::format_grouped(size, '\'', text));
    return -1;
}

void DynamicData::next_frame()
{
    if (_vertex.count() > 0) {
        Slot& v = _vertex[_vertex_slot];
        // The two rings are advanced separately, so their slot numbers can differ. With 3 buffers
        // a slot runs 0, 1, 2 and back to 0.
        if (v.base != nullptr) {
            unmap_vertex_buffer(v.buffer);
            v.base = nullptr;
            v.used = 0;
            _vertex_slot = (_vertex_slot + 1) % _vertex.count();
        }
    }
    if (_index.count() > 0) {
        Slot& i = _index[_index_slot];
        if (i.base != nullptr) {
            unmap_index_buffer(i.buffer);
            i.base = nullptr;
            i.used = 0;
            _index_slot = (_index_slot + 1) % _index.count();
        }
    }
}

void DynamicData::shutdown()
{
    // Walks all slots and not just the current one, and unmaps a mapped buffer before destroying
    // it.
    for (Slot& s : _vertex) {
        if (s.base != nullptr)
            unmap_vertex_buffer(s.buffer);
        destroy_vertex_buffer(s.buffer);
    }
    for (Slot& s : _index) {
        if (s.base != nullptr)
            unmap_index_buffer(s.buffer);
        destroy_index_buffer(s.buffer);
    }
    _vertex.free_buffer();
    _index.free_buffer();
    _vertex_slot = 0;
    _index_slot = 0;
    _DynDataInited = false;
}

DynamicData& dynamic_data()
{
    static DynamicData instance;
    return instance;
}

} // namespace tarnel::rhi
