// Interned texts of one syntax tree.
//
// Contract: add copies a text once and hands out the same pointer for every later text of the
// same 32-bit hash (core::hash_string); identity is by hash alone, so a later text that collides
// with an earlier one gets the earlier copy. Copies live in a core::StringPool of 1,024-byte
// chunks until the table is destroyed; the hash index comes from "TmpMem". One thread.
#pragma once
#include "Core/base/HashTab.h"
#include "Core/mem/StringPool.h"
#include "Core/base/Types.h"

namespace tarnel::sl {

class StringTable {
public:
    StringTable();
    ~StringTable();
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

    // The stored copy of text; null for null text or when memory runs out (logged).
    const char* add(const char* text);
    // True when a text of the same hash is stored.
    bool contains(const char* text) const;
    u32 count() const { return _table.count() + (_zero_hash_text ? 1 : 0); }

private:
    core::StringPool _pool;
    HashTab<const char*> _table;
    // Hash 0 marks a free bucket of the table; a text of that hash is kept here instead.
    const char* _zero_hash_text = nullptr;
};

} // namespace tarnel::sl
