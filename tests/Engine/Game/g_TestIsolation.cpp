// Every test of this program leaves the process as it found it, whatever its fixture registers:
// the entity system's tables (part classes, provided classes, prototypes, watched files) and the
// mesh operations are saved before each test and put back after its fixture is gone (the
// fixtures kill the entities they leave while their classes still exist), and the cache is
// started so that the packages a fixture loads are unloaded again when it says so. The program
// then passes in one process, in any order, as it does one test per process.
#include "Core/rc/rc_Cache.h"
#include "support/EntitySystemIsolation.h"

namespace tarnel::test {
namespace test_isolation {

class RestoreEntitySystemAndCache final : public RestoreEntitySystem {
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        rc::cache().initialize();
        RestoreEntitySystem::OnTestStart(info);
    }
};

// gtest owns the listener once it is appended.
const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreEntitySystemAndCache);
    return true;
}();

} // namespace test_isolation
} // namespace tarnel::test
