// The create functions of the shared gameplay layer's part descriptions and of the dynamic music
// definition, offered to the reflection factory table.
//
// Contract: register_part_desc_types enters the records in a fixed order: player control,
// weapon, look-at, health, the music definition, HUD, placement, each description before its
// nested records. A name already in the table keeps its first factory ("shot" the burst
// element's; "movement", "scale" and the like the engine's where those came first). The layer's
// configuration start-up calls it once; calling it again changes nothing. Main thread only.
#pragma once

namespace tarnel::quarn {

void register_part_desc_types();

} // namespace tarnel::quarn
