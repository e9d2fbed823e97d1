// tcconv: reads a configuration document in any format the configuration front knows (text,
// binary, JSON, XML) and writes it as text configuration (.tc) or, for an output name ending in
// ".tcb", as binary configuration.
//
//   tcconv <input> [<output>]     output "-" or none: the text goes to standard output
//
// Exit codes: 0 done, 1 the input could not be read (the reader's message on standard error),
// 2 the tree holds something the output format cannot carry, 3 the output could not be written,
// 4 bad arguments.
#include "Core/da_Config.h"
#include "Core/da_Tree.h"
#include "Core/da_Writer_TC.h"
#include "Core/io_MemStream.h"

#if __has_include("Core/da_Writer_TCB.h")
#include "Core/da_Writer_TCB.h"
#define TCCONV_HAS_TCB_WRITER 1
#endif

#include <cstdio>
#include <cstring>

using namespace tarnel;

namespace {

bool ends_with(const char* text, const char* tail)
{
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

bool write_bytes(const char* path, const void* data, size_t size)
{
    const bool to_stdout = path == nullptr || std::strcmp(path, "-") == 0;
    std::FILE* f = to_stdout ? stdout : std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return (to_stdout ? std::fflush(f) == 0 : std::fclose(f) == 0) && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tcconv <input> [<output>.tc|<output>.tcb|-]\n");
        return 4;
    }
    const char* input = argv[1];
    const char* output = argc == 3 ? argv[2] : nullptr;

    da::Tree tree;
    da::DataParser front;
    if (!front.parse_file(input, tree)) {
        const char* message = front.error_text().c_str();
        std::fprintf(stderr, "%s", message[0] ? message : "tcconv: the document could not be read\n");
        return 1;
    }

    if (output && ends_with(output, ".tcb")) {
#ifdef TCCONV_HAS_TCB_WRITER
        io::MemOutputStream out;
        if (!da::WriterTCB::write(tree, &out, 0)) {
            std::fprintf(stderr, "tcconv: the tree cannot be written as binary configuration\n");
            return 2;
        }
        if (!write_bytes(output, out.data(), out.size())) {
            std::fprintf(stderr, "tcconv: cannot write %s\n", output);
            return 3;
        }
        return 0;
#else
        std::fprintf(stderr, "tcconv: no binary configuration writer in this build\n");
        return 2;
#endif
    }

    io::MemOutputStream text;
    da::ErrorText problem;
    if (!da::WriterTC::write(tree, &text, &problem)) {
        std::fprintf(stderr, "tcconv: %s\n", problem.c_str());
        return 2;
    }
    if (!write_bytes(output, text.data(), text.size())) {
        std::fprintf(stderr, "tcconv: cannot write %s\n", output ? output : "standard output");
        return 3;
    }
    return 0;
}
