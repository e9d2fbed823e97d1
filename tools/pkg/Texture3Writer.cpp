// Record writer of the class "Texture3".
#include "tools/pkg/Writers.h"

#include <cstdio>

namespace tarnel::pkg {

bool build_texture3(const std::string& source, std::vector<u8>* payload)
{
    (void)payload;
    std::fprintf(stderr, "pkg: no Texture3 writer yet for \"%s\"\n", source.c_str());
    return false;
}

} // namespace tarnel::pkg
