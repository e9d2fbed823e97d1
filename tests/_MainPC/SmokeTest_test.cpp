// Runs the real executable headless with the smoke-test switch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

TEST(SmokeTest, game_exits_0_after_101_draws_offscreen)
{
    char pattern[] = "/tmp/smoke_test_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    const std::string command = "cd '" + dir.string() + "' && SDL_VIDEODRIVER=offscreen '" TARNEL_GAME_EXE
                                "' --smoketest > out.txt 2>&1 < /dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("Tarnel[", 0) == 0) {
            std::stringstream text;
            text << std::ifstream(entry.path()).rdbuf();
            log += text.str();
        }
    EXPECT_NE(log.find("SMOKETEST passed, exiting"), std::string::npos) << log;
    const size_t at = log.find("main loop ended after ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(std::atoi(log.c_str() + at + std::strlen("main loop ended after ")), 101);
    std::filesystem::remove_all(dir);
}
