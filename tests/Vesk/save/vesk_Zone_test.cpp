// The zone record: its text, names cut to their capacity, the reader of one zone file in either
// configuration format, and zone files listed in one order on every machine.
#include "Vesk/save/vesk_DataTestSupport.h"

#include "Core/io/io_FileSystemHDD.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using vesk::Zone;

class ZoneTest : public GameDataTest {
protected:
    TempDir dir;

    std::string write(const char* name, const std::string& text) const
    {
        const std::string path = dir / name;
        write_bytes(path, text);
        return path;
    }
    static std::string zone_text(const char* uid, const char* package)
    {
        return std::string("vesk_Zone\n{\n    uid:s = \"") + uid + "\"\n    main_package:s = \"" + package + "\"\n}\n";
    }
};

TEST_F(ZoneTest, a_zone_writes_five_lines_and_reads_them_back)
{
    Zone zone;
    zone.defaults();
    EXPECT_EQ(zone.uid, ShortName(""));
    EXPECT_EQ(block_of(zone), zone_text("", ""));

    zone.uid = "desert";
    zone.main_package = "zone-desert";
    const std::string path = dir / "zone-desert.tc";
    ASSERT_TRUE(zone.save_as_text(path.c_str()));
    EXPECT_EQ(read_bytes(path), zone_text("desert", "zone-desert"));

    Zone back;
    ASSERT_TRUE(vesk::load_zone(back, path.c_str()));
    EXPECT_EQ(back.uid, zone.uid);
    EXPECT_EQ(back.main_package, zone.main_package);

    // Longer names keep their first 27 characters.
    ASSERT_TRUE(load_block(back, zone_text("abcdefghijklmnopqrstuvwxyz0123", "package-name-longer-than-it-may-be")));
    EXPECT_STREQ(back.uid.c_str(), "abcdefghijklmnopqrstuvwxyz0");
    EXPECT_STREQ(back.main_package.c_str(), "package-name-longer-than-it");
}

TEST_F(ZoneTest, the_text_form_and_the_converted_binary_form_read_equal)
{
    // A text file named like a binary one: the format is told by the content.
    const std::string text_path = write("zone-a.tcb", zone_text("alps", "zone-alps"));
    const std::string binary_path = dir / "zone-b.tcb";
    const std::string command =
        std::string("\"") + TARNEL_TCCONV_EXE + "\" \"" + text_path + "\" \"" + binary_path + "\" > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_NE(read_bytes(binary_path), read_bytes(text_path));

    Zone a, b;
    ASSERT_TRUE(vesk::load_zone(a, text_path.c_str()));
    ASSERT_TRUE(vesk::load_zone(b, binary_path.c_str()));
    EXPECT_EQ(a.uid, ShortName("alps"));
    EXPECT_EQ(a.uid, b.uid);
    EXPECT_EQ(a.main_package, ShortName("zone-alps"));
    EXPECT_EQ(a.main_package, b.main_package);
}

