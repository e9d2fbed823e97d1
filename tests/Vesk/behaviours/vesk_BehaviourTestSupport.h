// Shared by the behaviour tests: the entity system with the Behaviour, Billboard and
// XformAnimation parts on the null device, the game's entity tags, an atlas "celestial" whose
// images tell their letter by their rectangle, fake game parts (Movement, Attack, Weapon, Health,
// LookAt, Proximity) whose operations the behaviour seam records as text ("movement.lurk 5 5"),
// a scripted ground, a collision queue the test plays, a scripted player and camera written into
// the shared behaviour state before each fixed step, and a listener of the world's broadcasts.
#pragma once
#include "Core/da/da_TagSet.h"
#include "Core/io/io_MemStream.h"
#include "Core/math/Frustum.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Driver/RHI-Common/TextureTestSupport.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_EntityTestSupport.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/parts/g_EntityPart_Animation.h"
#include "Engine/Game/parts/g_EntityPart_Billboard.h"
#include "Engine/Game/parts/g_EntityPart_XformAnimation.h"
#include "Engine/Visualization30/v3_ShadingEnums.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Vesk/behaviours/vesk_BehaviourRegistry.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/parts/vesk_BehaviourOps.h"
#include "Vesk/parts/vesk_FakePartTestSupport.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarnel::test {

// One recorded call of the seam: the part it went to and its text.
struct SeamCall {
    // Tells two parts of the same class apart, which the text alone cannot do.
    game::Handle part;
    std::string text;
};

// Both the record and the script: the seam's functions capture nothing, so they write their calls
// into this one shared object and read their answers from it. A test sets the answers before it
// steps and reads the calls afterwards.
struct BehaviourScript {
    using Request = quarn::CollisionRequests::Request;

    // One queued sweep: answered after `frames` steps.
    struct Queued {
        // Not owned. The behaviour that submitted it must keep it in place until it is answered or
        // cancelled, because play_queue writes through this pointer.
        Request* request;
        int frames;
        bool hit;
        Vector3 point;
    };

    // Grows until it is cleared or reset; tests clear it to leave out the orders of an earlier
    // phase.
    std::vector<SeamCall> calls;
    // Ground heights per cell of CellSize × CellSize in x and z (0 elsewhere).
    static constexpr f32 CellSize = 10.0f;
    std::map<std::pair<int, int>, f32> ground;
    // Path heights per z cell (0 elsewhere).
    std::map<int, f32> path;
    // The mount's corridor in x wherever asked; none when the two are equal.
    f32 corridor[2] = {0.0f, 0.0f};
    // Maps a weapon's name to the number answered for it; the seam is asked by hash and compares
    // the hash of each name.
    std::map<std::string, i32> weapon_prototypes;
    // How the next submitted sweeps are answered.
    int sweep_frames = 1;
    // These answers are copied into the queue when a sweep is submitted, so changing them later
    // affects only sweeps submitted after that.
    bool sweep_hit = false;
    Vector3 sweep_point{0.0f, 0.0f, 0.0f};
    std::vector<Queued> queue;
    u32 submits = 0;
    // Counts only cancels that found their request still queued; one for a sweep already answered
    // changes nothing.
    u32 cancels = 0;
    // The last "GlowIntensity" given to a mesh.
    f32 glow = -1.0f;
    // What VisualFX parts answer for effector 0 of effect part 0.
    vfx::Effector* effector_at_0 = nullptr;

    static BehaviourScript& get()
    {
        // Made on first use and not deleted, so it stays valid for whatever still calls the seam
        // while the process ends.
        static BehaviourScript* s = new BehaviourScript;
        return *s;
    }
    // Replaces the whole object, so queued sweeps are dropped without an answer and every setting
    // returns to its default.
    void reset() { *this = BehaviourScript(); }

