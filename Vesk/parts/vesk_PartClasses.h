// The game's part classes, registered with the entity system at game initialisation.
#pragma once

namespace tarnel::vesk {

// Registers the game's part classes in their update order: flight control (priority 2000) first;
// the movement, attack, shell-effect, shield and proximity classes follow as they come. Called
// once the game world has started and before the entity prototypes load.
void ProvideGamePartClasses();

} // namespace tarnel::vesk
