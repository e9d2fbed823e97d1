// Interned texts: a pool of copies indexed by the texts' hashes.
#include "Engine/ShaderLang/sl_StringTable.h"
#include "Core/base/Name.h"
#include "Core/mem/mem_Allocator.h"

namespace tarnel::sl {

StringTable::StringTable() : _pool(1024), _table(64, mem::tmp_mem()) {}

StringTable::~StringTable() = default;

const char* StringTable::add(const char* text)
{
    if (!text)
        return nullptr;
    u32 hash = core::hash_string(text);
    if (hash == 0) {
        if (!_zero_hash_text)
            _zero_hash_text = _pool.add(text);
        return _zero_hash_text;
    }
    if (const auto* bucket = _table.find(hash))
        return bucket->value;
    const char* copy = _pool.add(text);
    if (!copy)
        return nullptr;
    if (_table.insert(hash, copy) < 0)
        return nullptr; // the table logged why; the copy stays in the pool unused
    return copy;
}

bool StringTable::contains(const char* text) const
{
    if (!text)
        return false;
    u32 hash = core::hash_string(text);
    if (hash == 0)
        return _zero_hash_text != nullptr;
    return _table.find(hash) != nullptr;
}

} // namespace tarnel::sl
