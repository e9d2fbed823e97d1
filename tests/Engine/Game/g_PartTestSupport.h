// Shared by the game-part tests: a recorded log session with assertions collected, and parsing
// of configuration text into a tree whose block a desc reads.
#pragma once
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/io_TestSupport.h"

#include <memory>
#include <string>

namespace tarnel::test {

class PartTest : public IoTest {
protected:
    // The registration notes are written at the most verbose level.
    void SetUp() override
    {
        IoTest::SetUp();
        _verbosity = log::verbosity();
        log::set_verbosity(5);
    }
    void TearDown() override
    {
        log::set_verbosity(_verbosity);
        IoTest::TearDown();
    }
    // Parses text and answers the root's child block, or null.
    const da::Node* parse(const std::string& text, const char* block)
    {
        trees.push_back(std::make_unique<da::Tree>());
        io::MemInputStream in(text.data(), u32(text.size()));
        if (!da::parse_stream(&in, *trees.back()))
            return nullptr;
        const da::Node* root = trees.back()->root();
        return root ? root->find_child(block) : nullptr;
    }
    // Lines of a level whose text holds part.
    static int count(char level, const std::string& part)
    {
        int n = 0;
        for (const LogLine& l : RecordingOutput::of_level(level))
            if (l.text.find(part) != std::string::npos)
                ++n;
        return n;
    }

    std::vector<std::unique_ptr<da::Tree>> trees;

private:
    u32 _verbosity = 4;
};

} // namespace tarnel::test