    // Rounds down and does not truncate: 0.5 gives cell 0 and -0.5 gives -1. Truncation would put
    // both into cell 0 and make it twice as wide as the others.
    static int cell(f32 v) { return int(std::floor(v / CellSize)); }
    f32 ground_at(const Vector3& p) const
    {
        auto it = ground.find({cell(p.x), cell(p.z)});
        return it != ground.end() ? it->second : 0.0f;
    }
    f32 path_at(f32 z) const
    {
        auto it = path.find(cell(z));
        return it != path.end() ? it->second : 0.0f;
    }

    // The calls' texts, in order; with a prefix only those that start with it.
    std::vector<std::string> texts(const std::string& prefix = "") const
    {
        // This is a plain prefix test, so "movement.lurk" also finds "movement.lurk_about", and
        // "movement.stop" also finds "movement.stop_move_to". Add the following space or argument
        // to keep such names apart.
        std::vector<std::string> out;
        for (const SeamCall& c : calls)
            if (c.text.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c.text);
        return out;
    }

    // Answers the sweeps whose delay has run out.
    void play_queue()
    {
        // The index moves on only past sweeps that still wait; after an erase the next one has
        // slid into the same place. With frames 1 a sweep is answered in the first call, with 3 in
        // the third.
        for (size_t i = 0; i < queue.size();) {
            if (--queue[i].frames > 0) {
                ++i;
                continue;
            }
            Request* r = queue[i].request;
            r->done = true;
            r->hit = queue[i].hit;
            // On a miss the point is left as the request had it, so a behaviour that reads it
            // without checking hit gets an old value.
            if (r->hit)
                r->result.point = queue[i].point;
            queue.erase(queue.begin() + long(i));
        }
    }

    // Six significant digits: 2.3f prints as "2.3" and 200 as "200", so the expected texts can be
    // written by hand. Differences past the sixth digit do not show.
    static std::string num(f32 v)
    {
        char b[32];
        std::snprintf(b, sizeof(b), "%g", double(v));
        return b;
    }
    static std::string vec(const Vector3& v) { return num(v.x) + " " + num(v.y) + " " + num(v.z); }
    static void note(game::Handle part, std::string text) { get().calls.push_back({part, std::move(text)}); }
    // Gives active low and high, then pause low and high. The pointer is read without a check, so
    // a fire order needs a timing.
    static std::string timing(const vesk::AttackTiming* t)
    {
        return num(t->active_lo) + " " + num(t->active_hi) + " " + num(t->pause_lo) + " " + num(t->pause_hi);
    }

