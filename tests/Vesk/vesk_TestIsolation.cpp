// Every test of this program leaves the entity system as it found it, whatever its fixture
// registers (the mission rules' stand-in part classes among them), and the parameter database
// (a case that loads the game's own config/param.tc fills its lists, which a new profile then
// takes its abilities from): the program then passes in one process, in any order, as it does
// one test per process.
#include "support/EntitySystemIsolation.h"

#include "Vesk/tuning/vesk_Param.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarnel::test {
namespace vesk_test_isolation {

// Copies the parameter database before each test and puts the copy back after its fixture is gone.
class RestoreParamDB final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { _saved = std::make_unique<vesk::Param>(vesk::ParamDB); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        vesk::ParamDB = *_saved;
        _saved.reset();
    }

private:
    std::unique_ptr<vesk::Param> _saved;
};

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreEntitySystem);
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreParamDB);
    return true;
}();

} // namespace vesk_test_isolation
} // namespace tarnel::test
