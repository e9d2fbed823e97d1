// The registry of the class-wide generators: a flat array that needs no constructor, so a
// generator may register from any static's first use.
#include "Quarn/quarn_ClassRandom.h"

#include "Core/log/Assert.h"

namespace tarnel::quarn {

namespace {

ClassRandom* g_generators[ClassRandom::MaxGenerators] = {};
u32 g_count = 0;

} // namespace

ClassRandom::ClassRandom()
{
    if (g_count >= MaxGenerators) {
        core::report_assertion("g_count < MaxGenerators", "class-wide generator left unregistered", __FILE__, __LINE__,
                               false);
        return;
    }
    g_generators[g_count++] = this;
}

ClassRandom::~ClassRandom()
{
    for (u32 i = 0; i < g_count; ++i)
        if (g_generators[i] == this) {
            g_generators[i] = g_generators[--g_count];
            g_generators[g_count] = nullptr;
            return;
        }
}

void ClassRandom::reset_all()
{
    for (u32 i = 0; i < g_count; ++i)
        g_generators[i]->reset();
}

u32 ClassRandom::count()
{
    return g_count;
}

ClassRandom* ClassRandom::at(u32 index)
{
    return index < g_count ? g_generators[index] : nullptr;
}

} // namespace tarnel::quarn
