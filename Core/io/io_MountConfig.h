// The values of the "archive" node of /config/file_system, as the mount table takes them.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::io {

struct MountConfig {
    const char* archive_file = nullptr; // null: no archive
    const char* source_dir = nullptr;   // null: no source folder
    u32 buffer_size = 65536;            // bytes of the archive's decompression arena
};

// Fills slot 0 with a new disk and slot 3 with a new archive file system, binds the archive
// when config is given, then initialises every filled slot. FileSystem::initialize_all reads
// the configuration node and calls this.
void mount_file_systems(const MountConfig* config);

} // namespace tarnel::io