    // Every entry of the seam, recording.
    static vesk::BehaviourOps seam()
    {
        using H = game::Handle;
        // Starts from a default table and sets entries one by one; an operation added to
        // BehaviourOps needs its line here before a behaviour under test calls it.
        vesk::BehaviourOps o;
        o.set_height_range = [](H p, f32 a, f32 b) { note(p, "movement.set_height_range " + num(a) + " " + num(b)); };
        o.lock_z = [](H p, f32 z) { note(p, "movement.lock_z " + num(z)); };
        o.set_follow_player_height = [](H p, bool on) {
            note(p, std::string("movement.set_follow_player_height ") + (on ? "1" : "0"));
        };
        o.set_aim_rise_limit = [](H p, f32 a) { note(p, "movement.set_aim_rise_limit " + num(a)); };
        // Nothing moves; the order is only recorded. The arrival therefore comes when a test marks
        // the token handled.
        o.move_to = [](H p, const Vector3& v, f32 s, H* e) {
            note(p, "movement.move_to " + vec(v) + " " + num(s));
            // Two references, one for the behaviour and one for the mover. The fake does not give
            // back the mover's, so the test must release it or the token stays in the pool. A
            // caller that passes no pointer gets no token.
            if (e != nullptr)
                game::BehaviourEvent(e, 2);
        };
        o.stop_move_to = [](H p) { note(p, "movement.stop_move_to"); };
        o.advance = [](H p, const Vector3& d, f32 s) { note(p, "movement.advance " + vec(d) + " " + num(s)); };
        o.zigzag = [](H p, const Vector3& d, f32 s, f32 l) {
            note(p, "movement.zigzag " + vec(d) + " " + num(s) + " " + num(l));
        };
        o.lurk = [](H p, f32 r, f32 s) { note(p, "movement.lurk " + num(r) + " " + num(s)); };
        o.lurk_about = [](H p, const Vector3& c, f32 r, f32 s) {
            note(p, "movement.lurk_about " + vec(c) + " " + num(r) + " " + num(s));
        };
        o.follow_player_xy = [](H p, f32 s) { note(p, "movement.follow_player_xy " + num(s)); };
        o.follow_player_y = [](H p, f32 v) { note(p, "movement.follow_player_y " + num(v)); };
        o.evade_player = [](H p, f32 a, f32 b) { note(p, "movement.evade_player " + num(a) + " " + num(b)); };
        o.stop = [](H p) { note(p, "movement.stop"); };
        // Follows the token rule of move_to. The text is the target's x, y and z, then h and d.
        o.descend = [](H p, const Vector3& t, f32 h, f32 d, H* e) {
            note(p, "movement.descend " + vec(t) + " " + num(h) + " " + num(d));
            if (e != nullptr)
                game::BehaviourEvent(e, 2);
        };
        o.ascend = [](H p, const Vector3& t, f32 h, f32 d, H* e) {
            note(p, "movement.ascend " + vec(t) + " " + num(h) + " " + num(d));
            if (e != nullptr)
                game::BehaviourEvent(e, 2);
        };
        o.face_forward = [](H p, f32 b) { note(p, "movement.face_forward " + num(b)); };
        o.face_player = [](H p, f32 l, f32 b) { note(p, "movement.face_player " + num(l) + " " + num(b)); };
        o.face_player_level = [](H p, f32 b) { note(p, "movement.face_player_level " + num(b)); };
        o.face_movement = [](H p, f32 b) { note(p, "movement.face_movement " + num(b)); };
        o.clear_face_target = [](H p) { note(p, "movement.clear_face_target"); };
        o.fire_single = [](H p, const vesk::AttackTiming* t) { note(p, "attack.fire_single " + timing(t)); };
        o.fire_burst = [](H p, const vesk::AttackTiming* t) { note(p, "attack.fire_burst " + timing(t)); };
        o.fire_auto = [](H p, const vesk::AttackTiming* t) { note(p, "attack.fire_auto " + timing(t)); };
        o.stop_fire = [](H p) { note(p, "attack.stop_fire"); };
        o.set_weapon = [](H p, H) { note(p, "attack.set_weapon"); };
        // Goes through the names and compares hashes, as only a hash is passed in; -1 means that
        // no scripted weapon has it.
        o.find_weapon_prototype = [](u32 hash) {
            for (const auto& [name, uid] : get().weapon_prototypes)
                if (core::hash_string(name.c_str()) == hash)
                    return uid;
            return -1;
        };
        o.set_barrels = [](H p, const char* s, i32 m) {
            note(p, std::string("weapon.set_barrels ") + s + " " + std::to_string(m));
        };
        o.set_shot_event = [](H p, const ShortName& e) { note(p, std::string("weapon.set_shot_event ") + e.c_str()); };
        o.set_weapon_mode = [](H p, quarn::WeaponPart::Mode m) {
            note(p, "weapon.set_mode " + std::to_string(i32(m)));
        };
        // A fixed answer: a mode given through set_weapon_mode is recorded but not read back here.
        o.weapon_mode = [](H) { return quarn::WeaponPart::Mode::Single; };
        o.press_trigger = [](H p) { note(p, "weapon.press_trigger"); };
        o.release_trigger = [](H p) { note(p, "weapon.release_trigger"); };
        o.set_target_point = [](H p, const Vector3& v) { note(p, "weapon.set_target_point " + vec(v)); };
        // Health is a constant 10 of 10. A test that needs it to change replaces these two entries
        // after set-up, as the guardian tests do.
        o.hp = [](H) { return 10; };
        o.max_hp = [](H) { return 10; };
        o.set_max_hp = [](H p, i32 v) { note(p, "health.set_max_hp " + std::to_string(v)); };
        // Each call answers as if from full health: 3 gives 7, and another 3 gives 7 again. Damage
        // is recorded but not summed.
        o.damage = [](H p, i32 a) {
            note(p, "health.damage " + std::to_string(a));
            return 10 - a;
        };
        o.look_at = [](H p, const Vector3& v) { note(p, "lookat.look_at " + vec(v)); };
        // The ground is flat within a cell and the normal points straight up. Either output may be
        // null, and raise has no effect on the answer.
        o.probe_ground = [](const Vector3& at, f32 raise, Vector3* point, Vector3* normal) {
            (void)raise;
            if (point != nullptr)
                *point = Vector3(at.x, get().ground_at(at), at.z);
            if (normal != nullptr)
                *normal = Vector3(0.0f, 1.0f, 0.0f);
        };
        o.path_height_at = [](const Vector3& at) { return get().path_at(at.z); };
        // Equal bounds mean that no corridor is known: the answer is false and out_x is left
        // untouched.
        o.world_limit_at = [](const Vector3&, f32 out_x[2]) {
            if (get().corridor[0] == get().corridor[1])
                return false;
            out_x[0] = get().corridor[0];
            out_x[1] = get().corridor[1];
            return true;
        };
        // The value comes untyped and is read as one f32, so a caller under test has to pass the
        // address of a float.
        o.static_set_param = [](H p, const ShortName& n, const void* v) {
            note(p, std::string("mesh.set_param ") + n.c_str() + " " + num(*static_cast<const f32*>(v)));
            get().glow = *static_cast<const f32*>(v);
            return true;
        };
        o.build_bodies = [](H p) { note(p, "breakable.build_bodies"); };
        o.set_body_state = [](H p, bool d) { note(p, std::string("breakable.set_body_state ") + (d ? "1" : "0")); };
        o.push_fragments = [](H p, const Vector3& d, f32 s) { note(p, "breakable.push " + vec(d) + " " + num(s)); };
        o.explode_fragments = [](H p, const Vector3& c, f32 s) {
            note(p, "breakable.explode " + vec(c) + " " + num(s));
        };
        o.set_collider_enabled = [](H p, bool on) { note(p, std::string("collider.set_enabled ") + (on ? "1" : "0")); };
        // Records only the diagonal of the matrix, which is the scale as long as it carries no
        // rotation; the translation is not in the text.
        o.set_collider_local_xform = [](H p, const Matrix4& m) {
            note(p, "collider.set_local_xform " + num(m.m[0]) + " " + num(m.m[5]) + " " + num(m.m[10]));
        };
        // Any part gives the same answer, but only for effector 0 of effect part 0; other indices
        // give null.
        o.effector = [](H, u32 part, u32 index) -> vfx::Effector* {
            return part == 0 && index == 0 ? get().effector_at_0 : nullptr;
        };
        // Clears done first, so a request that is used again does not show its previous answer
        // while it waits.
        o.submit = [](Request* r) {
            BehaviourScript& s = get();
            ++s.submits;
            r->done = false;
            s.queue.push_back({r, s.sweep_frames, s.sweep_hit, s.sweep_point});
        };
        // Takes the request out of the queue so that play_queue no longer writes to it. A
        // behaviour that ends with a sweep pending must come through here, or the answer goes into
        // memory that is gone.
        o.cancel = [](Request* r) {
            BehaviourScript& s = get();
            for (size_t i = 0; i < s.queue.size(); ++i)
                if (s.queue[i].request == r) {
                    ++s.cancels;
                    s.queue.erase(s.queue.begin() + long(i));
                    return;
                }
        };
        return o;
    }
};

