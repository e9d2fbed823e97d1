// The content tools' command lines as a user meets them: help and version, usage errors (an
// unknown option named), bad input data and success, each with its exit code (0 done, 1 bad data
// with the reason on standard error, 2 a usage error) and the stream its words go to.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#if !defined(TARNEL_PKG_EXE) || !defined(TARNEL_TARC_EXE) || !defined(TARNEL_TCCONV_EXE) || \
    !defined(TARNEL_TONEGEN_EXE) || !defined(TARNEL_OGGENC_EXE) || !defined(TARNEL_FONTPACK_EXE)
#error "the build names the tools"
#endif

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

std::string read_text(const fs::path& path)
{
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

class ToolCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = tarnel::test::make_temp_folder("tool-cli-test");
        fs::create_directories(dir / "folder" / "sub");
        std::ofstream(dir / "folder" / "a.txt") << "alpha\n";
        std::ofstream(dir / "folder" / "sub" / "b.txt") << "beta\n";
        std::ofstream(dir / "good.tc") << "config { video { width = 640 } }\n";
        std::ofstream(dir / "garbage.bin") << "this is neither a package, an archive nor a { document";
        std::ofstream(dir / "blob.list") << "Blob one folder/a.txt version=1\n";
        std::ofstream(dir / "unclosed.xml") << "<?xml version=\"1.0\"?>\n<config a=\"1\" b=\"2";
        std::ofstream(dir / "text.xml") << "<?xml version=\"1.0\"?>\n<config>words</config>\n";
        std::ofstream(dir / "utf16.tc") << "\xff\xfe"
                                           "c\0o\0n\0f\0";
        std::ofstream(dir / "signed.tc") << "config { a:n = +5 b = +5 c:n = .5 }\n";
        std::ofstream(dir / "word.tc") << "config {\n  a:n = 1\n  b:n = zz\n}\n";
        std::ofstream(dir / "empty-number.tc") << "config { b:n = }\n";
        std::ofstream(dir / "garbage.tc") << "garbage\n";
        std::ofstream(dir / "-dash.tc") << "config { a = 1 }\n";
        std::ofstream(dir / "stray.tc") << "config { a = 1 }\nstray\n";
        std::ofstream(dir / "huge.tc") << "config {\n  b:n = 1e999\n}\n";
        std::ofstream(dir / "not-utf8.tc") << "config {\n  name:w = [[Al\xFF\xFEice]]\n}\n";
        std::ofstream(dir / "numbers.tc") << "config { i:n = inf n:n = 99999999999999999999 w = 123456789 }\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    ToolRun run(const char* exe, const std::string& args) const
    {
        const std::string command =
            "cd '" + dir.string() + "' && '" + exe + "' " + args + " > out.txt 2> err.txt < /dev/null";
        const int status = std::system(command.c_str());
        ToolRun r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read_text(dir / "out.txt");
        r.err = read_text(dir / "err.txt");
        return r;
    }

    fs::path dir;
};

struct Tool {
    const char* name;
    const char* exe;
};
const Tool kTools[] = {{"pkg", TARNEL_PKG_EXE},       {"tarc", TARNEL_TARC_EXE},
                       {"tcconv", TARNEL_TCCONV_EXE}, {"tonegen", TARNEL_TONEGEN_EXE},
                       {"oggenc", TARNEL_OGGENC_EXE}, {"fontpack", TARNEL_FONTPACK_EXE}};

const char* exe_of(const char* name)
{
    for (const Tool& t : kTools)
        if (std::string(t.name) == name)
            return t.exe;
    return "";
}

} // namespace

TEST_F(ToolCommandLine, help_and_version_print_on_standard_output_and_exit_0)
{
    for (const Tool& t : kTools) {
        for (const char* flag : {"--help", "-h", "good.tc --help"}) {
            const ToolRun r = run(t.exe, flag);
            EXPECT_EQ(r.code, 0) << t.name << " " << flag;
            EXPECT_EQ(r.out.rfind(std::string("usage: ") + t.name, 0), 0u) << t.name << " " << flag << ": " << r.out;
            EXPECT_EQ(r.err, "") << t.name << " " << flag;
        }
        const ToolRun r = run(t.exe, "--version");
        EXPECT_EQ(r.code, 0) << t.name;
        EXPECT_EQ(r.out, std::string(t.name) + " (Tarnel tools) of Hollow Skyline build#486\n") << t.name;
        EXPECT_EQ(r.err, "") << t.name;
    }
}

