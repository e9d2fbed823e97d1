// The packages the build makes from content/: the package builder's listing of each holds every
// record the game and the pipeline load by name.
#include "Vesk/vesk_ContentTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

namespace {

// pkg list of a package beside the executable ("" when it does not run).
std::string content_listing(const char* package)
{
    const std::filesystem::path build = std::filesystem::path(TARNEL_GAME_EXE).parent_path();
    return tarnel::test::package_listing(build / "pkg", build / package);
}

struct PackageRecords {
    const char* package;
    std::vector<std::pair<const char*, const char*>> records; // class, name
};

} // namespace

TEST(Content, every_package_lists_the_records_loaded_by_name)
{
    const PackageRecords packages[] = {
        {"CommonMaterials.tp2",
         {{"ShaderSet", "billboard"}, {"ShaderSet", "sbillboard"}, {"MaterialSet3", "CommonMaterials"}}},
        {"DRP.tp2",
         {{"Texture3", "noise"},
          {"Texture3", "null"},
          {"Texture3", "drp'def-irradiance"},
          {"Texture3", "drp'lut32-neuntral"},
          {"ShaderSet", "DRP-shading"},
          {"ShaderSet", "rp.ssao"},
          {"ShaderSet", "rp.blur5"},
          {"ShaderSet", "rp.blur"},
          {"ShaderSet", "rp.post-effect"},
          {"MaterialSet3", "DRP"}}},
        {"Game.tp2",
         {{"Texture3", "vfx-blank"},
          {"Texture3", "mesh-white"},
          {"Texture3", "mesh-grain"},
          {"Texture3", "bb-glow"},
          {"ShaderSet", "mesh"},
          {"MaterialSet3", "mesh"},
          {"MeshSkeleton", "bent-tube"},
          {"SkeletalMesh3", "bent-tube"},
          {"StaticMesh3", "ground"},
          {"StaticMesh3", "crate"},
          {"StaticMesh3", "crate-tall"},
          {"StaticMesh3", "ball"},
          {"StaticScene3", "test-scene"},
          {"ShaderSet", "vesk.post-effect"},
          {"MaterialSet3", "post"}}},
        {"Vesk-Base.tp2",
         {{"Texture3", "grain"},
          {"Texture3", "lut32-neutral"},
          {"TextureAtlas3", "ui"},
          {"Texture3", "ui_page0"},
          {"AudioBuffer", "ui--sel-change"},
          {"AudioBuffer", "ui--activate"},
          {"AudioBuffer", "ui--activate-select"},
          {"AudioBuffer", "ui--activate-back"},
          {"AudioBuffer", "ui--success"},
          {"AudioBuffer", "ui--fail"}}},
        {"Sound.tp2", {{"AudioBuffer", "hum"}}},
    };
    for (const PackageRecords& p : packages) {
        const std::string listing = content_listing(p.package);
        ASSERT_FALSE(listing.empty()) << p.package << " does not list";
        for (const auto& [cls, name] : p.records) {
            // A listing line: the class, its id, the name padded to a column.
            std::istringstream lines(listing);
            std::string line;
            bool found = false;
            while (!found && std::getline(lines, line))
                found = line.find(std::string("  ") + cls + " ") == 0 &&
                        line.find(std::string(" ") + name + " ") != std::string::npos;
            EXPECT_TRUE(found) << p.package << ": " << cls << " \"" << name << "\"\n" << listing;
        }
    }
}

// The game loads all three packages: a record name that two of them hold in one class is a
// "duplicate resource detected" error at every start (the later copy is dropped).
TEST(Content, no_record_is_held_by_two_packages)
{
    std::map<std::pair<std::string, std::string>, std::string> holder; // (class, name) -> package
    for (const char* package :
         {"Game.tp2", "CommonMaterials.tp2", "DRP.tp2", "Vesk-Base.tp2", "Vesk-Data.tp2", "Vesk-Character.tp2"}) {
        const std::string listing = content_listing(package);
        ASSERT_FALSE(listing.empty()) << package << " does not list";
        std::istringstream lines(listing);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("  ", 0) != 0)
                continue;
            std::istringstream fields(line);
            std::string cls, id, name;
            fields >> cls >> id >> name;
            const auto [at, added] = holder.emplace(std::make_pair(cls, name), package);
            EXPECT_TRUE(added) << cls << " \"" << name << "\" is in " << at->second << " and " << package;
        }
    }
    EXPECT_GT(holder.size(), 30u);
}
