// The log server setting's check over any text.
#include "Vesk/app/vesk_AppLogUpload.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    char url[512];
    if (tarnel::vesk::log_upload_url(text.c_str(), url, sizeof(url))) {
        // A taken server is https, or http on the machine itself.
        if (std::strncmp(url, "https://", 8) != 0 && std::strncmp(url, "http://127.0.0.1", 16) != 0 &&
            std::strncmp(url, "http://[::1]", 12) != 0 && std::strncmp(url, "http://localhost", 16) != 0)
            __builtin_trap();
    }
    char name[256];
    tarnel::vesk::log_upload_file_name(text.c_str(), name, sizeof(name));
    return 0;
}