// An option a tool does not take is named on standard error before the usage, wherever it stands;
// the words after "--" are no options.
TEST_F(ToolCommandLine, an_unknown_option_is_named_before_the_usage_and_exits_2)
{
    const struct {
        const char* tool;
        const char* args;
        const char* option;
    } cases[] = {
        {"pkg", "--verbose list blob.tp2", "--verbose"},
        {"tarc", "pack folder x.tarc --zip", "--zip"},
        {"tarc", "list --lz4x both.tarc", "--lz4x"},
        {"tcconv", "--verbose", "--verbose"},
        {"tcconv", "good.tc -q", "-q"},
        {"tonegen", "-x a.tone out.wav", "-x"},
        {"oggenc", "a.wav out.ogg --fast", "--fast"},
        {"fontpack", "--hinted a.ttf out.bin", "--hinted"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(exe_of(c.tool), c.args);
        EXPECT_EQ(r.code, 2) << c.tool << " " << c.args << "\n" << r.out << r.err;
        const std::string named = std::string(c.tool) + ": unknown option \"" + c.option + "\"\n";
        EXPECT_EQ(r.err.rfind(named, 0), 0u) << c.tool << " " << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(std::string("usage: ") + c.tool), std::string::npos) << c.tool << " " << c.args;
        EXPECT_EQ(r.out, "") << c.tool << " " << c.args;
    }
    EXPECT_FALSE(fs::exists(dir / "x.tarc"));
}

TEST_F(ToolCommandLine, a_usage_error_prints_the_usage_on_standard_error_and_exits_2)
{
    const struct {
        const char* tool;
        const char* args;
    } cases[] = {
        {"pkg", ""},
        {"pkg", "make x.tp2 blob.list"},
        {"pkg", "build x.tp2"},
        {"pkg", "list a b"},
        {"tarc", ""},
        {"tarc", "pack folder"},
        {"tarc", "pack folder x.tarc --zip"},
        {"tarc", "list"},
        {"tarc", "pack folder a.tarc --lzf --lz4"},
        {"tcconv", ""},
        {"tcconv", "good.tc a.tc b.tc"},
        {"tcconv", "--verbose"},
        {"tonegen", ""},
        {"tonegen", "a.tone"},
        {"oggenc", "a.wav"},
        {"oggenc", "good.tc out.ogg 2"},
        {"oggenc", "good.tc out.ogg abc"},
        {"oggenc", "good.tc out.ogg 0.5x"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(exe_of(c.tool), c.args);
        EXPECT_EQ(r.code, 2) << c.tool << " " << c.args << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(std::string("usage: ") + c.tool), std::string::npos) << c.tool << " " << c.args;
    }
    EXPECT_FALSE(fs::exists(dir / "x.tp2"));
}

