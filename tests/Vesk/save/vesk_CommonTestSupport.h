// Shared by the tests of the save data and the common services: a temporary data folder in place
// of the player's (XDG_DATA_HOME), a known ability list in the parameter database, and the module
// state reset around every case.
#pragma once
#include "Vesk/save/vesk_DataTestSupport.h"

#include "Core/io/io_ReplaceFile.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/tuning/vesk_ParamDB.h"
#include "Vesk/save/vesk_SaveData.h"

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarnel::test {

// The file's bytes come back unchanged, line ends included. A file that cannot be opened gives "",
// the same as an empty one.
inline std::string read_text(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Gives bare names, subfolders included. With the error code passed in, a folder that cannot be
// opened gives an empty list instead of an exception.
inline std::vector<std::string> files_in(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    // Directory iteration has no set order, so sorting lets a test compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

class CommonTest : public GameDataTest {
protected:
    TempDir dir;

    void SetUp() override
    {
        GameDataTest::SetUp();
        vesk::register_save_data_types();
        const char* old = std::getenv("XDG_DATA_HOME");
        _had_xdg = old != nullptr;
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        _old_xdg = old ? old : "";
        setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
        // Must come before set_abilities, which overwrites this list in place.
        _abilities = vesk::ParamDB.gameplay.player_ability;
        set_abilities({{"dash", 1}, {"shield", 0}, {"boost", 2}});
        vesk::Common::reset_state();
        forget();
    }
    void TearDown() override
    {
        // SetUp leaves both call tables alone, but a test may replace them, as CommonZonesTest
        // does with package_calls; without this they would carry over into the next test.
        io::replace_file_calls() = io::default_replace_file_calls();
        vesk::Common::package_calls() = vesk::Common::default_package_calls();
        vesk::Common::reset_state();
        vesk::ParamDB.gameplay.player_ability = _abilities;
        if (_had_xdg)
            setenv("XDG_DATA_HOME", _old_xdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        GameDataTest::TearDown();
    }

    struct AbilityDef {
        const char* uid;
        i32 min_level;
    };
    static void set_abilities(std::initializer_list<AbilityDef> defs)
    {
        auto& list = vesk::ParamDB.gameplay.player_ability;
        list.set_count(0);
        for (const AbilityDef& d : defs) {
            list.set_count(list.count() + 1);
            // Defaults go in before the given fields, since applying them afterwards could
            // overwrite uid and min_level.
            da::TypeOf<vesk::Param::PlayerAbility>::get().apply_defaults(list.back());
            list.back()->uid = d.uid;
            list.back()->min_level = d.min_level;
        }
    }

    std::string data_dir() const { return dir / "hollow-skyline"; }
    std::string save_path() const { return dir / "hollow-skyline/savedata.tc"; }
    void write_save(const std::string& text) const { write_bytes(save_path(), text); }

private:
    // Kept apart from the string so that an unset variable is unset again, not left set to "".
    bool _had_xdg = false;
    std::string _old_xdg;
    CArray<vesk::Param::PlayerAbility, 8> _abilities;
};

// A save file's text: the root block around the given lines.
inline std::string save_text(const std::string& body)
{
    // The body needs its own final newline, as the brace follows directly: "x\n" gives
    // "vesk_SaveData\n{\nx\n}\n", and "" gives an empty block.
    return "vesk_SaveData\n{\n" + body + "}\n";
}

} // namespace tarnel::test
