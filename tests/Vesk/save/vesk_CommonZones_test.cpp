// The zone list from zone files in a temporary folder, read in name order, and the package swaps
// of activating zones.
#include "Vesk/save/vesk_CommonTestSupport.h"

#include "Core/rc/rc_Cache.h"
#include "Vesk/menus/vesk_App_MainMenu.h"

#include <filesystem>
#include <functional>

namespace tarnel::test {
namespace {

namespace Common = vesk::Common;

std::vector<std::string> g_calls;

bool record_load(const char* name)
{
    g_calls.push_back(std::string("load ") + name);
    return true;
}
bool record_unload(const char* name)
{
    g_calls.push_back(std::string("unload ") + name);
    return true;
}

class CommonZonesTest : public CommonTest {
protected:
    void SetUp() override
    {
        CommonTest::SetUp();
        g_calls.clear();
        Common::package_calls() = {&record_load, &record_unload};
    }
    void zone_file(const char* name, const std::string& text) const { write_bytes(dir / name, text); }
    static std::string zone_text(const char* uid, const char* package)
    {
        return std::string("vesk_Zone\n{\n    uid:s = \"") + uid + "\"\n    main_package:s = \"" + package + "\"\n}\n";
    }
    static std::vector<std::string> listed()
    {
        std::vector<std::string> out;
        for (const std::string& t : texts('p'))
            out.push_back(t);
        return out;
    }
};

TEST_F(CommonZonesTest, zone_files_are_listed_in_name_order_and_bad_ones_dropped)
{
    // Written out of name order; the folder may list them in any.
    zone_file("zone-c.tcb", zone_text("desert", "zone-desert-2"));
    zone_file("zone-a.tcb", zone_text("desert", "zone-desert"));
    zone_file("zone-b.tcb", zone_text("city", "zone-city"));
    zone_file("zone-empty.tcb", zone_text("", "zone-none"));
    zone_file("zone-noblock.tcb", "other\n{\n    uid:s = \"x\"\n}\n");
    zone_file("zone-garbage.tcb", "vesk_Zone\n{\n    uid:s = \n");
    zone_file("level-a.tcb", zone_text("not", "a-zone"));
    Common::load_zones(dir.path.c_str());

    EXPECT_EQ(listed(), (std::vector<std::string>{"Zones (3) :\n", "  \"desert\" - zone-desert\n",
                                                  "  \"city\" - zone-city\n", "  \"desert\" - zone-desert-2\n"}));
    EXPECT_TRUE(logged('E', "missing zone-uid, ignoring zone-config \"" + dir / "zone-empty.tcb" + "\"\n"));
    EXPECT_TRUE(logged('E', "zone-noblock.tcb"));
    EXPECT_TRUE(logged('E', "zone-garbage.tcb"));

    // A duplicate uid: the first in name order is the one activated.
    Common::activate_zone(ShortName("desert"));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"load zone-desert"}));
    EXPECT_EQ(Common::current_zone_index(), 0);
}

