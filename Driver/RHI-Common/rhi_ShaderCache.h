// rhi::ShaderCache: compiled shader programs by name, in memory (filled from shader sets) and
// on disk (one file per program under the render platform's folder of "_shader_cache").
//
// Contract: the in-memory table holds one entry per program kind (1 vertex, 2 fragment) and
// name, keyed by the 32-bit hash of the full program name (mixed with the kind for every kind
// but the vertex one): a material's vertex and fragment programs share their name when their
// sources share a file stem. Each entry keeps the name (cut to 251 characters, the full text
// kept as well when longer), the kind and its own copy of the binary on "VidMem". Storing a
// kind and name again replaces its binary; storing another program whose key is already taken
// is logged on "rhi.ShaderCache" and refused, and a look-up only answers an entry of its own
// name (and kind, when it gives one).
// find falls back to the disk file "<folder>/<name>.bin" (read whole, signature included, not
// entered into the table). build writes "<folder>/<name>" (the source) and "<folder>/<name>.bin"
// (the signature, then the compiler's output, or the source and a zero byte without a compiler).
// Program names come from material data: a name that is empty, absolute, carries a drive or
// stream colon or a ".." component, or whose file path would not fit the 251-character path
// buffer is refused for disk use with a log line. Files go through file-system slot 0 (disk).
// Main thread only; nothing is locked.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"

namespace tarnel::core {
class MessageList;
}

namespace tarnel::rhi {

enum ProgramKind : u32 { programVertex = 1, programFragment = 2 };

// Render platform codes; platformNoCache has no cache at all.
enum PlatformCode : u32 {
    platformPcDx11 = 1,
    platformPcDx9 = 2,
    platformGles2 = 3,
    platformPsvGxm = 4,
    platformPs3Gcm = 5,
    platformX360 = 6,
    platformNxNvn = 7,
    platformNoCache = 10,
    // Our own backend: the device seam on OpenGL 4.5; its binaries are its own form.
    platformLinuxGl45 = 11,
};

// The platform this build renders on.
u32 platform_code();
// The four signature characters that open every binary of this platform's cache.
const char* platform_signature();
// Tells projection code to mirror vertically; false unless someone sets it.
bool& flip_projection();

// platform, kind, name, source, include directory, binary out, messages out -> produced a binary.
using ShaderCompileFunc = bool (*)(u32 platform, u32 kind, const char* name, const char* source,
                                   const char* include_dir, Array<u8>& binary, core::MessageList& messages);

class ShaderCache {
public:
    using Path = CharBuffer<256>;

    // Sub-folder of a platform code under the cache root; true for every code, out untouched
    // for a code without a folder.
    static bool platform_folder(u32 code, Path& out);
    // Installs the compiler (null removes it).
    static void set_compiler(ShaderCompileFunc func);
    // Copies the binary of the program of that kind and name into out; false (warning
    // "shader \"%s\" not found in cache\n") when neither the table nor the disk holds it.
    static bool find(u32 kind, const char* name, Array<u8>& out);
    // As above for a name of either kind: the one stored last when both are in the table.
    static bool find(const char* name, Array<u8>& out);
    // Puts a binary into the table; false when refused (hash taken by another name, no memory).
    // origin says where it came from (package and record) for the messages about it.
    static bool store(u32 kind, const char* name, const void* data, u32 size, const char* origin = nullptr);
    // Where the program of that kind and name came from: the origin it was stored with, else
    // "the shader cache" ("" for a program not in the table).
    static const char* origin_of(u32 kind, const char* name);
    // Writes the source and the binary file of a program.
    static void build(u32 kind, const char* name, const char* source);

    // True when a program name may name files in the cache folder.
    static bool is_safe_name(const char* name);
    // Number of programs in the table.
    static u32 entry_count();
    // Copies every binary of every shader set of the named package into the table, loading the
    // package first when it is not loaded (it stays loaded); the number copied.
    static u32 update_from_package(const char* package);
};

} // namespace tarnel::rhi
