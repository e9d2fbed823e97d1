// What the content tools share: the log session on standard output and the names of the
// packing kinds.
//
// Contract: one ToolLogSession lives in main for the program's run; the names are the ones the
// command lines take and the listings show.
#pragma once
#include "Core/log/Log.h"
#include "Core/io/io_Decompress.h"

#include <cstring>

namespace tarnel::tool {

// Opens the log on standard output with warnings and errors shown; closes it when it ends.
struct ToolLogSession {
    ToolLogSession()
    {
        log::register_builtin_outputs();
        log::add_output(log::std_output_id());
        log::enable_output(log::std_output_id(), true);
        log::set_verbosity(3); // warnings and errors
        log::session_open();
    }
    ~ToolLogSession() { log::session_close(); }
    ToolLogSession(const ToolLogSession&) = delete;
    ToolLogSession& operator=(const ToolLogSession&) = delete;
};

// "stored", "lzf", "lz4", or "?" for another kind.
inline const char* compression_name(u32 kind)
{
    switch (kind) {
    case io::CompressionStored: return "stored";
    case io::CompressionLzf: return "lzf";
    case io::CompressionLz4: return "lz4";
    default: return "?";
    }
}

// The packing a command line names ("store", "lzf" or "lz4"); false for any other word.
inline bool compression_from_word(const char* word, u32* kind)
{
    if (std::strcmp(word, "store") == 0)
        *kind = io::CompressionStored;
    else if (std::strcmp(word, "lzf") == 0)
        *kind = io::CompressionLzf;
    else if (std::strcmp(word, "lz4") == 0)
        *kind = io::CompressionLz4;
    else
        return false;
    return true;
}

} // namespace tarnel::tool
