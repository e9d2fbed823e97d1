// The package builder's per-class record writers: each turns one source file into the payload
// of a record of its class, at the class's data version, and answers false (with a message on
// standard error) when the source cannot be turned into a record.
#pragma once
#include "Core/Types.h"

#include <string>
#include <vector>

namespace tarnel::pkg {

bool build_shader_set(const std::string& source, std::vector<u8>* payload);
bool build_texture3(const std::string& source, std::vector<u8>* payload);
bool build_texture_atlas3(const std::string& source, std::vector<u8>* payload);

} // namespace tarnel::pkg
