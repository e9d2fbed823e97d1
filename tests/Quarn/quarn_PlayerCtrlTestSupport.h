// Shared by the player-control tests: a started physics world with the game's collision groups,
// the layer's part classes with stand-ins for SkeletalMesh and KeyframedMotion, the real
// RigidBody class, scripted devices (keyboard, one gamepad, touch panel 0) and a 1000 x 600
// client area, scripted motions and meshes, and the events the part queues and hands out.
#pragma once
#include "quarn_GameplayPartTestSupport.h"

#include "Core/app/g_TimeLine.h"
#include "Core/da/da_TagSet.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Crash.h"
#include "Driver/Input/input_Gamepad.h"
#include "Driver/Input/input_Keyboard.h"
#include "Driver/Input/input_TouchPanel.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/parts/g_EntityPart_RigidBody.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_World.h"
#include "Quarn/quarn_EntityPart_PlayerCtrl.h"

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {

using quarn::PlayerCtrlDesc;
using quarn::PlayerCtrlPart;
using quarn::SweepHit;

// A pad whose buttons and sticks the test sets; logical button b is physical button b + 10.
class RunnerPad final : public input::Gamepad {
public:
    bool has_force_feedback() override { return false; }
    bool force_feedback_ready() override { return false; }
    input::ForceFeedbackEffect* create_effect(u32) override { return nullptr; }
    bool init(u32) override { return true; }
    void shutdown() override {}
    void update(float) override {}
    // Logical 3 becomes physical 13, so a mix-up of the two numberings shows up as a wrong button.
    i32 physical_button(u32 vb) override { return i32(vb) + 10; }
    // Takes the logical button and reports the physical one, together with 7, the id that
    // gamepad_ids hands out for this pad.
    void down(u32 vb) { notify_button_down(physical_button(vb), 7); }
    void up(u32 vb) { notify_button_up(physical_button(vb), 7); }
};

// Keys are held through the override table, pressed and released through the listeners.
class RunnerKeyboard final : public input::Keyboard {
public:
    bool init(u32) override { return true; }
    bool shutdown() override { return true; }
    void set_double_press_time(u32) override {}
    bool device_key_down(u32) override { return false; }
    // Does both halves of a key change: the table entry that polling sees and the call that
    // listeners get. A test that writes to key_override() directly gets the first half without the
    // second.
    void hold(u32 key, bool down)
    {
        // The table is written before the listeners are told, so one that polls the key during the
        // call finds the new state. A release stores 0 and does not remove the entry.
        key_override().insert(key, down ? 1u : 0u);
        if (down)
            _listeners.for_each([key](input::KeyboardListener* l) { l->on_key_down(i32(key)); });
        else
            _listeners.for_each([key](input::KeyboardListener* l) { l->on_key_up(i32(key)); });
    }
};

// Touch panel 0: points by key, fractions of the client area.
class RunnerPanel final : public input::TouchPanel {
public:
    bool init() override { return true; }
    void shutdown() override {}
    // Reports no points even while some are held; a touch is found through find_point with the key
    // its listener was given.
    u32 active_points(u32, input::TouchPoint*) const override { return 0; }
    bool find_point(u32 key, input::TouchPoint* out) const override
    {
        // An unknown key returns false and leaves out untouched.
        auto it = points.find(key);
        if (it == points.end())
            return false;
        *out = it->second;
        return true;
    }
    // Pixels of the 1000 x 600 client area.
    void begin(u32 key, f32 x, f32 y)
    {
        // Stored before the listeners run, so they can look the new point up by its key.
        // begin(100001, 100, 590) stores x 0.1 and y about 0.983.
        points[key] = input::TouchPoint{key, x / 1000.0f, y / 600.0f, 0};
        for_each([key](input::TouchListener* l) { l->on_touch_began(key); });
    }
    // Takes a movement in pixels and hands it on as fractions: dx 50 arrives as 0.05. The entry in
    // points keeps the place where the touch began.
    void move(u32 key, f32 dx, f32 dy)
    {
        for_each([key, dx, dy](input::TouchListener* l) { l->on_touch_moved(key, dx / 1000.0f, dy / 600.0f); });
    }
    void end(u32 key)
    {
        // Erased first, so find_point already fails for this key while on_touch_ended runs.
        points.erase(key);
        for_each([key](input::TouchListener* l) { l->on_touch_ended(key); });
    }
    std::map<u32, input::TouchPoint> points;
};

// What one motion part is playing. The empty name stands for nothing started yet, so is_playing is
// false for any real motion name.
struct RunnerMotion {
    std::string name;
    f32 rate = 1.0f;
    f32 blend = -1.0f;
};

// The state behind the replaced engine calls. The lambdas in player_ctrl_ops capture nothing and
// reach it through get(), so a test steers the part by writing here and reads the results from the
// same object.
struct RunnerScript {
    RunnerKeyboard keyboard;
    RunnerPad pad;
    bool pad_connected = false;
    RunnerPanel panel;
    // A scripted sweep; null uses the physics world's.
    std::function<bool(const Vector3&, const Vector3&, u32, SweepHit*)> sweep;
    // Looked up with operator[], so merely asking about a part adds an entry with the defaults: no
    // name, rate 1.
    std::map<game::Handle, RunnerMotion> motions;
    std::map<std::string, f32> lengths; // motion name -> playing length (default 1)
    std::vector<std::string> started;   // motion starts, "name/blend"
    std::map<game::Handle, Matrix4> mesh_xforms;
    std::vector<game::Event> posted;
    std::vector<game::Event> notified;
    std::function<void(const game::Event&)> on_notify;

    // Created on first use and never deleted, so the devices keep their addresses from test to
    // test; reset() empties the contents and leaves the object in place.
    static RunnerScript& get()
    {
        static RunnerScript* s = new RunnerScript;
        return *s;
    }
    // Run in both SetUp and TearDown, so a script neither leaks into the next test nor keeps
    // lambdas that refer to a finished test's locals.
    void reset()
    {
        keyboard.key_override().clear();
        pad_connected = false;
        for (u32 st = 0; st < 2; ++st)
            for (u32 a = 0; a < 2; ++a)
                pad.set_stick_axis(st, a, 0.0f);
        panel.points.clear();
        sweep = nullptr;
        motions.clear();
        lengths.clear();
        started.clear();
        mesh_xforms.clear();
        posted.clear();
        notified.clear();
        on_notify = nullptr;
    }
    // Records a motion start for both play calls. The rate goes back to 1, so a set_rate meant for
    // the new motion has to come after its start.
    static void start(game::Handle part, const ShortName& motion, f32 blend)
    {
        RunnerMotion& m = get().motions[part];
        m.name = motion.c_str();
        m.blend = blend;
        m.rate = 1.0f;
        char b[32];
        // %g drops trailing zeros: a blend of 0 gives "idle/0" and 0.25 gives "/0.25", which is
        // the form that expectations on started must use.
        std::snprintf(b, sizeof(b), "/%g", double(blend));
        get().started.push_back(std::string(motion.c_str()) + b);
    }
    static quarn::PlayerCtrlOps player_ctrl_ops()
    {
        // Begins with the engine's own table, so an entry not replaced below keeps its real
        // function.
        quarn::PlayerCtrlOps s = quarn::PlayerCtrlOps::engine();
        s.keyboard = []() -> input::Keyboard* { return &get().keyboard; };
        // Ids -2 and 7 both lead to the one pad while it is connected; any other id, or a
        // disconnected pad, gives null.
        s.gamepad = [](i32 id) -> input::Gamepad* {
            return get().pad_connected && (id == -2 || id == 7) ? &get().pad : nullptr;
        };
        s.gamepad_ids = [](u32* out, u32 capacity) -> u32 {
            // The capacity test keeps the write to out[0] inside the caller's array.
            if (!get().pad_connected || capacity == 0)
                return 0;
            out[0] = 7;
            return 1;
        };
        s.mouse = [](u32) -> input::Mouse* { return nullptr; };
        s.touch_panel = [](u32 index) -> input::TouchPanel* { return index == 0 ? &get().panel : nullptr; };
        s.client_size = [](i32* w, i32* h) {
            *w = 1000;
            *h = 600;
        };
        s.sweep = [](phys::CollisionObject* o, const Vector3& from, const Vector3& to, u32 mask, SweepHit* out) {
            // A scripted sweep takes over completely and is not told which object is being swept.
            // Without one the call goes to the engine's sweep, so boxes made with box() can be
            // hit.
            if (get().sweep)
                return get().sweep(from, to, mask, out);
            return quarn::PlayerCtrlOps::engine().sweep(o, from, to, mask, out);
        };
        s.play_motion = [](game::Handle p, const ShortName& n, f32 b) { start(p, n, b); };
        // Unlike play_motion, a motion that already plays on this part is left running: the call
        // returns false and adds nothing to started.
        s.play_motion_blend = [](game::Handle p, const ShortName& n, f32 b) {
            if (get().motions[p].name == n.c_str())
                return false;
            start(p, n, b);
            return true;
        };
        s.is_playing = [](game::Handle p, const ShortName& n) { return get().motions[p].name == n.c_str(); };
        s.set_rate = [](game::Handle p, f32 r) { get().motions[p].rate = r; };
        // The scripted length divided by the current rate: a length of 2 at rate 4 plays for 0.5.
        // A name missing from lengths counts as 1.
        s.playing_length = [](game::Handle p) {
            auto it = get().lengths.find(get().motions[p].name);
            return (it != get().lengths.end() ? it->second : 1.0f) / get().motions[p].rate;
        };
        // The same place for every mesh, wherever the entity stands, so results that depend on it
        // do not shift as the runner moves.
        s.mesh_world_xform = [](game::Handle) { return Matrix4::make_translation(0.0f, 1.0f, 0.0f); };
        s.set_mesh_local_xform = [](game::Handle p, const Matrix4& m) { get().mesh_xforms[p] = m; };
        // Queued events are recorded and go no further, so no handler acts on them during a test.
        s.post_event = [](const game::Event& e) { get().posted.push_back(e); };
        // Recorded before the callback runs, so on_notify finds its own event as the last one in
        // notified.
        s.notify = [](const game::Event& e) {
            get().notified.push_back(e);
            if (get().on_notify)
                get().on_notify(e);
        };
        return s;
    }
};

// A stand-in class that outlives the fixtures, with a type code of its own.
inline FakePartClass& runner_fake(const char* name, u32 code)
{
    // The map is never freed, and the unique_ptr keeps each class at a fixed address, so a
    // reference registered by one test stays valid in later ones.
    static auto* made = new std::map<std::string, std::unique_ptr<FakePartClass>>;
    // The name is the key. The code counts on the first call for a name; a later call returns the
    // existing object whatever code it passes.
    std::unique_ptr<FakePartClass>& f = (*made)[name];
    if (!f)
        f = std::make_unique<FakePartClass>(name, code);
    return *f;
}

// Counts the assertion reports made while it lives, with their expressions.
class RunnerAsserts {
public:
    // Passes its own address as the user pointer, so the object must stay where it is while it
    // lives. One at a time: a second one would take the handler over, and its destructor leaves
    // none installed.
    RunnerAsserts() { crash::set_assert_handler(&RunnerAsserts::on_assert, this); }
    ~RunnerAsserts() { crash::set_assert_handler(nullptr, nullptr); }
    std::vector<std::string> seen;
    // Compares the whole "expression|message" text, so a part of either does not match.
    bool has(const std::string& what) const
    {
        for (const std::string& s : seen)
            if (s == what)
                return true;
        return false;
    }

private:
    // Static to serve as a plain callback; the user pointer leads back to the object that
    // installed it.
    static bool on_assert(const char* expression, const char* message, const char*, int, bool, void* user)
    {
        static_cast<RunnerAsserts*>(user)->seen.push_back(std::string(expression) + "|" + message);
        return false;
    }
};

// Fixture for the player-control tests. SetUp brings up physics, then the entity system, then the
// scripted calls. A test places boxes with box(), spawns with runner(), advances with step() and
// reads the part through rec() and where().
class PlayerCtrlTest : public GameplayPartTest {
public:
    using Handle = game::Handle;
    // A power of two, so it is exact in binary and adding up steps brings no rounding drift: 64 of
    // them make exactly 1 s.
    static constexpr f32 Dt = 1.0f / 64.0f;

protected:
    void register_before() override
    {
        game::RegisterPartClassDefault(runner_fake("SkeletalMesh", 140));
        game::RegisterPartClassDefault(runner_fake("KeyframedMotion", 141));
        game::RegisterPartClass(game::RigidBodyPartClass::instance(), game::DefaultPartClassUpdatePriority() + 100);
    }
    void SetUp() override
    {
        phys::world_scale = 1.0f;
        // These names are the ones parsed into masks at the end of SetUp; a group renamed here
        // must be renamed there and in the runner's collision block.
        const std::string config = "PhysWorld { collision-group-list { group { name = \"player\" } "
                                   "group { name = \"world\" } group { name = \"obstacle\" } "
                                   "group { name = \"enemy\" } group { name = \"trash\" } } }";
        io::MemInputStream in(config.data(), u32(config.size()));
        ASSERT_TRUE(da::parse_stream(&in, _physics_config));
        // The world starts before the base fixture's SetUp and stops after its TearDown, so it is
        // there for as long as entities with bodies can exist.
        ASSERT_TRUE(phys::world()->start(_physics_config.root()->find_child("PhysWorld")));
        GameplayPartTest::SetUp();
        RunnerScript::get().reset();
        // The class instance is shared by the whole process, so this replacement lasts until
        // TearDown puts the engine's calls back.
        quarn::PlayerCtrlPartClass::instance().player_ctrl_ops() = RunnerScript::player_ctrl_ops();
        world = da::TagSet::parse("CollisionGroup", "world");
        obstacle = da::TagSet::parse("CollisionGroup", "obstacle");
        enemy = da::TagSet::parse("CollisionGroup", "enemy");
        trash = da::TagSet::parse("CollisionGroup", "trash");
        player = da::TagSet::parse("CollisionGroup", "player");
    }
    void TearDown() override
    {
        // Undoes a freeze that a test may have left, since the timeline is shared as well.
        core::timeline().set_frozen(false);
        // Entities go first, with an update of zero length after the kill, while the world and the
        // scripted calls are still in place.
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        // Objects before shapes: each was created from a raw pointer to a shape owned by _shapes.
        for (phys::CollisionObject* o : _objects)
            phys::CollisionObject::destroy(o);
        _objects.clear();
        _shapes.clear();
        quarn::PlayerCtrlPartClass::instance().reset_player_ctrl_ops();
        RunnerScript::get().reset();
        GameplayPartTest::TearDown();
        phys::world()->stop();
    }

public:
    // A runner standing on the ground at (x, 0, z) (its node 1 higher: the body spans 0..2 above
    // the node, the position is 1 below it) with the members given,
    // reset, facing +z, factors 1 and the four masks; parts replaces the usual four others.
    Handle runner(const std::string& members = "", const Vector3& at = Vector3(), const char* parts = nullptr,
                  bool ready = true)
    {
        // The two boxes have half extent 0.5 and centres at 0.5 and 1.5, so they cover 0..1 and
        // 1..2 above the node.
        const std::string others =
            parts != nullptr ? std::string(parts)
                             : "part { type:s = \"SkeletalMesh\" id:s = \"body\" } "
                               "part { type:s = \"KeyframedMotion\" id:s = \"motion.primary\" } "
                               "part { type:s = \"quarn.Health\" id:s = \"hp\" max_hp = 3 } "
                               "part { type:s = \"RigidBody\" id:s = \"rb\" collision { group:s = \"player\" "
                               "shape { type:s = \"Box\" extent { x = 0.5 y = 0.5 z = 0.5 } offset { y = 0.5 } } "
                               "shape { type:s = \"Box\" extent { x = 0.5 y = 0.5 z = 0.5 } offset { y = 1.5 } } } "
                               "body { type:s = \"bodyKinematic\" } } ";
        // The members text is pasted inside the controller's own block, so it has to be complete
        // blocks such as "movement { ... }".
        const std::string type = type_of(others +
                                             "part { type:s = \"quarn.PlayerCtrl\" id:s = \"ctrl\" "
                                             "collision { shape { type:s = \"Sphere\" extent { x = 0.4 } } } " +
                                             members + " }",
                                         "runner");
        entity = spawn(type.c_str(), at3(at + Vector3(0.0f, 1.0f, 0.0f)));
        // EXPECT and not ASSERT, because a fatal gtest assertion cannot be used in a function that
        // returns a value.
        EXPECT_NE(entity, game::InvalidHandle);
        // Cleared first, so a failed lookup cannot leave the handle of a runner spawned earlier in
        // the same test.
        ctrl = game::InvalidHandle;
        game::GetPart(&ctrl, entity, ShortName("ctrl"));
        motion = game::InvalidHandle;
        game::GetPart(&motion, entity, ShortName("motion.primary"));
        // With ready false the part stays as spawned, for tests of what happens before its owner
        // has set anything.
        if (ready && ctrl != game::InvalidHandle) {
            // Facing and target are set alike, so the runner has no turn to finish in its first
            // updates.
            PlayerCtrlPart::set_facing(ctrl, Vector3(0, 0, 1));
            PlayerCtrlPart::set_target_facing(ctrl, Vector3(0, 0, 1));
            PlayerCtrlPart::set_speed_factors(ctrl, 1.0f, 1.0f, 1.0f);
            PlayerCtrlPart::set_collision_masks(ctrl, world, obstacle, enemy, trash);
            PlayerCtrlPart::request_reset(ctrl);
            rec()._flags |= PlayerCtrlPart::FlagGrounded;
        }
        // Drops what spawning and set-up recorded, so a test sees the events and motions of its
        // own steps.
        RunnerScript::get().notified.clear();
        RunnerScript::get().posted.clear();
        RunnerScript::get().started.clear();
        return entity;
    }
    static Matrix4 at3(const Vector3& p) { return Matrix4::make_translation(p.x, p.y, p.z); }
    // Looked up afresh on each call and dereferenced without a check, so ctrl must name a living
    // part; it gives access to the part's internal fields.
    PlayerCtrlPart& rec() const { return *quarn::PlayerCtrlPool::get(ctrl); }
    void step(int n = 1, f32 dt = Dt)
    {
        // Calls the player-control class directly and not game::UpdateEntities, so a test decides
        // exactly how many updates of which length the part gets.
        for (int i = 0; i < n; ++i)
            quarn::PlayerCtrlPartClass::instance().update(dt);
    }
    // The part's position (the node less the body offset).
    Vector3 where() const
    {
        Vector3 p;
        game::GetEntityPosition(&p, entity);
        return p;
    }
    // A box of those half extents in the group at the position (owner kind and user word given).
    phys::CollisionObject* box(const Vector3& at, const Vector3& half, u32 group, u32 kind = phys::OwnerColliderObject,
                               u32 word = 0x4321u)
    {
        // Owned here because the object takes a raw pointer. The unique_ptr keeps the shape's
        // address when the vector grows.
        _shapes.push_back(
            std::unique_ptr<phys::CollisionShape>(phys::CollisionShape::create(phys::CollisionShape::typeBox, half)));
        // A mask of all ones lets the box meet every group, so the mask used by the sweep decides
        // what is hit.
        phys::CollisionObject* o = phys::CollisionObject::create(_shapes.back().get(), group, 0xFFFFFFFFu);
        o->set_owner_kind(kind);
        // This word comes back as the obstacle or body handle in the hit events, which is how a
        // test recognises its box.
        o->set_userdata(word, 0);
        o->set_xform(at3(at));
        o->reinsert();
        // TearDown destroys what is listed here, so a test that destroys a box itself must also
        // take it off the list.
        _objects.push_back(o);
        return o;
    }
    static std::vector<std::string> ids(const std::vector<game::Event>& events)
    {
        std::vector<std::string> out;
        for (const game::Event& e : events)
            out.push_back(e.id.c_str());
        return out;
    }
    static size_t count(const std::vector<game::Event>& events, const char* id)
    {
        size_t n = 0;
        for (const game::Event& e : events)
            n += std::string(e.id.c_str()) == id;
        return n;
    }
    // The key under which an event's values are read, as in get_handle(hash("part")).
    static u32 hash(const char* s) { return ShortName(s).id(); }

    // A member, so the tree that the world was started from lives as long as the world runs.
    da::Tree _physics_config;
    std::vector<std::unique_ptr<phys::CollisionShape>> _shapes;
    std::vector<phys::CollisionObject*> _objects;
    Handle entity = game::InvalidHandle;
    Handle ctrl = game::InvalidHandle;
    Handle motion = game::InvalidHandle;
    // Group masks filled by SetUp; they combine with |, as in world | obstacle.
    u32 world = 0, obstacle = 0, enemy = 0, trash = 0, player = 0;
};

} // namespace tarnel::test
