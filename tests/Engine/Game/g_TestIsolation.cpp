// Every test of this program leaves the process as it found it, whatever its fixture registers:
// the entity system's tables (part classes, provided classes, prototypes, watched files) are
// saved before each test and put back after its fixture is gone, and the resource cache is
// started so that the packages a fixture loads are unloaded again when it says so. The program
// then passes in one process, in any order, as it does one test per process.
#include "Core/rc/rc_Cache.h"
#include "Engine/Game/g_EntitySystem.h"

#include <gtest/gtest.h>

namespace tarnel::test {
namespace test_isolation {

class RestoreEntitySystem final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        rc::cache().initialize();
        _saved = game::SaveEntitySystem();
    }
    // Runs after the fixture's tear-down and destruction.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        game::RestoreEntitySystem(_saved);
        _saved = nullptr;
    }

    game::EntitySystemSnapshot* _saved = nullptr;
};

// gtest owns the listener once it is appended.
const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreEntitySystem);
    return true;
}();

} // namespace test_isolation
} // namespace tarnel::test
