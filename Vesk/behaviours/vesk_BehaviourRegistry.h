// The registration of the game's entity tags and of every behaviour class, at the application's
// start: the tags before the entity prototypes load, the classes after the part classes.
//
// Contract: register_all registers the classes in one fixed order, then loads the default
// attack prototype (the invalid UID when that fails, with the entity system's log line).
#pragma once
#include "Core/base/Types.h"

namespace tarnel::vesk {

// The game's entity tags, registered in their fixed order.
void register_game_entity_tags();
inline constexpr const char* GameEntityTags[] = {"Human",
                                                 "HumanControlled",
                                                 "Enemy",
                                                 "Target",
                                                 "Trash",
                                                 "Obstacle",
                                                 "Breakable",
                                                 "Hazard",
                                                 "Explosion",
                                                 "Mine",
                                                 "Drone",
                                                 "Turret",
                                                 "PlayerProjectile",
                                                 "Immovable",
                                                 "Destructible",
                                                 "Invincible",
                                                 "Dying",
                                                 "Vanishing",
                                                 "Fuel",
                                                 "Boss",
                                                 "Rocket"};

class BehaviourRegistry {
public:
    // folder: where "config/" lies (null: the current folder).
    static void register_all(const char* folder = nullptr);
    // Registry names of the classes register_all registers, in its order; count receives their
    // number.
    static const char* const* class_names(u32* count);
};

} // namespace tarnel::vesk
