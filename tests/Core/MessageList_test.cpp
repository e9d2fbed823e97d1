/*
 * Fills message lists with formatted texts and checks what flush hands to the recorded log. Infos
 * arrive raw at level 'p' and errors at level 'E' on the channel named in the flush, in the order
 * they were added. Flushing or clearing empties the list and resets its error flag, after which it
 * can be filled again.
 */
#include "Core/log/Log.h"
#include "Core/mem/MessageList.h"
#include "RecordedLog.h"

#include <gtest/gtest.h>
#include <string>

using namespace tarnel;
using test::open_recorded_log;

TEST(MessageList, flush_prints_infos_raw_and_logs_errors_on_the_channel_in_order)
{
    open_recorded_log();
    core::MessageList list;
    list.add_info("compiling %s\n", "shader");
    list.add_error("pass %d failed\n", 2);
    list.add_info("done\n");
    EXPECT_TRUE(list.has_errors());
    EXPECT_EQ(list.count(), 3u);
    list.flush("Material");

    const auto& lines = test::RecordingOutput::lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, 'p');
    EXPECT_EQ(lines[0].text, "compiling shader\n");
    EXPECT_EQ(lines[1].level, 'E');
    EXPECT_EQ(lines[1].channel, "Material");
    EXPECT_EQ(lines[1].text, "pass 2 failed\n");
    EXPECT_EQ(lines[2].text, "done\n");
    EXPECT_EQ(list.count(), 0u);
    EXPECT_FALSE(list.has_errors());
}

TEST(MessageList, stored_texts_are_printed_as_they_stand)
{
    open_recorded_log();
    core::MessageList list;
    // The percent signs are part of the finished text. Using it as a format string again in flush
    // would read arguments that were never passed.
    list.add_info("%s", "100%s done %d\n");
    list.flush("X");
    ASSERT_EQ(test::RecordingOutput::lines().size(), 1u);
    EXPECT_EQ(test::RecordingOutput::lines()[0].text, "100%s done %d\n");
}

TEST(MessageList, long_messages_are_cut_at_1023_characters_and_clear_drops_everything)
{
    core::MessageList list;
    const std::string big(3000, 'x');
    list.add_error("%s", big.c_str());
    ASSERT_EQ(list.count(), 1u);
    // 1023 characters and the terminator fill 1024 bytes.
    EXPECT_EQ(std::string(list.entry(0).text).size(), 1023u);
    list.clear();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_FALSE(list.has_errors());
    list.add_info("again");
    EXPECT_STREQ(list.entry(0).text, "again");
}
