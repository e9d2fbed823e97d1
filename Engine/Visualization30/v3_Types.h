// The reflected types of the visualisation layer, registered with the factory table in one
// explicit order.
//
// Contract: register_types offers the create functions of the material preset description
// types, then the material definition types, then the material-property indirection types, then
// the lighting types. The factory table keeps the first registration of a name, so "pin" and
// "options" create the preset description's records and "direction" the primary light's; the
// game registers its parameter database first (vesk::register_game_types), so there "param"
// creates the database's record and not the preset's. Calling it again changes nothing.
// Start-up, main thread.
#pragma once

namespace tarnel::viz3 {

void register_types();

} // namespace tarnel::viz3
