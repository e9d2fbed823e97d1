// The Core object's flags and counters, and the message-box hook.
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/log/MessageBox.h"
#include "Core/base/Updatable.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "LogRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tarnel;
using test::RecordingOutput;

namespace {

// Tells a box that was really shown from one suppressed before the hook was asked.
int g_box_calls = 0;

// Answers retry or ok depending on the kind, and never none, so a test can tell the hook's answer
// from the one given for a suppressed box.
core::BoxAnswer answering_box(const char* title, const char* text, core::BoxKind kind)
{
    ++g_box_calls;
    EXPECT_STREQ(title, "T");
    EXPECT_STREQ(text, "body");
    return kind == core::BoxKind::abort_retry_ignore ? core::BoxAnswer::retry : core::BoxAnswer::ok;
}

// Writes the box to stderr because an exit test matches its pattern against what the child process
// prints there.
core::BoxAnswer stderr_box(const char* title, const char* text, core::BoxKind)
{
    std::fprintf(stderr, "box<%s>\n%s\n", title, text);
    return core::BoxAnswer::ok;
}

} // namespace

TEST(CoreObject, set_autoreload_logs_the_new_state)
{
    log::set_verbosity(4);
    RecordingOutput::install();
    log::session_open();
    // Drops whatever opening the session logged, so that the two notes counted below are those of
    // set_autoreload.
    RecordingOutput::clear();
    core::core().set_autoreload(true);
    EXPECT_TRUE(core::core().autoreload());
    core::core().set_autoreload(false);
    EXPECT_FALSE(core::core().autoreload());
    const auto notes = RecordingOutput::of_level('i');
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].channel, "Core");
    EXPECT_EQ(notes[0].text, "auto-reload enabled\n");
    EXPECT_EQ(notes[1].text, "auto-reload disabled\n");
    log::session_close();
}

TEST(CoreObject, counts_frames_and_keeps_the_executable_path)
{
    core::Core c;
    EXPECT_EQ(c.frame_count(), 0u);
    c.frame_end();
    c.frame_end();
    EXPECT_EQ(c.frame_count(), 2u);
    const std::string own = c.executable_path();
    // A new Core already knows the path of the running program, which here is this test's binary.
    // Renaming the test target breaks this check.
    EXPECT_NE(own.find("test_Core_CoreObject_test"), std::string::npos) << own;
    c.set_executable_path("/opt/game/hollow-skyline");
    EXPECT_STREQ(c.executable_path(), "/opt/game/hollow-skyline");
    const std::string very_long(3000, 'x');
    c.set_executable_path(very_long.c_str());
    // A path longer than the buffer is cut to 1023 characters, not refused.
    EXPECT_EQ(std::string(c.executable_path()).size(), 1023u);
}

TEST(MessageBox, suppressed_without_hook_in_smoke_tests_and_without_display)
{
    // With a display named, the missing hook is the one reason left for the answer none. Each
    // later step likewise changes one condition at a time.
    setenv("DISPLAY", ":77", 1);
    core::core().set_smoke_test(false);
    core::set_message_box_hook(nullptr);
    EXPECT_EQ(core::show_message_box("T", "body", core::BoxKind::error_ok), core::BoxAnswer::none);

    g_box_calls = 0;
    core::set_message_box_hook(answering_box);
    EXPECT_EQ(core::show_message_box("T", "body", core::BoxKind::abort_retry_ignore), core::BoxAnswer::retry);
    EXPECT_EQ(g_box_calls, 1);

    core::core().set_smoke_test(true);
    EXPECT_EQ(core::show_message_box("T", "body", core::BoxKind::error_ok), core::BoxAnswer::none);
    core::core().set_smoke_test(false);

    // Either variable would count as a display, so both have to go.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(core::show_message_box("T", "body", core::BoxKind::error_ok), core::BoxAnswer::none);
    // The count is unchanged from the one shown box: neither suppressed call reached the hook.
    EXPECT_EQ(g_box_calls, 1);
    core::set_message_box_hook(nullptr);
}

