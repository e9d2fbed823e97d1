// The disk file system (mount slot 0): the operating system's files and folders.
//
// Contract: paths use '/' or '\'; a path starting with '/' is absolute, others are relative to
// the process's current directory. A name missing with its exact letter case is looked up again
// ignoring case. Listings match '*' and '?' in the last component ignoring case and answer
// names joined to the pattern's folder ("a/b/x.tc"; no folder part for a bare pattern).
// Streams it opens are kept in a list under its own lock and must come back through close().
// remove_dir never follows symbolic links out of the tree it deletes.
#pragma once
#include "Core/io/io_FileSystem.h"
#include "Core/base/Mutex.h"

namespace tarnel::io {

class FileSystemHDD final : public FileSystem {
public:
    FileSystemHDD();
    ~FileSystemHDD() override;

    bool initialize() override { return true; }
    void uninitialize() override {}
    bool exists(const char* path) override;
    bool list_files_w(const char* pattern, WideNameList* out) override;
    bool list_files(const char* pattern, NameList* out) override;
    bool list_dirs(const char* pattern, NameList* out) override;
    bool dir_exists(const char* path) override;
    bool create_dir(const char* path) override;
    bool remove_dir(const char* path) override;
    bool delete_files(const char* wildcard) override;
    bool copy_file(const char* src, const char* dst) override;
    bool copy_files(const char* src_wildcard, const char* dst_dir) override;
    bool move_file(const char* src, const char* dst) override;
    bool move_files(const char* src_wildcard, const char* dst_dir) override;
    utf16_t* current_dir_w(utf16_t* out, u32 capacity) override;
    char* current_dir(char* out, u32 capacity) override;
    bool set_current_dir(const char* path) override;
    bool module_path(char* out, u32 capacity) override;
    da::Date& file_time(da::Date& out, const char* path, u32 which) override;
    InputStream* open_read_w(const utf16_t* path) override;
    InputStream* open_read(const char* path) override;
    OutputStream* open_write(const char* path) override;
    void close(StreamBase* stream) override;
    using FileSystem::file_time;

    // Streams opened and not yet closed.
    u32 open_count();

private:
    void track(StreamBase* stream);
    // A new File opened through open and tracked; null (the file destroyed) when it cannot open.
    template <typename File, typename Path>
    File* open_tracked(Path path, bool (File::*open)(Path));

    Array<StreamBase*> open_files;
    mt::Mutex lock;
};

} // namespace tarnel::io
