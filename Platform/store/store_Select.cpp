// The choice of the store platform from the application configuration.
#include "Platform/store/store_LocalStore.h"
#include "Platform/store/store_Platform.h"

#include "Core/base/OsServices.h"
#include "Core/da/da_Tree.h"
#include "Core/log/Log.h"

#include <climits>
#include <cstring>
#include <string>

namespace tarnel::store {

namespace {

const char* text_setting(const da::Node* config, const char* key)
{
    const da::Attribute* a = config ? config->find_attribute(key) : nullptr;
    if (a == nullptr)
        return nullptr;
    if (a->type() != da::typeString || a->value.text == nullptr) {
        log::warning("store", "/config/store/%s is no text, ignoring it\n", key);
        return nullptr;
    }
    return a->value.text;
}

// A file name of the data folder: no folder part, nothing that leads out of it.
bool plain_file_name(const char* name)
{
    const size_t n = std::strlen(name);
    if (n == 0 || n > 128 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (name[i] == '/' || name[i] == '\\' || u8(name[i]) < 0x20)
            return false;
    return true;
}

} // namespace

Platform* make_platform(const da::Node* config, const char* seed_path)
{
    const char* mode = text_setting(config, "mode");
    if (mode != nullptr && std::strcmp(mode, "offline") == 0)
        return new OfflineStore();
    if (mode != nullptr && std::strcmp(mode, "local") != 0)
        log::warning("store", "unknown store mode \"%s\", ignoring it (\"local\")\n", mode);

    const char* file = text_setting(config, "file");
    if (file != nullptr && !plain_file_name(file)) {
        log::warning("store", "/config/store/file is no plain file name, ignoring it (\"store.tc\")\n");
        file = nullptr;
    }
    char dir[PATH_MAX];
    if (!os::user_data_dir(dir, sizeof(dir))) {
        log::error("store", "no user data folder, running without the store\n");
        return new OfflineStore();
    }
    const std::string path = std::string(dir) + "/" + (file ? file : "store.tc");
    // Written only while this game holds the data folder, as the save is.
    return new LocalStore(path.c_str(), seed_path, dir);
}

} // namespace tarnel::store