// A zone file that opens but gives no zone is refused as a damaged package is: the main page
// names it with why, until a listing without it; the common state's reset takes it away too.
TEST_F(CommonZonesTest, a_refused_zone_file_is_named_on_the_main_page_until_the_next_listing)
{
    const char* notices[vesk::MaxMainPageNotices];
    ASSERT_EQ(vesk::main_page_notices(false, notices), 0u);
    zone_file("zone_q1.tcb", zone_text("q1", "Zone-Q1"));
    zone_file("zone_t2.tcb", "vesk_Zone\n{\n    uid:s = \"t2\"\n");
    Common::load_zones(dir.path.c_str());
    EXPECT_EQ(Common::zone_count(), 1u);
    ASSERT_NE(Common::refused_zone_file(), nullptr);
    EXPECT_EQ(std::string(Common::refused_zone_file()), dir / "zone_t2.tcb");
    ASSERT_EQ(vesk::main_page_notices(false, notices), 1u);
    EXPECT_STREQ(notices[0], "A game file was refused: \"zone_t2.tcb\" cannot be read as a zone; the levels that "
                             "need it cannot be played");
    // Listed again, the same: one refusal, not two.
    Common::load_zones(dir.path.c_str());
    EXPECT_EQ(rc::cache().refusal_count(), 1u);
    // Mended, the refusal goes with the next listing.
    zone_file("zone_t2.tcb", zone_text("t2", "Zone-T2"));
    Common::load_zones(dir.path.c_str());
    EXPECT_EQ(Common::zone_count(), 2u);
    EXPECT_EQ(Common::refused_zone_file(), nullptr);
    EXPECT_EQ(vesk::main_page_notices(false, notices), 0u);
    // Damaged again, and the common state reset (a new start of the game).
    zone_file("zone_t2.tcb", "");
    Common::load_zones(dir.path.c_str());
    EXPECT_EQ(rc::cache().refusal_count(), 1u);
    Common::reset_state();
    EXPECT_EQ(rc::cache().refusal_count(), 0u);
    EXPECT_EQ(Common::refused_zone_file(), nullptr);
}

// A level whose zone no listed file gives does not start, whatever the cause: the file the build
// gives that zone ("zone_<uid>.tcb") answers for it in the error line and by name on the main page
// until the next listing (a refused file is named there already, with its own reason).
TEST_F(CommonZonesTest, a_zone_no_file_gives_is_told_by_the_file_that_should_give_it)
{
    const std::string cut = zone_text("t2", "Zone-T2").substr(0, 20);
    struct Case {
        const char* what;
        std::function<void(const std::string& dir)> make; // beside zone_q1.tcb
        const char* file;                                 // the file the error line names
        const char* state;
        const char* notice; // after "A game file was refused: "
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, "zone_t2.tcb", "is missing",
         "\"zone_t2.tcb\" is missing: no file gives the zone \"t2\""},
        {"a folder in its place", [](const std::string& d) { std::filesystem::create_directory(d + "/zone_t2.tcb"); },
         "zone_t2.tcb", "is a folder", "\"zone_t2.tcb\" is a folder, not a zone file: no file gives the zone \"t2\""},
        {"another zone's uid",
         [](const std::string& d) { write_bytes(d + "/zone_t2.tcb", zone_text("u2", "Zone-T2")); }, "zone_t2.tcb",
         "names the zone \"u2\"", "\"zone_t2.tcb\" names the zone \"u2\", not \"t2\""},
        {"refused", [&cut](const std::string& d) { write_bytes(d + "/zone_t2.tcb", cut); }, "zone_t2.tcb",
         "was refused", "\"zone_t2.tcb\" cannot be read as a zone"},
        // Under another name, refused: its zone cannot be read, so it may be the one.
        {"refused under another name", [&cut](const std::string& d) { write_bytes(d + "/zone-copy.tcb", cut); },
         "zone-copy.tcb", "was refused", "\"zone-copy.tcb\" cannot be read as a zone"},
    };
    const char* notices[vesk::MaxMainPageNotices];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"zone_t2.tcb", "zone-copy.tcb"})
            std::filesystem::remove_all(dir / name);
        zone_file("zone_q1.tcb", zone_text("q1", "Zone-Q1"));
        c.make(dir.path);
        Common::load_zones(dir.path.c_str());
        forget();
        Common::refuse_unknown_zone(ShortName("t2"), "level/level--t2-survival.tc");
        EXPECT_TRUE(logged('E', "level \"level/level--t2-survival.tc\" needs the zone \"t2\", which no zone file gives "
                                "(\"" +
                                    dir / c.file + "\" " + c.state + "); back to the main menu\n"));
        ASSERT_EQ(vesk::main_page_notices(false, notices), 1u);
        EXPECT_EQ(std::string(notices[0]),
                  std::string("A game file was refused: ") + c.notice + "; the levels that need it cannot be played");
        // Told once however often the level is tried.
        Common::refuse_unknown_zone(ShortName("t2"), "level/level--t2-survival.tc");
        EXPECT_EQ(rc::cache().refusal_count(), 1u);
    }
    // Mended, the next listing takes the notice away.
    zone_file("zone-copy.tcb", zone_text("t2", "Zone-T2"));
    Common::load_zones(dir.path.c_str());
    EXPECT_EQ(vesk::main_page_notices(false, notices), 0u);
    Common::refuse_unknown_zone(ShortName("u2"), "level/level--t2-survival.tc");
    Common::reset_state();
    EXPECT_EQ(rc::cache().refusal_count(), 0u);
}

