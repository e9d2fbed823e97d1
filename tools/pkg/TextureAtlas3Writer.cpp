// Record writer of the class "TextureAtlas3".
#include "tools/pkg/Writers.h"

#include <cstdio>

namespace tarnel::pkg {

bool build_texture_atlas3(const std::string& source, std::vector<u8>* payload)
{
    (void)payload;
    std::fprintf(stderr, "pkg: no TextureAtlas3 writer yet for \"%s\"\n", source.c_str());
    return false;
}

} // namespace tarnel::pkg
