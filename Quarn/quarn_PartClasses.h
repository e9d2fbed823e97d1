// The gameplay part classes of the shared layer, registered with the world's part-class
// registry.
//
// Contract: RegisterPartClasses registers, in this order, player control, health, weapon, HUD and
// placement at the default priority, then look-at at the update priority of "KeyframedMotion" (read at the call) plus
// 10, so that the look-at parts of a frame run before the motions that read their parameters.
// Registration sets each class's pool size. The application calls it once at start-up, after
// the game world has started and before the entity configurations load. Main thread only.
#pragma once

namespace tarnel::quarn {

void RegisterPartClasses();

} // namespace tarnel::quarn
