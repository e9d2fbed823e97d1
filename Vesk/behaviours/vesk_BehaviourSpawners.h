// Behaviours that place collectable things: a pickup rising out of its spawn point, a key spawner
// placing one letter of the level's key word as a "Key", a token spawner showing the tutorial's
// token ("TokenPickup" or "TokenTarget") with a random letter.
//
// Contract: the rising pickup is "Invincible" only while it rises, then drops its own Behaviour
// part and restarts its "XformAnimation" part (when it has one). A key spawner acts once, on its
// first update: it places a key when the key word has positions not yet given, then kills its
// entity. A token spawner follows the shared token mode: it shows at most one token, forgets a
// token that is gone, and acts again only when the mode changes. Missing entity types or parts
// are logged by the entity system; the spawners carry on.
#pragma once
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Vesk/behaviours/vesk_Behaviours.h"

namespace tarnel::vesk {

class PickupSpawn final : public BehaviourOf<PickupSpawn> {
public:
    static constexpr const char* RegistryName = "vesk.PickupSpawn";

    void start(game::Handle entity) override;
    void update(f32 dt) override;
    void on_event(const game::Event& event) override;

    game::Handle _entity = game::InvalidHandle;
    game::Handle _xform_animation = game::InvalidHandle;
    Vector3 _rise_start{0.0f, 0.0f, 0.0f};
    Vector3 _rise_target{0.0f, 0.0f, 0.0f};
    f32 _rise_duration = 0.0f;
    f32 _elapsed = 0.0f;

    // Shared by every pickup: the rise at start and the "set_offset" command.
    static Random& start_random();
    static Random& offset_random();
};

class KeySpawner final : public BehaviourOf<KeySpawner> {
public:
    static constexpr const char* RegistryName = "vesk.KeySpawner";

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    game::Handle _entity = game::InvalidHandle;
    Random _random;
    bool _pending = false;
};

class TokenSpawner final : public BehaviourOf<TokenSpawner> {
public:
    static constexpr const char* RegistryName = "vesk.TokenSpawner";

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    game::Handle _entity = game::InvalidHandle;
    Random _random;
    Vector3 _spot{0.0f, 0.0f, 0.0f};
    game::Handle _token = game::InvalidHandle;
    i32 _shown_mode = Behaviours::TokensNone;
};

} // namespace tarnel::vesk
