// Shared by the flight-control tests: the physics world with the game's collision groups, the
// entity system with fake SkeletalMesh and KeyframedMotion classes, the flight-control class,
// scripted seams (keys, one gamepad, sweeps, motion parts, meshes, events) and a mount prototype.
#pragma once
#include "Vesk/parts/vesk_FakePartTestSupport.h"
#include "Core/io/io_MemStream.h"
#include "Core/da/da_TagSet.h"
#include "Driver/Input/input_Gamepad.h"
#include "Driver/Input/input_Keyboard.h"
#include "Engine/Game/g_EntityTestSupport.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/g_World.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_World.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/parts/vesk_PartClasses.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarnel::test {

using vesk::FlyCtrlOps;
using quarn::SweepHit;

// A pad whose sticks and buttons the test sets; button b of virtual button vb is vb + 1.
class ScriptedPad final : public input::Gamepad {
public:
    bool has_force_feedback() override { return false; }
    bool force_feedback_ready() override { return false; }
    input::ForceFeedbackEffect* create_effect(u32) override { return nullptr; }
    bool init(u32) override { return true; }
    void shutdown() override {}
    void update(float) override {}
    i32 physical_button(u32 vb) override { return i32(vb) + 1; }
    void press(u32 vb, bool down) { set_button(vb + 1, down); }
    void fire(i32 button, i32 id) { notify_button_down(button, id); }
};

class ScriptedKeyboard final : public input::Keyboard {
public:
    bool init(u32) override { return true; }
    bool shutdown() override { return true; }
    void set_double_press_time(u32) override {}
    bool device_key_down(u32) override { return false; }
};

// One KeyframedMotion part as the fake sees it.
struct FakeMotion {
    std::string name;
    f32 rate = 1.0f;
    f32 advanced = 0.0f;
    int clears = 0;
    std::map<u32, f32> params; // node index -> value
};

// One motion request: "play" or "blend" (a blend request that started nothing is "blend-kept").
struct MotionRequest {
    game::Handle part;
    std::string op;
    std::string motion;
    f32 blend;
};

struct FlyScript {
    // Keys held the whole time.
    std::set<u32> keys;
    // Presses with their times (seconds of the scripted clock), and the frame the next update
    // flies: a key counts for the share of the asked part of the frame it was held.
    struct Press {
        u32 key;
        f64 from, to;
    };
    std::vector<Press> presses;
    f64 frame_start = 0.0, frame_length = 0.0;
    ScriptedPad pad;
    bool pad_connected = false;
    ScriptedKeyboard keyboard;
    // The sweep: null answers no hit.
    std::function<bool(const Vector3&, const Vector3&, u32, SweepHit*)> sweep;
    std::vector<std::pair<Vector3, Vector3>> sweeps;
    std::map<game::Handle, FakeMotion> motions;
    std::map<std::string, f32> lengths; // motion name -> length at rate 1 (default 1)
    std::vector<std::string> node_list{"root", "horz", "vert", "left", "right", "up", "down"};
    std::vector<MotionRequest> requests;
    std::map<game::Handle, Matrix4> mesh_xforms;
    std::vector<game::Event> posted;
    std::vector<game::Event> notified;
    std::function<void(const game::Event&)> on_notify;

    static FlyScript& get()
    {
        static FlyScript* s = new FlyScript;
        return *s;
    }
    void reset()
    {
        keys.clear();
        presses.clear();
        frame_start = frame_length = 0.0;
        pad_connected = false;
        for (u32 i = 0; i < input::vb_Count; ++i)
            pad.press(i, false);
        for (u32 s = 0; s < 2; ++s)
            for (u32 a = 0; a < 2; ++a)
                pad.set_stick_axis(s, a, 0.0f);
        sweep = nullptr;
        sweeps.clear();
        motions.clear();
        lengths.clear();
        node_list = {"root", "horz", "vert", "left", "right", "up", "down"};
        requests.clear();
        mesh_xforms.clear();
        posted.clear();
        notified.clear();
        on_notify = nullptr;
    }
    f32 length_of(const std::string& name) const
    {
        auto it = lengths.find(name);
        return it != lengths.end() ? it->second : 1.0f;
    }

