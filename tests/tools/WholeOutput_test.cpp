// Every content tool writes its output whole or not at all: on a device that is full, on a file
// system that fills up (the writer's fault seam, and a small tmpfs where the test may mount one)
// and converting a file in place, a failed write exits 1 with the reason, leaves no output, no
// temporary and the input as it was; so does a failed write of what a tool prints on standard
// output. Also the WAV reader's extensible header and its refusals.
#include "tools/WavFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if !defined(TARNEL_PKG_EXE) || !defined(TARNEL_TARC_EXE) || !defined(TARNEL_TCCONV_EXE) || \
    !defined(TARNEL_TONEGEN_EXE) || !defined(TARNEL_OGGENC_EXE) || !defined(TARNEL_FONTPACK_EXE)
#error "the build names the tools"
#endif

namespace {

namespace fs = std::filesystem;


std::string read_bytes(const fs::path& path)
{
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

std::set<std::string> names_in(const fs::path& dir)
{
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One run of a tool: {output} in args stands for the output path, {input} for the one input
// file (a copy in the work folder, so that it can be converted in place).
struct ToolCase {
    const char* tool;
    const char* exe;
    const char* args;
    const char* input; // file in the work folder that args reads
};

const ToolCase kCases[] = {
    {"tarc", TARNEL_TARC_EXE, "pack folder {output}", "folder/a.txt"},
    {"pkg", TARNEL_PKG_EXE, "build {output} {input}", "blob.list"},
    {"tcconv", TARNEL_TCCONV_EXE, "{input} {output}", "good.tc"},
    {"tonegen", TARNEL_TONEGEN_EXE, "{input} {output}", "beep.tone"},
    {"oggenc", TARNEL_OGGENC_EXE, "{input} {output}", "beep.wav"},
    {"fontpack", TARNEL_FONTPACK_EXE, "{input} {output}", "sans.ttf"},
};

class WholeOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = tarnel::test::make_temp_folder("tool-output-test");
        work = dir / "work";
        fs::create_directories(work / "folder");
        std::ofstream(work / "folder" / "a.txt") << "alpha\n";
        std::ofstream(work / "good.tc") << "config { video { width = 640 } }\n";
        std::ofstream(work / "blob.list") << "Blob one folder/a.txt version=1\n";
        std::ofstream(work / "beep.tone") << "tone 0.05 440\n";
        fs::copy_file(kSans, work / "sans.ttf");
        ASSERT_EQ(run(TARNEL_TONEGEN_EXE, "beep.tone beep.wav").code, 0);
    }
    void TearDown() override
    {
        if (mounted)
            ::umount(mount_point.c_str());
        fs::remove_all(dir);
    }

    struct Run {
        int code = -1;
        std::string err;
    };
    // Standard output goes to out.txt in the test's folder, or to stdout_to when one is given.
    Run run(const char* exe, const std::string& args, const std::string& env = "",
            const std::string& stdout_to = "") const
    {
        const std::string out = stdout_to.empty() ? (dir / "out.txt").string() : stdout_to;
        const std::string command = "cd '" + work.string() + "' && " + env + " '" + exe + "' " + args + " > '" + out +
                                    "' 2> '" + (dir / "err.txt").string() + "' < /dev/null";
        const int status = std::system(command.c_str());
        Run r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = read_bytes(dir / "err.txt");
        return r;
    }
    static std::string args_of(const ToolCase& c, const std::string& output)
    {
        std::string args = c.args;
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{output}", output}, {"{input}", c.input}})
            if (const size_t at = args.find(key); at != std::string::npos)
                args.replace(at, key.size(), value);
        return args;
    }

    fs::path dir, work, mount_point;
    bool mounted = false;
};

TEST_F(WholeOutput, every_tool_writes_its_output_whole_and_leaves_no_temporary)
{
    const std::set<std::string> before = names_in(work);
    for (const ToolCase& c : kCases) {
        const Run r = run(c.exe, args_of(c, "result.out"));
        EXPECT_EQ(r.code, 0) << c.tool << ": " << r.err;
        EXPECT_GT(fs::file_size(work / "result.out"), 0u) << c.tool;
        std::set<std::string> after = names_in(work);
        after.erase("result.out");
        EXPECT_EQ(after, before) << c.tool << " left something beside its output";
        fs::remove(work / "result.out");
    }
}

TEST_F(WholeOutput, a_full_device_fails_the_write_with_exit_1)
{
    for (const ToolCase& c : kCases) {
        const Run r = run(c.exe, args_of(c, "/dev/full"));
        EXPECT_EQ(r.code, 1) << c.tool << ": " << r.err;
        EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << c.tool << ": " << r.err;
    }
}

// What a tool prints on standard output (a listing, the line that sums up its work, the help and
// the version line) is checked to its end: to a full device the run fails with the reason.
TEST_F(WholeOutput, printing_to_a_full_device_fails_with_exit_1)
{
    ASSERT_EQ(run(TARNEL_TARC_EXE, "pack folder listed.tarc").code, 0);
    ASSERT_EQ(run(TARNEL_PKG_EXE, "build listed.tp2 blob.list").code, 0);
    struct Printing {
        const char* tool;
        const char* exe;
        const char* args;
    };
    const Printing cases[] = {
        {"tarc", TARNEL_TARC_EXE, "list listed.tarc"},
        {"tarc", TARNEL_TARC_EXE, "pack folder packed.tarc"},
        {"tarc", TARNEL_TARC_EXE, "--help"},
        {"pkg", TARNEL_PKG_EXE, "list listed.tp2"},
        {"pkg", TARNEL_PKG_EXE, "build built.tp2 blob.list"},
        {"pkg", TARNEL_PKG_EXE, "--version"},
        {"tcconv", TARNEL_TCCONV_EXE, "good.tc"},
        {"tcconv", TARNEL_TCCONV_EXE, "-h"},
        {"tonegen", TARNEL_TONEGEN_EXE, "beep.tone made.wav"},
        {"tonegen", TARNEL_TONEGEN_EXE, "--help"},
        {"oggenc", TARNEL_OGGENC_EXE, "beep.wav made.ogg"},
        {"oggenc", TARNEL_OGGENC_EXE, "--version"},
        {"fontpack", TARNEL_FONTPACK_EXE, "sans.ttf made.font"},
        {"fontpack", TARNEL_FONTPACK_EXE, "--help"},
    };
    for (const Printing& c : cases) {
        const Run printed = run(c.exe, c.args);
        ASSERT_EQ(printed.code, 0) << c.tool << " " << c.args << ": " << printed.err;
        EXPECT_FALSE(read_bytes(dir / "out.txt").empty()) << c.tool << " " << c.args;
        const Run full = run(c.exe, c.args, "", "/dev/full");
        EXPECT_EQ(full.code, 1) << c.tool << " " << c.args << ": " << full.err;
        EXPECT_EQ(full.err.rfind(std::string(c.tool) + ": ", 0), 0u) << c.tool << " " << c.args << ": " << full.err;
        EXPECT_NE(full.err.find(std::strerror(ENOSPC)), std::string::npos)
            << c.tool << " " << c.args << ": " << full.err;
    }
}

// The seam fails every write after the first n bytes of the run: nothing at all, a few bytes
// (a header), and all but the last byte.
TEST_F(WholeOutput, a_file_system_that_fills_up_leaves_no_output_and_no_temporary)
{
    const std::set<std::string> before = names_in(work);
    for (const ToolCase& c : kCases) {
        ASSERT_EQ(run(c.exe, args_of(c, "result.out")).code, 0) << c.tool;
        const uintmax_t size = fs::file_size(work / "result.out");
        fs::remove(work / "result.out");
        for (const std::string& limit : {std::string("0"), std::string("7"), std::to_string(size - 1)}) {
            const Run r = run(c.exe, args_of(c, "result.out"), "TARNEL_TOOL_WRITE_LIMIT=" + limit);
            EXPECT_EQ(r.code, 1) << c.tool << " limit " << limit << ": " << r.err;
            EXPECT_NE(r.err.find("cannot write"), std::string::npos) << c.tool << ": " << r.err;
            EXPECT_EQ(names_in(work), before) << c.tool << " limit " << limit;
        }
    }
}

TEST_F(WholeOutput, a_failed_conversion_in_place_leaves_the_input_intact)
{
    for (const ToolCase& c : kCases) {
        if (std::string(c.tool) == "tarc")
            continue; // its input is a folder
        const std::string original = read_bytes(work / c.input);
        const Run r = run(c.exe, args_of(c, c.input), "TARNEL_TOOL_WRITE_LIMIT=10");
        EXPECT_EQ(r.code, 1) << c.tool << ": " << r.err;
        EXPECT_EQ(read_bytes(work / c.input), original) << c.tool << " damaged its input";
    }
    // And done for real, the conversion replaces its input; through a link, the file it names.
    ASSERT_EQ(run(TARNEL_TCCONV_EXE, "good.tc good.tc").code, 0);
    EXPECT_NE(read_bytes(work / "good.tc").find("width"), std::string::npos);
    fs::create_symlink("good.tc", work / "link.tc");
    ASSERT_EQ(run(TARNEL_TCCONV_EXE, "good.tc link.tc").code, 0);
    EXPECT_TRUE(fs::is_symlink(work / "link.tc"));
    EXPECT_NE(read_bytes(work / "good.tc").find("width"), std::string::npos);
}

// A real full file system where the test may mount one (as root, as in CI); skipped elsewhere.
TEST_F(WholeOutput, a_small_tmpfs_that_fills_up)
{
    mount_point = dir / "small";
    fs::create_directories(mount_point);
    if (::geteuid() != 0 || ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    mounted = true;
    // Fill it to the last block, then every tool's output must fail to fit.
    std::ofstream(mount_point / "filler", std::ios::binary) << std::string(64 * 1024, 'x');
    for (const ToolCase& c : kCases) {
        const Run r = run(c.exe, args_of(c, (mount_point / "result.out").string()));
        EXPECT_EQ(r.code, 1) << c.tool << ": " << r.err;
        EXPECT_EQ(names_in(mount_point), std::set<std::string>{"filler"}) << c.tool;
    }
}

std::string wav_bytes(u16 tag, u16 channels, u16 bits, u16 sub_tag = 1, u16 valid_bits = 0)
{
    std::string b;
    const auto u16v = [&b](unsigned v) { b += char(v & 0xFF), b += char(v >> 8 & 0xFF); };
    const auto u32v = [&](unsigned v) { u16v(v & 0xFFFF), u16v(v >> 16); };
    const bool extensible = tag == 0xFFFE;
    const unsigned block = channels * bits / 8;
    b += "RIFF";
    u32v(0);
    b += "WAVEfmt ";
    u32v(extensible ? 40 : 16);
    u16v(tag);
    u16v(channels);
    u32v(22050);
    u32v(22050 * block);
    u16v(block);
    u16v(bits);
    if (extensible) {
        u16v(22);
        u16v(valid_bits ? valid_bits : bits);
        u32v(3); // speaker mask
        u16v(sub_tag);
        const unsigned char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.append(reinterpret_cast<const char*>(tail), sizeof(tail));
    }
    b += "data";
    u32v(block * 4);
    b += std::string(block * 4, '\x01');
    return b;
}

TEST(WavReader, takes_pcm_in_the_extensible_header_and_names_what_it_refuses)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* refusal; // nullptr: read
    };
    const Case cases[] = {
        {"plain 16-bit stereo", wav_bytes(1, 2, 16), nullptr},
        {"extensible 16-bit stereo", wav_bytes(0xFFFE, 2, 16), nullptr},
        {"extensible 16-bit mono", wav_bytes(0xFFFE, 1, 16), nullptr},
        {"extensible 24-bit", wav_bytes(0xFFFE, 2, 24), "24-bit samples: only 16-bit samples are taken"},
        {"extensible 6 channels", wav_bytes(0xFFFE, 6, 16), "6 channels: only mono and stereo are taken"},
        {"extensible float", wav_bytes(0xFFFE, 2, 32, 3), "sub-format tag 0x0003: not uncompressed PCM"},
        {"extensible 12 valid bits", wav_bytes(0xFFFE, 2, 16, 1, 12), "12 valid bits in 16-bit samples"},
        {"plain float", wav_bytes(3, 2, 32), "format tag 0x0003: not uncompressed PCM"},
        {"plain 24-bit", wav_bytes(1, 2, 24), "24-bit samples"},
    };
    for (const Case& c : cases) {
        tarnel::tool::Wav wav;
        std::string why;
        const bool ok = tarnel::tool::read_wav(reinterpret_cast<const u8*>(c.bytes.data()), c.bytes.size(), &wav, &why);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(ok) << c.what << ": " << why;
            EXPECT_EQ(wav.samples.size(), size_t(4 * wav.channels)) << c.what;
        } else {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_NE(why.find(c.refusal), std::string::npos) << c.what << ": " << why;
        }
    }
}

} // namespace
