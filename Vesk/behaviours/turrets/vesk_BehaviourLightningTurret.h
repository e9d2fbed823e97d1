// LightningTurret: shoots a permanent red bolt into the sky and reports "vesk.LightningHitPlayer"
// (broadcast at once) at most once a second while the player is inside its column. Its crackle
// (its "Sound3D" part) plays while its bolt is up: started with the bolt, stopped by "die".
//
// Contract: a bolt keeps opacity 1 while the camera's far distance is not above 20. Destroying a
// lightning turret cancels its queued column test and takes its bolt out of the shared scene.
#pragma once
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Quarn/quarn_Common.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"

namespace tarnel::viz3 {
class SegmentBillboard;
class Scene3D;
} // namespace tarnel::viz3

namespace tarnel::vesk {

class LightningTurret final : public BehaviourOf<LightningTurret> {
public:
    static constexpr const char* RegistryName = "vesk.LightningTurret";

    LightningTurret() = default;
    ~LightningTurret() override;

    void start(game::Handle entity) override;
    void shutdown() override;
    void update(f32 dt) override;
    void on_event(const game::Event& event) override;

    // The scene every bolt goes into, made on first use; forgotten when the visual world stops.
    static viz3::Scene3D* shared_scene();

    game::Handle _entity = game::InvalidHandle;
    game::Handle _mesh = game::InvalidHandle;
    game::Handle _effect = game::InvalidHandle;
    game::Handle _crackle = game::InvalidHandle;
    Vector3 _position{0.0f, 0.0f, 0.0f};
    viz3::SegmentBillboard* _bolt = nullptr;
    bool _bolt_shown = false;
    Random _random;
    f32 _test_cooldown = 1.0f;
    quarn::CollisionRequests::Request _column;
    bool _test_pending = false;

private:
    void hide_bolt();
    void cancel_test();
};

} // namespace tarnel::vesk
