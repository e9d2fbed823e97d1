// Shared by the render interface tests: a recorded log session, collected assertions and a null
// device attached as the render device.
#pragma once
#include "Core/ContainerTestSupport.h"
#include "Core/LogRecorder.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Platform/d3d11/NullDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::test {

class RhiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingOutput::install();
        log::session_open();
        log::set_verbosity(5);
        RecordingOutput::clear();
        rhi::dx11::set_device(&device);
    }
    void TearDown() override
    {
        // What a test made on its device goes with the device.
        rhi::dx11::release_pipeline_states();
        rhi::dx11::set_device(nullptr);
        log::session_close();
    }

    static std::vector<LogLine>& lines() { return RecordingOutput::lines(); }
    static void forget() { RecordingOutput::clear(); }
    // True when a line of the level ('p', 'i', 'W', 'E') holds part.
    static bool logged(char level, const std::string& part)
    {
        for (const LogLine& l : RecordingOutput::of_level(level))
            if (l.text.find(part) != std::string::npos)
                return true;
        return false;
    }
    static u32 count_logged(char level, const std::string& part)
    {
        u32 n = 0;
        for (const LogLine& l : RecordingOutput::of_level(level))
            n += l.text.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    d3d::NullDevice device;
    AssertRecorder asserts;
};

} // namespace tarnel::test
