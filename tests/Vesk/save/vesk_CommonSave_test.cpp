// The save file: where it lives, versions, files set aside rather than overwritten, the atomic
// replace under injected faults, the cheat room, and the generators carried through the file.
#include "Vesk/save/vesk_CommonTestSupport.h"

#include "Core/base/StringUtil.h"

#include <cerrno>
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
    Common::load_save_data();
    EXPECT_EQ(Common::profile_count(), 0u);
    EXPECT_EQ(Common::save_data().version, 0);
    EXPECT_EQ(std::string(Common::save_file_path()), save_path());

    struct Case {
        i32 version;
        bool read;
    } cases[] = {{0, false}, {482, false}, {-5, false}, {483, true}, {486, true}, {999, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::filesystem::remove_all(data_dir());
        const std::string text = save_text("    version:n = " + std::to_string(c.version) +
                                           "\n    cur_profile_i:n = 0\n    profile\n    {\n"
                                           "        energy:n = 77\n    }\n");
        write_save(text);
        Common::load_save_data();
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
        Common::load_save_data();
        EXPECT_EQ(Common::profile_count(), 0u);
        EXPECT_FALSE(std::filesystem::exists(save_path()));
        for (const std::string& name : files_in(data_dir()))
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

// Fault injection: the step that fails, and for writes the call number.
struct Fault {
    const char* call;
    int nth;
};
Fault g_fault{};
int g_writes = 0;

int fail_open(const char* path) { return std::string(g_fault.call) == "open" ? (errno = EACCES, -1) : io::default_replace_file_calls().open(path); }
long short_write(int fd, const void* bytes, size_t size)
{
    ++g_writes;
    if (std::string(g_fault.call) == "write" && g_writes == g_fault.nth) {
        errno = ENOSPC;
        return -1;
    }
    return io::default_replace_file_calls().write(fd, bytes, size < 100 ? size : 100);
}
int fail_fsync(int fd) { return std::string(g_fault.call) == "fsync" ? (errno = EIO, -1) : io::default_replace_file_calls().fsync(fd); }
int fail_close(int fd)
{
    if (std::string(g_fault.call) == "close") {
        io::default_replace_file_calls().close(fd);
        errno = EIO;
        return -1;
    }
    return io::default_replace_file_calls().close(fd);
}
int fail_rename(const char* from, const char* to)
{
    return std::string(g_fault.call) == "rename" ? (errno = EXDEV, -1) : io::default_replace_file_calls().rename(from, to);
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
        io::replace_file_calls() = {&fail_open, &short_write, &fail_fsync, &fail_close, &fail_rename,
                                    io::default_replace_file_calls().unlink, io::default_replace_file_calls().open_dir};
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

TEST_F(CommonSaveTest, without_a_data_folder_the_working_folder_holds_the_file)
{
    write_bytes(dir / "not-a-folder", "x");
    setenv("XDG_DATA_HOME", (dir / "not-a-folder").c_str(), 1);
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path);
    Common::load_save_data();
    Common::new_profile();
    const bool saved = Common::save_save_data();
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(std::filesystem::exists(dir / "savedata.tc"));
    EXPECT_EQ(texts('W').size(), 1u);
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
        "",                                              // empty
        "fs8AHYBjV9xD",                                  // short
        "fs8AHYBjV9xD60GFGlCK9q++rd6+uq3eqqqqqgA",       // 29 bytes
        "fs8AHYBjV9xD60GFGlCK9q++rd6+uq3eqqqqqgAAAAAA",  // 44 characters
        "2CTKDNVauhFF0Nrystdd2e4RcI8f/3j8//2TNw==",      // foreign parameters
        zero_text.c_str(),                               // all-zero status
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
