/*
 * Gives an entity a one-time change of place, heading, bank and scale when a placement part is
 * attached to it. init only remembers the description; on_part_added later reads it, builds one
 * world matrix and writes that back in a single call. The random values come from a generator
 * shared by the placements, so adding, removing or reordering a draw changes what later placements
 * get.
 */
#include "Quarn/quarn_EntityPart_Placement.h"

#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/parts/g_EntityPart_Collider.h"
#include "Engine/Game/parts/g_EntityPart_RigidBody.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Quarn/quarn_Game.h"

#include <cmath>

namespace tarnel::quarn {

namespace {

// Deviations and snaps act only when above 0 and finite.
bool placement_acts(f32 v)
{
    return v > 0.0f && std::isfinite(v);
}

// The height of the entity's shape: its first Collider's world box, else its first RigidBody's.
f32 placement_shape_height(game::Handle entity)
{
    static const ShortName collider(game::ColliderPart::ClassName);
    static const ShortName rigid_body(game::RigidBodyPart::ClassName);
    f32 box[6] = {};
    game::Handle part = game::InvalidHandle;
    game::FindPartByClass(&part, entity, collider);
    if (part != game::InvalidHandle) {
        // A Collider found with another type code ends the search with 0; the RigidBody is tried
        // only when no Collider is found.
        if (game::handle_type(part) != game::ColliderPart::TypeCode)
            return 0.0f;
        game::ColliderPart::get_bounds(part, box);
    } else {
        game::FindPartByClass(&part, entity, rigid_body);
        if (part == game::InvalidHandle || game::handle_type(part) != game::RigidBodyPart::TypeCode)
            return 0.0f;
        game::RigidBodyPart::get_bounds(part, box);
    }
    // The box holds the lowest corner, then the highest, so 1 and 4 are bottom and top: y from 1
    // to 3 gives 2. An empty, inverted or non-finite box gives 0.
    const f32 h = box[4] - box[1];
    return std::isfinite(h) && h > 0.0f ? h : 0.0f;
}

// -range + a draw of 2 range: a value in [-range, range).
f32 placement_deviate(Random& r, f32 range)
{
    return -range + r.next_float(2.0f * range);
}

} // namespace

PlacementPartClass& PlacementPartClass::instance()
{
    static PlacementPartClass the_class;
    return the_class;
}

Random& PlacementPart::random()
{
    static ClassRandom generator;
    return generator;
}

void PlacementPart::init(const Desc& desc, viz3::Node3D*, game::EntityScene*)
{
    // Kept by address, so the description must outlive the part.
    _desc = &desc;
}

void PlacementPart::on_part_added(game::Handle entity, game::Handle)
{
    const Desc& d = *_desc;
    Matrix4 w;
    game::GetEntityXform(&w, entity);
    // Leaving before any draw keeps the shared random sequence unchanged for the next placement.
    if (!d.enabled)
        return;
    if (d.snap_to_ground) {
        const f32 h = placement_shape_height(entity);
        Vector3 hit(0.0f, 0.0f, 0.0f), normal(0.0f, 0.0f, 0.0f);
        game().probe_ground(w.get_translation(), h, &hit, &normal);
        // A shape 2 high over a hit at y 10 puts the origin at 11.
        w.set_translation(Vector3(hit.x, hit.y + 0.5f * h, hit.z));
    }
    Random& r = random();
    f32 heading = 0.0f, bank = 0.0f, horz = 1.0f, vert = 1.0f;
    if (placement_acts(d.orientation.heading_deviation)) {
        heading = placement_deviate(r, Mathf::deg_to_rad(d.orientation.heading_deviation));
        if (placement_acts(d.orientation.heading_snap)) {
            const f32 s = Mathf::deg_to_rad(d.orientation.heading_snap);
            // floor snaps downward, not to the nearest step: with a snap of 30 degrees a draw of
            // 20 gives 0 and one of -10 gives -30.
            heading = std::floor(heading / s) * s;
        }
    }
    if (placement_acts(d.orientation.bank_deviation))
        bank = placement_deviate(r, Mathf::deg_to_rad(d.orientation.bank_deviation));
    if (placement_acts(d.scale.horz_deviation))
        horz = (1.0f - d.scale.horz_deviation) + r.next_float(2.0f * d.scale.horz_deviation);
    if (placement_acts(d.scale.vert_deviation))
        vert = (1.0f - d.scale.vert_deviation) + r.next_float(2.0f * d.scale.vert_deviation);
    // Overwritten only after its draw, so switching uniform does not shift the values that later
    // placements get.
    if (d.scale.uniform)
        vert = horz;
    Matrix4 l = Matrix4::multiplied(Matrix4::rotation_y(heading), Matrix4::rotation_z(bank));
    l = Matrix4::multiplied(l, Matrix4::scaling(horz, vert, horz));
    game::SetEntityXform(entity, Matrix4::multiplied(w, l));
}

void PlacementPart::dump(u32)
{
    if (_desc != nullptr)
        da::TypeOf<Desc>::get().print(_desc, 0);
}

} // namespace tarnel::quarn
