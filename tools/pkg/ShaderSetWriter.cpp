// Record writer of the class "ShaderSet".
#include "tools/pkg/Writers.h"

#include <cstdio>

namespace tarnel::pkg {

bool build_shader_set(const std::string& source, std::vector<u8>* payload)
{
    (void)payload;
    std::fprintf(stderr, "pkg: no ShaderSet writer yet for \"%s\"\n", source.c_str());
    return false;
}

} // namespace tarnel::pkg
