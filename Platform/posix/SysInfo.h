// What machine the game runs on: the system and processor texts logged at start-up, found
// through uname, /proc/cpuinfo and the processor identification instruction.
//
// Contract: every lookup that fails leaves its field empty and logs nothing. The record's texts
// are always terminated. Any thread; register_thread_priority_enum belongs to the main thread.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::sysinfo {

struct SystemInfo {
    char os_name[128];
    char os_details[128];
    char cpu_name[64];
    char cpu_features[64];
};

// Zero-fills the four fields.
void clear(SystemInfo* info);
// Fills all four fields: system name and release, processor name and features.
void fill(SystemInfo* info);
// "%s %s %s %s" of MMX, SSE, SSE2 and SSE3 (an absent feature leaves its place empty); nothing
// is written without the identification instruction.
void cpu_features(SystemInfo* info);
bool has_cpuid();
// The same text from the two identification registers of leaf 1 (edx, ecx).
void format_cpu_features(u32 edx, u32 ecx, char* out, u32 size);
// The processor's name from /proc/cpuinfo text ("model name" line); false when there is none.
bool cpu_name_from_cpuinfo(const char* text, char* out, u32 size);
// The first call registers "Thread.Priority" (lowest -2 .. highest 2); every call records the
// calling thread as the main thread and answers its id.
u32 register_thread_priority_enum();
// Logs "detected OS version : %u.%u %s  build#%s\n" on "main" from the kernel's release.
void log_os_version();

} // namespace tarnel::sysinfo
