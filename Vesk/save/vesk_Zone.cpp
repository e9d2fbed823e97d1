// The zone record's member list and the reader of one zone file.
#include "Vesk/save/vesk_Zone.h"

#include "Core/io/io_FileSystem.h"
#include "Core/log/Log.h"

namespace tarnel::vesk {

void Zone::da_describe(da::TypeOf<Zone>& t)
{
    t.add("uid", &Zone::uid, "");
    t.add("main_package", &Zone::main_package, "");
}

bool read_zone(Zone& zone, io::InputStream* in, const char* name, const char** refused)
{
    if (refused != nullptr)
        *refused = nullptr;
    if (in == nullptr)
        return false;
    if (name == nullptr)
        name = "";
    zone.defaults();
    // A file that does not read whole is refused whole (the reader named the file and the line).
    const char* why = nullptr;
    if (!zone.load_from_stream(in, name)) {
        log::error("vesk", "cannot read zone-config \"%s\", refusing it\n", name);
        why = "cannot be read as a zone";
    } else if (zone.uid.is_empty()) {
        log::error("vesk", "missing zone-uid, ignoring zone-config \"%s\"\n", name);
        why = "names no zone";
    } else if (zone.main_package.is_empty()) {
        log::error("vesk", "missing main_package, ignoring zone-config \"%s\"\n", name);
        why = "names no package for its zone";
    }
    if (why != nullptr)
        zone.defaults();
    if (refused != nullptr)
        *refused = why;
    return why == nullptr;
}

bool load_zone(Zone& zone, const char* path, const char** refused)
{
    if (refused != nullptr)
        *refused = nullptr;
    if (!path)
        return false;
    io::FileSystem* fs = io::FileSystem::get(0);
    io::InputStream* in = fs->open_read(path);
    if (!in)
        return false;
    const bool read = read_zone(zone, in, path, refused);
    fs->close(in);
    return read;
}

} // namespace tarnel::vesk