// Every zone file that opens but gives no usable zone is refused by name, with the reason the
// main page tells: cut short, emptied or with a byte flipped (in either configuration format),
// another block, no uid, no package. A file that does not open is passed over without a word.
TEST_F(ZoneTest, a_zone_file_cut_emptied_flipped_or_incomplete_is_refused_by_name)
{
    const std::string text = zone_text("t2", "Zone-T2");
    const std::string text_path = write("zone-text.tcb", text), binary_path = dir / "zone-binary.tcb";
    const std::string command =
        std::string("\"") + TARNEL_TCCONV_EXE + "\" \"" + text_path + "\" \"" + binary_path + "\" > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string binary = read_bytes(binary_path);
    ASSERT_GT(binary.size(), 20u);
    const auto flipped = [](std::string bytes, size_t at) {
        bytes[at] = char(bytes[at] ^ 0x5A);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* says; // nullptr: the zone loads
        const char* why;
    };
    const char* const no_uid = "missing zone-uid, ignoring zone-config \"";
    const char* const no_package = "missing main_package, ignoring zone-config \"";
    const char* const unread = "cannot read zone-config \"";
    const char* const unreadable = "cannot be read as a zone";
    const Case cases[] = {
        {"zone-valid.tcb", binary, nullptr, nullptr},
        {"zone-valid-text.tcb", text, nullptr, nullptr},
        {"zone-empty.tcb", "", unread, unreadable},
        {"zone-cut.tcb", binary.substr(0, binary.size() / 2), unread, unreadable},
        {"zone-cut-by-one.tcb", binary.substr(0, binary.size() - 1), unread, unreadable},
        {"zone-flipped-signature.tcb", flipped(binary, 0), unread, unreadable},
        {"zone-flipped-count.tcb", flipped(binary, 16), unread, unreadable},
        // Cut before its closing brace: the uid it holds is not taken.
        {"zone-cut-text.tcb", text.substr(0, text.size() - 2), unread, unreadable},
        {"zone-uid-empty.tcb", "vesk_Zone\n{\n    uid:s = \"\"\n    main_package:s = \"p\"\n}\n", no_uid,
         "names no zone"},
        {"zone-nouid.tcb", "vesk_Zone\n{\n    main_package:s = \"p\"\n}\n", no_uid, "names no zone"},
        {"zone-nopackage.tcb", "vesk_Zone\n{\n    uid:s = \"x\"\n}\n", no_package, "names no package for its zone"},
        {"zone-other.tcb", "vesk_Level\n{\n    uid:s = \"x\"\n}\n", unread, unreadable},
        {"zone-broken.tcb", "vesk_Zone\n{\n    uid:s = \"x\"\n}\n}\n", unread, unreadable},
        {"zone-bytes.tcb", "\x01\x02\xff zz", unread, unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        Zone zone;
        zone.uid = "stale";
        const char* why = "unset";
        forget();
        const bool loaded = vesk::load_zone(zone, path.c_str(), &why);
        if (c.says == nullptr) {
            EXPECT_TRUE(loaded);
            EXPECT_EQ(why, nullptr);
            EXPECT_EQ(zone.uid, ShortName("t2"));
            EXPECT_EQ(zone.main_package, ShortName("Zone-T2"));
            EXPECT_FALSE(logged('E', path));
            continue;
        }
        EXPECT_FALSE(loaded);
        ASSERT_NE(why, nullptr);
        EXPECT_STREQ(why, c.why);
        EXPECT_TRUE(zone.uid.is_empty());
        EXPECT_TRUE(logged('E', std::string(c.says) + path + "\""));
    }
    // Cut inside the binary form's 16-byte header: said with the file's own size.
    for (size_t n = 4; n <= 12; ++n) {
        SCOPED_TRACE(n);
        const std::string path = write("zone-header-cut.tcb", binary.substr(0, n));
        Zone zone;
        const char* why = nullptr;
        forget();
        EXPECT_FALSE(vesk::load_zone(zone, path.c_str(), &why));
        EXPECT_STREQ(why, unreadable);
        EXPECT_TRUE(logged('E', path + ": file of " + std::to_string(n) + " bytes is shorter than the 16-byte header"));
    }
    // A file that does not open is passed over.
    Zone zone;
    const char* why = "unset";
    forget();
    EXPECT_FALSE(vesk::load_zone(zone, (dir / "zone-missing.tcb").c_str(), &why));
    EXPECT_EQ(why, nullptr);
    EXPECT_FALSE(logged('E', "zone-config"));
}

TEST_F(ZoneTest, zone_files_list_in_name_order_whatever_order_they_were_made_in)
{
    for (const char* name : {"zone-c.tcb", "zone-a.tcb", "other.tcb", "zone-b.tcb", "zone-B.tcb"})
        write(name, zone_text(name, "p"));
    for (const char* name : {"zz", "za", "zm"})
        write_bytes(dir / (std::string(name) + "/keep"), "");
    io::FileSystemHDD fs;
    io::NameList names;
    ASSERT_TRUE(fs.list_files((dir / "zone*.tcb").c_str(), &names));
    std::vector<std::string> got;
    for (const Array<char>& n : names)
        got.push_back(n.c_str());
    const std::vector<std::string> want = {dir / "zone-B.tcb", dir / "zone-a.tcb", dir / "zone-b.tcb",
                                           dir / "zone-c.tcb"};
    EXPECT_EQ(got, want);

    ASSERT_TRUE(fs.list_dirs((dir / "z*").c_str(), &names));
    got.clear();
    for (const Array<char>& n : names)
        got.push_back(n.c_str());
    EXPECT_EQ(got, (std::vector<std::string>{dir / "za", dir / "zm", dir / "zz"}));

    // Two zones of one uid: the first listed is the one a lookup by uid meets first.
    write("zone-d.tcb", zone_text("zone-a.tcb", "second"));
    ASSERT_TRUE(fs.list_files((dir / "zone-*.tcb").c_str(), &names));
    std::vector<Zone> zones;
    for (const Array<char>& n : names) {
        Zone z;
        if (vesk::load_zone(z, n.c_str()))
            zones.push_back(z);
    }
    ASSERT_EQ(zones.size(), 5u);
    for (const Zone& z : zones)
        if (z.uid == ShortName("zone-a.tcb")) {
            EXPECT_EQ(z.main_package, ShortName("p"));
            break;
        }
}

} // namespace
} // namespace tarnel::test
