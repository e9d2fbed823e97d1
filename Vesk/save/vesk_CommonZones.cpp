// Zones: the zone list from the zone files, the active zone's package, the fixed level files.
#include "Core/io/io_FileSystem.h"
#include "Core/log/Log.h"
#include "Core/rc/rc_Cache.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/save/vesk_CommonState.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tarnel::vesk::Common {

namespace {

bool cache_load(const char* name)
{
    return rc::cache().load_package(name);
}
bool cache_unload(const char* name)
{
    return rc::cache().unload_package(name);
}

constexpr PackageOps CachePackages{&cache_load, &cache_unload};
PackageOps g_packages = CachePackages;

Array<Zone>& zones()
{
    static Array<Zone> list;
    return list;
}

i32 g_current = -1;

// The zone files the last listing refused (their names as listed), told on the main page through
// the resource cache's refusals.
std::vector<std::string>& refused_files()
{
    static std::vector<std::string> names;
    return names;
}

void forget_refused_files()
{
    for (const std::string& name : refused_files())
        rc::cache().forget_refused_file(name.c_str());
    refused_files().clear();
}

} // namespace

namespace detail {

void reset_zones()
{
    zones().clear();
    g_current = -1;
    forget_refused_files();
}

} // namespace detail

PackageOps& package_calls()
{
    return g_packages;
}
const PackageOps& default_package_calls()
{
    return CachePackages;
}

void load_zones(const char* folder)
{
    const std::string pattern = folder && folder[0] ? std::string(folder) + "/zone*.tcb" : std::string("zone*.tcb");
    io::NameList names;
    if (!io::FileSystem::get(0)->list_files(pattern.c_str(), &names))
        names.clear();
    // Byte-wise name order, whatever order the folder lists them in.
    std::sort(names.begin(), names.end(),
              [](const Array<char>& a, const Array<char>& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    Array<Zone>& list = zones();
    list.clear();
    forget_refused_files();
    for (const Array<char>& name : names) {
        Zone zone;
        const char* refused = nullptr;
        if (load_zone(zone, name.c_str(), &refused)) {
            list.push_back(zone, 16);
        } else if (refused != nullptr) {
            // Said as a refused package is: the levels of its zone cannot be played.
            rc::cache().note_refused_file(name.c_str(), refused);
            refused_files().push_back(name.c_str());
        }
    }
    if (g_current >= i32(list.count()))
        g_current = -1;
    log::print("Zones (%u) :\n", list.count());
    for (const Zone& zone : list)
        log::print("  \"%s\" - %s\n", zone.uid.c_str(), zone.main_package.c_str());
}

void activate_zone(const ShortName& uid)
{
    if (uid.is_empty()) {
        log::warning("vesk", "no zone uid, the zone stays as it is\n");
        return;
    }
    Array<Zone>& list = zones();
    i32 found = -1;
    for (u32 i = 0; i < list.count() && found < 0; ++i)
        if (list[i].uid == uid)
            found = i32(i);
    if (found < 0) {
        log::warning("vesk", "unknown zone \"%s\", the zone stays as it is\n", uid.c_str());
        return;
    }
    if (found == g_current)
        return;
    if (g_current >= 0)
        g_packages.unload(list[u32(g_current)].main_package.c_str());
    g_packages.load(list[u32(found)].main_package.c_str());
    g_current = found;
}

const char* refused_zone_file()
{
    return refused_files().empty() ? nullptr : refused_files().back().c_str();
}

u32 zone_count()
{
    return zones().count();
}
const Zone* zone(u32 i)
{
    return i < zones().count() ? &zones()[i] : nullptr;
}
i32 current_zone_index()
{
    return g_current;
}

const char* tutorial_level_file()
{
    return "level/level--q1-tutor.tc";
}
const char* survival_level_file()
{
    return "level/level--t2-survival.tc";
}

} // namespace tarnel::vesk::Common
