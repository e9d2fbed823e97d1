/*
 * Stands a lightning bolt on the turret's socket and repeatedly tests the column above it for the
 * player. start grounds the turret, puts the bolt into a scene shared by all lightning turrets and
 * prepares the collision query. update fades the bolt by camera distance and alternates between
 * submitting the query and collecting its answer in a later update. The "die" event and shutdown
 * both take the bolt down and cancel a queued test.
 */
#include "Vesk/behaviours/turrets/vesk_BehaviourLightningTurret.h"

#include "Core/da/da_TagSet.h"
#include "Core/math/Color.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_World.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_SegmentBillboard.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourTurretSteps.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

#include <cmath>

namespace tarnel::vesk {

namespace {

// The segment billboard's blend modes: 1 none, 2 alpha, 4 additive.
constexpr u32 BlendAdditive = 4;
// The bolt's crackle dies away over a quarter second once the bolt is off.
constexpr f32 CrackleFade = 0.25f;

// Pairs the scene with the world's stop count at its creation; a differing count means the pointer
// belongs to a world that has stopped.
struct SharedBoltScene {
    viz3::Scene3D* scene = nullptr;
    u32 generation = 0;
};

SharedBoltScene& bolt_scene()
{
    static SharedBoltScene s;
    return s;
}

} // namespace

viz3::Scene3D* LightningTurret::shared_scene()
{
    viz3::VisualWorld3D& world = viz3::VisualWorld3D::instance();
    SharedBoltScene& s = bolt_scene();
    if (s.scene == nullptr || s.generation != world.stop_count()) {
        s.scene = world.add_scene(nullptr);
        s.generation = world.stop_count();
    }
    return s.scene;
}

LightningTurret::~LightningTurret()
{
    // The bolt has to leave the scene before it is deleted, or the scene would keep a dangling
    // pointer.
    hide_bolt();
    delete _bolt;
}

void LightningTurret::start(game::Handle entity)
{
    _entity = entity;
    _mesh = find_part(entity, "SkeletalMesh");
    _effect = find_part(entity, "VisualFX");
    _crackle = find_part(entity, "Sound3D");
    _random.seed(u32(entity));
    // The socket is read where the entity was spawned and follows it to the ground: the mesh's
    // world transforms catch up with a move only in the scene's next update.
    Matrix4 socket, spawned;
    // The order matters: socket and spawn transform are read before the turret is grounded. A
    // socket at y 12 on an entity spawned at 10 and grounded at 3 ends up at 5. Without the socket
    // there is neither bolt nor crackle, but the column is still tested.
    const bool has_socket = ops::call_or(false, &BehaviourOps::socket_world_xform, _mesh, "lshot", 0u, socket);
    game::GetEntityXform(&spawned, entity);
    _position = turret::place_on_ground(entity, 0.0f);

    if (has_socket) {
        const Vector3 s = socket.get_translation() + (_position - spawned.get_translation());
        // Reuses the bolt if start runs again.
        if (_bolt == nullptr)
            _bolt = new viz3::SegmentBillboard();
        _bolt->set_image("fx.lightning-small_*", 25.0f);
        _bolt->set_tiling(true, 8.0f, 0.0f);
        _bolt->set_blending(BlendAdditive);
        _bolt->set_color(Color(1.0f, 54.0f / 255.0f, 54.0f / 255.0f, 1.0f));
        _bolt->set_segment(s.x, s.y, s.z, s.x, s.y + 250.0f, s.z, 1.7f);
        if (viz3::Scene3D* scene = shared_scene()) {
            scene->add_renderable(_bolt);
            _bolt_shown = true;
        }
        if (_crackle != game::InvalidHandle)
            ops::call_or(false, &BehaviourOps::play_sound, _crackle);
    }

    _test_cooldown = 1.0f;
    _column.object = nullptr;
    _column.query.group_mask =
        da::TagSet::has_tag("CollisionGroup", "player") ? da::TagSet::parse("CollisionGroup", "player") : 0u;
    // The scale stays in both transforms; update replaces just their translation before each test.
    _column.query.from = Matrix4::scaling(5.0f, 5.0f, 5.0f);
    _column.query.to = Matrix4::scaling(5.0f, 5.0f, 5.0f);
    _test_pending = false;
}

void LightningTurret::hide_bolt()
{
    // The flag makes repeated calls harmless, as with "die" followed by shutdown and the
    // destructor. The bolt object itself lives on until the destructor.
    if (_bolt_shown && _bolt != nullptr) {
        SharedBoltScene& s = bolt_scene();
        // A scene of a world that has stopped since is no longer ours to touch.
        if (s.scene != nullptr && s.generation == viz3::VisualWorld3D::instance().stop_count())
            s.scene->remove_renderable(_bolt);
    }
    _bolt_shown = false;
}

void LightningTurret::cancel_test()
{
    if (_test_pending)
        ops::call(&BehaviourOps::cancel, &_column);
    _test_pending = false;
}

void LightningTurret::shutdown()
{
    cancel_test();
    hide_bolt();
}

void LightningTurret::update(f32 dt)
{
    if (_bolt != nullptr) {
        const Frustum& f = Behaviours::camera_frustum();
        const f32 d = (f.eye_position() - _position).length();
        const f32 far = std::fabs(f.sixth_plane().d);
        // Without a far distance beyond the fade band (a frustum not set yet) the bolt stays opaque.
        const f32 opacity = far > 20.0f ? 1.0f - d / (far - 20.0f) : 1.0f;
        _bolt->set_opacity(opacity);
    }

    // One test is in flight at a time, and the cooldown stands still while it is.
    if (_test_pending) {
        if (!_column.done)
            return;
        _test_pending = false;
        if (_column.hit) {
            // A hit replaces the 0.1 set on submission with a full second, which spaces out the
            // reports. Both flag and cooldown are settled before the listeners run.
            _test_cooldown = 1.0f;
            game::Event hit("vesk.LightningHitPlayer");
            game::World::instance().listeners().notify(hit);
        }
        return;
    }
    _test_cooldown -= dt;
    if (!(_test_cooldown < 0.0f))
        return;
    _column.query.from.set_translation(_position);
    _column.query.to.set_translation(_position + Vector3(0.0f, 150.0f, 0.0f));
    // The old answer must be cleared before submitting, or the next update would take it for the
    // new one.
    _column.done = false;
    _column.hit = false;
    ops::call(&BehaviourOps::submit, &_column);
    _test_pending = true;
    _test_cooldown = 0.1f;
}

void LightningTurret::on_event(const game::Event& event)
{
    static const ShortName Die("die");
    if (event.id != Die)
        return;
    if (_effect != game::InvalidHandle)
        ops::call(&BehaviourOps::deactivate_fx, _effect, 0.0f);
    if (_crackle != game::InvalidHandle)
        ops::call(&BehaviourOps::stop_sound, _crackle, CrackleFade);
    hide_bolt();
    cancel_test();
}

} // namespace tarnel::vesk
