// KeySpawner: places one letter of the level's key word as a "Key".
//
// Contract: a key spawner acts once, on its first update: it places a key when the key word has
// positions not yet given, then kills its entity. A missing entity type is logged by the entity
// system; the spawner carries on.
#pragma once
#include "Core/math/Random.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"

namespace tarnel::vesk {

class KeySpawner final : public BehaviourOf<KeySpawner> {
public:
    static constexpr const char* RegistryName = "vesk.KeySpawner";

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    game::Handle _entity = game::InvalidHandle;
    Random _random;
    bool _pending = false;
};

} // namespace tarnel::vesk