    static void start(game::Handle part, const ShortName& motion, f32 blend, const char* op)
    {
        FakeMotion& m = get().motions[part];
        m.name = motion.c_str();
        m.rate = 1.0f; // every start plays at rate 1, as the engine's part does
        get().requests.push_back({part, op, motion.c_str(), blend});
    }
    static FlyCtrlOps fly_ctrl_ops()
    {
        FlyCtrlOps s = FlyCtrlOps::engine();
        s.key_down = [](u32 key) { return get().keys.count(key) != 0; };
        s.key_held = [](u32 key, f32 from, f32 to) {
            const FlyScript& f = get();
            if (f.keys.count(key) != 0)
                return 1.0f;
            const f64 a = f.frame_start + f64(from) * f.frame_length, b = f.frame_start + f64(to) * f.frame_length;
            f64 held = 0.0;
            for (const Press& p : f.presses)
                if (p.key == key)
                    held += std::max(0.0, std::min(b, p.to) - std::max(a, p.from));
            return b > a ? f32(held / (b - a)) : 0.0f;
        };
        s.keyboard = []() -> input::Keyboard* { return &get().keyboard; };
        s.gamepad = [](i32 id) -> input::Gamepad* { return get().pad_connected && id == -2 ? &get().pad : nullptr; };
        s.mouse = []() -> input::Mouse* { return nullptr; };
        s.sweep = [](phys::CollisionObject*, const Vector3& from, const Vector3& to, u32 mask, SweepHit* out) {
            get().sweeps.push_back({from, to});
            return get().sweep ? get().sweep(from, to, mask, out) : false;
        };
        s.play_motion = [](game::Handle p, const ShortName& n, f32 b) { start(p, n, b, "play"); };
        s.play_motion_blend = [](game::Handle p, const ShortName& n, f32 b) {
            if (get().motions[p].name == n.c_str()) {
                get().requests.push_back({p, "blend-kept", n.c_str(), b});
                return false;
            }
            start(p, n, b, "blend");
            return true;
        };
        s.set_rate = [](game::Handle p, f32 r) { get().motions[p].rate = r; };
        s.motion_length = [](game::Handle p) { return get().length_of(get().motions[p].name); };
        s.normalized_time = [](game::Handle p) { return get().length_of(get().motions[p].name) / get().motions[p].rate; };
        s.find_node = [](game::Handle, const ShortName& n) -> i32 {
            const std::vector<std::string>& l = get().node_list;
            for (u32 i = 0; i < l.size(); ++i)
                if (l[i] == n.c_str())
                    return i32(i);
            return -1;
        };
        s.set_node_param = [](game::Handle p, u32 node, f32 v) { get().motions[p].params[node] = v; };
        s.advance = [](game::Handle p, f32 t) { get().motions[p].advanced += t; };
        s.clear_motion = [](game::Handle p) {
            ++get().motions[p].clears;
            get().motions[p].name.clear();
        };
        s.mesh_local_xform = [](game::Handle) { return Matrix4::make_translation(0.0f, 1.0f, 0.0f); };
        s.set_mesh_local_xform = [](game::Handle p, const Matrix4& m) { get().mesh_xforms[p] = m; };
        s.post_event = [](const game::Event& e) { get().posted.push_back(e); };
        s.notify = [](const game::Event& e) {
            get().notified.push_back(e);
            if (get().on_notify)
                get().on_notify(e);
        };
        return s;
    }
};

class FlyCtrlTest : public EntityTest {
public:
    using Handle = game::Handle;
    using Part = vesk::FlyCtrlPart;
    static constexpr f32 Dt = 1.0f / 64.0f;

protected:
    void SetUp() override
    {
        phys::world_scale = 1.0f;
        const std::string config = "PhysWorld { collision-group-list { group { name = \"player\" } "
                                   "group { name = \"world\" } group { name = \"obstacle\" } } }";
        io::MemInputStream in(config.data(), u32(config.size()));
        ASSERT_TRUE(da::parse_stream(&in, _physics_config));
        ASSERT_TRUE(phys::world()->start(_physics_config.root()->find_child("PhysWorld")));
        EntityTest::SetUp();
        vesk::FlyCtrlDesc::register_types();
        game_fake("SkeletalMesh", 120);
        game_fake("KeyframedMotion", 121);
        vesk::ProvideGamePartClasses();
        FlyScript::get().reset();
        vesk::FlyCtrlPartClass::instance().fly_ctrl_ops() = FlyScript::fly_ctrl_ops();
        world = da::TagSet::parse("CollisionGroup", "world");
        obstacle = da::TagSet::parse("CollisionGroup", "obstacle");
    }
    void TearDown() override
    {
        vesk::FlyCtrlPart::clear_update_hook();
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        vesk::FlyCtrlPartClass::instance().reset_fly_ctrl_ops();
        FlyScript::get().reset();
        phys::world()->stop();
        EntityTest::TearDown();
    }

public:
    // A mount at the position with the flight-control members given; extra parts before it.
    Handle mount(const std::string& members = "", const Vector3& at = Vector3(), const std::string& parts = "")
    {
        static int n = 0;
        const std::string type = "mount" + std::to_string(n++);
        const std::string text =
            "entity { type:s = \"" + type + "\" " +
            (parts.empty() ? "part { type:s = \"SkeletalMesh\" id:s = \"body\" } "
                             "part { type:s = \"KeyframedMotion\" id:s = \"motion.primary\" } "
                             "part { type:s = \"KeyframedMotion\" id:s = \"motion.wings\" } "
                           : parts) +
            "part { type:s = \"vesk.FlyCtrl\" id:s = \"fly\" collision { group:s = \"player\" "
            "shape { type:s = \"Sphere\" extent { x = 0.5 } } } " +
            members + " } }";
        EXPECT_EQ(define(text), 1) << text;
        const Handle e = spawn(type.c_str(), at3(at));
        EXPECT_NE(e, game::InvalidHandle);
        entity = e;
        fly = game::InvalidHandle;
        game::GetPart(&fly, e, ShortName("fly"));
        primary = game::InvalidHandle;
        if (parts.empty())
            game::GetPart(&primary, e, ShortName("motion.primary"));
        return e;
    }
    static Matrix4 at3(const Vector3& p) { return Matrix4::make_translation(p.x, p.y, p.z); }
    // Restarted, unfrozen, with the wide corridor.
    void fly_now()
    {
        Part::restart(fly);
        Part::set_frozen(fly, false);
    }
    Part& rec() { return *vesk::FlyCtrlPool::get(fly); }
    void step(int n = 1, f32 dt = Dt)
    {
        for (int i = 0; i < n; ++i)
            vesk::FlyCtrlPartClass::instance().update(dt);
    }
    Vector3 where() const { return position(entity); }

    da::Tree _physics_config;
    Handle entity = game::InvalidHandle;
    Handle fly = game::InvalidHandle;
    Handle primary = game::InvalidHandle;
    u32 world = 0;
    u32 obstacle = 0;
};

} // namespace tarnel::test