TEST_F(ToolCommandLine, bad_input_data_exits_1_with_the_reason_on_standard_error)
{
    const struct {
        const char* tool;
        const char* args;
        const char* reason; // a word of the message
    } cases[] = {
        {"pkg", "build out.tp2 folder", "folder"},
        {"pkg", "build out.tp2 absent.list", "absent.list"},
        {"pkg", "list folder", "folder"},
        {"pkg", "list garbage.bin", "not a package"},
        {"tarc", "list folder", "tarc: cannot read \"folder\": is a folder, not a file"},
        {"tarc", "list garbage.bin", "not a readable archive"},
        {"tarc", "pack absent out.tarc", "tarc: cannot read \"absent\": No such file or directory"},
        {"tarc", "pack good.tc out.tarc", "tarc: \"good.tc\" is not a folder"},
        {"tcconv", "folder", "tcconv: cannot read \"folder\": is a folder"},
        {"tcconv", "absent.tc", "tcconv: cannot read \"absent.tc\": No such file or directory"},
        {"tcconv", "garbage.bin", "garbage.bin"},
        // A number that is none is named by file and line, not written as 0; a word alone is no
        // empty document, and a word after the last block is not dropped without a word.
        {"tcconv", "word.tc out.tc", "tcconv: word.tc:3: warning: \"zz\" is no number"},
        {"tcconv", "empty-number.tc", "tcconv: empty-number.tc:1: warning: \"\" is no number"},
        {"tcconv", "garbage.tc", "tcconv: garbage.tc:1: error: the document ends after the name \"garbage\""},
        {"tcconv", "stray.tc out.tc", "tcconv: stray.tc:2: warning: the document ends after the name \"stray\""},
        {"tcconv", "huge.tc out.tc", "tcconv: huge.tc:2: warning: \"1e999\" is past the range of a number"},
        {"tcconv", "not-utf8.tc out.tc", "tcconv: not-utf8.tc:2: warning: \"name\" is no UTF-8 text: 2 bad byte"},
        {"tcconv", "good.tc folder", "cannot write"},
        {"tonegen", "folder out.wav", "folder"},
        {"tonegen", "good.tc out.wav", "good.tc"},
        {"oggenc", "folder out.ogg", "folder"},
        {"oggenc", "good.tc out.ogg", "good.tc"},
        // The readers' causes reach the user.
        {"tcconv", "unclosed.xml", "parsing aborted: the value of attribute \"b\" is never closed"},
        {"tcconv", "text.xml", "parsing aborted: text content is not read (found 'w')"},
        {"tcconv", "utf16.tc", "a UTF-16 (little-endian) byte-order mark"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(exe_of(c.tool), c.args);
        EXPECT_EQ(r.code, 1) << c.tool << " " << c.args << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.tool << " " << c.args << ": " << r.err;
        // Standard output is the tool's results: the engine's error lines stay off it.
        EXPECT_EQ(r.out.find("ERROR("), std::string::npos) << c.tool << " " << c.args << ": " << r.out;
        EXPECT_EQ(r.out.find("error ("), std::string::npos) << c.tool << " " << c.args << ": " << r.out;
    }
    EXPECT_FALSE(fs::exists(dir / "out.tp2"));
    EXPECT_FALSE(fs::exists(dir / "out.tarc"));
    EXPECT_FALSE(fs::exists(dir / "out.tc"));
    // A file that is not there is said in one line of the tool's own, as other tools say it.
    const struct {
        const char* tool;
        const char* args;
        const char* says;
    } missing[] = {
        {"pkg", "list absent.tp2", "pkg: cannot read \"absent.tp2\": No such file or directory\n"},
        {"tarc", "list absent.tarc", "tarc: cannot read \"absent.tarc\": No such file or directory\n"},
        {"tcconv", "absent.tc", "tcconv: cannot read \"absent.tc\": No such file or directory\n"},
    };
    for (const auto& m : missing) {
        const ToolRun r = run(exe_of(m.tool), m.args);
        EXPECT_EQ(r.code, 1) << m.tool << " " << m.args;
        EXPECT_EQ(r.err, m.says) << m.tool << " " << m.args;
    }
}

TEST_F(ToolCommandLine, good_input_exits_0)
{
    const struct {
        const char* tool;
        const char* args;
        const char* printed; // a word of standard output
    } steps[] = {
        {"pkg", "build blob.tp2 blob.list", "1 records"},
        {"pkg", "list blob.tp2", "one"},
        {"tarc", "pack folder both.tarc", "2 entries"},
        {"tarc", "list both.tarc", "sub/b.txt"},
        {"tcconv", "good.tc good.tcb", ""},
        {"tcconv", "good.tcb", "width"},
        {"tcconv", "signed.tc", "a = 5"},
        {"tcconv", "-- -dash.tc", "a = 1"},
        // Numbers in the shortest text that reads back as the same value, an integer as written.
        {"tcconv", "numbers.tc", "    i:n = inf\n    n:n = 1e+20\n    w = 123456789\n"},
        {"tarc", "--store pack folder stored.tarc", "2 entries"},
        {"tarc", "list stored.tarc", "stored"},
    };
    for (const auto& s : steps) {
        const ToolRun r = run(exe_of(s.tool), s.args);
        EXPECT_EQ(r.code, 0) << s.tool << " " << s.args << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(s.printed), std::string::npos) << s.tool << " " << s.args << ": " << r.out;
    }
}

// tcconv writes back what it read, byte for byte where the text allows: values at the top level
// with no block around them, and names with characters past U+FFFF in their 4-byte UTF-8 form (the
// old form of two encoded surrogates read and written so too). "-" as the output is standard
// output, as no output is.
TEST_F(ToolCommandLine, tcconv_writes_back_top_level_values_and_characters_past_the_basic_plane)
{
    const struct {
        const char* what;
        const char* text;
        const char* written;
    } cases[] = {
        {"values and no block", "a = 1\nb:s = \"two\"\n", "a = 1\nb:s = \"two\"\n"},
        {"values before a block", "a = 1\nconfig { w = 2 }\n", "a = 1\nconfig {\n    w = 2\n}\n"},
        {"characters past U+FFFF", "config { name:w = [[A\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF]] }\n",
         "config {\n    name:w = \"A\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"\n}\n"},
        {"a pair as two encoded surrogates", "config { name:w = [[\xED\xA0\xBD\xED\xB8\x80]] }\n",
         "config {\n    name:w = \"\xF0\x9F\x98\x80\"\n}\n"},
    };
    for (const auto& c : cases) {
        std::ofstream(dir / "in.tc", std::ios::binary) << c.text;
        for (const char* args : {"in.tc", "in.tc -"}) {
            const ToolRun r = run(TARNEL_TCCONV_EXE, args);
            EXPECT_EQ(r.code, 0) << c.what << ": " << args << "\n" << r.err;
            EXPECT_EQ(r.out, c.written) << c.what << ": " << args;
            EXPECT_EQ(r.err, "") << c.what << ": " << args;
        }
    }
}

