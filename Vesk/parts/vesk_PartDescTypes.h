// Registration of the game's part descriptions with the factory table.
#pragma once

namespace tarnel::vesk {

// The flight-control description's seventeen types, the movement description's two, the shield
// description's two, the attack and the proximity descriptions, in that order, then the collision
// description the flight control embeds. Called from the application's start-up before any other game type registers, so these
// keep the names they share with later types ("horz", "strafe", "energy"...).
void register_part_desc_types();

} // namespace tarnel::vesk
