// Test entry shared by every test executable: opens no log session, so each test decides
// what it wants to see.
#include "support/FactoryTableTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Sound goes to OpenAL Soft's null output unless the caller chose a driver, so tests (and the
    // programs they start) never depend on a sound card or a sound server.
    setenv("ALSOFT_DRIVERS", "null", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // What static registration left in the reflection factory table before any case.
    tarnel::test::g_factories_at_start = tarnel::da::SerializableRegistry::factory_count();
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    return RUN_ALL_TESTS();
}
