// What the game makes of files from outside that are not what it wrote: a save that includes
// another file, number fields it cannot read as numbers, documents that start with a UTF-8
// byte-order mark, a string table cut short, the log's name as a symbolic link out of its folder
// or a FIFO, a data folder the player left as a link elsewhere, a folder inside the game's as a
// link out. Each case: what the game says and what it keeps.
#include "Vesk/save/vesk_CommonTestSupport.h"

#include "Core/app/g_Localization.h"
#include "Core/base/OsServices.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/log_Outputs.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnel::test {
namespace {

namespace Common = vesk::Common;

const std::string kBom = "\xEF\xBB\xBF";

struct OutsideCase {
    const char* name;
    // Sets the case up in the data folder `data` (the folder XDG_DATA_HOME names) and runs what
    // the game does; "" when what it kept is right, else what is wrong.
    std::function<std::string(const std::string& data)> run;
    // What the game says (a warning or an error); "" for nothing said.
    const char* said;
};

std::string profile_save(const std::string& profile_lines)
{
    return save_text("    version:n = 486\n    profile\n    {\n" + profile_lines + "    }\n");
}

std::string load(const std::string& data, const std::string& text)
{
    write_bytes(data + "/hollow-skyline/savedata.tc", text);
    Common::load_save_data();
    return "";
}

std::string expect(bool ok, const std::string& why)
{
    return ok ? "" : why;
}

// A tree from the bytes through the configuration front, format recognised (the text reader
// refuses both documents).
bool front_reads(const std::string& bytes)
{
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    da::DataParser front;
    da::Tree tree;
    return front.parse_stream(&in, "doc", tree, da::DataParser::FormatDetect) && tree.root() != nullptr;
}

std::string table_text(Localization& loc, const char* key)
{
    if (!loc.select_locale("EN", nullptr))
        return "";
    const utf16_t* t = loc.get_string(key);
    std::string out;
    for (; t != nullptr && *t != 0; ++t)
        out += char(*t);
    return out;
}

// The log's file name in a state folder of its own under data, made (XDG_STATE_HOME names it).
// The test's own XDG_STATE_HOME while a case replaces it.
struct SavedState {
    bool had = false;
    std::string value;
} g_state_home;

std::string log_in_state_folder(const std::string& data)
{
    const char* old = std::getenv("XDG_STATE_HOME");
    g_state_home = {old != nullptr, old != nullptr ? old : ""};
    setenv("XDG_STATE_HOME", (data + "/state").c_str(), 1);
    std::filesystem::create_directories(data + "/state/hollow-skyline");
    char host[16];
    os::computer_name(host, sizeof(host));
    return data + "/state/hollow-skyline/Tarnel[" + host + "].log";
}

// One line through a file log of its own; whether its dated copy was written.
bool write_a_log_line()
{
    log::FileLogOutput out;
    out.open();
    out.enabled = true;
    out.note("ch", "a line\n");
    const bool dated = out._dated_file != nullptr;
    out.close();
    if (g_state_home.had)
        setenv("XDG_STATE_HOME", g_state_home.value.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    return dated;
}

const OutsideCase kCases[] = {
    {"a save that includes another file",
     [](const std::string& data) {
         write_bytes(data + "/hollow-skyline/other.tc", profile_save("        energy:n = 5000\n"));
         load(data, "#include \"other.tc\"\n");
         return expect(Common::profile_count() == 0, "the included file's profile was taken");
     },
     "a directive in a document that holds data only"},
    {"a save with a macro reference",
     [](const std::string& data) {
         load(data, profile_save("        energy:n = $(eval 1 + 1)\n"));
         return expect(Common::profile_count() == 0, "the macro was expanded");
     },
     "a $(...) reference in a document that holds data only"},
    {"nan in a number field",
     [](const std::string& data) {
         load(data, profile_save("        energy:n = nan\n        chip_capacity:n = 7\n"));
         return expect(Common::profile_count() == 1 && Common::current_profile().energy == 0 &&
                           Common::current_profile().chip_capacity == 7,
                       "the other fields were not kept");
     },
     "\"energy\" is not a number, using its default 0"},
    {"a hex number in a number field",
     [](const std::string& data) {
         load(data, profile_save("        chip_capacity:n = 0x10\n        energy:n = 12\n"));
         return expect(Common::current_profile().chip_capacity == 32 && Common::current_profile().energy == 12,
                       "the field is not its default or the other one was lost");
     },
     "\"chip_capacity\" is not a number, using its default 32"},
    {"the largest 32-bit energy",
     [](const std::string& data) {
         load(data, profile_save("        energy:n = 2147483647\n"));
         return expect(Common::current_profile().energy == 2147483647,
                       "energy " + std::to_string(Common::current_profile().energy));
     },
     ""},
    {"an energy beyond 32 bits",
     [](const std::string& data) {
         load(data, profile_save("        energy:n = 99999999999\n"));
         return expect(Common::current_profile().energy == 2147483647,
                       "energy " + std::to_string(Common::current_profile().energy));
     },
     "\"energy\" = 99999999999 is beyond the range of a 32-bit integer, held at 2147483647"},
    {"a save with a byte-order mark",
     [](const std::string& data) {
         load(data, kBom + profile_save("        energy:n = 77\n"));
         return expect(Common::profile_count() == 1 && Common::current_profile().energy == 77, "the save was not read");
     },
     ""},
    {"JSON with a byte-order mark and a line feed first",
     [](const std::string&) {
         return expect(front_reads(kBom + "\n  {\"a\": {\"b\": 1}}") && front_reads("\r\n{\"a\": {}}"),
                       "the front sent it to another reader");
     },
     ""},
    {"XML with a byte-order mark",
     [](const std::string&) {
         return expect(front_reads(kBom + "<?xml version=\"1.0\" ?>\n<a>\n</a>\n"), "the XML was refused");
     },
     ""},
    {"a string table with a byte-order mark",
     [](const std::string&) {
         Localization loc;
         const std::string t = kBom + "[Strings]\r\nIDI_STRINGCOUNT = 1\r\nA \"first\"\r\n";
         io::MemInputStream in(t.data(), u32(t.size()));
         return expect(loc.load_strings_from("EN", nullptr, &in, "bom.inf") && table_text(loc, "A") == "first",
                       "the table was not read");
     },
     ""},
    {"a string table cut short",
     [](const std::string&) {
         Localization loc;
         const std::string t = "[Strings]\nIDI_STRINGCOUNT = 5\nA \"one\"\nB \"two\"\n";
         io::MemInputStream in(t.data(), u32(t.size()));
         return expect(loc.load_strings_from("EN", nullptr, &in, "cut.inf") && table_text(loc, "B") == "two",
                       "what the table holds was not kept");
     },
     "cut.inf: 2 of the 5 entries IDI_STRINGCOUNT declares, the table is cut short"},
    {"the log's name as a link out of its folder",
     [](const std::string& data) {
         const std::string outside = data + "/outside.txt";
         write_bytes(outside, "kept\n");
         const std::string name = log_in_state_folder(data);
         ::symlink(outside.c_str(), name.c_str());
         write_a_log_line();
         return expect(read_bytes(outside) == "kept\n" && !std::filesystem::is_symlink(name) &&
                           read_bytes(name).find("a line") != std::string::npos,
                       "the link's target was written");
     },
     ""},
    {"the log's name as a FIFO",
     [](const std::string& data) {
         const std::string name = log_in_state_folder(data);
         ::mkfifo(name.c_str(), 0644);
         // Opened without waiting for a reader, refused, and the dated copy goes on.
         const bool dated = write_a_log_line();
         struct stat st {};
         return expect(dated && ::lstat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode),
                       "the FIFO was not passed over");
     },
     ""},
    {"a data folder left as a link to another disk",
     [](const std::string& data) {
         const std::string moved = data + "/other-disk";
         std::filesystem::create_directories(moved);
         std::filesystem::create_directories(data + "/linked");
         ::symlink(moved.c_str(), (data + "/linked/hollow-skyline").c_str());
         setenv("XDG_DATA_HOME", (data + "/linked").c_str(), 1);
         write_bytes(moved + "/savedata.tc", profile_save("        energy:n = 40\n"));
         Common::load_save_data();
         Common::current_profile().energy = 41;
         const bool saved = Common::save_save_data();
         setenv("XDG_DATA_HOME", data.c_str(), 1);
         return expect(saved && read_bytes(moved + "/savedata.tc").find("energy:n = 41") != std::string::npos &&
                           std::filesystem::is_symlink(data + "/linked/hollow-skyline"),
                       "the save was not written in the link's target");
     },
     ""},
    {"a folder inside the game's folders as a link out",
     [](const std::string& data) {
         const std::string outside = data + "/elsewhere", folder = data + "/cache/hollow-skyline";
         std::filesystem::create_directories(outside);
         std::filesystem::create_directories(data + "/cache");
         ::symlink(outside.c_str(), folder.c_str());
         const bool made = os::make_own_folder(folder.c_str());
         const bool written = io::replace_file((folder + "/gl-programs.bin").c_str(), "x", 1);
         return expect(!made && !written && files_in(outside).empty(), "a file was written through the link");
     },
     "the folder of"},
};

class OutsideInputs : public CommonTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsideInputs, are_refused_or_mended_with_a_word)
{
    const OutsideCase& c = GetParam();
    EXPECT_EQ(c.run(dir.path), "");
    if (c.said[0] != 0) {
        EXPECT_TRUE(logged('W', c.said) || logged('E', c.said)) << c.said;
    } else {
        // A profile the test wrote holds no generator states: the game seeds them afresh.
        std::string other;
        for (char level : {'W', 'E'})
            for (const std::string& t : texts(level))
                if (t.find("is no generator state") == std::string::npos)
                    other += t;
        EXPECT_EQ(other, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideInputs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OutsideCase>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

} // namespace
} // namespace tarnel::test
