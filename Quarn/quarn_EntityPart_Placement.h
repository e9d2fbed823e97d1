// The placement part ("quarn.Placement", type code 205): adjusts its entity once, when the part
// joins it: onto the ground below (optionally) and to a random heading, bank and scale within the
// desc's deviations.
//
// Contract: all the work is in the class's on_part_added (after the spawn transform is set, or
// after AddPart). With enabled false nothing changes. A snap puts the entity's origin half its
// shape height (the first Collider's world box, else the first RigidBody's, else 0) above the
// point quarn::Game::probe_ground answers. The random values come from one generator shared by
// every placement part, never seeded explicitly, so the same placements in the same order give
// the same values in every run; each deviation above 0 draws one value, in the order heading,
// bank, horizontal scale, vertical scale (a uniform scale draws its vertical value and discards
// it). A deviation or snap that is 0, negative or not finite draws nothing and has no effect.
// The entity's world transform becomes W × (rotation_y(heading) × rotation_z(bank) ×
// scaling(h, v, h)), so it keeps its position, also when nothing was drawn. The dump prints the
// desc. Main thread only.
#pragma once
#include "Core/math/Random.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Quarn/quarn_EntityPart_PlacementDesc.h"

namespace tarnel::quarn {

struct PlacementPart {
    using Desc = PlacementDesc;
    static constexpr u32 TypeCode = 205;
    static constexpr const char* ClassName = "quarn.Placement";

    void init(const Desc& desc, viz3::Node3D* node, game::EntityScene* scene);
    void on_part_added(game::Handle entity, game::Handle part);
    void dump(u32 indent);

    // The generator every placement draws from.
    static Random& random();

    const Desc* _desc = nullptr;
};

class PlacementPartClass final : public game::EntityImpl<PlacementPart> {
public:
    static PlacementPartClass& instance();
};

} // namespace tarnel::quarn
