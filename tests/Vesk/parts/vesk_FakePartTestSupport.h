// The fake part classes the game's test fixtures register in place of the engine's (skeletal
// meshes, motions, weapons...): one object per name and type code that outlives every fixture, so
// that an entity system a test restores may still point at it.
#pragma once
#include "Engine/Game/g_EntityTestSupport.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace tarnel::test {

// The fake class of that name and type code, registered as the default class of its name.
inline FakePartClass& game_fake(const char* name, u32 code)
{
    static auto* made = new std::map<std::pair<std::string, u32>, std::unique_ptr<FakePartClass>>;
    std::unique_ptr<FakePartClass>& f = (*made)[{name, code}];
    if (!f)
        f = std::make_unique<FakePartClass>(name, code);
    game::RegisterPartClassDefault(*f);
    return *f;
}

} // namespace tarnel::test
