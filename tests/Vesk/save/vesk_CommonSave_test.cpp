// The save file: where it lives, versions, files set aside rather than overwritten, the atomic
// replace under injected faults, the cheat room, and the generators carried through the file.
#include "Vesk/save/vesk_CommonTestSupport.h"
#include "support/ClaimHolder.h"

#include "Core/base/OsServices.h"
#include "Core/base/StringUtil.h"
#include "Vesk/menus/vesk_App_MainMenu.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnel::test {
namespace {

namespace Common = vesk::Common;

class CommonSaveTest : public CommonTest {
protected:
    static std::string state_text(const Random& rng)
    {
        u8 bytes[28];
        rng.get_state(bytes);
        Array<char> out;
        core::StringUtil::base64_encode(bytes, 28, &out);
        return out.c_str();
    }
    static std::vector<u32> draws(Random rng, u32 n)
    {
        std::vector<u32> out;
        for (u32 i = 0; i < n; ++i)
            out.push_back(rng.next_u32());
        return out;
    }
    bool set_aside_exists() const
    {
        for (const std::string& name : files_in(data_dir()))
            if (name.rfind("savedata.tc.bad-", 0) == 0)
                return true;
        return false;
    }
};

TEST_F(CommonSaveTest, versions_decide_between_reading_and_setting_aside)
{
    // No file: a first run.
    EXPECT_FALSE(Common::load_save_data());
    EXPECT_EQ(Common::profile_count(), 0u);
    EXPECT_EQ(Common::save_data().version, 0);
    EXPECT_EQ(std::string(Common::save_file_path()), save_path());

    struct Case {
        i32 version;
        bool read;
    } cases[] = {{0, false}, {482, false}, {-5, false}, {483, true}, {486, true}, {999, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Each row a new start: the folder's lock goes with it.
        Common::reset_state();
        std::filesystem::remove_all(data_dir());
        const std::string text = save_text("    version:n = " + std::to_string(c.version) +
                                           "\n    cur_profile_i:n = 0\n    profile\n    {\n"
                                           "        energy:n = 77\n    }\n");
        write_save(text);
        EXPECT_EQ(Common::load_save_data(), c.read);
        if (c.read) {
            ASSERT_EQ(Common::profile_count(), 1u);
            EXPECT_EQ(Common::current_profile().energy, 77);
            EXPECT_EQ(read_text(save_path()), text);
            EXPECT_FALSE(set_aside_exists());
        } else {
            EXPECT_EQ(Common::profile_count(), 0u);
            EXPECT_FALSE(std::filesystem::exists(save_path()));
            EXPECT_TRUE(set_aside_exists());
        }
        EXPECT_EQ(std::filesystem::exists(save_path() + ".v999"), c.version == 999);
        if (c.version == 999) {
            EXPECT_EQ(read_text(save_path() + ".v999"), text);
        }
    }
    ASSERT_TRUE(Common::save_save_data());
    EXPECT_NE(read_text(save_path()).find("    version:n = 486\n"), std::string::npos);
}

TEST_F(CommonSaveTest, unusable_files_are_set_aside_under_new_names)
{
    const std::string bad[] = {"vesk_SaveData\n{\n    version:n = \n", "other\n{\n    version:n = 486\n}\n", ""};
    std::set<std::string> kept;
    for (const std::string& text : bad) {
        write_save(text);
        EXPECT_FALSE(Common::load_save_data());
        EXPECT_EQ(Common::profile_count(), 0u);
        EXPECT_FALSE(std::filesystem::exists(save_path()));
        for (const std::string& name : files_in(data_dir()))
            if (name.rfind("savedata.tc.bad-", 0) == 0)
                kept.insert(read_text(data_dir() + "/" + name));
    }
    // Three loads within a second or so: each file kept under its own name.
    EXPECT_EQ(kept.size(), 3u);
    EXPECT_TRUE(logged('W', "there's no root-node named \"vesk_SaveData\""));
    EXPECT_TRUE(logged('W', "set aside as"));
}

TEST_F(CommonSaveTest, a_leftover_temporary_file_is_removed_by_the_load)
{
    write_save(save_text("    version:n = 486\n"));
    write_bytes(save_path() + ".tmp", "half a save");
    Common::load_save_data();
    EXPECT_FALSE(std::filesystem::exists(save_path() + ".tmp"));
    EXPECT_TRUE(std::filesystem::exists(save_path()));
}

// While another game holds the data folder this one reads the save and leaves every file as it
// is: the other's unfinished write is not removed, nothing is saved, and the start says why; once
// the other has gone (killed, so the system dropped its lock), the next start saves again.
TEST_F(CommonSaveTest, while_another_game_holds_the_data_folder_the_save_is_read_and_never_written)
{
    const std::string theirs = save_text("    version:n = 486\n    profile\n    {\n        energy:n = 77\n    }\n");
    write_save(theirs);
    write_bytes(save_path() + ".tmp", "their write under way");
    ClaimHolder other(data_dir().c_str());
    ASSERT_TRUE(other.held());

    EXPECT_TRUE(Common::load_save_data());
    EXPECT_EQ(Common::current_profile().energy, 77);
    Common::current_profile().energy = 5;
    EXPECT_FALSE(Common::save_save_data());
    EXPECT_FALSE(Common::save_settings());
    EXPECT_EQ(read_text(save_path()), theirs);
    EXPECT_EQ(read_text(save_path() + ".tmp"), "their write under way");
    const std::string says = "start: playing without saving, another game (process " + std::to_string(other.pid()) +
                             ") has the data folder \"";
    EXPECT_TRUE(logged('W', says.c_str()));
    ASSERT_NE(Common::save_off_reason(), nullptr);
    EXPECT_EQ(std::string(Common::save_off_reason()).rfind("another game (process ", 0), 0u);

    ASSERT_TRUE(other.end());
    Common::reset_state();
    forget();
    EXPECT_TRUE(Common::load_save_data());
    EXPECT_FALSE(std::filesystem::exists(save_path() + ".tmp"));
    Common::current_profile().energy = 5;
    EXPECT_TRUE(Common::save_save_data());
    EXPECT_EQ(Common::save_off_reason(), nullptr);
}

// A lock file that no lock can be taken on leaves the game unable to tell that it is alone on
// the folder: it reads the save and writes nothing, and the reason says what to do. What can be
// replaced without harm (a link, never followed) is, and the game saves.
TEST_F(CommonSaveTest, a_lock_file_that_cannot_be_locked_leaves_the_save_read_and_never_written)
{
    const std::string theirs = save_text("    version:n = 486\n    profile\n    {\n        energy:n = 77\n    }\n");
    struct Case {
        const char* what;
        std::function<void(const std::string& lock)> plant;
        const char* says; // the start of the reason after the lock's path, null: the game saves
    };
    const std::string outside = dir / "outside.txt";
    const Case cases[] = {
        {"a folder with a file in it", [](const std::string& lock) { write_bytes(lock + "/kept.txt", "the player's"); },
         "\" is a folder that cannot be replaced ("},
        {"a link to a file outside the folder",
         [&](const std::string& lock) {
             write_bytes(outside, "not the game's");
             std::filesystem::create_symlink(outside, lock);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Common::reset_state();
        forget();
        std::filesystem::remove_all(data_dir());
        write_save(theirs);
        const std::string lock = data_dir() + "/game.lock";
        c.plant(lock);
        EXPECT_TRUE(Common::load_save_data());
        EXPECT_EQ(Common::current_profile().energy, 77);
        Common::current_profile().energy = 5;
        if (c.says != nullptr) {
            EXPECT_FALSE(Common::save_save_data());
            EXPECT_EQ(read_text(save_path()), theirs);
            ASSERT_NE(Common::save_off_reason(), nullptr);
            EXPECT_EQ(std::string(Common::save_off_reason()), std::string("the lock file \"") + lock + c.says +
                                                                  "Directory not empty): remove it and start the "
                                                                  "game again");
            EXPECT_TRUE(logged('W', "start: playing without saving, the lock file \""));
            EXPECT_EQ(read_text(lock + "/kept.txt"), "the player's");
        } else {
            EXPECT_TRUE(Common::save_save_data());
            EXPECT_EQ(Common::save_off_reason(), nullptr);
            EXPECT_EQ(read_text(outside), "not the game's");
            EXPECT_FALSE(std::filesystem::is_symlink(lock));
            EXPECT_EQ(read_text(lock), std::to_string(getpid()) + "\n");
            EXPECT_TRUE(logged('W', "was a symbolic link, replaced by a plain file of this game's"));
        }
    }
}

// A lock lost under the game (game.lock removed, or another file renamed over it, as a sync or
// clean-up tool does) leaves the data folder to other games for the rest of the run, whatever
// becomes of it next: nothing more is saved there, not once the folder is free again either, so
// what another game saved meanwhile is kept. The log says why once, the reason stays for the main
// page, and no lock of this game's is taken there again.
TEST_F(CommonSaveTest, a_lock_lost_under_the_game_stops_its_saving_for_the_run_and_keeps_what_another_saved)
{
    const auto with_energy = [](i32 energy) {
        return save_text("    version:n = 486\n    profile\n    {\n        energy:n = " + std::to_string(energy) +
                         "\n    }\n");
    };
    const std::string theirs = with_energy(3461);
    enum class Other { none, holds, saves_and_quits };
    struct Case {
        const char* what;
        bool replaced; // another file renamed over the lock, else the lock removed
        Other other;
    };
    const Case cases[] = {
        {"removed, the folder left free", false, Other::none},
        {"replaced by another file", true, Other::none},
        {"removed, another game holds the folder", false, Other::holds},
        {"removed, another game claims it, saves and quits", false, Other::saves_and_quits},
        {"replaced, another game claims it, saves and quits", true, Other::saves_and_quits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Common::reset_state();
        forget();
        std::filesystem::remove_all(data_dir());
        write_save(with_energy(3333));
        ASSERT_TRUE(Common::load_save_data());
        Common::current_profile().energy = 3334;
        ASSERT_TRUE(Common::save_save_data());
        const std::string lock = data_dir() + "/game.lock";
        if (c.replaced) {
            write_bytes(lock + ".synced", "a sync tool's copy\n");
            std::filesystem::rename(lock + ".synced", lock);
        } else {
            ASSERT_TRUE(std::filesystem::remove(lock));
        }
        std::string kept = read_text(save_path());
        forget();
        std::unique_ptr<ClaimHolder> other;
        if (c.other != Other::none) {
            other = std::make_unique<ClaimHolder>(data_dir().c_str(), [&] {
                write_bytes(save_path(), theirs);
                return read_text(save_path()) == theirs;
            });
            ASSERT_TRUE(other->held());
        }
        if (c.other == Other::saves_and_quits) {
            ASSERT_TRUE(other->finish());
            kept = theirs;
        }
        Common::current_profile().energy = 3335;
        EXPECT_FALSE(Common::save_save_data());
        EXPECT_FALSE(Common::save_settings());
        EXPECT_EQ(read_text(save_path()), kept);
        // Still so once the other game has gone and the folder is free.
        if (other != nullptr) {
            ASSERT_TRUE(other->end());
        }
        EXPECT_FALSE(Common::save_save_data());
        EXPECT_EQ(read_text(save_path()), kept);
        if (c.other == Other::none) {
            if (c.replaced) {
                EXPECT_EQ(read_text(lock), "a sync tool's copy\n");
            } else {
                EXPECT_FALSE(std::filesystem::exists(lock));
            }
        }
        const std::string why = "the lock file \"" + lock +
                                "\" was removed or replaced while the game ran, so another game may have saved in the "
                                "data folder since: start the game again to save";
        EXPECT_EQ(texts('W'), std::vector<std::string>{"save: playing without saving, " + why + "\n"});
        const char* reason = Common::save_off_reason();
        EXPECT_EQ(std::string(reason != nullptr ? reason : "(saving on)"), why);
    }
}

// A data folder that is not there for a while when the game saves (a sync or backup tool moved it
// away, a disk was remounted) stops nothing: the save and the settings are put off, the log says
// so once and the main page says the save is not written yet, never that saving is off. Back with
// the game's lock in it, as it was or through a link left in its place that leads to where it
// went, the next save (a settings save here) writes what was put off, the progress the mission
// saved with today's settings, and the notice goes. A link in its place to a folder without the
// lock puts the save off as well, the link named, and writes nothing there; left so or left away,
// the quit's save says in the log and in one line on standard error that the progress was not
// written. Back with its lock replaced, or with another game's new folder in its place, the lock is
// lost: nothing more is saved for the run, not once the other game has gone either.
TEST_F(CommonSaveTest, a_data_folder_away_for_a_while_puts_the_save_off_until_it_is_back)
{
    const auto with_energy = [](i32 energy) {
        return save_text("    version:n = 486\n    profile\n    {\n        energy:n = " + std::to_string(energy) +
                         "\n    }\n");
    };
    enum class Back { as_it_was, as_a_link, link_elsewhere, left_away, lock_replaced, another_games_folder };
    enum class Then { written, put_off, lost };
    struct Case {
        const char* what;
        Back back;
        Then then;
    };
    const Case cases[] = {
        {"moved away and back", Back::as_it_was, Then::written},
        {"a link to where it went left in its place", Back::as_a_link, Then::written},
        {"a link to a folder without the game's lock in its place", Back::link_elsewhere, Then::put_off},
        {"left away to the quit", Back::left_away, Then::put_off},
        {"back with its lock replaced", Back::lock_replaced, Then::lost},
        {"another game's new folder in its place", Back::another_games_folder, Then::lost},
    };
    const std::string away = dir / "away", elsewhere = dir / "elsewhere";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Common::reset_state();
        forget();
        std::filesystem::remove_all(data_dir());
        std::filesystem::remove_all(away);
        std::filesystem::remove_all(elsewhere);
        write_save(with_energy(3333));
        ASSERT_TRUE(Common::load_save_data());
        forget();
        std::filesystem::rename(data_dir(), away);
        Common::current_profile().energy = 3461;
        EXPECT_FALSE(Common::save_save_data());
        Common::settings().audio.sfx_volume = 0.25f;
        EXPECT_FALSE(Common::save_settings());
        const std::string why = "the data folder \"" + data_dir() +
                                "\" was not there when the game saved: the save is tried again at the next save "
                                "and at the quit";
        EXPECT_EQ(texts('W'), std::vector<std::string>{"save: not saved yet, " + why + "\n"});
        EXPECT_EQ(Common::save_off_reason(), nullptr);
        ASSERT_NE(vesk::save_notice(), nullptr);
        EXPECT_EQ(std::string(vesk::save_notice()), "Not saved yet: " + why);
        // The next mission under way: what is owed is the saved one's progress.
        Common::current_profile().energy = 9999;

        std::unique_ptr<ClaimHolder> other;
        if (c.back == Back::lock_replaced) {
            write_bytes(away + "/game.lock.synced", "a sync tool's copy\n");
            std::filesystem::rename(away + "/game.lock.synced", away + "/game.lock");
        }
        if (c.back == Back::another_games_folder) {
            std::filesystem::create_directories(data_dir());
            other = std::make_unique<ClaimHolder>(data_dir().c_str());
            ASSERT_TRUE(other->held());
        } else if (c.back == Back::as_a_link) {
            std::filesystem::create_directory_symlink(away, data_dir());
        } else if (c.back == Back::link_elsewhere) {
            std::filesystem::create_directories(elsewhere);
            std::filesystem::create_directory_symlink(elsewhere, data_dir());
        } else if (c.back != Back::left_away) {
            std::filesystem::rename(away, data_dir());
        }
        const std::string before = read_text(save_path()), kept = read_text(away + "/savedata.tc");
        EXPECT_EQ(Common::save_settings(), c.then == Then::written);
        if (c.then == Then::written) {
            EXPECT_EQ(Common::save_off_reason(), nullptr);
            EXPECT_EQ(Common::save_pending_reason(), nullptr);
            EXPECT_EQ(vesk::save_notice(), nullptr);
            EXPECT_TRUE(logged('i', "\" is back: the save put off is written"));
            EXPECT_TRUE(texts('E').empty()) << ::testing::PrintToString(texts('E'));
            Common::reset_state();
            forget();
            ASSERT_TRUE(Common::load_save_data());
            EXPECT_EQ(Common::current_profile().energy, 3461);
            EXPECT_EQ(Common::settings().audio.sfx_volume, 0.25f);
            continue;
        }
        if (c.then == Then::put_off) {
            const std::string owed =
                c.back == Back::left_away
                    ? why
                    : "the data folder \"" + data_dir() + "\" was a symbolic link to \"" + elsewhere +
                          "\", a folder without this game's lock, when the game saved: the save is tried again at "
                          "the next save and at the quit";
            EXPECT_EQ(Common::save_off_reason(), nullptr);
            ASSERT_NE(vesk::save_notice(), nullptr);
            EXPECT_EQ(std::string(vesk::save_notice()), "Not saved yet: " + owed);
            EXPECT_EQ(texts('W').back(), "save: not saved yet, " + owed + "\n");
            // The quit's try is the last: the log and standard error say what was not written.
            const std::string quit = "quit: not saved, the data folder \"" + data_dir() +
                                     (c.back == Back::left_away ? "\" was not there"
                                                                : "\" was a symbolic link to \"" + elsewhere +
                                                                      "\", a folder without this game's lock,") +
                                     " at the quit, so the progress since the last save was not written";
            ::testing::internal::CaptureStderr();
            EXPECT_FALSE(Common::save_at_quit());
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), quit + "\n");
            EXPECT_EQ(texts('E'), std::vector<std::string>{quit + "\n"});
            EXPECT_EQ(read_text(away + "/savedata.tc"), kept);
            if (c.back == Back::link_elsewhere) {
                EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
            }
            continue;
        }
        EXPECT_EQ(read_text(save_path()), before);
        const std::string lost = "the lock file \"" + data_dir() +
                                 "/game.lock\" was removed or replaced while the game ran, so another game may have "
                                 "saved in the data folder since: start the game again to save";
        const char* reason = Common::save_off_reason();
        EXPECT_EQ(std::string(reason != nullptr ? reason : "(saving on)"), lost);
        ASSERT_NE(vesk::save_notice(), nullptr);
        EXPECT_EQ(std::string(vesk::save_notice()), "Playing without saving: " + lost);
        if (other != nullptr) {
            ASSERT_TRUE(other->end());
        }
        EXPECT_FALSE(Common::save_save_data());
        EXPECT_EQ(read_text(save_path()), before);
        // Nothing owed is told at the quit: saving was off.
        forget();
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(Common::save_at_quit());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(texts('E').empty());
    }
}

// A hand-edited save is still read, and every value the reader cannot take as written is named in
// the log with the file and the member's place: a block where a number belongs, a name with bytes
// that are no UTF-8 or with a NUL, a number in the place of a block, a name longer than its member
// (cut where a character ends, never between the halves of a pair). Names stand in the forms the
// game writes (":w" with "[[...]]"), each bad byte sequence read as U+FFFD; a raw NUL inside
// "[[...]]" is read as the escape \x00 is, and the name cut there. A character past U+FFFF is
// taken without a word and written back in its 4-byte UTF-8 form, as the old form of two encoded
// surrogates is.
TEST_F(CommonSaveTest, a_hand_edited_value_the_reader_changes_is_named_with_its_file_and_place)
{
    const std::string profile_start = "    version:n = 486\n    profile\n    {\n        chip_capacity:n = 40\n";
    const auto named = [&](const std::string& value) {
        return profile_start + "        name:w = " + value + "\n    }\n";
    };
    // The text reader's words for a name at line 7 that is no UTF-8.
    const auto bad_bytes = [](u32 count, u32 at) {
        return "(7): warning: \"name\" is no UTF-8 text: " + std::to_string(count) +
               " bad byte sequence(s), the first at byte " + std::to_string(at) + ", each read as U+FFFD";
    };
    // 64 characters past U+FFFF are 128 units, 5 past the 123 a name holds: the cut keeps 61 of
    // them, or 'A' and 61 when a letter stands before them.
    const std::string smile = "\xF0\x9F\x98\x80", top = "\xF4\x8F\xBF\xBF";
    std::string smiles64, smiles61;
    std::u16string pairs61;
    for (int i = 0; i < 64; ++i)
        smiles64 += smile;
    for (int i = 0; i < 61; ++i) {
        smiles61 += smile;
        pairs61 += u"\xD83D\xDE00";
    }
    const std::u16string letter_pairs61 = u"A" + pairs61;
    const auto cut_to = [](u32 units) {
        return ": profile: \"name\" is longer than 123 UTF-16 units; it is cut to " + std::to_string(units);
    };
    struct Case {
        const char* what;
        std::string body;
        std::string says;         // after "<save path>"; empty: no warning at all
        const char16_t* name;     // the profile's name read, null: not looked at
        std::string written = {}; // the name as the save writes it back; empty: not saved
    };
    const Case cases[] = {
        {"characters past U+FFFF", named("[[A" + smile + top + "]]"), "", u"A\xD83D\xDE00\xDBFF\xDFFF",
         "A" + smile + top},
        {"a pair as two encoded surrogates",
         named("[[A\xED\xA0\xBD\xED\xB8\x80"
               "b]]"),
         "",
         u"A\xD83D\xDE00"
         u"b",
         "A" + smile + "b"},
        {"64 characters past U+FFFF", named("[[" + smiles64 + "]]"), cut_to(122), pairs61.c_str(), smiles61},
        {"a letter and 64 characters past U+FFFF", named("[[A" + smiles64 + "]]"), cut_to(123), letter_pairs61.c_str(),
         "A" + smiles61},
        {"a name of 130 letters", named("[[" + std::string(130, 'n') + "]]"), cut_to(123), nullptr,
         std::string(123, 'n')},
        {"a block where a number belongs", profile_start + "        energy\n        {\n        }\n    }\n",
         ": profile: \"energy\" takes int values, ignoring a block in its place", u""},
        {"a quoted :s name with a Latin-1 letter",
         profile_start + "        name:s = \"Ab\xE9"
                         "cd\"\n    }\n",
         ": profile: \"name\" is no UTF-8 text: 1 bad byte sequence(s), the first at byte 2, each read as U+FFFD",
         u"Ab\xFFFD"
         u"cd"},
        {"a quoted name with a NUL", profile_start + "        name:s = \"Ab\\x00cd\"\n    }\n",
         ": profile: \"name\" holds a NUL character (\\x00), the text after it is dropped", u"Ab"},
        {"a number in the place of the audio block",
         profile_start + "    }\n    settings\n    {\n        audio:n = 5\n    }\n",
         ": settings: \"audio\" is a block, ignoring a value in its place", u""},
        {"a byte-order mark of UTF-16 in a name", named("[[Al\xFF\xFEice]]"), bad_bytes(2, 2), u"Al\xFFFD\xFFFDice"},
        {"a Latin-1 letter",
         named("[[Ren\xE9"
               "e]]"),
         bad_bytes(1, 3),
         u"Ren\xFFFD"
         u"e"},
        {"a continuation byte alone", named("[[Al\x80ice]]"), bad_bytes(1, 2), u"Al\xFFFDice"},
        {"an overlong '/'",
         named("[[a\xC0\xAF"
               "b]]"),
         bad_bytes(2, 1),
         u"a\xFFFD\xFFFD"
         u"b"},
        {"a sequence cut short", named("[[Alic\xC3]]"), bad_bytes(1, 4), u"Alic\xFFFD"},
        {"a surrogate alone",
         named("[[a\xED\xA0\x80"
               "b]]"),
         bad_bytes(1, 1),
         u"a\xFFFD"
         u"b"},
        {"a code past U+10FFFF",
         named("[[a\xF4\x90\x80\x80"
               "b]]"),
         bad_bytes(1, 1),
         u"a\xFFFD"
         u"b"},
        {"a quoted wide name that is no UTF-8", named("\"x\xFFy\""), bad_bytes(1, 1), u"x\xFFFDy"},
        {"a raw NUL byte", named(std::string("[[Ab\0cd]]", 9)),
         "(7:22): warning: a NUL byte in the value of \"name\", read as \\x00", u"Ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Common::reset_state();
        forget();
        write_save(save_text(c.body));
        EXPECT_TRUE(Common::load_save_data());
        ASSERT_EQ(Common::profile_count(), 1u);
        EXPECT_EQ(Common::current_profile().chip_capacity, 40);
        if (c.name != nullptr) {
            EXPECT_EQ(std::u16string(Common::current_profile().name.c_str()), std::u16string(c.name));
        }
        const std::string says = save_path() + c.says;
        if (c.says.empty()) {
            EXPECT_FALSE(logged('W', save_path().c_str()));
            EXPECT_FALSE(logged('W', "\"name\""));
        } else {
            EXPECT_TRUE(logged('W', says.c_str())) << says;
        }
        if (c.written.empty())
            continue;
        // Written back as UTF-8 every other tool reads, and read again as it was kept.
        const std::u16string kept = Common::current_profile().name.c_str();
        ASSERT_TRUE(Common::save_save_data());
        EXPECT_NE(read_text(save_path()).find(" name:w = [[" + c.written + "]]\n"), std::string::npos)
            << read_text(save_path());
        Common::reset_state();
        forget();
        EXPECT_TRUE(Common::load_save_data());
        EXPECT_EQ(std::u16string(Common::current_profile().name.c_str()), kept);
        EXPECT_FALSE(logged('W', "\"name\""));
    }
    // The raw NUL is also named by the member that cuts the text there.
    const std::string cut =
        save_path() + ": profile: \"name\" holds a NUL character (\\x00), the text after it is dropped";
    EXPECT_TRUE(logged('W', cut.c_str())) << cut;
}

// Fault injection: the step that fails, and for writes the call number.
struct Fault {
    const char* call;
    int nth;
};
Fault g_fault{};
int g_writes = 0;

int fail_open(int dir, const char* name)
{
    return std::string(g_fault.call) == "open" ? (errno = EACCES, -1)
                                               : io::default_replace_file_calls().open(dir, name);
}
long short_write(int fd, const void* bytes, size_t size)
{
    ++g_writes;
    if (std::string(g_fault.call) == "write" && g_writes == g_fault.nth) {
        errno = ENOSPC;
        return -1;
    }
    return io::default_replace_file_calls().write(fd, bytes, size < 100 ? size : 100);
}
int fail_fsync(int fd)
{
    return std::string(g_fault.call) == "fsync" ? (errno = EIO, -1) : io::default_replace_file_calls().fsync(fd);
}
int fail_close(int fd)
{
    if (std::string(g_fault.call) == "close") {
        io::default_replace_file_calls().close(fd);
        errno = EIO;
        return -1;
    }
    return io::default_replace_file_calls().close(fd);
}
int fail_rename(int dir, const char* from, const char* to)
{
    return std::string(g_fault.call) == "rename" ? (errno = EXDEV, -1)
                                                 : io::default_replace_file_calls().rename(dir, from, to);
}

TEST_F(CommonSaveTest, a_failed_replace_keeps_the_old_file_and_reports_false)
{
    Common::load_save_data();
    Common::new_profile();
    ASSERT_TRUE(Common::save_save_data());
    const std::string old = read_text(save_path());
    Common::current_profile().energy = 5;

    const Fault faults[] = {{"open", 0}, {"write", 1}, {"write", 3}, {"fsync", 0}, {"close", 0}, {"rename", 0}};
    for (const Fault& f : faults) {
        SCOPED_TRACE(std::string(f.call) + " " + std::to_string(f.nth));
        g_fault = f;
        g_writes = 0;
        io::replace_file_calls() = {&fail_open,
                                    &short_write,
                                    &fail_fsync,
                                    &fail_close,
                                    &fail_rename,
                                    io::default_replace_file_calls().unlink,
                                    io::default_replace_file_calls().open_dir};
        forget();
        EXPECT_FALSE(Common::save_save_data());
        EXPECT_EQ(read_text(save_path()), old);
        EXPECT_FALSE(std::filesystem::exists(save_path() + ".tmp"));
        EXPECT_TRUE(logged('E', std::string(f.call) + "(\""));
        EXPECT_TRUE(logged('E', "cannot save"));
    }
    // With the faults gone the short writes still make the whole file.
    g_fault = {"none", 0};
    EXPECT_TRUE(Common::save_save_data());
    EXPECT_NE(read_text(save_path()).find("energy:n = 5"), std::string::npos);
}

// A save whose text the file already holds touches nothing (every start saves what it has just
// read); any other text, or a file changed behind the game, is written as before.
TEST_F(CommonSaveTest, a_save_the_file_already_holds_is_not_written_again)
{
    Common::load_save_data();
    Common::new_profile();
    ASSERT_TRUE(Common::save_save_data());
    const std::string saved = read_text(save_path());
    const auto put_file = [&](const std::string& text) { std::ofstream(save_path(), std::ios::binary) << text; };
    // Every open of the replace fails from here: a save that writes reports false.
    g_fault = {"open", 0};
    io::replace_file_calls() = {&fail_open,
                                &short_write,
                                &fail_fsync,
                                &fail_close,
                                &fail_rename,
                                io::default_replace_file_calls().unlink,
                                io::default_replace_file_calls().open_dir};
    forget();
    EXPECT_TRUE(Common::save_save_data());
    EXPECT_FALSE(logged('E', "cannot save"));
    EXPECT_TRUE(logged('i', "saved \""));

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    std::string edited = saved;
    edited[edited.size() / 2] = edited[edited.size() / 2] == 'x' ? 'y' : 'x';
    const Case cases[] = {
        {"new data", [] { Common::current_profile().energy = 7; }},
        {"the file edited, same size", [&] { put_file(edited); }},
        {"the file cut short", [&] { put_file(saved.substr(0, saved.size() / 2)); }},
        {"the file gone", [&] { std::filesystem::remove(save_path()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_file(saved);
        Common::load_save_data();
        c.change();
        forget();
        EXPECT_FALSE(Common::save_save_data());
        EXPECT_TRUE(logged('E', "cannot save"));
    }
    g_fault = {"none", 0};
}

TEST_F(CommonSaveTest, the_settings_reach_the_file_without_the_run_in_progress)
{
    Common::load_save_data();
    Common::new_profile();
    Common::current_profile().energy = 10;
    ASSERT_TRUE(Common::save_save_data());
    // A mission in progress: its energy is not saved yet when the player leaves the settings.
    Common::current_profile().energy = 99;
    Common::settings().audio.music_volume = 0.7f;
    ASSERT_TRUE(Common::save_settings());
    const std::string text = read_text(save_path());
    EXPECT_NE(text.find("energy:n = 10\n"), std::string::npos);
    EXPECT_NE(text.find("music_volume:n = 0.7\n"), std::string::npos) << text;
    Common::load_save_data();
    EXPECT_EQ(Common::settings().audio.music_volume, 0.7f);
    EXPECT_EQ(Common::current_profile().energy, 10);
}

// The settings saved straight after the read, before anything else is saved: the file is the one
// read with the one setting changed, every profile kept (the read is what the run saved last).
TEST_F(CommonSaveTest, a_settings_save_right_after_the_read_writes_the_file_read_with_the_change)
{
    set_abilities({}); // nothing for the read to add to the profiles
    const std::string read = read_text(data_file("savedata-every-member.tc"));
    ASSERT_FALSE(read.empty());
    write_save(read);
    ASSERT_TRUE(Common::load_save_data());
    ASSERT_EQ(Common::profile_count(), 2u);
    Common::current_profile().energy = 99; // the run in progress stays out of the file
    Common::settings().audio.music_volume = 0.875f;
    ASSERT_TRUE(Common::save_settings());
    std::string want = read;
    const auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = want.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        want.replace(at, from.size(), to);
    };
    replace("version:n = 486\n", "version:n = " + std::to_string(Common::SaveDataVersion) + "\n");
    replace("music_volume:n = 0.375\n", "music_volume:n = 0.875\n");
    EXPECT_EQ(read_text(save_path()), want);

    // A read that finds no file after it starts over: its settings save holds nothing of the file
    // read before.
    std::filesystem::remove(save_path());
    EXPECT_FALSE(Common::load_save_data());
    EXPECT_EQ(Common::profile_count(), 0u);
    Common::settings().audio.music_volume = 0.625f;
    ASSERT_TRUE(Common::save_settings());
    const std::string fresh = read_text(save_path());
    EXPECT_EQ(fresh.find("\n    profile\n"), std::string::npos) << fresh;
    EXPECT_NE(fresh.find("music_volume:n = 0.625\n"), std::string::npos) << fresh;
}

TEST_F(CommonSaveTest, the_cheat_room_refuses_every_save)
{
    Common::load_save_data();
    Common::new_profile();
    ASSERT_TRUE(Common::save_save_data());
    const std::string old = read_text(save_path());
    Common::current_profile().energy = 9;
    Common::enable_cheat_room();
    EXPECT_TRUE(logged('i', "enabled\n"));
    forget();
    EXPECT_FALSE(Common::save_save_data());
    EXPECT_FALSE(Common::save_save_data());
    EXPECT_TRUE(Common::cheat_room_enabled());
    EXPECT_EQ(read_text(save_path()), old);
    const auto prints = texts('p');
    EXPECT_EQ(std::count(prints.begin(), prints.end(), "aborting save-data saving due to cheat-room enabled\n"), 2);
}

// A data folder missing at the start is made and saved in, as on a first start. One that is there
// but cannot be opened then (no read permission: the game can reach its save but cannot take its
// lock) gives no claim: the save is read, saving is off for the run with the reason on the main
// page, and the file is never written, not once the folder can be opened again either.
TEST_F(CommonSaveTest, a_data_folder_missing_at_the_start_is_made_and_one_that_cannot_be_opened_is_not_written)
{
    std::filesystem::remove_all(data_dir());
    EXPECT_FALSE(Common::load_save_data());
    EXPECT_EQ(Common::save_off_reason(), nullptr);
    EXPECT_TRUE(Common::save_save_data());
    EXPECT_TRUE(std::filesystem::exists(save_path()));

    Common::reset_state();
    // A root test looks as another user, who must pass through every folder down to the data folder:
    // its own then lies where every user may (not under a temporary folder only its user enters).
    const bool as_root = ::geteuid() == 0;
    const std::string under = as_root ? test::temp_folder_others_reach() : "";
    if (as_root && under.empty())
        GTEST_SKIP() << "no temporary folder another user may pass through";
    test::TempDir reached("tarnel-io", under);
    ASSERT_FALSE(reached.path.empty());
    setenv("XDG_DATA_HOME", reached.path.c_str(), 1);
    const std::string data = reached / "hollow-skyline", save = data + "/savedata.tc";
    std::filesystem::create_directories(data);
    const std::string kept = save_text("    version:n = 486\n    profile\n    {\n        energy:n = 3333\n    }\n");
    write_bytes(save, kept);
    // Reached and written, not listed nor opened.
    ::chmod(reached.path.c_str(), 0711);
    ::chmod(save.c_str(), 0644);
    ::chmod(data.c_str(), 0333);
    if (as_root) {
        ASSERT_EQ(::seteuid(65534), 0);
    }
    forget();
    const bool read = Common::load_save_data();
    const i32 energy = Common::current_profile().energy;
    const bool saved = Common::save_save_data();
    if (as_root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    ::chmod(data.c_str(), 0755);
    ::chmod(reached.path.c_str(), 0700);
    EXPECT_TRUE(read);
    EXPECT_EQ(energy, 3333);
    EXPECT_FALSE(saved);
    const std::string why = "the data folder \"" + data +
                            "\" could not be opened when the game started (Permission denied), so the game cannot "
                            "take its lock there: start the game again to save";
    const char* reason = Common::save_off_reason();
    EXPECT_EQ(std::string(reason != nullptr ? reason : "(saving on)"), why);
    EXPECT_EQ(Common::save_pending_reason(), nullptr);
    ASSERT_NE(vesk::save_notice(), nullptr);
    EXPECT_EQ(std::string(vesk::save_notice()), "Playing without saving: " + why);
    Common::current_profile().energy = 4000;
    EXPECT_FALSE(Common::save_save_data());
    EXPECT_EQ(read_text(save), kept);
    EXPECT_TRUE(texts('E').empty()) << ::testing::PrintToString(texts('E'));
}

TEST_F(CommonSaveTest, without_a_usable_data_folder_nothing_is_saved_anywhere)
{
    struct Case {
        const char* what;
        void (*make)(const std::string& dir);
        const char* says;
    };
    const Case cases[] = {
        {"a file where the folders would go",
         [](const std::string& d) {
             write_bytes(d + "/not-a-folder", "x");
             setenv("XDG_DATA_HOME", (d + "/not-a-folder").c_str(), 1);
         },
         "cannot be made"},
        {"a file in the data folder's place",
         [](const std::string& d) {
             write_bytes(d + "/xdg/hollow-skyline", "x");
             setenv("XDG_DATA_HOME", (d + "/xdg").c_str(), 1);
         },
         "cannot be made"},
        {"neither XDG_DATA_HOME nor HOME",
         [](const std::string&) {
             unsetenv("XDG_DATA_HOME");
             unsetenv("HOME");
         },
         "there is no data folder"},
    };
    const char* home = std::getenv("HOME");
    const std::string old_home = home ? home : "";
    const std::string cwd = std::filesystem::current_path().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string work = dir / c.what;
        std::filesystem::create_directories(work + "/cwd");
        c.make(work);
        std::filesystem::current_path(work + "/cwd");
        Common::reset_state();
        forget();
        Common::load_save_data();
        Common::new_profile();
        const bool saved = Common::save_save_data();
        Common::report_save_off("main menu");
        std::filesystem::current_path(cwd);
        if (home)
            setenv("HOME", old_home.c_str(), 1);
        EXPECT_FALSE(saved);
        EXPECT_TRUE(files_in(work + "/cwd").empty());
        EXPECT_STREQ(Common::save_file_path(), "");
        // Said at start and on the main menu, not at each save point.
        const auto warnings = texts('W');
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_EQ(warnings[0].rfind("start: playing without saving, ", 0), 0u) << warnings[0];
        EXPECT_EQ(warnings[1].rfind("main menu: playing without saving, ", 0), 0u) << warnings[1];
        EXPECT_NE(warnings[0].find(c.says), std::string::npos) << warnings[0];
        EXPECT_TRUE(texts('E').empty());
    }
}

// A save of four profiles with their worlds, as the game writes it.
std::string four_profile_save()
{
    Common::load_save_data();
    for (int i = 0; i < 4; ++i) {
        Common::new_profile();
        Common::ensure_world();
        Common::current_profile().energy = 100 + i;
    }
    EXPECT_TRUE(Common::save_save_data());
    return read_text(Common::save_file_path());
}

TEST_F(CommonSaveTest, a_save_cut_anywhere_or_off_by_a_brace_is_set_aside_whole_and_never_overwritten)
{
    const std::string whole = four_profile_save();
    ASSERT_EQ(Common::profile_count(), 4u);
    ASSERT_GT(whole.size(), 2000u);
    // Cuts all through the file and at each of its last bytes before the closing brace; one
    // brace more, one brace less.
    std::vector<std::string> damaged;
    const size_t last = whole.rfind('}');
    for (size_t cut = 0; cut < last; cut += whole.size() / 37)
        damaged.push_back(whole.substr(0, cut));
    for (size_t cut = last - 8; cut < last; ++cut)
        damaged.push_back(whole.substr(0, cut));
    const size_t profile = whole.find("    profile\n    {\n");
    ASSERT_NE(profile, std::string::npos);
    damaged.push_back(whole.substr(0, profile) + "    {\n" + whole.substr(profile));
    const size_t closing = whole.find("    }\n", profile);
    damaged.push_back(whole.substr(0, closing) + whole.substr(closing + 6));
    ASSERT_GT(damaged.size(), 40u);

    std::set<std::string> kept;
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text.size());
        write_save(text);
        forget();
        Common::load_save_data();
        // The game on defaults: not one profile of the damaged file.
        EXPECT_EQ(Common::profile_count(), 0u);
        EXPECT_FALSE(std::filesystem::exists(save_path()));
        EXPECT_TRUE(logged('W', "cannot be used, set aside as"));
        // The game saves as it starts: a new file, never over a copy.
        Common::new_profile();
        ASSERT_TRUE(Common::save_save_data());
        kept.insert(text);
    }
    std::set<std::string> copies;
    for (const std::string& name : files_in(data_dir()))
        if (name.rfind("savedata.tc.bad-", 0) == 0)
            copies.insert(read_text(data_dir() + "/" + name));
    EXPECT_EQ(copies, kept);
    // Every file the game writes reads back whole.
    write_save(whole);
    forget();
    Common::load_save_data();
    EXPECT_EQ(Common::profile_count(), 4u);
    EXPECT_TRUE(texts('W').empty());
}

TEST_F(CommonSaveTest, links_and_odd_files_change_nothing_outside_the_data_folder)
{
    const std::string outside = dir / "outside.tc";
    const std::string theirs = save_text("    version:n = 486\n    profile\n    {\n        energy:n = 31\n    }\n");
    struct Case {
        const char* what;
        std::function<void(const std::string& save)> make;
        u32 profiles;   // read from the file
        bool set_aside; // the save's name was set aside at the load
    };
    const Case cases[] = {
        {"a save that links out of the folder",
         [&](const std::string& p) { std::filesystem::create_symlink(outside, p); }, 0, true},
        {"a save that links inside it",
         [&](const std::string& p) {
             write_bytes(data_dir() + "/real.tc", theirs);
             std::filesystem::create_symlink("real.tc", p);
         },
         1, false},
        {"a temporary that links out of the folder",
         [&](const std::string& p) { std::filesystem::create_symlink(outside, p + ".tmp"); }, 0, false},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, 0, true},
        {"a folder", [](const std::string& p) { std::filesystem::create_directories(p + "/x"); }, 0, true},
        {"a 20 MB file", [](const std::string& p) { write_bytes(p, std::string(20u << 20, ' ')); }, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row a new start: the folder's lock goes with it.
        Common::reset_state();
        std::filesystem::remove_all(data_dir());
        std::filesystem::create_directories(data_dir());
        write_bytes(outside, theirs);
        c.make(save_path());
        Common::load_save_data();
        EXPECT_EQ(Common::profile_count(), c.profiles);
        bool aside = false;
        for (const std::string& name : files_in(data_dir()))
            aside = aside || name.rfind("savedata.tc.bad-", 0) == 0;
        EXPECT_EQ(aside, c.set_aside);
        Common::new_profile();
        ASSERT_TRUE(Common::save_save_data());
        // A temporary that links somewhere while the game runs is never followed either.
        std::filesystem::create_symlink(outside, save_path() + ".tmp");
        ASSERT_TRUE(Common::save_save_data());
        EXPECT_EQ(read_text(outside), theirs);
        EXPECT_NE(read_text(save_path()).find("vesk_SaveData"), std::string::npos);
        EXPECT_EQ(std::filesystem::is_symlink(save_path()), c.profiles == 1);
    }
    // A link out of the folder made while the game runs: a plain file takes its place.
    std::filesystem::remove(save_path());
    std::filesystem::create_symlink(outside, save_path());
    forget();
    ASSERT_TRUE(Common::save_save_data());
    EXPECT_TRUE(logged('W', "outside its folder: not followed, a plain file takes its place"));
    EXPECT_FALSE(std::filesystem::is_symlink(save_path()));
    EXPECT_EQ(read_text(outside), theirs);
}

TEST_F(CommonSaveTest, the_standard_generator_state_draws_its_reference_values)
{
    u8 bytes[32] = {};
    ASSERT_EQ(core::StringUtil::base64_decode("2CTKDNVauhFF0Nrystdd2e4RcI8f/3j8//2TNw==", 32, bytes), 28u);
    Random rng;
    rng.set_state(bytes);
    EXPECT_EQ(state_text(rng), "2CTKDNVauhFF0Nrystdd2e4RcI8f/3j8//2TNw==");
    EXPECT_EQ(draws(rng, 3), (std::vector<u32>{2545341989u, 981918433u, 3715302833u}));
    Random engine;
    engine.seed(3436);
    EXPECT_EQ(draws(engine, 3), (std::vector<u32>{0x6549487Eu, 0x92B7F60Cu, 0x0E537ABCu}));
}

TEST_F(CommonSaveTest, generators_travel_through_the_file_and_continue)
{
    Common::load_save_data();
    ASSERT_EQ(Common::new_profile(), 0);
    ASSERT_EQ(Common::new_profile(), 1);
    ASSERT_TRUE(Common::save_save_data());
    EXPECT_EQ(std::string(Common::save_data().profile[0].mat_rng_state.c_str()),
              "fs8AHYBjV9xD60GFGlCK9q++rd6+uq3eqqqqqg==");
    EXPECT_EQ(std::string(Common::save_data().profile[0].chip_rng_state.c_str()),
              "YN3N2qnbx9vRwX+2JaqZDK++rd6+uq3eqqqqqg==");

    for (u32 i = 0; i < 5; ++i)
        Common::material_rng(1).next_u32();
    Common::chip_rng(0).next_u32();
    const auto mat = draws(Common::material_rng(1), 4);
    const auto chip = draws(Common::chip_rng(0), 4);
    ASSERT_TRUE(Common::save_save_data());
    Common::reset_state();
    Common::load_save_data();
    ASSERT_EQ(Common::profile_count(), 2u);
    EXPECT_EQ(draws(Common::material_rng(1), 4), mat);
    EXPECT_EQ(draws(Common::chip_rng(0), 4), chip);
}

TEST_F(CommonSaveTest, texts_that_are_no_state_reseed_the_generator_with_a_warning)
{
    Random fresh;
    fresh.seed(Common::MaterialSeed);
    u8 zero_status[28] = {};
    const u32 params[3] = {core::TinyMT32::Mat1, core::TinyMT32::Mat2, core::TinyMT32::TMat};
    std::memcpy(zero_status + 16, params, 12);
    Array<char> zero_text;
    core::StringUtil::base64_encode(zero_status, 28, &zero_text);
    const std::string texts_in[] = {
        "",                                             // empty
        "fs8AHYBjV9xD",                                 // short
        "fs8AHYBjV9xD60GFGlCK9q++rd6+uq3eqqqqqgA",      // 29 bytes
        "fs8AHYBjV9xD60GFGlCK9q++rd6+uq3eqqqqqgAAAAAA", // 44 characters
        "2CTKDNVauhFF0Nrystdd2e4RcI8f/3j8//2TNw==",     // foreign parameters
        zero_text.c_str(),                              // all-zero status
    };
    for (const std::string& t : texts_in) {
        SCOPED_TRACE(t);
        write_save(save_text("    version:n = 486\n    profile\n    {\n        mat_rng_state:s = \"" + t +
                             "\"\n        chip_rng_state:s = \"YN3N2qnbx9vRwX+2JaqZDK++rd6+uq3eqqqqqg==\"\n    }\n"));
        forget();
        asserts.reset();
        Common::load_save_data();
        EXPECT_EQ(state_text(Common::material_rng(0)), state_text(fresh));
        EXPECT_TRUE(logged('W', "profile 0: mat_rng_state"));
        EXPECT_FALSE(logged('W', "chip_rng_state"));
        EXPECT_TRUE(asserts.expressions.empty());
    }
}

} // namespace
} // namespace tarnel::test