// --store stores each file as it stands, and the packings shrink a file that packs: the case's
// file is text that compresses to a fraction of its size.
TEST_F(ToolCommandLine, tarc_stores_raw_with_store_and_packs_otherwise)
{
    fs::create_directories(dir / "packable");
    std::string words;
    while (words.size() < 4096)
        words += "the crate rests on the landing pad; ";
    words.resize(4096);
    std::ofstream(dir / "packable" / "words.txt", std::ios::binary) << words;
    const struct {
        const char* option;
        const char* kind;
        bool raw;
    } cases[] = {{"--store", "stored", true}, {"", "lz4", false}, {"--lz4", "lz4", false}, {"--lzf", "lzf", false}};
    for (const auto& c : cases) {
        ToolRun r = run(TARNEL_TARC_EXE, std::string("pack packable p.tarc ") + c.option);
        ASSERT_EQ(r.code, 0) << c.option << ": " << r.err;
        r = run(TARNEL_TARC_EXE, "list p.tarc");
        ASSERT_EQ(r.code, 0) << c.option << ": " << r.err;
        std::istringstream listing(r.out);
        std::string kind, name;
        unsigned size = 0, packed = 0;
        listing >> kind >> size >> packed >> name;
        EXPECT_EQ(name, "words.txt") << c.option << ": " << r.out;
        EXPECT_EQ(kind, c.kind) << c.option << ": " << r.out;
        EXPECT_EQ(size, 4096u) << c.option;
        if (c.raw) {
            EXPECT_EQ(packed, size) << c.option;
        } else {
            EXPECT_LT(packed, size / 4) << c.option;
        }
    }
}

// A lone "-" is standard output where the usage says so (tcconv's output) and refused everywhere
// else as a usage error, after "--" too: it names no file, and a tool that wrote its result there
// would mix it with its summary line. "./-" names a file called "-".
TEST_F(ToolCommandLine, a_lone_dash_is_standard_output_where_the_usage_says_so_and_refused_elsewhere)
{
    std::ofstream(dir / "-") << "config { dash = 1 }\n";
    const struct {
        const char* tool;
        const char* args;
    } refused[] = {
        {"tcconv", "-"},
        {"tcconv", "- out.tc"},
        {"tcconv", "-- -"},
        {"tarc", "pack folder -"},
        {"tarc", "pack - out.tarc"},
        {"tarc", "list -"},
        {"pkg", "build - blob.list"},
        {"pkg", "list -"},
        {"tonegen", "- out.wav"},
        {"oggenc", "in.wav -"},
        {"fontpack", "in.ttf -"},
    };
    for (const auto& c : refused) {
        const ToolRun r = run(exe_of(c.tool), c.args);
        EXPECT_EQ(r.code, 2) << c.tool << " " << c.args << "\n" << r.out << r.err;
        const std::string says = std::string(c.tool) +
                                 ": \"-\" stands for no file and no standard stream here; \"./-\" names a file of "
                                 "that name\nusage: " +
                                 c.tool;
        EXPECT_EQ(r.err.rfind(says, 0), 0u) << c.tool << " " << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.tool << " " << c.args;
    }
    EXPECT_EQ(read_text(dir / "-"), "config { dash = 1 }\n");
    EXPECT_FALSE(fs::exists(dir / "out.tc"));
    EXPECT_FALSE(fs::exists(dir / "out.tarc"));

    ToolRun r = run(TARNEL_TCCONV_EXE, "good.tc -");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "config {\n    video {\n        width = 640\n    }\n}\n");
    r = run(TARNEL_TCCONV_EXE, "./-");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "config {\n    dash = 1\n}\n");
}