TEST(MessageBox, fatal_error_shows_its_box_outside_smoke_tests)
{
    // The statement runs in a child process, since fatal ends the program with code 13. The
    // environment and the hook it sets therefore do not leak into other tests.
    EXPECT_EXIT(
        {
            setenv("DISPLAY", ":77", 1);
            core::core().set_smoke_test(false);
            core::set_message_box_hook(stderr_box);
            RecordingOutput::install();
            log::session_open();
            log::fatal("Boom", "no way out\n");
        },
        ::testing::ExitedWithCode(13),
        "box<FATAL ERROR>\nFATAL error occured :\nno way out\n\nProgram will be terminated, see log for more "
        "details.\ncall stack:\n");
}

namespace {

std::string& walk_trace()
{
    static std::string trace;
    return trace;
}

// Appends its tag to the shared trace on each update, so the trace spells the order of a walk.
// Given a spawn slot, it creates one more member the first time it runs; the test owns that
// object.
struct TracedUpdatable : Updatable {
    TracedUpdatable(char tag, i32 prio, TracedUpdatable** spawn_slot = nullptr) : tag(tag), spawn(spawn_slot)
    {
        priority = prio;
        active = 1;
    }
    void update(float) override
    {
        walk_trace() += tag;
        // Creates a member during the walk: it joins after the walk, not in it.
        if (spawn != nullptr && *spawn == nullptr)
            *spawn = new TracedUpdatable('N', 100);
    }
    char tag;
    TracedUpdatable** spawn;
};

} // namespace

TEST(CoreObject, update_walks_in_creation_order_first_then_by_priority)
{
    core::Core c;
    TracedUpdatable* spawned = nullptr;
    // The members are not handed to c: constructing an Updatable is enough for the walk to find
    // it.
    TracedUpdatable a('A', 1, &spawned);
    TracedUpdatable b('B', 5);
    TracedUpdatable d('D', 3);

    // First walk: creation order; the member created during it does not run yet.
    c.update(10.0f);
    EXPECT_EQ(walk_trace(), "ABD");
    ASSERT_NE(spawned, nullptr);

    // Sorted after the first walk, the pending member appended before the sort.
    walk_trace().clear();
    c.update(10.0f);
    // Higher priorities run first: N 100, B 5, D 3, A 1.
    EXPECT_EQ(walk_trace(), "NBDA");

    // A member created later runs last while no priority changes.
    TracedUpdatable late('L', 1000);
    walk_trace().clear();
    c.update(10.0f);
    EXPECT_EQ(walk_trace(), "NBDAL");

    // A change between walks shows from the walk after the next one.
    d.set_priority(200);
    walk_trace().clear();
    c.update(10.0f);
    // The walk runs in the old order and the sort comes after it, so the new priority of 200 shows
    // in the next walk, behind L with 1000 and ahead of N with 100.
    EXPECT_EQ(walk_trace(), "NBDAL");
    walk_trace().clear();
    c.update(10.0f);
    EXPECT_EQ(walk_trace(), "LDNBA");

    // A step of 0 ms runs nothing and leaves the game time alone.
    const u32 before = c.game_time();
    walk_trace().clear();
    c.update(0.0f);
    EXPECT_EQ(walk_trace(), "");
    EXPECT_EQ(c.game_time(), before);
    // Five updates of 10 ms have run so far; the one of 0 ms adds nothing.
    EXPECT_EQ(before, 50u);
    delete spawned;
}

TEST(CoreObject, frame_without_draw_counts_but_keeps_the_frame_time)
{
    core::Core c;
    c.frame_begin();
    // The argument says whether the frame was drawn. This drawn frame sets the times that the
    // undrawn one below must leave untouched.
    c.frame_end(true);
    const float ms = c.frame_ms();
    const float fps = c.fps();
    c.frame_begin();
    c.frame_end(false);
    EXPECT_EQ(c.frame_count(), 2u);
    // Exact comparison of floats is right here, because the values are meant to be kept, not
    // measured again.
    EXPECT_EQ(c.frame_ms(), ms);
    EXPECT_EQ(c.fps(), fps);
}

TEST(CoreObject, registers_the_engine_enumerations_once)
{
    log::set_verbosity(4);
    RecordingOutput::install();
    log::session_open();
    core::Core::register_enums();
    EXPECT_TRUE(da::Enum::is_registered("Platform"));
    EXPECT_TRUE(da::TagSet::has_tag("Semantics", "Image"));
    // Lines from the first registration are dropped, so an empty record afterwards shows that the
    // repeated call logged nothing.
    RecordingOutput::clear();
    core::Core::register_enums();
    EXPECT_TRUE(RecordingOutput::lines().empty());
    log::session_close();
}
