#include "Driver/Input/input_DirectInput.h"

#include "InputTestSupport.h"

#include <string>

namespace tarnel {
namespace {

using input::DirectInput;

TEST(DirectInput, error_texts_come_from_the_table_or_the_shared_fallback)
{
    EXPECT_NE(std::string(DirectInput::error_text(input::DIERR_INPUTLOST)).find("reacquired"), std::string::npos);
    EXPECT_STREQ(DirectInput::error_text(12), "Equal to DI_EFFECTRESTARTED | DI_TRUNCATED.");
    EXPECT_STREQ(DirectInput::error_text(i32(0x8000000Au)), "Data is not yet available.");

    const char* first = DirectInput::error_text(i32(0x8badf00du));
    EXPECT_STREQ(first, "Unrecongnized DInput error [8BADF00D]");
    const char* second = DirectInput::error_text(0x77);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Unrecongnized DInput error [00000077]");
}

TEST(DirectInput, the_layer_creates_once_and_destroys_quietly_when_absent)
{
    test::ScopedLogRecorder log_lines;
    EXPECT_TRUE(DirectInput::destroy());
    EXPECT_FALSE(test::ScopedLogRecorder::has('i', "DInput destroyed"));

    ASSERT_TRUE(DirectInput::create());
    input::DirectInput7* object = DirectInput::object();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(DirectInput::create());
    EXPECT_EQ(DirectInput::object(), object);
    EXPECT_TRUE(test::ScopedLogRecorder::has('i', "DInput7 created, using version 7.0"));

    input::DirectInputDevice7* device = nullptr;
    EXPECT_EQ(object->create_device(input::GUID_SysMouse, &device), input::DI_OK);
    ASSERT_NE(device, nullptr);
    device->release();
    input::Guid other = input::GUID_SysMouse;
    other.data4[7] = 1;
    EXPECT_TRUE(input::di_failed(object->create_device(other, &device)));

    EXPECT_TRUE(DirectInput::destroy());
    EXPECT_EQ(DirectInput::object(), nullptr);
    EXPECT_TRUE(test::ScopedLogRecorder::has('i', "DInput destroyed"));
}

} // namespace
} // namespace tarnel
