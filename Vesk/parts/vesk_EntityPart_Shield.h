// The shield part "vesk.Shield" (object type code 211): dresses the first StaticMesh part of the
// player's entity as its shield, scaled uniformly by the description's size, its material given
// "TexSize" 0.4, "Color1" and "Color2". While active its update plays the reflection flash: for
// 0.15 s the mesh swells toward a peak scale and "Color1" moves toward a flash colour along a
// sine pulse, then both return to the description's values.
//
// Contract: the part lives beside the entity's flight control ("vesk.FlyCtrl"): without one init
// reports "_player_ctrl.is_valid()" and completes. Without a StaticMesh part the shield is a
// record only. A part is created inactive; nothing in the game activates a shield or starts a
// flash (start_flash_for_test does both, for tests), so an inactive shield's update only tests
// its flag. The mesh calls go through game::mesh_part_ops(). Handles that do not resolve change
// nothing. Main thread only.
#pragma once
#include "Core/math/Color.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_Handle.h"
#include "Vesk/parts/vesk_ShieldDesc.h"

namespace tarnel::vesk {

struct ShieldPart {
    using Desc = ShieldDesc;
    static constexpr u32 TypeCode = 211;
    static constexpr const char* ClassName = "vesk.Shield";
    static constexpr f32 TexSize = 0.4f;
    static constexpr f32 FlashDuration = 0.15f;

    // Part hooks.
    void init(const Desc& desc, viz3::Node3D* node, game::EntityScene* scene);
    void update(f32 dt);
    void dump(u32 indent);

    // Activates the shield and starts a flash toward color with the peak scale (tests only: the
    // game has no activation).
    static void start_flash_for_test(game::Handle part, const Color& color, f32 peak_scale);

    const Desc* _desc = nullptr;
    bool _is_active = false;
    f32 _active_time = 0.0f;
    bool _is_reflecting = false;
    f32 _reflection_time = 0.0f;
    Color _reflection_color{0.0f, 0.0f, 0.0f, 1.0f};
    f32 _reflection_scale = 1.0f;
    game::Handle _player_ctrl = game::InvalidHandle;
    game::Handle _mesh = game::InvalidHandle;

private:
    void set_scale(f32 s) const;
    void set_color1(const Color& c) const;
};

class ShieldPartClass final : public game::EntityImpl<ShieldPart> {
public:
    static ShieldPartClass& instance();
};

using ShieldPool = ShieldPartClass::Pool;

} // namespace tarnel::vesk