// Documents with nothing in them (most often the wrong file) are refused with the file's name,
// nothing written; a WAV file whose data chunk is empty is refused with the reason rather than
// read from a null buffer.
TEST_F(ToolCommandLine, empty_documents_and_an_empty_wav_data_chunk_are_refused)
{
    std::ofstream(dir / "empty.tc").flush();
    std::ofstream(dir / "blank.tc") << "\n  \n";
    std::ofstream(dir / "comments.tc") << "// nothing but comments\n\n// and another\n";
    for (const char* input : {"empty.tc", "blank.tc", "comments.tc"}) {
        ToolRun r = run(TARNEL_TCCONV_EXE, input);
        EXPECT_EQ(r.code, 1) << input << ": " << r.err;
        EXPECT_EQ(r.out, "") << input;
        EXPECT_EQ(r.err, "tcconv: " + std::string(input) +
                             ":1: error: the document holds no block and no value, nothing written\n");
        r = run(TARNEL_TCCONV_EXE, std::string(input) + " copy.tc");
        EXPECT_EQ(r.code, 1) << input << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "copy.tc")) << input;
    }
    // RIFF header, a 16-bit mono format chunk at 22050 Hz, then a data chunk of 0 bytes.
    const unsigned char wav[] = {'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                 ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x22, 0x56, 0,   0,   0x44, 0xAC,
                                 0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    std::ofstream(dir / "empty.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav), sizeof(wav));
    const ToolRun r = run(TARNEL_OGGENC_EXE, "empty.wav out.ogg");
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("no samples"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.ogg"));
}

// A WAV file written to a pipe leaves its data length at a streaming value: the samples run to the
// end of the file (a last partial frame dropped), as other readers take it. A font cut short and
// a quality that is no number are refused.
TEST_F(ToolCommandLine, streamed_wav_lengths_cut_fonts_and_bad_qualities)
{
    const auto wav = [](unsigned length, unsigned channels, unsigned frames, bool odd_tail) {
        std::string w = "RIFF";
        const auto put = [&w](unsigned v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                w += char((v >> (8 * i)) & 0xFF);
        };
        put(0xFFFFFFFFu, 4);
        w += "WAVEfmt ";
        put(16, 4);
        put(1, 2);
        put(channels, 2);
        put(22050, 4);
        put(22050 * 2 * channels, 4);
        put(2 * channels, 2);
        put(16, 2);
        w += "data";
        put(length, 4);
        for (unsigned i = 0; i < frames * channels; ++i)
            put((i * 37) & 0x7FFF, 2);
        if (odd_tail)
            w += char(1);
        return w;
    };
    const struct {
        const char* name;
        unsigned length;
        unsigned channels;
        bool odd_tail;
    } streamed[] = {
        {"ffffffff.wav", 0xFFFFFFFFu, 1, false}, {"7ffff000.wav", 0x7FFFF000u, 2, true}, {"zero.wav", 0, 1, true}};
    for (const auto& c : streamed) {
        std::ofstream(dir / c.name, std::ios::binary) << wav(c.length, c.channels, 4410, c.odd_tail);
        const ToolRun r = run(TARNEL_OGGENC_EXE, std::string(c.name) + " out.ogg");
        EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
        EXPECT_NE(r.out.find("4410 frames at 22050 Hz"), std::string::npos) << c.name << ": " << r.out;
        fs::remove(dir / "out.ogg");
    }
    // A declared length past the end is a file cut short, still refused.
    std::ofstream(dir / "cut.wav", std::ios::binary) << wav(20000, 1, 4410, false);
    ToolRun r = run(TARNEL_OGGENC_EXE, "cut.wav out.ogg");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("runs past the end of the file"), std::string::npos) << r.err;

    // A font whose last table is cut short, and one whose directory is.
    std::string font;
    const auto be = [&font](unsigned v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            font += char((v >> (8 * i)) & 0xFF);
    };
    be(0x00010000u, 4);
    be(2, 2);
    be(0, 2);
    be(0, 2);
    be(0, 2);
    font += "head";
    be(0, 4);
    be(44, 4);
    be(54, 4);
    font += "name";
    be(0, 4);
    be(100, 4);
    be(40, 4);
    font += std::string(96, '\0');
    std::ofstream(dir / "whole.ttf", std::ios::binary) << font;
    std::ofstream(dir / "cut.ttf", std::ios::binary) << font.substr(0, 120);
    std::ofstream(dir / "directory.ttf", std::ios::binary) << font.substr(0, 30);
    r = run(TARNEL_FONTPACK_EXE, "whole.ttf out.bin");
    EXPECT_EQ(r.code, 0) << r.err;
    for (const char* cut : {"cut.ttf", "directory.ttf"}) {
        r = run(TARNEL_FONTPACK_EXE, std::string(cut) + " cut.bin");
        EXPECT_EQ(r.code, 1) << cut;
        EXPECT_NE(r.err.find("cut short"), std::string::npos) << cut << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "cut.bin"));
    EXPECT_NE(run(TARNEL_OGGENC_EXE, "ffffffff.wav out.ogg abc").err.find("not \"abc\""), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out.ogg"));
}
