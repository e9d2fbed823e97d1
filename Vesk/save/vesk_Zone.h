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

namespace tarnel::vesk {

struct Zone : da::Serializable<Zone> {
    TARNEL_REFLECT(Zone, "vesk_Zone", "vesk_Zone");

    // Both names from the empty text.
    void defaults() { apply_defaults(); }

    ShortName uid;
    ShortName main_package;
};

// Reads one zone file (slot 0) over the zone's defaults. False, and the zone not to be used, when
// the file does not open (nothing logged: such a file is passed over), or when the zone's uid is
// then empty (a file that does not parse or holds no zone block ends the same way), which logs
// "missing zone-uid, ignoring zone-config" with the file's name on the channel "vesk".
bool load_zone(Zone& zone, const char* path);

} // namespace tarnel::vesk
