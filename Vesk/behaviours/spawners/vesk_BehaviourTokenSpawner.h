// TokenSpawner: shows the tutorial's token ("TokenPickup" or "TokenTarget") with a random letter.
//
// Contract: a token spawner follows the shared token mode: it shows at most one token, forgets a
// token that is gone, and acts again only when the mode changes. A missing entity type is logged
// by the entity system; the spawner carries on.
#pragma once
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"

namespace tarnel::vesk {

class TokenSpawner final : public BehaviourOf<TokenSpawner> {
public:
    static constexpr const char* RegistryName = "vesk.TokenSpawner";

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    game::Handle _entity = game::InvalidHandle;
    Random _random;
    Vector3 _spot{0.0f, 0.0f, 0.0f};
    game::Handle _token = game::InvalidHandle;
    Behaviours::TokenMode _shown_mode = Behaviours::TokenMode::None;
};

} // namespace tarnel::vesk
