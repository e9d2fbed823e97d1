// The shader compiler of the GL backend for the shader cache: engine-language source in, the
// GL device's program form out (GLSL 4.50 core text, which the device builds as a separable
// program of the requested stage).
//
// Contract: compile_shader_gl has the rhi::ShaderCompileFunc shape. It preprocesses, parses and
// translates the source as a vertex (kind 1) or fragment (kind 2) program named name, with
// includes resolved against include_dir, and replaces binary with the program form that follows
// the cache's signature: u32 code size (little-endian), the GLSL text (no terminator), 8 x u16
// const-buffer slot values (0) and 8 x u8 register counts (16-byte registers of the generated
// buffer "<S>P_Buffer<i>" at slot i, 0 for unused slots). Diagnostics go into messages; false,
// with binary empty, when nothing was produced (also for another platform than the GL
// backend's, an unknown kind, more than 8 const buffers or one of more than 255 registers).
// Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"

namespace tarnel::core {
class MessageList;
}

namespace tarnel::rhi {

bool compile_shader_gl(u32 platform, u32 kind, const char* name, const char* source, const char* include_dir,
                       Array<u8>& binary, core::MessageList& messages);

} // namespace tarnel::rhi
