// Test entry shared by every test executable: opens no log session, so each test decides
// what it wants to see.
#include "Core/log/Log.h"
#include "support/FactoryTableTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A program runs whole as well as one case a process: a suite that leaves the log session open
// (or outputs added to it) or another verbosity hands the next suite a log that a process of
// its own would not have. The session closes after each suite (its outputs go with it) and the
// log's settings return to the start's; cases of one suite may share a session their fixture
// opened once.
class RestoreLog final : public ::testing::EmptyTestEventListener {
public:
    RestoreLog() : _verbosity(tarnel::log::verbosity()) {}
    void OnTestSuiteEnd(const ::testing::TestSuite&) override
    {
        if (tarnel::log::is_session_open() || tarnel::log::output_count() != 0)
            tarnel::log::session_close();
        tarnel::log::set_verbosity(_verbosity);
        tarnel::log::set_trace_on_error(false);
        tarnel::log::set_trace_on_warning(false);
    }

private:
    unsigned _verbosity;
};

} // namespace

int main(int argc, char** argv)
{
    // Sound goes to OpenAL Soft's null output unless the caller chose a driver, so tests (and the
    // programs they start) never depend on a sound card or a sound server.
    setenv("ALSOFT_DRIVERS", "null", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // What static registration left in the reflection factory table before any case.
    tarnel::test::g_factories_at_start = tarnel::da::SerializableRegistry::factory_count();
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // gtest owns the listener once it is appended.
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreLog);
    return RUN_ALL_TESTS();
}
