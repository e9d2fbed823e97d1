/*
 * Non-template half of the part classes: the desc list, the checks and log lines around desc and
 * part creation, and the table that maps a part to its entity. The template enters a part in that
 * table before the record's init runs and removes it after release, so both hooks can look up the
 * owner.
 */
#include "Engine/Game/g_EntityImpl.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"

namespace tarnel::game {

namespace detail {

i32 DescList::append(void* desc)
{
    return _descs.push_back(desc, 16);
}

bool desc_buffer_fits(const void* buffer, u32 size, u32 desc_size, u32 desc_align)
{
    // Size is tested first, so a buffer both too small and misaligned logs the size line only.
    if (size < desc_size) {
        log::error("game.Entity", "buffer too small (%u < %u), create_desc will fail\n", size, desc_size);
        return false;
    }
    // A desc built at a misaligned address would be read through misaligned members.
    if (buffer == nullptr || reinterpret_cast<uintptr_t>(buffer) % desc_align != 0) {
        log::error("game.Entity", "buffer %p not aligned to %u, create_desc will fail\n", buffer, desc_align);
        return false;
    }
    return true;
}

void report_invalid_desc_uid(const ShortName& class_name, u32 uid)
{
    log::error("game.Entity", "can't create \"%s\"-part, invalid desc-UID (%u)\n", class_name.c_str(), uid);
    if (core::report_assertion("", "can't create entity-part", __FILE__, __LINE__, false))
        TARNEL_DEBUG_BREAK();
}

void report_desc_out_of_memory(const ShortName& class_name)
{
    log::error("game.Entity", "out of memory for a \"%s\" desc\n", class_name.c_str());
}

} // namespace detail

PartOwnerTable& PartOwnerTable::instance()
{
    static PartOwnerTable table;
    return table;
}

PartOwnerTable::PartOwnerTable() : _table(64, mem::tmp_mem()) {}

void PartOwnerTable::insert(Handle part, Handle entity)
{
    _table.insert(part, entity);
}

void PartOwnerTable::remove(Handle part)
{
    _table.remove(part);
}

Handle PartOwnerTable::owner_of(Handle part) const
{
    // InvalidHandle skips the lookup, and a part without an entry gives InvalidHandle too.
    const Handle* owner = part == InvalidHandle ? nullptr : _table.find_value(part);
    return owner ? *owner : InvalidHandle;
}

} // namespace tarnel::game
