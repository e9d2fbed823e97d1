// The one way the content tools write their results: whole, or not at all.
//
// Contract: write_output writes size bytes to path through a temporary file beside it (in the
// same folder, so the rename cannot cross file systems); every write, the flush to the disk and
// the close are checked, and only then is the temporary renamed over path. On any failure the
// temporary is removed, path is left as it was (an input converted in place stays intact) and
// the answer is false with the reason in *why. A target that exists and is no regular file (a
// device such as /dev/full, a pipe) is written directly, with the same checks; a folder is
// refused; "-" is standard output; a symbolic link is followed (the file it names is replaced).
//
// Fault seam: the environment variable TARNEL_TOOL_WRITE_LIMIT=<n> makes every write after the
// first n bytes of the run fail as on a full file system, so that the tests can show what a full
// disk does without one.
#pragma once
#include <cstddef>
#include <string>

namespace tarnel::tool {

bool write_output(const std::string& path, const void* data, size_t size, std::string* why);

} // namespace tarnel::tool
