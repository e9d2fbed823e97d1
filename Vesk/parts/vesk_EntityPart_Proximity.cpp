// The proximity part: its description, the accessors and the two target queries.
#include "Vesk/parts/vesk_EntityPart_Proximity.h"

#include "Core/da/da_Reflect.h"
#include "Core/log/Assert.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PartField.h"

namespace tarnel::vesk {

namespace {

enum class ProximityTargets { Primary, Secondary };

i32 proximity_query(ProximityTargets which, const Vector3& point, f32 radius, u32 tag_mask, i32 max_entity_count,
                    game::Handle* out)
{
    // The loop writes a handle before it compares the count, so a limit of 0 would still write one
    // entry without this check.
    if (max_entity_count <= 0) {
        core::report_assertion("max_entity_count", "", "vesk_EntityPart_Proximity", __LINE__, false);
        return 0;
    }
    if (out == nullptr) {
        core::report_assertion("out", "", "vesk_EntityPart_Proximity", __LINE__, false);
        return 0;
    }
    const bool primary = which == ProximityTargets::Primary;
    i32 count = 0;
    for (auto it = ProximityPool::active().begin(); it != ProximityPool::active().end(); ++it) {
        // The pointer is null until init has run, and such a part counts as neither primary nor
        // secondary.
        const ProximityPart::Desc* d = it->_desc;
        if (d == nullptr || d->is_primary_target != primary)
            continue;
        const game::Handle entity = game::GetPartOwnerV(it.handle());
        Matrix4 m;
        game::GetEntityXform(&m, entity);
        // The negated comparison also rejects a distance that is not a number. An entity at
        // exactly the radius is left out: 5 is not within 5.
        if (!((m.get_translation() - point).length() < radius))
            continue;
        if (primary && !game::EntityHasTag(entity, tag_mask))
            continue;
        // A full output keeps the first matches, not the nearest. If matches come up at distances
        // 9, 2 and 4 with a limit of 2, the entities at 9 and 2 are returned.
        out[count++] = entity;
        if (count >= max_entity_count)
            break;
    }
    return count;
}

} // namespace

void ProximityPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    // The values given here differ from the member initialisers in the struct: is_primary_target
    // is true here and false there, and hit_radius is 1.5 against 0.
    t.add("is_primary_target", &Desc::is_primary_target, true);
    t.add("hit_radius", &Desc::hit_radius, 1.5f);
    t.add("lockon_radius", &Desc::lockon_radius, 2.5f);
    t.add("lockon_vert_offset", &Desc::lockon_vert_offset, 0.0f);
    t.add("ui_offset", &Desc::ui_offset, 0.0f, "", "meters");
}

void ProximityPart::Desc::register_types()
{
    da::register_types<Desc>();
}

ProximityPartClass& ProximityPartClass::instance()
{
    // Made on the first call and never deleted, so the class object remains usable while other
    // static objects are being destroyed at exit.
    static ProximityPartClass* made = new ProximityPartClass();
    return *made;
}

f32 ProximityPart::hit_radius(game::Handle part)
{
    // The two member pointers lead from the part to its shared description and on to the field;
    // the last argument is the answer when there is no such part.
    return game::part_desc_field<ProximityPartClass>(part, &ProximityPart::_desc, &Desc::hit_radius, 0.0f);
}

f32 ProximityPart::lockon_radius(game::Handle part)
{
    return game::part_desc_field<ProximityPartClass>(part, &ProximityPart::_desc, &Desc::lockon_radius, 0.0f);
}

f32 ProximityPart::lockon_vert_offset(game::Handle part)
{
    return game::part_desc_field<ProximityPartClass>(part, &ProximityPart::_desc, &Desc::lockon_vert_offset, 0.0f);
}

f32 ProximityPart::ui_offset(game::Handle part)
{
    return game::part_desc_field<ProximityPartClass>(part, &ProximityPart::_desc, &Desc::ui_offset, 0.0f);
}

i32 ProximityPart::query_primary(Vector3 point, f32 radius, u32 tag_mask, i32 max_entity_count, game::Handle* out)
{
    return proximity_query(ProximityTargets::Primary, point, radius, tag_mask, max_entity_count, out);
}

i32 ProximityPart::query_secondary(Vector3 point, f32 radius, i32 max_entity_count, game::Handle* out)
{
    // The zero mask is only a filler, since proximity_query tests tags for primary targets alone.
    return proximity_query(ProximityTargets::Secondary, point, radius, 0u, max_entity_count, out);
}

} // namespace tarnel::vesk
