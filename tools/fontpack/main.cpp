// fontpack: writes a TrueType font as the debug UI library's compressed font stream, for the
// debug fonts the debug UI builds into the executable.
//
//   fontpack <in.ttf> <out.bin>
//   fontpack --help | -h | --version
//
// Exit code 0 on success, 1 when the input is no whole TrueType or OpenType font (one cut short
// is refused) or a file cannot be read or written (the reason on standard error), 2 on a usage
// error.
#include "tools/FontStream.h"
#include "tools/OutputFile.h"
#include "tools/ToolSupport.h"

#include <cstdio>
#include <string>
#include <vector>

static const char Usage[] = "usage: fontpack <in.ttf> <out.bin>\n"
                            "  writes a TrueType font as the debug UI's compressed font stream\n";

static int pack(const std::vector<const char*>& argv)
{
    using namespace tarnel;
    std::string bytes, why;
    if (!tool::read_whole_file(argv[0], &bytes, &why)) {
        std::fprintf(stderr, "fontpack: cannot read \"%s\": %s\n", argv[0], why.c_str());
        return tool::ExitBadData;
    }
    if (!tool::check_font_file(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), &why)) {
        std::fprintf(stderr, "fontpack: \"%s\": %s\n", argv[0], why.c_str());
        return tool::ExitBadData;
    }
    std::vector<u8> out;
    tool::compress_font_stream(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), &out);
    if (!tool::write_output(argv[1], out.data(), out.size(), &why)) {
        std::fprintf(stderr, "fontpack: %s\n", why.c_str());
        return tool::ExitBadData;
    }
    std::printf("%s: %zu bytes from %zu\n", argv[1], out.size(), bytes.size());
    return tool::ExitOk;
}

int main(int argc, char** argv)
{
    using namespace tarnel;
    return tool::guarded_main("fontpack", [&] {
        tool::CommandWords cl;
        const int done = tool::read_command_line(argc, argv, {"fontpack", Usage}, &cl);
        if (done >= 0)
            return done;
        if (cl.words.size() != 2)
            return tool::usage(Usage, false);
        return int(pack(cl.words));
    });
}
