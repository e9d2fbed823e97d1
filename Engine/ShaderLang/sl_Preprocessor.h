// Preprocessor front end: runs the C preprocessor (the mcpp library) over shader text held in
// memory, with define arguments and one include directory on the engine's file system.
//
// Contract: run_mcpp preprocesses the whole input stream under the current source name
// ("<input>" unless mcpp_set_source_name chose another) and appends the output text to out,
// also when the run fails; the preprocessor's diagnostics reach the message list, one error
// message "%s\n" per string it prints. An #include "name" resolves, in this order, to the main
// input when name is the source name, to name itself when it is absolute, to
// <include dir>/name, then to <include dir>/<last component of name>; files are read through
// the include file system (slot 0 unless mcpp_set_file_system chose another, so archives
// serve as well as folders). The library opens files only by path, so every file it may read
// is first staged into a private temporary folder (line ends normalised to '\n', an empty
// line kept as one blank) and the staged paths in its output and messages are mapped back to
// the engine's names. Names with ".." components are not staged: they would leave the folder.
// At most MaxArguments define arguments (more violate an assertion and fail the run). All
// state is process-wide: main thread only, one run at a time.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::core {
class MessageList;
}
namespace tarnel::io {
class FileSystem;
class InputStream;
class OutputStream;
} // namespace tarnel::io

namespace tarnel::sl {

inline constexpr u32 MaxMcppArguments = 125;
// Handle of the main input; every other file gets 4096 + 32 x (open files when it opened).
inline constexpr u32 McppMainHandle = 4096;

bool run_mcpp(io::InputStream* input, const char* include_dir, const char* const* args, u32 arg_count,
              io::OutputStream* out, core::MessageList* messages);

// Sets the name the main input is known by (null: "<input>"). The text must outlive the runs.
void mcpp_set_source_name(const char* name);
const char* mcpp_get_source_name();
// The file system includes are read from (null: slot 0).
void mcpp_set_file_system(io::FileSystem* file_system);

// ---- the file table through which every file of a run is read ----
// Handle of the file a name resolves to (opened and entered in the table), or 0.
u32 mcpp_open(const char* name);
// Closes and removes the entry: 0, or -1 for an unknown handle.
i32 mcpp_close(u32 handle);
// The next line of the file into buffer (at most size - 1 characters, no line end); an empty
// line is stored as one blank so that an empty text always means end of file. Answers buffer.
char* mcpp_read_line(char* buffer, u32 size, u32 handle);

// ---- the preprocessor's output functions (destination 0 text, 1 diagnostics, 2 debug) ----
i32 mcpp_put_char(i32 character, i32 destination);
i32 mcpp_put_string(const char* text, i32 destination);
i32 mcpp_print(i32 destination, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace tarnel::sl
