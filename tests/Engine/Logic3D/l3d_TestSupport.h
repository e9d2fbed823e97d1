// Shared by the Logic3D tests: the log and the assertions recorded, records made by the writers,
// loads from bytes and dumps captured as text.
#pragma once
#include "Core/ContainerTestSupport.h"
#include "Core/LogRecorder.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/mem_Allocator.h"
#include "Engine/Game/g_WorldSegmentRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::test {

class L3dTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::set_verbosity(4);
        RecordingOutput::install();
        log::session_open();
    }
    void TearDown() override { log::session_close(); }

    static int count(char level, const std::string& text)
    {
        int n = 0;
        for (const LogLine& line : RecordingOutput::lines())
            if (line.level == level && line.text.find(text) != std::string::npos)
                ++n;
        return n;
    }

    template <class R>
    static bool load(R& resource, const std::vector<u8>& bytes)
    {
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        return resource.load(&in);
    }

    template <class R>
    static std::string dump_of(R& resource)
    {
        RecordingOutput::clear();
        resource.dump(0);
        std::string text;
        for (const LogLine& l : RecordingOutput::lines())
            if (l.level == 'p')
                text += l.text;
        return text;
    }

    // A record of R's class from its writer's arguments.
    template <class R, class... A>
    static std::vector<u8> record_of(u8 version, A... args)
    {
        io::MemOutputStream out;
        EXPECT_TRUE(R::write_record(&out, args..., version));
        return std::vector<u8>(out.data(), out.data() + out.size());
    }

    // A record of class around a raw payload.
    static std::vector<u8> framed(const char* class_name, u8 version, const io::MemOutputStream& payload)
    {
        io::MemOutputStream out;
        game::rec::write_record(&out, class_name, version, payload.data(), payload.size());
        return std::vector<u8>(out.data(), out.data() + out.size());
    }

    AssertRecorder asserts;
};

} // namespace tarnel::test
