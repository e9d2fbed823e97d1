// For cases that count the reflection factory table or look up the first factory of a name: the
// table is process-wide and only grows, so such a case starts from the table as the program's
// start left it (the names earlier cases registered are free again) and, when it ends, the table
// is what it was before the case plus what the case registered.
#pragma once
#include "Core/da/da_Serializable.h"

#include <vector>

namespace tarnel::test {

// The number of factories registered before the first case ran (the test entry notes it).
inline u32 g_factories_at_start = 0;

class StartingFactoryTable {
public:
    StartingFactoryTable() : _earlier(since_start())
    {
        da::SerializableRegistry::forget_factories_after(g_factories_at_start);
    }
    ~StartingFactoryTable()
    {
        const std::vector<da::SerializableRegistry::Factory> made = since_start();
        da::SerializableRegistry::forget_factories_after(g_factories_at_start);
        for (const da::SerializableRegistry::Factory& f : _earlier)
            da::SerializableRegistry::register_factory(f.name, f.create);
        for (const da::SerializableRegistry::Factory& f : made)
            da::SerializableRegistry::register_factory(f.name, f.create);
    }
    StartingFactoryTable(const StartingFactoryTable&) = delete;
    StartingFactoryTable& operator=(const StartingFactoryTable&) = delete;

private:
    static std::vector<da::SerializableRegistry::Factory> since_start()
    {
        std::vector<da::SerializableRegistry::Factory> out;
        for (u32 i = g_factories_at_start;
             const da::SerializableRegistry::Factory* f = da::SerializableRegistry::factory_at(i); ++i)
            out.push_back(*f);
        return out;
    }

    std::vector<da::SerializableRegistry::Factory> _earlier;
};

} // namespace tarnel::test
