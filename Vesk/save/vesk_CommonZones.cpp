// Zones: the zone list from the zone files, the active zone's package, the fixed level files.
#include "Core/base/CharBuffer.h"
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

// The file each zone of the list came from (its name as listed), in the list's order.
std::vector<std::string>& zone_files()
{
    static std::vector<std::string> names;
    return names;
}

// The folder the last listing read ("" for the working folder).
std::string& zone_folder()
{
    static std::string folder;
    return folder;
}

i32 g_current = -1;

// The zone files the last listing refused (their names as listed), told on the main page through
// the resource cache's refusals.
std::vector<std::string>& refused_files()
{
    static std::vector<std::string> names;
    return names;
}

// The zone files named for a level that could not start (one missing, a folder in its place, one
// naming another zone or a package that is not found), told as the refused ones are until the
// next listing.
std::vector<std::string>& told_files()
{
    static std::vector<std::string> names;
    return names;
}

void forget_refused_files()
{
    for (const std::string& name : refused_files())
        rc::cache().forget_refused_file(name.c_str());
    refused_files().clear();
    for (const std::string& name : told_files())
        rc::cache().forget_refused_file(name.c_str());
    told_files().clear();
}

void tell_file(const std::string& path, const char* why)
{
    rc::cache().note_refused_file(path.c_str(), why);
    if (std::find(told_files().begin(), told_files().end(), path) == told_files().end())
        told_files().push_back(path);
}

const char* base_name(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1;
}

bool same_file_name(const std::string& a, const std::string& b)
{
    return std::strcmp(base_name(a), base_name(b)) == 0;
}

} // namespace

namespace detail {

void reset_zones()
{
    zones().clear();
    zone_files().clear();
    zone_folder().clear();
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
    zone_files().clear();
    zone_folder() = folder != nullptr ? folder : "";
    forget_refused_files();
    for (const Array<char>& name : names) {
        Zone zone;
        const char* refused = nullptr;
        if (load_zone(zone, name.c_str(), &refused)) {
            list.push_back(zone, 16);
            zone_files().push_back(name.c_str());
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

void refuse_unknown_zone(const ShortName& uid, const char* level_file)
{
    // Where the build puts the zone: "zone_<uid>.tcb" in the listed folder.
    const std::string& folder = zone_folder();
    const std::string expected = (folder.empty() ? std::string() : folder + "/") + "zone_" + uid.c_str() + ".tcb";
    CharBuffer<64> state;
    CharBuffer<128> why;
    std::string named = expected;
    bool told = true;
    size_t listed = zone_files().size();
    for (size_t i = 0; i < zone_files().size() && listed == zone_files().size(); ++i)
        if (same_file_name(zone_files()[i], expected))
            listed = i;
    const bool refused = std::any_of(refused_files().begin(), refused_files().end(),
                                     [&expected](const std::string& name) { return same_file_name(name, expected); });
    io::FileSystem* fs = io::FileSystem::get(0);
    if (listed < zone_files().size() && listed < zones().count()) {
        // Read whole, but it names another zone (a byte of its uid damaged, or copied over).
        named = zone_files()[listed];
        state.format("names the zone \"%s\"", zones()[u32(listed)].uid.c_str());
        why.format("names the zone \"%s\", not \"%s\"", zones()[u32(listed)].uid.c_str(), uid.c_str());
    } else if (refused) {
        // Already named on the main page with its reason.
        state.format("was refused");
        told = false;
    } else if (fs->exists(expected.c_str())) {
        io::NameList dirs;
        const bool folder_there = fs->list_dirs(expected.c_str(), &dirs) && dirs.count() > 0;
        state.format("%s", folder_there ? "is a folder" : "cannot be opened");
        why.format("%s: no file gives the zone \"%s\"",
                   folder_there ? "is a folder, not a zone file" : "cannot be opened", uid.c_str());
    } else if (const char* other = refused_zone_file()) {
        // A refused file under another name may have been that zone's: its name cannot be read.
        named = other;
        state.format("was refused");
        told = false;
    } else {
        state.format("is missing");
        why.format("is missing: no file gives the zone \"%s\"", uid.c_str());
    }
    log::error("vesk",
               "level \"%s\" needs the zone \"%s\", which no zone file gives (\"%s\" %s); back to the main menu\n",
               level_file != nullptr ? level_file : "", uid.c_str(), named.c_str(), state.c_str());
    if (told)
        tell_file(named, why.c_str());
}

void refuse_unloaded_package(const ShortName& uid, const char* level_file)
{
    const Zone* found = nullptr;
    size_t index = 0;
    for (u32 i = 0; i < zones().count() && found == nullptr; ++i)
        if (zones()[i].uid == uid) {
            found = &zones()[i];
            index = i;
        }
    if (found == nullptr)
        return refuse_unknown_zone(uid, level_file);
    const char* package = found->main_package.c_str();
    log::error("vesk", "level \"%s\" needs the zone package \"%s\", which did not load; back to the main menu\n",
               level_file != nullptr ? level_file : "", package);
    // A package refused as damaged is named already; one not found at all is the zone file's to
    // answer for (its package name damaged, or the package not installed).
    const rc::Cache& cache = rc::cache();
    const rc::PackageName name = rc::Cache::package_name_from_path(package);
    for (u32 i = 0; i < cache.refusal_count(); ++i)
        if (cache.refusal(i).name == name)
            return;
    if (index >= zone_files().size())
        return;
    CharBuffer<128> why;
    why.format("names the package \"%s\", which is not found", package);
    tell_file(zone_files()[index], why.c_str());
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