// Records every event broadcast on the world, with its properties.
class BroadcastRecorder final : public game::EventListener {
public:
    // The event is stored before the callback runs, so it is in the list even if the callback
    // kills the sender, and an event broadcast from inside the callback comes after it.
    void on_event(const game::Event& event) override
    {
        events.push_back(event);
        if (on_broadcast)
            on_broadcast(event);
    }
    // Returns copies in the order of arrival, so the result can be indexed directly and stays
    // valid when the list is cleared.
    std::vector<game::Event> of(const char* name) const
    {
        std::vector<game::Event> out;
        for (const game::Event& e : events)
            if (e.id == ShortName(name))
                out.push_back(e);
        return out;
    }
    std::vector<game::Event> events;
    std::function<void(const game::Event&)> on_broadcast;
};

// Base of the behaviour tests. Set-up builds the world on fakes, a test writes player, velocity
// and camera into the members, and step() carries them into the shared state and runs the
// entities. Behaviour calls come back through script(), world events through broadcasts.
class BehaviourTest : public EntityTest {
public:
    using Handle = game::Handle;
    // A power of two, so the steps add up without rounding: 64 steps are exactly 1 s and 192
    // exactly 3 s.
    static constexpr f32 Dt = 1.0f / 64.0f;

protected:
    void SetUp() override
    {
        rhi::dx11::set_device(&device);
        game::ProvideFrameworkPartClasses();
        game::ProvideBillboardPartClasses();
        game::ProvideAnimationPartClasses();
        EntityTest::SetUp();
        viz3::register_shading_enums();
        // Both resource classes have to be registered before load_atlas, whose package holds a
        // record of each.
        rhi::register_texture3_class();
        rhi::register_atlas_class();
        vesk::register_game_entity_tags();
        game_fake("vesk.Movement", 230);
        game_fake("vesk.Attack", 231);
        game_fake("quarn.Weapon", 232);
        game_fake("quarn.Health", 233);
        game_fake("quarn.LookAt", 234);
        game_fake("vesk.Proximity", 235);
        game_fake("StaticMesh", 236);
        game_fake("BreakableMesh", 237);
        game_fake("Collider", 238);
        game_fake("VisualFX", 239);
        vesk::BehaviourRegistry::register_all();
        load_atlas();
        BehaviourScript::get().reset();
        // The table is global, so the one found here is kept and put back in TearDown.
        saved_ops = vesk::behaviour_ops();
        vesk::behaviour_ops() = BehaviourScript::seam();
        // The world keeps a pointer to a member of this fixture, so TearDown has to remove it
        // before the fixture is destroyed.
        game::World::instance().listeners().add(&broadcasts);
        // The shared state as a mission start leaves it.
        vesk::Behaviours::set_player_matrix(Matrix4());
        vesk::Behaviours::set_key_word("");
        vesk::Behaviours::set_token_mode(vesk::Behaviours::TokenMode::None);
        vesk::Behaviours::set_active();
        look(Vector3(0.0f, 0.0f, -10.0f), Vector3(0.0f, 0.0f, 1.0f));
        // Drops what set-up itself logged, so a test sees only its own messages.
        forget();
    }
    void TearDown() override
    {
        // Cleared before the entities are killed: the callback may refer to locals of the finished
        // test, and a broadcast made while they die would call it.
        broadcasts.on_broadcast = nullptr;
        // The entities go while the seam is still installed, so whatever they call as they end,
        // such as cancelling a sweep, reaches the fakes and not the restored table. The update of
        // zero length carries the kills out.
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        game::World::instance().listeners().remove(&broadcasts);
        vesk::behaviour_ops() = saved_ops;
        BehaviourScript::get().reset();
        vesk::Behaviours::set_key_word("");
        vesk::Behaviours::set_token_mode(vesk::Behaviours::TokenMode::None);
        // Packages are unloaded while their classes are still registered; the classes then go in
        // the reverse of the order they came in.
        rc::cache().unload_all_packages();
        rhi::unregister_atlas_class();
        rhi::unregister_texture3_class();
        EntityTest::TearDown();
        rhi::dx11::set_device(nullptr);
    }

