// For a case whose subject happens once per process (a device record attached once, pools sized
// when their tables are first made): when the program runs other cases too, the body runs in a
// child that starts the program anew for this case alone (GoogleTest's death-test machinery), so
// it finds the process as a run of this one case finds it, whatever ran before. The child writes
// its failures to its error output, which the case's failure shows, and exits with their count;
// its leaks are checked at its exit. It ends without its case's clean-up (its fixture's folders
// stay), so it gets a temporary folder of its own, removed once it has ended. Run alone (one case
// a process, as ctest runs them) the body runs in place.
#pragma once
#include "support/Environment.h"
#include "support/TempDir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tarnel::test {

template <class Body>
void run_in_own_process(Body&& body)
{
    // The child, started for this case alone, runs the death-test statement below as well.
    const bool child_process = !GTEST_FLAG_GET(internal_run_death_test).empty();
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1 && !child_process) {
        body();
        return;
    }
    const auto child = [&] {
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter keep(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
            body();
        }
        int failed = 0;
        for (int i = 0; i < results.size(); ++i) {
            const ::testing::TestPartResult& r = results.GetTestPartResult(i);
            if (r.failed()) {
                ++failed;
                std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "", r.line_number(), r.message());
            }
        }
        std::fflush(nullptr);
        std::exit(failed > 100 ? 100 : failed);
    };
    const TempDir child_tmp("tarnel-own-process");
    Environment env;
    env.set("TMPDIR", &child_tmp.path);
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "") << "the case's own process failed (its lines above)";
}

} // namespace tarnel::test
