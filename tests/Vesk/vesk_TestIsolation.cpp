// Every test of this program leaves the entity system as it found it, whatever its fixture
// registers (the mission rules' stand-in part classes among them): the program then passes in
// one process, as it does one test per process.
#include "support/EntitySystemIsolation.h"

namespace tarnel::test {
namespace vesk_test_isolation {

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreEntitySystem);
    return true;
}();

} // namespace vesk_test_isolation
} // namespace tarnel::test
