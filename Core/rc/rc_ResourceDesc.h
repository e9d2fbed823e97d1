// rc_Resource: the reflected description of one resource as the package builder sees it.
//
// Contract: a plain reflected struct (type and registry name "rc_Resource") carrying the whole
// reflection machinery: creation by registry name, reading from configuration trees and files
// (block "rc_Resource"), printing, access by dotted path and overrides. What it describes
// reaches a package as a record: the record's class id is the hash of class_id, the entry's
// name is name, and the record flags carry is_streamable (bit 0) and force_stream_in (bit 1).
// A made instance is zero-filled: class_id has id 0 and no text, both texts are empty and both
// flags false. Main thread only, like every reflected type.
#pragma once
#include "Core/da/da_Attribute.h"

namespace tarnel {

struct rc_Resource : da::Serializable<rc_Resource> {
    TARNEL_REFLECT(rc_Resource, "rc_Resource", "rc_Resource");

    ShortName class_id;
    CharBuffer<256> name;
    CharBuffer<256> src_file;
    bool is_streamable = false;
    bool force_stream_in = false;
};

} // namespace tarnel

namespace tarnel::rc {

// Offers rc_Resource's create function to the factory table under "rc_Resource". For a program
// that makes resource descriptions by name, such as a package builder that reads them; the game
// builds no packages and refers to the type nowhere, so its start (vesk::register_game_types)
// leaves it out and its factory table holds no "rc_Resource".
void register_reflected_types();

} // namespace tarnel::rc
