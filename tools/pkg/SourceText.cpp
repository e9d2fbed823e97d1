// Source-file helpers of the package builder: reading files, resolving names and splitting lines.
#include "Core/io/io_MemStream.h"
#include "Engine/Utility/Image/Image32.h"
#include "tools/ToolSupport.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <sstream>

namespace tarnel::pkg {

namespace {

template <class Bytes>
bool pkg_read(const std::string& path, Bytes* out)
{
    std::string why;
    if (tool::read_whole_file(path, out, &why))
        return true;
    std::fprintf(stderr, "pkg: \"%s\" %s\n", path.c_str(), why.c_str());
    return false;
}

} // namespace

bool read_file(const std::string& path, std::string* out)
{
    return pkg_read(path, out);
}

bool read_file(const std::string& path, std::vector<u8>* out)
{
    return pkg_read(path, out);
}

std::string folder_of(const std::string& path)
{
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string source_path(const std::string& folder, const std::string& name)
{
    return !name.empty() && name[0] == '/' ? name : folder + name;
}

std::vector<std::string> line_words(const std::string& line)
{
    std::istringstream words(line.substr(0, line.find('#')));
    std::vector<std::string> out;
    for (std::string word; words >> word;)
        out.push_back(std::move(word));
    return out;
}

bool load_image(const std::string& path, img::Image32* out)
{
    std::string bytes;
    if (!read_file(path, &bytes))
        return false;
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) {
        std::fprintf(stderr, "pkg: \"%s\" is empty or too large\n", path.c_str());
        return false;
    }
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    if (!out->load(&in) || out->pixels == nullptr) {
        std::fprintf(stderr, "pkg: \"%s\" is not a readable image\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace tarnel::pkg
