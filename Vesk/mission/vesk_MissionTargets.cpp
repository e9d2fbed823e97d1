// Aiming: the mission's target list, the selection run once per update (primary targets ahead of
// the player near the reticle, visible from the camera; secondary ones when no primary is found;
// else a free-aim point along the reticle's ray), the aim point handed to the weapon, the choice of
// the reticle image and the proximity debug drawing.
#include "Vesk/mission/vesk_MissionAim.h"

#include "Core/base/CoreObject.h"
#include "Core/da/da_TagSet.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "DebugUtility/dbg_DrawEx.h"
#include "Engine/Game/g_DebugPart.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PointTree.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Vesk/parts/vesk_EntityPart_Proximity.h"
#include "Vesk/mission/vesk_MissionHud.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <cmath>

namespace tarnel::vesk {

namespace {

constexpr const char* AimChannel = "vesk";
constexpr i32 MaxCandidates = 64;

// NaN fails the comparison and comes out as 0 too, so a radius read from a part can be used in
// lengths without a check of its own.
f32 not_below_zero(f32 v)
{
    return v > 0.0f ? v : 0.0f;
}

// The lock-on time from the parameters, or 0.5 when that value is zero, negative, NaN or infinite.
// lockon_fraction divides by the result, so it must stay above 0.
f32 lockon_duration()
{
    const f32 d = ParamDB.gameplay.target_selection.lockon_duration;
    return d > 0.0f && std::isfinite(d) ? d : 0.5f;
}

} // namespace

// ---- Entries

Vector3 MissionAim::Target::aim_position() const
{
    // A living entity is followed at its present position plus the offset stored when the entry
    // was made. Once it is gone, or for an entry without one (free aim), the stored point answers.
    if (entity == game::InvalidHandle || !game::IsEntityAlive(entity))
        return aim;
    Vector3 p;
    game::GetEntityPosition(&p, entity);
    return p + offset;
}

f32 MissionAim::Target::lockon_fraction() const
{
    // Clamped because an entry that is no longer selected counts down: with a duration of 0.5, a
    // lockon of 0.25 gives 0.5.
    const f32 f = lockon / lockon_duration();
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

f32 MissionAim::Target::fade_fraction() const
{
    // The divisor is the cap age_targets puts on fade, so a fully faded-in entry gives exactly 1.
    // An unselected entry's fade may run below 0, which the clamp shows as 0.
    const f32 f = fade / 0.5f;
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// ---- Reticle

void MissionAim::set_reticle(const char* name)
{
    // Cleared first, so an unknown name leaves no reticle current rather than the previous one.
    // The pointer set below points into _reticles, which set_up must have filled.
    _current_reticle = nullptr;
    const ShortName wanted(name != nullptr ? name : "");
    for (const ReticleEntry& e : _reticles) {
        if (e.name == wanted) {
            _current_reticle = &e;
            return;
        }
    }
    log::error(AimChannel, "unknown reticle-type \"%s\"\n", name != nullptr ? name : "");
    log::error(AimChannel, "assertion failed: _cur_reticle\n");
}

// ---- Selection

bool MissionAim::cast_ray(const phys::RayQuery& query, phys::RayQueryResult& result)
{
    // A ray test set in _aim_ops replaces the owner's. Both callers take true to mean that the ray
    // hit something.
    if (_aim_ops.ray_test != nullptr)
        return _aim_ops.ray_test(query, result);
    return _owner.ray_test(query, result);
}

// Runs the candidates through the tests from cheap to costly, the ray last. best is written only
// when a candidate passes them all, so a failed search leaves it as it came. The limits on the
// screen are fractions of height, the window's height in pixels. Most tests are written as a
// negated "less than", so a NaN rejects the candidate.
bool MissionAim::pick_target(const game::Handle* candidates, i32 count, const Vector3& origin, bool visibility,
                             f32 height, Pick& best)
{
    const Param::TargetSelection& ts = ParamDB.gameplay.target_selection;
    const u32 vanishing = mission_entity_tag("Vanishing");
    static const ShortName proximity_class(ProximityPart::ClassName);
    Vector3 best_aim(0.0f, 0.0f, 1000000.0f);
    bool picked = false;
    const Vector3 eye = _in.camera->get_position();
    for (i32 i = 0; i < count; ++i) {
        const game::Handle c = candidates[i];
        if (!game::IsEntityAlive(c) || (vanishing != 0 && game::EntityHasTag(c, vanishing)))
            continue;
        game::Handle prox = game::InvalidHandle;
        game::FindPartByClass(&prox, c, proximity_class);
        if (prox == game::InvalidHandle)
            continue;
        Matrix4 m;
        game::GetEntityXform(&m, c);
        // The offset follows the entity's own up axis, so the lock-on point tilts with it. It is
        // kept in the entry for aim_position, which adds it to later positions without turning it
        // again.
        const Vector3 offset = m.get_axis_y() * ProximityPart::lockon_vert_offset(prox);
        const Vector3 p = m.get_translation() + offset;
        // "Ahead" means a greater world z than the player's, whichever way the camera looks.
        if (!(p.z > origin.z))
            continue;
        Vector2 s;
        if (!_in.camera->project_to_screen(p, s))
            continue;
        const f32 lockon_radius = not_below_zero(ProximityPart::lockon_radius(prox));
        Vector2 s2;
        _in.camera->project_to_screen(Vector3(p.x + lockon_radius, p.y, p.z), s2);
        // The radius in pixels, measured between the point and one shifted along world x. It has
        // to be taken before s is moved along its way below, or the difference would no longer be
        // the radius.
        const f32 screen_radius = s2.x - s.x;
        // The reticle's nearest approach over the step: the candidate's way across the screen
        // from where the camera saw it at the last selection.
        s = nearest_on_way(p, s);
        if (!(s.y < ts.max_y * height))
            continue;
        // The reticle may miss the candidate's circle by ts.radius of the window's height. With a
        // screen radius of 20, a ts.radius of 0.05 and a height of 1000, the distance must be
        // under 70 pixels. The vertical gap has its own, separate limit.
        const f32 d = (s - _in.reticle_screen_pos).length();
        if (!(d < screen_radius + ts.radius * height) ||
            !(std::fabs(_in.reticle_screen_pos.y - s.y) < ts.min_dy * height))
            continue;
        if (!(d < best.distance) || !(p.z - origin.z > 0.0f))
            continue;
        // The aim point sits on the side facing the player: with the player at z 0, the candidate
        // straight ahead at z 100 and a hit radius of 3, it is at z 97.
        const Vector3 aim = p + Vector3::normalized_copy(origin - p) * not_below_zero(ProximityPart::hit_radius(prox));
        // A later candidate must beat the one picked so far both in distance to the reticle and in
        // depth. One that is nearer to the reticle but farther along z does not replace it, so the
        // candidates' order can matter.
        if (!(aim.z < best_aim.z))
            continue;
        // The ray starts at the camera, not the player, and looks only for the groups in
        // _world_mask, so other enemies in between do not hide a candidate.
        if (visibility) {
            phys::RayQuery q;
            q.from = eye;
            q.to = aim;
            q.set_group_mask(_world_mask);
            phys::RayQueryResult hit;
            if (cast_ray(q, hit))
                continue;
        }
        best.entity = c;
        best.aim = aim;
        best.offset = offset;
        best.lockon_radius = lockon_radius;
        best.ui_offset = ProximityPart::ui_offset(prox);
        best.distance = d;
        best_aim = aim;
        picked = true;
    }
    return picked;
}

// The point nearest to the reticle on the line from the old screen position to the present one, so
// a quick turn of the camera cannot carry the reticle past a candidate between two selections.
// Only the camera's movement counts, as p is the present position in both views.
Vector2 MissionAim::nearest_on_way(const Vector3& p, const Vector2& now)
{
    Vector2 then;
    if (_views_kept < 2 || !_in.camera->project_to_screen(Vector3::transformed(p, _to_last_view), then))
        return now;
    const Vector2 way = now - then;
    // With hardly any movement the division below would be by almost 0, and the present position
    // serves.
    const f32 len_sq = way.length_sq();
    if (!(len_sq > 1e-6f))
        return now;
    const Vector2 to_reticle = _in.reticle_screen_pos - then;
    // The reticle's projection onto the way, held to its two ends. From (100, 0) to (300, 0) with
    // the reticle at (250, 40), f is 150 * 200 / 40000 = 0.75 and the result is (250, 0).
    f32 f = (to_reticle.x * way.x + to_reticle.y * way.y) / len_sq;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    return then + way * f;
}

// Must run once per selection and before pick_target, which needs the step from the last
// selection's view to this one.
void MissionAim::keep_view()
{
    const Matrix4 view = _in.camera->get_view_matrix();
    Matrix4 back;
    // _views_kept is 0 after a reset, 1 when only the present view is known and 2 when
    // _to_last_view is valid. A view that cannot be inverted drops it back to 1, so nearest_on_way
    // then uses the present position alone.
    if (_views_kept > 0 && !view.is_singular() && view.inverted(back)) {
        _to_last_view = Matrix4::multiplied(back, _last_view);
        _views_kept = 2;
    } else {
        _views_kept = 1;
    }
    _last_view = view;
}

// Ends with exactly one entry selected: the marks are cleared first, then an old entry is marked
// again or a new one added. Entries that lost their mark stay in the list until age_targets runs
// their lockon down.
void MissionAim::update_targets(const Input& in)
{
    _in = in;
    keep_view();
    const Param::TargetSelection& ts = ParamDB.gameplay.target_selection;
    const f32 range = ts.range > 0.0f && std::isfinite(ts.range) ? ts.range : 300.0f;
    const f32 duration = lockon_duration();
    Vector3 origin = _in.camera->get_position();
    const bool has_player = _in.player != game::InvalidHandle && game::IsEntityAlive(_in.player);
    if (has_player)
        game::GetEntityPosition(&origin, _in.player);
    i32 w = 0, h = 0;
    core::core().client_size(0, &w, &h);
    // A window without height counts as one pixel high, so the limits scaled by it do not all
    // collapse to 0.
    const f32 height = f32(h > 0 ? h : 1);

    // Entries of dead targets (and last update's free-aim entry) go; the rest wait for this pick.
    for (u32 i = 0; i < _targets.count();) {
        if (_targets[i].entity == game::InvalidHandle || !game::IsEntityAlive(_targets[i].entity)) {
            // The index stays where it is after a removal, as the next entry has moved into this
            // place.
            _targets.resize(remove_entries(_targets.data(), _targets.count(), i, 1));
            continue;
        }
        _targets[i].flags &= ~Target::Selected;
        ++i;
    }

    Pick pick;
    Target::Kind kind = Target::Kind::FreeAim;
    // Without a living player there is nothing to search around, and the update falls through to
    // free aim.
    if (has_player) {
        game::Handle found[MaxCandidates];
        const u32 tags = mission_entity_tag("Target") | mission_entity_tag("Enemy");
        i32 n = ProximityPart::query_primary(origin, range, tags, MaxCandidates, found);
        if (pick_target(found, n, origin, true, height, pick)) {
            kind = Target::Kind::Primary;
        } else if (!_in.tutorial_mode) {
            // The buffer and pick can be used again because the primary search found nothing and
            // left pick untouched. Secondary candidates skip the visibility ray, and the tutorial
            // leaves them out.
            n = ProximityPart::query_secondary(origin, range, MaxCandidates, found);
            if (pick_target(found, n, origin, false, height, pick))
                kind = Target::Kind::Secondary;
        }
    }
    if (kind != Target::Kind::FreeAim) {
        // An entity already in the list keeps its entry, and with it its lockon and fade, so
        // coming back to a target does not restart its fade. It also keeps entities from being
        // listed twice.
        for (Target& t : _targets) {
            if (t.entity == pick.entity) {
                t.flags |= Target::Selected;
                return;
            }
        }
        Target t;
        t.flags = Target::Selected;
        t.kind = kind;
        t.entity = pick.entity;
        t.aim = pick.aim;
        t.offset = pick.offset;
        t.lockon_radius = pick.lockon_radius;
        t.ui_offset = pick.ui_offset;
        // Starts at the full duration, since an entry at 0 would be removed by the next ageing.
        t.lockon = duration;
        t.fade = 0.0f;
        _targets.push_back(t);
        return;
    }

    // Free aim along the reticle's ray: its first surface, else the search range.
    const Vector3 eye = _in.camera->get_position();
    Vector3 near_point;
    // The reticle's point on the near plane gives the ray its direction from the eye.
    _in.camera->unproject(_in.reticle_screen_pos, Vector2i(w, h), _in.camera->get_near(), &near_point);
    const Vector3 dir = Vector3::normalized_copy(near_point - eye);
    phys::RayQuery q;
    q.from = eye;
    q.to = eye + dir * range;
    static const char* const groups = "enemy,world,trash,obstacle,destructible";
    q.set_group_mask(registered_tags("CollisionGroup", groups));
    phys::RayQueryResult hit;
    Target t;
    t.flags = Target::Selected;
    t.kind = Target::Kind::FreeAim;
    t.aim = eye + dir * (cast_ray(q, hit) ? hit.distance : range);
    t.lockon = duration;
    _targets.push_back(t);
}

// Chooses in order: the selected target, a primary one lost a moment ago, the free-aim point. When
// it returns false, out still holds a usable point. An empty list is logged as an error, so
// update_targets must have added an entry first.
bool MissionAim::aim_point(Vector3* out) const
{
    if (_targets.count() == 0) {
        log::error(AimChannel, "assertion failed: _target.count()\n");
        *out = _in.camera->get_position() + _in.camera->get_direction() * 300.0f;
        return false;
    }
    for (const Target& t : _targets) {
        if (t.selected() && t.kind != Target::Kind::FreeAim) {
            *out = t.aim_position();
            return true;
        }
    }
    // A primary target that just slipped from the selection is still aimed at while its lockon
    // lasts, ahead of the free-aim point, so a brief loss does not throw the aim off. Of several,
    // the one with the most lockon left wins.
    const Target* held = nullptr;
    for (const Target& t : _targets)
        if (!t.selected() && t.kind == Target::Kind::Primary && t.lockon > 0.0f &&
            (held == nullptr || t.lockon > held->lockon))
            held = &t;
    if (held != nullptr) {
        *out = held->aim_position();
        return true;
    }
    for (const Target& t : _targets) {
        if (t.selected()) {
            *out = t.aim_position();
            return true;
        }
    }
    log::error(AimChannel, "assertion failed: has_target\n");
    *out = _targets[0].aim_position();
    return false;
}

// ---- Proximity debug drawing

void MissionAim::draw_debug(const Input& in)
{
    _in = in;
    if (_in.player == game::InvalidHandle || !game::IsEntityAlive(_in.player))
        return;
    Vector3 origin;
    game::GetEntityPosition(&origin, _in.player);
    // Emptied but kept as a member, so the list is filled anew for each drawing.
    _debug_entities.resize(0);
    game::FindEntitiesInRadiusAll(origin, 300.0f, _debug_entities);
    static const ShortName proximity_class(ProximityPart::ClassName);
    static const ShortName debug_class(game::DebugPart::ClassName);
    for (const game::Handle e : _debug_entities) {
        Vector3 p;
        game::GetEntityPosition(&p, e);
        Vector2 s;
        if (!_in.camera->project_to_screen(p, s))
            continue;
        // Measures a radius in pixels as pick_target does. The circles are centred on the entity's
        // position, though, without the vertical offset the selection adds.
        auto screen_size = [&](f32 radius) {
            Vector2 s2;
            _in.camera->project_to_screen(Vector3(p.x + radius, p.y, p.z), s2);
            return s2.x - s.x;
        };
        game::Handle prox = game::InvalidHandle;
        if (_in.show_aiming_debug && game::FindPartByClass(&prox, e, proximity_class) != game::InvalidHandle) {
            rhi::DbgDraw::circle_2d(s.x, s.y, screen_size(not_below_zero(ProximityPart::hit_radius(prox))),
                                    Color(1.0f, 0.0f, 0.0f, 1.0f).to_rgba32());
            rhi::DbgDraw::circle_2d(s.x, s.y, screen_size(not_below_zero(ProximityPart::lockon_radius(prox))),
                                    Color(1.0f, 0.6f, 0.0f, 1.0f).to_rgba32());
        }
        // The debug part's overlay does not depend on show_aiming_debug, unlike the circles above.
        game::Handle debug = game::InvalidHandle;
        if (game::FindPartByClass(&debug, e, debug_class) != game::InvalidHandle)
            game::DebugPart::draw_overlay(debug, s.x, s.y);
    }
}

// ---- Ageing, the aim point, a run's start

void MissionAim::age_targets(f32 dt)
{
    const f32 lockon = ParamDB.gameplay.target_selection.lockon_duration;
    for (u32 i = 0; i < _targets.count();) {
        Target& t = _targets[i];
        // The entry outlives its entity here: without a handle, aim_position answers with the
        // stored point until update_targets removes the entry.
        if (t.entity != game::InvalidHandle && !game::IsEntityAlive(t.entity))
            t.entity = game::InvalidHandle;
        if (t.selected()) {
            t.lockon = t.lockon + dt < lockon ? t.lockon + dt : lockon;
            t.fade = t.fade + dt < 0.5f ? t.fade + dt : 0.5f;
        } else {
            // An unselected entry runs down in real time: with 0.5 left and steps of 0.125 it is
            // removed in the fourth step, unless it is selected again before that.
            t.lockon -= dt;
            t.fade -= dt;
        }
        if (t.lockon <= 0.0f) {
            // Shifting the rest down keeps the entries in order. t then refers to the next entry,
            // so the loop goes round without advancing i.
            for (u32 j = i + 1; j < _targets.count(); ++j)
                _targets[j - 1] = _targets[j];
            _targets.resize(_targets.count() - 1);
            continue;
        }
        ++i;
    }
}

// The weapon gets the aim point at once, while the reticle's shown position is only given it as a
// target and moves there over time.
void MissionAim::update_aim(const Input& in, f32 dt)
{
    _in = in;
    Vector3 aim;
    aim_point(&aim);
    if (_in.player_weapon != game::InvalidHandle)
        quarn::WeaponPart::set_target_point(_in.player_weapon, aim.x, aim.y, aim.z);
    Vector2 aim_pixel;
    _in.camera->project_to_screen(aim, aim_pixel);
    _reticle_pos[0].set_target(aim_pixel.x);
    _reticle_pos[1].set_target(aim_pixel.y);
    _reticle_pos[0].update(dt);
    _reticle_pos[1].update(dt);
}

void MissionAim::forget(game::Handle entity)
{
    // Stops at the first match, which is enough because update_targets keeps one entry per entity.
    for (u32 i = 0; i < _targets.count(); ++i)
        if (_targets[i].entity == entity) {
            for (u32 j = i + 1; j < _targets.count(); ++j)
                _targets[j - 1] = _targets[j];
            _targets.resize(_targets.count() - 1);
            break;
        }
}

void MissionAim::set_up()
{
    // Parsed only when the tag set knows the name; otherwise the mask stays 0.
    _world_mask = da::TagSet::has_tag("CollisionGroup", "world") ? da::TagSet::parse("CollisionGroup", "world") : 0u;
    // The two tables are matched by index, so they must keep the same length and order. The names
    // are what set_reticle looks up, and several may share an image.
    static const char* const names[5] = {"default", "mode-single", "mode-burst", "mode-auto", "mode-blast"};
    static const char* const images[5] = {"hud.reticle--default-passive", "hud.reticle--mode-single",
                                          "hud.reticle--default-passive", "hud.reticle--mode-auto",
                                          "hud.reticle--mode-blast"};
    for (u32 i = 0; i < 5; ++i) {
        _reticles[i].name = ShortName(names[i]);
        _reticles[i].image = images[i];
    }
    _current_reticle = &_reticles[0];
}

// Clears what belongs to a run; the reticle table and the world mask from set_up stay.
void MissionAim::reset(i32 w, i32 h)
{
    _shot_interval = 0.0f;
    _overload_flash_duration = 1.1f;
    _overload_flash = 0.0f;
    _targets.resize(0);
    // Forgets the last run's camera, so the first selection does not sweep candidates across the
    // jump to the new start.
    _views_kept = 0;
    // The reticle starts at the window's centre, in whole pixels: a width of 1281 gives 640.
    _reticle_pos[0].set(f32(w / 2), 8.0f);
    _reticle_pos[1].set(f32(h / 2), 8.0f);
}

} // namespace tarnel::vesk
