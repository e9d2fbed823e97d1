#include "Platform/posix/SysInfo.h"

#include "Core/log/Log.h"
#include "Core/da/da_Enum.h"
#include "Core/mt/mt_Thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/utsname.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tarnel::sysinfo {

namespace {

// Copies as much of the text as fits, always terminated.
void sysinfo_copy(char* out, u32 size, const char* text)
{
    if (size == 0)
        return;
    const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
    if (n > 0)
        std::memcpy(out, text, n);
    out[n] = 0;
}

// Appends a text after the one in out, cut to fit.
void sysinfo_append(char* out, u32 size, const char* text)
{
    const size_t used = strnlen(out, size);
    if (used + 1 < size)
        sysinfo_copy(out + used, u32(size - used), text);
}

} // namespace

void clear(SystemInfo* info)
{
    std::memset(info, 0, sizeof(*info));
}

bool has_cpuid()
{
#if defined(__x86_64__) || defined(__i386__)
    return __get_cpuid_max(0, nullptr) >= 1;
#else
    return false;
#endif
}

void format_cpu_features(u32 edx, u32 ecx, char* out, u32 size)
{
    std::snprintf(out, size, "%s %s %s %s", (edx & (1u << 23)) ? "MMX" : "", (edx & (1u << 25)) ? "SSE" : "",
                  (edx & (1u << 26)) ? "SSE2" : "", (ecx & 1u) ? "SSE3" : "");
}

void cpu_features(SystemInfo* info)
{
#if defined(__x86_64__) || defined(__i386__)
    if (!has_cpuid())
        return;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
        return;
    format_cpu_features(d, c, info->cpu_features, sizeof(info->cpu_features));
#else
    (void)info;
#endif
}

bool cpu_name_from_cpuinfo(const char* text, char* out, u32 size)
{
    if (text == nullptr || size == 0)
        return false;
    for (const char* line = text; *line != 0;) {
        const char* end = std::strchr(line, '\n');
        const u32 len = end != nullptr ? u32(end - line) : u32(std::strlen(line));
        if (len > 10 && std::strncmp(line, "model name", 10) == 0) {
            const char* colon = static_cast<const char*>(std::memchr(line, ':', len));
            if (colon != nullptr) {
                const char* v = colon + 1;
                while (*v == ' ' || *v == '\t')
                    ++v;
                u32 n = u32(line + len - v);
                if (n >= size)
                    n = size - 1;
                std::memcpy(out, v, n);
                out[n] = 0;
                return n > 0;
            }
        }
        if (end == nullptr)
            break;
        line = end + 1;
    }
    return false;
}

void fill(SystemInfo* info)
{
    clear(info);
    utsname u{};
    if (uname(&u) == 0) {
        sysinfo_copy(info->os_name, sizeof(info->os_name), u.sysname);
        sysinfo_copy(info->os_details, sizeof(info->os_details), u.release);
        sysinfo_append(info->os_details, sizeof(info->os_details), " ");
        sysinfo_append(info->os_details, sizeof(info->os_details), u.machine);
    }
    if (FILE* f = std::fopen("/proc/cpuinfo", "rb")) {
        static char text[16384];
        const size_t n = std::fread(text, 1, sizeof(text) - 1, f);
        text[n] = 0;
        std::fclose(f);
        cpu_name_from_cpuinfo(text, info->cpu_name, sizeof(info->cpu_name));
    }
    cpu_features(info);
}

u32 register_thread_priority_enum()
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        da::Enum::register_type("Thread.Priority");
        da::Enum::register_item("Thread.Priority", u32(-2), "lowest");
        da::Enum::register_item("Thread.Priority", u32(-1), "low");
        da::Enum::register_item("Thread.Priority", 0, "normal");
        da::Enum::register_item("Thread.Priority", 1, "high");
        da::Enum::register_item("Thread.Priority", 2, "highest");
    }
    return mt::main_thread_id();
}

void log_os_version()
{
    utsname u{};
    if (uname(&u) != 0)
        return;
    unsigned major = 0, minor = 0;
    std::sscanf(u.release, "%u.%u", &major, &minor);
    char release[16];
    char build[16];
    sysinfo_copy(release, sizeof(release), u.sysname);
    sysinfo_copy(build, sizeof(build), u.release);
    log::note("main", "detected OS version : %u.%u %s  build#%s\n", major, minor, release, build);
}

} // namespace tarnel::sysinfo
