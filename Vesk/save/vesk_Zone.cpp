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

bool load_zone(Zone& zone, const char* path)
{
    if (!path)
        return false;
    io::FileSystem* fs = io::FileSystem::get(0);
    io::InputStream* in = fs->open_read(path);
    if (!in)
        return false;
    zone.defaults();
    // A file that does not read whole is refused whole (the reader named the file and the line).
    const bool read = zone.load_from_stream(in, path);
    fs->close(in);
    if (!read) {
        zone.defaults();
        log::error("vesk", "cannot read zone-config \"%s\", ignoring it\n", path);
        return false;
    }
    if (zone.uid.is_empty()) {
        log::error("vesk", "missing zone-uid, ignoring zone-config \"%s\"\n", path);
        return false;
    }
    return true;
}

} // namespace tarnel::vesk
