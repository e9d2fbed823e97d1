// The proximity part "vesk.Proximity": makes an entity a target the player can lock on to, with the
// radii and offsets the targeting uses for it. Primary targets are gathered first (with an entity
// tag mask); secondary ones only when no primary one is chosen.
//
// Contract: a part is one pointer to its description, which the class keeps and every part made
// from the same UID shares (a reload is seen by all of them at once). The accessors take a live
// proximity part's handle and answer 0 for any other (the pool reports it). The queries visit the
// live parts in pool slot order, take the owner's world position (the part's own placement plays
// no role), keep an entity strictly inside the radius (and, for primary ones, carrying a tag of the
// mask), write its handle once per qualifying part and stop at max_entity_count; a count of 0 or
// less or a null output writes nothing and answers 0. Nothing is sorted or allocated. Main thread
// only.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::vesk {

struct ProximityPart {
    struct Desc : da::Serializable<Desc> {
        TARNEL_REFLECT(Desc, "vesk_EntityPart_Proximity", "vesk.EntityPart.Proximity.Desc");
        bool is_primary_target = false; // false: a secondary target
        f32 hit_radius = 0.0f;
        f32 lockon_radius = 0.0f;
        f32 lockon_vert_offset = 0.0f; // along the entity's y axis
        f32 ui_offset = 0.0f;          // meters

        static void register_types();
    };

    static constexpr u32 TypeCode = 215;
    static constexpr const char* ClassName = "vesk.Proximity";
    static constexpr const char* Channel = "vesk.Proximity";

    void init(const Desc& desc, viz3::Node3D*, game::EntityScene*) { _desc = &desc; }

    static f32 hit_radius(game::Handle part);
    static f32 lockon_radius(game::Handle part);
    static f32 lockon_vert_offset(game::Handle part);
    static f32 ui_offset(game::Handle part);

    // The entities of primary targets within radius of point carrying a tag of tag_mask; answers
    // how many handles were written to out (at most max_entity_count).
    static i32 query_primary(Vector3 point, f32 radius, u32 tag_mask, i32 max_entity_count, game::Handle* out);
    // The same for secondary targets, whatever their tags.
    static i32 query_secondary(Vector3 point, f32 radius, i32 max_entity_count, game::Handle* out);

    const Desc* _desc = nullptr;
};

class ProximityPartClass final : public game::EntityImpl<ProximityPart> {
public:
    static ProximityPartClass& instance();

private:
    ProximityPartClass() = default;
};

using ProximityPool = ProximityPartClass::Pool;

} // namespace tarnel::vesk
