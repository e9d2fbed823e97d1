// vesk::Zone "vesk_Zone": a region of the game world whose content comes in one package: its
// identifier and the name of that package. The zone files ("zone*.tcb" in the working folder,
// any configuration format, recognised by content) each hold one "vesk_Zone" block.
//
// Contract: plain data with one member list on the reflection machinery (Core/da/da_Reflect.h);
// loading, saving, the text form, paths and data objects come from there. Both names keep at most
// 27 characters. A zone is small and copied by value. Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/da/da_Reflect.h"

namespace tarnel::io {
class InputStream;
}

namespace tarnel::vesk {

struct Zone : da::Serializable<Zone> {
    TARNEL_REFLECT(Zone, "vesk_Zone", "vesk_Zone");

    // Both names from the empty text.
    void defaults() { apply_defaults(); }

    ShortName uid;
    ShortName main_package;
};

// Reads one zone file (slot 0) over the zone's defaults. False, and the zone not to be used, when
// the file does not open (nothing logged: such a file is passed over), or when it opens but gives
// no zone it could use, each said with the file's name on the channel "vesk": one that does not
// read whole (cut short, empty, damaged bytes, no "vesk_Zone" block) "cannot read zone-config",
// one whose uid is then empty "missing zone-uid, ignoring zone-config", one without its package
// "missing main_package, ignoring zone-config". For those, refused (when given) is set to the
// reason to tell the player ("cannot be read as a zone", ...); else to nullptr.
bool load_zone(Zone& zone, const char* path, const char** refused = nullptr);
// The same from an open stream (name: the file's, for the log): what load_zone does once the file
// is open. A null stream is false with refused nullptr.
bool read_zone(Zone& zone, io::InputStream* in, const char* name, const char** refused = nullptr);

} // namespace tarnel::vesk
