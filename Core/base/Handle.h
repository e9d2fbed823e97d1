// Registered-object handles: 32-bit weak references through one global table.
//
// Contract: a Handle holds an entry index in bits 0-15 and the entry's counter (1..16383, never
// 0) in bits 16-29; bits 30-31 are 0. A handle resolves to its object only while the entry is
// active and its counter equals the handle's, so a handle of a gone object, of a reused entry,
// 0 and InvalidHandle all resolve to null. At most 65,535 objects are registered at once; a
// registration beyond that is refused (assertion, log line, InvalidHandle), and freeing a
// handle that is stale or not active is refused with a log line, leaving the table unchanged.
// One lock guards the table: any thread may register, unregister and resolve.
#pragma once
#include "Core/base/Types.h"

namespace tarnel {

using Handle = u32;
inline constexpr Handle InvalidHandle = 0xFFFFFFFFu;

} // namespace tarnel

namespace tarnel::core {

class HandleTable {
public:
    static constexpr u32 EntryCount = 65536;
    static constexpr u32 MaxCounter = 16383;

    // Registers object; kind must be below 31 (reported, then dropped in any case).
    static Handle alloc(void* object, u32 kind);
    // Unregisters the object of a live handle.
    static void free(Handle handle);
    // The object, or null when the handle does not resolve.
    static void* resolve(Handle handle);
    // Resets every entry: counters 1, all free, rising index order.
    static void clear();
    static u32 active_count();

    // Index and counter fields of a handle value.
    static constexpr u32 index_of(Handle h) { return h & 0xFFFFu; }
    static constexpr u32 counter_of(Handle h) { return h >> 16; }
};

// A registered-object reference: a handle and the means to resolve it.
struct HandleRef {
    Handle handle = InvalidHandle;

    bool is_valid() const { return resolve_handle(handle) != nullptr; }
    void* object() const { return resolve_handle(handle); }

    static bool is_valid(Handle h) { return resolve_handle(h) != nullptr; }
    static void* object(Handle h) { return resolve_handle(h); }

private:
    static void* resolve_handle(Handle h) { return HandleTable::resolve(h); }
};

} // namespace tarnel::core

namespace tarnel {

// Base of objects that register themselves (kind 1) for their lifetime. The table holds the
// address of this base: derive from it first so that it is the object's own address.
class HandleObject {
public:
    HandleObject() : _handle(core::HandleTable::alloc(this, 1)) {}
    HandleObject(const HandleObject&) : _handle(core::HandleTable::alloc(this, 1)) {}
    HandleObject& operator=(const HandleObject&) { return *this; }
    virtual ~HandleObject()
    {
        if (_handle != InvalidHandle)
            core::HandleTable::free(_handle);
    }

    Handle handle() const { return _handle; }

protected:
    Handle _handle;
};

} // namespace tarnel
