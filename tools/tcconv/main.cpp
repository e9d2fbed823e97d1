// tcconv: reads a configuration document in any format the configuration front knows (text,
// binary, JSON, XML) and writes it as text configuration (.tc) or, for an output name ending in
// ".tcb", as binary configuration.
//
//   tcconv <input> [<output>]     output "-" or none: the text goes to standard output
//   tcconv --help | -h | --version
//
// Exit codes: 0 done; 1 the input could not be read, holds no block and no value, or holds a
// value its reader keeps other than as written (a number that is none or past the float's range,
// a text that is no UTF-8, a last statement cut off; named as "file:line: ..."), the tree holds
// something the output format cannot carry, or the output could not be written (the reason on
// standard error); 2 a usage error.
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Writer_TC.h"
#include "Core/io/io_MemStream.h"
#include "tools/OutputFile.h"
#include "tools/ToolSupport.h"

#if __has_include("Core/da/da_Writer_TCB.h")
#include "Core/da/da_Writer_TCB.h"
#define TCCONV_HAS_TCB_WRITER 1
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using namespace tarnel;

namespace {

bool ends_with(const char* text, const char* tail)
{
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

// Written whole through a temporary, so that an input converted in place survives a failure.
bool write_bytes(const char* path, const void* data, size_t size, std::string* why)
{
    return tool::write_output(path ? path : "-", data, size, why);
}

constexpr const char* kUsage = "usage: tcconv <input> [<output>.tc|<output>.tcb|-]\n";

int convert(int argc, char** argv)
{
    tool::CommandWords cl;
    const int done = tool::read_command_line(argc, argv, {"tcconv", kUsage, nullptr, 1}, &cl);
    if (done >= 0)
        return done;
    if (cl.words.empty() || cl.words.size() > 2 || cl.words[0][0] == 0)
        return tool::usage(kUsage, false);
    const char* input = cl.words[0];
    const char* output = cl.words.size() == 2 ? cl.words[1] : nullptr;

    // Read here first, so that a file that does not open says why in the system's words.
    std::string bytes, why;
    if (!tool::read_whole_file(input, &bytes, &why)) {
        std::fprintf(stderr, "tcconv: cannot read \"%s\": %s\n", input, why.c_str());
        return tool::ExitBadData;
    }
    if (bytes.size() > UINT32_MAX) {
        std::fprintf(stderr, "tcconv: \"%s\" is larger than 4 GiB, not read\n", input);
        return tool::ExitBadData;
    }
    da::Tree tree;
    da::DataParser front;
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    if (!front.parse_stream(&in, input, tree, da::DataParser::FormatDetect)) {
        const char* message = front.error_text().c_str();
        std::fprintf(stderr, "tcconv: %s",
                     message[0] ? tool::gnu_position(message).c_str() : "the document could not be read\n");
        return tool::ExitBadData;
    }
    // A value the reader kept other than as written (a number that is none, a text that is no
    // UTF-8, a last statement cut off) would come out changed: refused, nothing written.
    if (front.altered_values() > 0) {
        std::fprintf(stderr, "tcconv: %s", tool::gnu_position(front.first_altered_value().c_str()).c_str());
        std::fprintf(stderr, "tcconv: %s: the reader changed or dropped %u value(s), nothing written\n", input,
                     front.altered_values());
        return tool::ExitBadData;
    }
    // A blank document (nothing, or comments only) is most often the wrong file: nothing to convert.
    const da::Node* root = tree.root();
    if (root == nullptr || (root->child_count() == 0 && root->attribute_count() == 0)) {
        std::fprintf(stderr, "tcconv: %s:1: error: the document holds no block and no value, nothing written\n", input);
        return tool::ExitBadData;
    }

    if (output && ends_with(output, ".tcb")) {
#ifdef TCCONV_HAS_TCB_WRITER
        io::MemOutputStream out;
        if (!da::WriterTCB::write(tree, &out, 0)) {
            std::fprintf(stderr, "tcconv: the tree cannot be written as binary configuration\n");
            return tool::ExitBadData;
        }
        if (!write_bytes(output, out.data(), out.size(), &why)) {
            std::fprintf(stderr, "tcconv: %s\n", why.c_str());
            return tool::ExitBadData;
        }
        return 0;
#else
        std::fprintf(stderr, "tcconv: no binary configuration writer in this build\n");
        return tool::ExitBadData;
#endif
    }

    io::MemOutputStream text;
    da::ErrorText problem;
    if (!da::WriterTC::write(tree, &text, &problem)) {
        std::fprintf(stderr, "tcconv: %s\n", problem.c_str());
        return tool::ExitBadData;
    }
    if (!write_bytes(output, text.data(), text.size(), &why)) {
        std::fprintf(stderr, "tcconv: %s\n", why.c_str());
        return tool::ExitBadData;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return tool::guarded_main("tcconv", [&] { return convert(argc, argv); });
}
