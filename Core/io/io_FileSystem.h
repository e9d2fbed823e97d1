// File systems and the mount table.
//
// Contract: every file access goes through an io::FileSystem. The mount table has four slots:
// slot 0 the disk file system (the default, created on first use), slot 3 the archive file system
// (filled by initialize_all); empty slots answer slot 0. Streams handed out by open_read,
// open_read_w and open_write belong to the file system that opened them and go back through its
// close(); callers never delete them. Paths are 8-bit UTF-8 texts, '/' or '\' separating; a path
// that starts with '/' is absolute. Failures answer false or null; only close() of a stream the
// file system does not hold logs. The mount table is written at start-up on the main thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/Date.h"
#include "Core/base/Types.h"
#include "Core/base/Utf.h"
#include "Core/base/Stream.h"

namespace tarnel::da {
class Node;
}

namespace tarnel::io {

// 8-bit (UTF-8) names of a listing, and their UTF-16 form.
using NameList = Array<Array<char>>;
using WideNameList = Array<core::WideBuffer<2048>>;

// Appends an 8-bit listing name to a wide listing, converted to UTF-16 (cut to the entry size).
void append_wide_name(WideNameList* out, const char* name);

class FileSystem {
public:
    FileSystem() = default;
    virtual ~FileSystem() = default;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    virtual bool initialize() = 0;
    virtual void uninitialize() = 0;
    // True when something (file, folder, wildcard match) matches the path.
    virtual bool exists(const char* path) = 0;
    // Listings of a pattern with '*' and '?' in its last component; false when nothing is found.
    virtual bool list_files_w(const char* pattern, WideNameList* out) = 0;
    virtual bool list_files(const char* pattern, NameList* out) = 0;
    virtual bool list_dirs(const char* pattern, NameList* out) = 0;
    virtual bool dir_exists(const char* path) = 0;
    // Creates the folder and every missing parent; an existing folder is success.
    virtual bool create_dir(const char* path) = 0;
    // Deletes the folder with all its files and subfolders.
    virtual bool remove_dir(const char* path) = 0;
    virtual bool delete_files(const char* wildcard) = 0;
    virtual bool copy_file(const char* src, const char* dst) = 0;
    virtual bool copy_files(const char* src_wildcard, const char* dst_dir) = 0;
    virtual bool move_file(const char* src, const char* dst) = 0;
    virtual bool move_files(const char* src_wildcard, const char* dst_dir) = 0;
    // Current directory into out (wide: at most 1023 units); answers out.
    virtual utf16_t* current_dir_w(utf16_t* out, u32 capacity) = 0;
    virtual char* current_dir(char* out, u32 capacity) = 0;
    virtual bool set_current_dir(const char* path) = 0;
    // Full path of the executable (at most 1023 bytes).
    virtual bool module_path(char* out, u32 capacity) = 0;
    // Time stamp of the file in local time; which: 0 creation, 1 last access, else last write.
    // The current time when the file is missing. Answers out.
    virtual da::Date& file_time(da::Date& out, const char* path, u32 which) = 0;
    virtual InputStream* open_read_w(const utf16_t* path) = 0;
    virtual InputStream* open_read(const char* path) = 0;
    virtual OutputStream* open_write(const char* path) = 0;
    virtual void close(StreamBase* stream) = 0;

    // True when a file of that path can be opened through this file system.
    bool file_exists(const char* path) { return exists(path); }
    da::Date file_time(const char* path, u32 which)
    {
        da::Date d;
        file_time(d, path, which);
        return d;
    }

    // The file system of a slot (0 to 3); an empty slot answers slot 0, created on first use.
    static FileSystem* get(u32 slot);
    // Fills slot 0 with a disk and slot 3 with an archive file system, binds the archive from the
    // "archive" child of node (archive_file, source_dir, buffer_size) and initialises every slot.
    // Built with the data trees it reads (Core/da/da_MountConfig.cpp).
    static void initialize_all(const da::Node* node);
};

// The separator the engine uses when it joins paths.
inline char path_separator()
{
    return '/';
}

} // namespace tarnel::io
