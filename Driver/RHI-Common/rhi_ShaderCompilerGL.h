// The shader compiler of the GL backend for the shader cache: engine-language source in, the
// GL device's program form out (GLSL 4.50 core text, which the device builds as a separable
// program of the requested stage).
//
// Contract: compile_shader_gl has the rhi::ShaderCompileFunc shape. It preprocesses, parses and
// translates the source as a vertex (kind 1) or fragment (kind 2) program named name, with
// includes resolved against include_dir, and replaces binary with the GLSL text (no
// terminator). Diagnostics go into messages; false when nothing was produced (also for another
// platform than the GL backend's or an unknown kind). Main thread only.
#pragma once
#include "Core/Array.h"
#include "Core/Types.h"

namespace tarnel::core {
class MessageList;
}

namespace tarnel::rhi {

bool compile_shader_gl(u32 platform, u32 kind, const char* name, const char* source, const char* include_dir,
                       Array<u8>& binary, core::MessageList& messages);

} // namespace tarnel::rhi
