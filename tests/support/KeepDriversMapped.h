// Keeps the GL driver libraries that are loaded now mapped until the process ends. The window
// layer unloads them when the last context goes, and a leak report made at exit could then not
// say which library a block came from (the suppressions in tests/lsan.supp go by library name).
#pragma once
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace tarnel::test {

inline void keep_gl_drivers_mapped()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name == nullptr || name[0] == 0)
                return 0;
            if (std::strstr(name, "_dri.so") || std::strstr(name, "libEGL_mesa") || std::strstr(name, "libgallium") ||
                std::strstr(name, "libGLX_mesa")) {
                // The handle only adds a reference; it is never closed.
                dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

} // namespace tarnel::test
