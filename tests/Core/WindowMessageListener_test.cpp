/*
 * Checks how window messages are passed along a fixed table of listeners, and that the message
 * constants have their Windows values. A probe adds its name to g_seen, keeps the last message and
 * returns the answer it was built with, so the string shows who was called and where the message
 * stopped. The fixture records what it adds and removes it after the test.
 */
#include "Core/base/WindowMessageListener.h"
#include "Core/base/WindowMessages.h"

#include <gtest/gtest.h>
#include <string>

using namespace tarnel;

namespace {

std::string g_seen;

class MessageProbe : public core::MessageListener {
public:
    MessageProbe(char n, bool pass) : name(n), pass(pass) {}
    bool on_window_message(u32 message, u32 wparam, i32 lparam) override
    {
        g_seen += name;
        last = {message, wparam, lparam};
        return pass;
    }
    char name;
    bool pass;
    struct {
        u32 message;
        u32 wparam;
        i32 lparam;
    } last{};
};

class MessageTable : public ::testing::Test {
protected:
    // The table outlives a test, so leftovers would shift the slots the next one expects. Some
    // listeners are already removed or were recorded twice, so removal must accept one that is not
    // in the table.
    void TearDown() override
    {
        for (MessageProbe* l : added)
            core::remove_message_listener(l);
    }
    u32 add(MessageProbe* l)
    {
        added.push_back(l);
        return core::add_message_listener(l);
    }
    std::vector<MessageProbe*> added;
};

} // namespace

TEST_F(MessageTable, slots_fill_first_free_and_a_ninth_listener_is_refused)
{
    MessageProbe l[9] = {{'0', true}, {'1', true}, {'2', true}, {'3', true}, {'4', true},
                         {'5', true}, {'6', true}, {'7', true}, {'8', true}};
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(add(&l[i]), i);
    // 8 is one past the last slot and means refused. Once slot 2 is free the same probe gets it,
    // and is therefore called third.
    EXPECT_EQ(add(&l[8]), 8u);
    core::remove_message_listener(&l[2]);
    EXPECT_EQ(add(&l[8]), 2u);
    g_seen.clear();
    EXPECT_TRUE(core::dispatch_window_message(WM_KEYDOWN, VK_SPACE, 1));
    EXPECT_EQ(g_seen, "01834567");
}

TEST_F(MessageTable, a_listener_that_answers_false_stops_the_message)
{
    MessageProbe a('a', true), stop('s', false), c('c', true);
    add(&a);
    add(&stop);
    add(&c);
    g_seen.clear();
    // -5 is packed as the 16-bit 0xFFFB, so the x coordinate must be sign-extended when read back.
    EXPECT_FALSE(core::dispatch_window_message(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-5, 300)));
    EXPECT_EQ(g_seen, "as");
    EXPECT_EQ(stop.last.message, WM_MOUSEMOVE);
    EXPECT_EQ(GET_X_LPARAM(stop.last.lparam), -5);
    EXPECT_EQ(GET_Y_LPARAM(stop.last.lparam), 300);
}

TEST_F(MessageTable, empty_table_passes_and_a_listener_added_twice_is_called_twice)
{
    EXPECT_TRUE(core::dispatch_window_message(WM_CHAR, u'x', 0));
    MessageProbe a('a', true);
    add(&a);
    // The hook functions work on the same table: this entry follows a's first one, and one removal
    // below clears both.
    EXPECT_EQ(core::add_window_hook(&a), 1u);
    g_seen.clear();
    core::dispatch_window_message(WM_KEYUP, VK_ESCAPE, i32(KEY_LPARAM_TRANSITION_UP | KEY_LPARAM_PREVIOUS_DOWN | 1u));
    EXPECT_EQ(g_seen, "aa");
    core::remove_window_hook(&a);
    g_seen.clear();
    EXPECT_TRUE(core::dispatch_window_message(WM_KEYUP, VK_ESCAPE, 0));
    EXPECT_EQ(g_seen, "");
}

TEST(WindowMessages, ids_and_key_codes_have_the_windows_values)
{
    struct Pair {
        u32 value;
        u32 expected;
    };
    const Pair pairs[] = {
        {WM_DESTROY, 0x0002},    {WM_SIZE, 0x0005},        {WM_ACTIVATE, 0x0006},  {WM_QUIT, 0x0012},
        {WM_KEYDOWN, 0x0100},    {WM_KEYUP, 0x0101},       {WM_CHAR, 0x0102},      {WM_TIMER, 0x0113},
        {WM_MOUSEMOVE, 0x0200},  {WM_LBUTTONDOWN, 0x0201}, {WM_RBUTTONUP, 0x0205}, {WM_MBUTTONDOWN, 0x0207},
        {WM_MOUSEWHEEL, 0x020A}, {WM_TOUCH, 0x0240},       {WM_INPUT, 0x00FF},     {VK_ESCAPE, 0x1B},
        {VK_RETURN, 0x0D},       {VK_LEFT, 0x25},          {VK_F1, 0x70},          {VK_F12, 0x7B},
        {VK_LSHIFT, 0xA0},       {VK_OEM_3, 0xC0},         {VK_NUMPAD0, 0x60},     {VK_A, 'A'},
    };
    for (const Pair& p : pairs)
        EXPECT_EQ(p.value, p.expected);
    // The wheel distance is the high word read as signed, so scrolling back stays negative.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(MAKEWPARAM(0, u32(-WHEEL_DELTA))), -WHEEL_DELTA);
    EXPECT_EQ(MAKELPARAM(3, 4), 3 | (4 << 16));
}