// A zone whose package did not load: a package the resource cache refused is named already; one
// not found at all (the zone file's package name damaged) is the zone file's, named on the main
// page with the package it asks for.
TEST_F(CommonZonesTest, a_zone_package_not_found_names_the_zone_file_on_the_main_page)
{
    zone_file("zone_t2.tcb", zone_text("t2", "Zone-X2"));
    Common::load_zones(dir.path.c_str());
    const char* notices[vesk::MaxMainPageNotices];
    Common::refuse_unloaded_package(ShortName("t2"), "level/level--t2-survival.tc");
    EXPECT_TRUE(logged('E', "level \"level/level--t2-survival.tc\" needs the zone package \"Zone-X2\", which did not "
                            "load; back to the main menu\n"));
    ASSERT_EQ(vesk::main_page_notices(false, notices), 1u);
    EXPECT_STREQ(notices[0], "A game file was refused: \"zone_t2.tcb\" names the package \"Zone-X2\", which is not "
                             "found; the levels that need it cannot be played");
    Common::load_zones(dir.path.c_str());
    ASSERT_EQ(rc::cache().refusal_count(), 0u);
    rc::cache().note_refused_file("Zone-X2.tp2", "is cut short or damaged");
    Common::refuse_unloaded_package(ShortName("t2"), "level/level--t2-survival.tc");
    EXPECT_EQ(rc::cache().refusal_count(), 1u);
    EXPECT_STREQ(rc::cache().refusal(0).file.c_str(), "Zone-X2.tp2");
    rc::cache().forget_refused_file("Zone-X2.tp2");
}

TEST_F(CommonZonesTest, activation_swaps_packages_once_per_change)
{
    zone_file("zone-a.tcb", zone_text("alpha", "pkg-a"));
    zone_file("zone-b.tcb", zone_text("beta", "pkg-b"));
    Common::load_zones(dir.path.c_str());
    ASSERT_EQ(Common::zone_count(), 2u);
    EXPECT_EQ(Common::current_zone_index(), -1);

    Common::activate_zone(ShortName("alpha"));
    Common::activate_zone(ShortName("alpha"));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"load pkg-a"}));
    Common::activate_zone(ShortName("beta"));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"load pkg-a", "unload pkg-a", "load pkg-b"}));
    EXPECT_EQ(Common::current_zone_index(), 1);

    g_calls.clear();
    Common::activate_zone(ShortName("gamma"));
    Common::activate_zone(ShortName(""));
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(Common::current_zone_index(), 1);
    EXPECT_TRUE(logged('W', "unknown zone \"gamma\""));

    EXPECT_EQ(std::string(Common::tutorial_level_file()), "level/level--q1-tutor.tc");
    EXPECT_EQ(std::string(Common::survival_level_file()), "level/level--t2-survival.tc");
}

TEST_F(CommonZonesTest, no_zone_file_gives_an_empty_list)
{
    Common::load_zones(dir.path.c_str());
    EXPECT_EQ(Common::zone_count(), 0u);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Zones (0) :\n"}));
}

} // namespace
} // namespace tarnel::test
