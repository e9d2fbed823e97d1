// tarc: packs a folder into a TARC archive, or lists the entries of one.
//
//   tarc pack <folder> <archive> [--store | --lzf | --lz4]   (LZ4 by default)
//   tarc list <archive>
//   tarc --help | -h | --version
//
// Entry names are the files' paths below the folder with '/' separators, in sorted order.
// The archive is written whole or not at all. Exit code 0 on success, 1 when packing (of what is
// no folder too), writing or reading fails (the reason on standard error), 2 on a usage error.
#include "Core/io/io_ArchiveWriter.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/io/io_MemStream.h"
#include "tools/OutputFile.h"
#include "tools/ToolSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace tarnel;

namespace {

constexpr const char* kUsage = "usage: tarc pack <folder> <archive> [--store | --lzf | --lz4]\n"
                               "       tarc list <archive>\n";

constexpr int kFailed = tool::ExitBadData;

// Every file below folder, as paths relative to it.
bool collect(const std::string& folder, const std::string& prefix, std::vector<std::string>* out)
{
    io::FileSystem* disk = io::FileSystem::get(0);
    const std::string here = prefix.empty() ? folder : folder + "/" + prefix;
    io::NameList files, dirs;
    const std::string pattern = here + "/*";
    if (!disk->dir_exists(here.c_str()))
        return false;
    disk->list_files(pattern.c_str(), &files);
    disk->list_dirs(pattern.c_str(), &dirs);
    for (const Array<char>& f : files) {
        const char* name = std::strrchr(f.c_str(), '/');
        out->push_back((prefix.empty() ? "" : prefix + "/") + (name ? name + 1 : f.c_str()));
    }
    for (const Array<char>& d : dirs) {
        const char* name = std::strrchr(d.c_str(), '/');
        if (!collect(folder, (prefix.empty() ? "" : prefix + "/") + (name ? name + 1 : d.c_str()), out))
            return false;
    }
    return true;
}

int pack(const char* folder, const char* archive, u32 kind)
{
    std::string root = folder;
    while (root.size() > 1 && (root.back() == '/' || root.back() == '\\'))
        root.pop_back();
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) {
        std::fprintf(stderr, "tarc: cannot read \"%s\": %s\n", folder, std::strerror(errno));
        return kFailed;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "tarc: \"%s\" is not a folder\n", folder);
        return kFailed;
    }
    std::vector<std::string> names;
    if (!collect(root, "", &names)) {
        std::fprintf(stderr, "tarc: \"%s\" is not a folder\n", folder);
        return kFailed;
    }
    std::sort(names.begin(), names.end());
    io::ArchiveWriter writer;
    for (const std::string& name : names) {
        const std::string path = root + "/" + name;
        if (!writer.add_file(name.c_str(), path.c_str(), kind)) {
            std::fprintf(stderr, "tarc: failed to add \"%s\"\n", path.c_str());
            return kFailed;
        }
    }
    io::MemOutputStream bytes;
    std::string why;
    if (!writer.write(&bytes)) {
        std::fprintf(stderr, "tarc: failed to write \"%s\"\n", archive);
        return kFailed;
    }
    if (!tool::write_output(archive, bytes.data(), bytes.size(), &why)) {
        std::fprintf(stderr, "tarc: %s\n", why.c_str());
        return kFailed;
    }
    std::printf("%s: %u entries\n", archive, writer.count());
    return 0;
}

int list(const char* archive)
{
    // A file that is not there says so in the system's words, before the archive reader's own lines.
    std::string why;
    if (!tool::is_regular_file(archive, &why)) {
        std::fprintf(stderr, "tarc: cannot read \"%s\": %s\n", archive, why.c_str());
        return kFailed;
    }
    io::FileSystemArchive fs;
    if (!fs.bind(archive, nullptr, io::FileSystemArchive::DefaultBufferSize)) {
        std::fprintf(stderr, "tarc: \"%s\" is not a readable archive\n", archive);
        return kFailed;
    }
    u64 total = 0, packed = 0;
    for (u32 i = 0; i < fs.entry_count(); ++i) {
        const io::FileSystemArchive::Entry& e = fs.entry(i);
        std::printf("%-6s %10u %10u  %s\n", tool::compression_name(e.kind), e.size, e.packed_size, fs.entry_name(i));
        total += e.size;
        packed += e.packed_size;
    }
    std::printf("%u entries, %llu bytes, %llu packed\n", fs.entry_count(), (unsigned long long)total,
                (unsigned long long)packed);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return tool::guarded_main("tarc", [&] {
        static const char* const kOptions[] = {"--store", "--lzf", "--lz4", nullptr};
        tool::CommandWords cl;
        const int done = tool::read_command_line(argc, argv, {"tarc", kUsage, kOptions}, &cl);
        if (done >= 0)
            return done;
        const tool::ToolLogSession session;
        const size_t n = cl.words.size();
        if (n == 3 && std::strcmp(cl.words[0], "pack") == 0 && cl.options.size() <= 1) {
            u32 kind = io::CompressionLz4;
            if (!cl.options.empty())
                tool::compression_from_word(cl.options[0] + 2, &kind);
            return pack(cl.words[1], cl.words[2], kind);
        }
        if (n == 2 && std::strcmp(cl.words[0], "list") == 0 && cl.options.empty())
            return list(cl.words[1]);
        return tool::usage(kUsage, false);
    });
}