    // The atlas "celestial": images "A".."Z" and "a".."z", image i covering [i/64, (i+1)/64) in x.
    void load_atlas()
    {
        static const std::string names = letters();
        // The images hold pointers into these strings, so all of them are made before the first
        // c_str() is taken. A short string keeps its letters inside itself, and a vector that grew
        // later would move them.
        std::vector<std::string> texts;
        std::vector<rhi::AtlasRecordImage> images;
        texts.reserve(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            texts.push_back(std::string(1, names[i]));
        for (size_t i = 0; i < names.size(); ++i)
            images.push_back({texts[i].c_str(), 0, f32(i) / 64.0f, 0.0f, f32(i + 1) / 64.0f, 1.0f, false});
        const char* pages[] = {"celestial_page0"};
        io::MemOutputStream atlas;
        ASSERT_TRUE(rhi::write_texture_atlas3_payload(pages, 1, images.data(), u32(images.size()), &atlas));
        const std::string page = plain_texture_payload(64, 4);
        const std::string record = stream_text(atlas);
        rc::PackageWriter w;
        w.add_record("Texture3", "celestial_page0", 4, page.data(), u32(page.size()));
        w.add_record("TextureAtlas3", "celestial", 6, record.data(), u32(record.size()));
        io::MemOutputStream out;
        w.write(&out);
        package = stream_text(out);
        io::MemInputStream in(package.data(), u32(package.size()));
        // A failure here returns from load_atlas only, and set-up runs on without the atlas.
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "BehaviourTest"));
    }
    static std::string letters() { return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"; }

public:
    // The letter an entity's Billboard part shows, 0 when none is set.
    static char letter_of(Handle entity)
    {
        Handle bb = game::InvalidHandle;
        game::FindPartByClass(&bb, entity, ShortName("Billboard"));
        game::BillboardPart* b = game::BillboardPartClass::resolve(bb);
        // An image with no frame or with several has no single letter, so it answers 0 like a
        // missing part.
        if (b == nullptr || b->image().frame_count() != 1)
            return 0;
        // Undoes the layout of load_atlas: "a" is image 26, its left edge is 26/64 = 0.40625, and
        // times 64 that is 26 again. Rounding absorbs small float errors, and 52 to 63 stand for
        // no letter.
        const int i = int(std::lround(b->image().frame(0).left * 64.0f));
        return i >= 0 && i < int(letters().size()) ? letters()[size_t(i)] : 0;
    }

    // Defines one entity type of the parts' text (type names get a number of their own).
    std::string type(const std::string& name, const std::string& body)
    {
        // Counts over the whole process and not per test, because prototypes outlive the tests and
        // a repeated name would meet the older definition.
        static int made = 0;
        const std::string t = name + "#" + std::to_string(++made);
        EXPECT_EQ(define("entity { type:s = \"" + t + "\" " + body + " }"), 1) << body;
        return t;
    }
    // A type under its exact name, defined once for the process (prototypes outlive the tests).
    void shared_type(const std::string& name, const std::string& body)
    {
        // The first definition wins: a later call with the same name and another body is ignored,
        // so tests that share a name have to agree on the body.
        if (game::FindPrototype(ShortName(name.c_str())) == nullptr) {
            EXPECT_EQ(define("entity { type:s = \"" + name + "\" " + body + " }"), 1) << body;
        }
    }
    // A type whose only part is a Behaviour of the class, with extra text (vars, parts).
    std::string behaviour_type(const char* cls, const std::string& more = "")
    {
        return type(cls, std::string("part { type:s = \"Behaviour\" class_id:s = \"") + cls + "\" } " + more);
    }
    // The behaviour object of the entity's Behaviour part.
    template <class T>
    static T* behaviour(Handle entity)
    {
        Handle part = game::InvalidHandle;
        game::FindPartByClass(&part, entity, ShortName("Behaviour"));
        game::BehaviourPart* p = game::BehaviourPool::get(part);
        // Null when the entity has no Behaviour part, when the part holds no object, or when the
        // object is of another class, so tests also use it to see that a behaviour has ended.
        return p != nullptr ? dynamic_cast<T*>(p->behaviour) : nullptr;
    }
    static Handle part_of(Handle entity, const char* cls)
    {
        Handle part = game::InvalidHandle;
        game::FindPartByClass(&part, entity, ShortName(cls));
        return part;
    }
    static void send(Handle entity, const char* command)
    {
        // Delivered directly, with no step needed; any var the command reads has to be set before.
        game::SendBehaviourEvent(part_of(entity, "Behaviour"), game::Event(command));
    }
    static void set_var(Handle entity, const char* name, f32 v)
    {
        game::SetEntityVarNumber(entity, core::hash_string(name), v);
    }
    static void set_text(Handle entity, const char* name, const char* v)
    {
        game::SetEntityVarString(entity, core::hash_string(name), v);
    }
    static std::vector<Handle> alive_of_type(const std::string& t)
    {
        std::vector<Handle> out;
        for (auto it = game::EntityPool::active().begin(); it != game::EntityPool::active().end(); ++it) {
            const ShortName* n = game::GetEntityType(it.handle());
            // The pool may still hold an entity that was killed but not yet removed, so being
            // listed is not enough and its life is checked as well.
            if (n != nullptr && t == n->c_str() && game::IsEntityAlive(it.handle()))
                out.push_back(it.handle());
        }
        return out;
    }

    // The camera at position looking along forward (unit), 90 degrees wide, 1000 deep.
    void look(const Vector3& position, const Vector3& forward)
    {
        camera_position = position;
        Frustum::BuildDesc d;
        d.position = position;
        d.forward = forward;
        d.up = Vector3(0.0f, 1.0f, 0.0f);
        // For forward +z this gives (0, 1, 0) x (0, 0, 1) = (1, 0, 0). Up is fixed at +y, so
        // forward has to be level; straight up or down would make right zero.
        d.right = Vector3::cross(d.up, forward);
        d.near_dist = 0.1f;
        d.far_dist = 1000.0f;
        d.h_fov = 1.5707964f;
        d.v_fov = 1.5707964f;
        frustum = Frustum();
        frustum.build_planes(d);
        // Three axes in a row: right, up, forward. They and the frustum reach the behaviours with
        // the next step(), not at once.
        axes[0] = d.right.x, axes[1] = d.right.y, axes[2] = d.right.z;
        axes[3] = d.up.x, axes[4] = d.up.y, axes[5] = d.up.z;
        axes[6] = forward.x, axes[7] = forward.y, axes[8] = forward.z;
    }

    // n fixed steps: the scripted player and camera go into the shared state, the entities
    // update, the played sweeps are answered; the player moves by its velocity.
    void step(int n = 1, f32 dt = Dt)
    {
        for (int i = 0; i < n; ++i) {
            // Written again before every update, so a change made between steps is seen by the
            // very next one, and anything a test writes straight into the shared player state is
            // overwritten.
            vesk::Behaviours::set_player_state(Matrix4::make_translation(player.x, player.y, player.z),
                                               player_velocity);
            vesk::Behaviours::set_camera_view(axes, frustum);
            game::UpdateEntities(dt);
            // After the update, so a sweep submitted in this step can be answered now and is seen
            // by its behaviour in the next step at the earliest.
            BehaviourScript::get().play_queue();
            clock += dt;
            // Off by default: the velocity is then reported while the player stays in place, which
            // lets a test hold a distance and still have the player "moving".
            if (move_player)
                player = player + player_velocity * dt;
        }
    }

    BehaviourScript& script() { return BehaviourScript::get(); }

    d3d::NullDevice device;
    std::string package;
    vesk::BehaviourOps saved_ops;
    BroadcastRecorder broadcasts;
    Vector3 player{0.0f, 0.0f, 0.0f};
    Vector3 player_velocity{0.0f, 0.0f, 0.0f};
    bool move_player = false;
    Vector3 camera_position;
    Frustum frustum;
    f32 axes[9] = {};
    f32 clock = 0.0f;
};

} // namespace tarnel::test
