// The game's music definition as the build makes it: config/music.tc beside the executable and
// the fragments it names under music/.
#include "Quarn/quarn_PartDescTestSupport.h"

#include "Quarn/quarn_DynMusicDef.h"

#include <gtest/gtest.h>

#include <set>

namespace tarnel::test {
namespace {

using MusicContent = QuarnDescTest;

TEST_F(MusicContent, the_built_definition_has_a_group_for_every_stage_and_its_files)
{
    const std::string root = TARNEL_BINARY_DIR;
    auto def = made<quarn::DynMusicDef>();
    ASSERT_TRUE(def->load_file((root + "/config/music.tc").c_str()));
    EXPECT_EQ(warnings(), 0u);
    const std::set<std::string> wanted = {"menu", "main", "main-b", "tutor", "pause", "defeat"};
    std::set<std::string> found;
    for (const quarn::DynMusicDef::Group& g : def->groups) {
        SCOPED_TRACE(g.semantic.c_str());
        EXPECT_TRUE(found.insert(g.semantic.c_str()).second) << "twice";
        EXPECT_GE(g.fragments.count(), 2u);
        for (const quarn::DynMusicDef::Fragment& f : g.fragments) {
            EXPECT_TRUE(std::filesystem::is_regular_file(root + "/" + f.file.c_str())) << f.file.c_str();
            EXPECT_GT(f.duration, f.blend_duration);
        }
    }
    EXPECT_EQ(found, wanted);
}

} // namespace
} // namespace tarnel::test
