// The KeyframedMotion part on the bent tube rig, its target a fake mesh part that answers the
// hierarchy and motion-array queries once it is made ready; the motion descriptions and their
// table; clips from the clip writer loaded through the resource cache.
#include "Engine/Game/g_EntityTestSupport.h"

#include "Core/io/io_ArchiveWriter.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_MountConfig.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Engine/Animation/ani_Animation.h"
#include "Engine/Animation/ani_Channel.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Animation/ani_SkeletalMotionArray.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Engine/Game/parts/g_KeyframedMotionDesc.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "Engine/Visualization30/v3_MeshSkeletonWriter.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"
#include "Engine/Visualization30/v3_SkeletalRig.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tarnel::test {
namespace keyframed_motion_test {

using game::Handle;
using game::InvalidHandle;
using game::KeyframedMotionDesc;
using game::KeyframedMotionPart;

// A clip of one bone, "base" (the motive), moving 0 -> length in x over length seconds.
struct OneBoneClip {
    // The clip's source points into this object: at its channels, its pointer table and its node
    // set. So it must not be copied or moved once built. The six channels are made up front,
    // because a vector that grew would move them away from the stored pointers.
    explicit OneBoneClip(f32 length) : channels(6)
    {
        for (u32 c = 0; c < 6; ++c) {
            channels[c].reset(ani2::Channel::dataFloat1, ani2::Channel::interpLinear);
            // Every channel rests at zero from the start. Only the first, "tx", gets a second key,
            // with length as both its time and its value, so the bone moves at 1 unit per second
            // whatever the length.
            channels[c].add_key(0.0f, 0.0f);
            if (c == 0)
                channels[c].add_key(length, length);
            pointers[c] = &channels[c];
        }
        set = ani2::ChannelSetSource{6, names, pointers};
        src.layout = ani2::Clip::layoutEuler;
        src.node_count = 1;
        src.node_names = node_names;
        src.nodes = &set;
        // Names the only bone as the motive, the one whose movement is passed on to the entity as
        // root motion.
        src.motive_node = 0;
    }
    std::vector<ani2::Channel> channels;
    const ani2::Channel* pointers[6] = {};
    ani2::ChannelSetSource set;
    ani2::ClipSource src;
    static constexpr const char* names[6] = {"tx", "ty", "tz", "ry", "rx", "rz"};
    static constexpr const char* node_names[1] = {"base"};
};

// The target: answers "GetHierarchy" only when ready, "GetSkeletalMotionArray" always.
class FakeMeshClass final : public game::PartClass {
public:
    // The array composes only for a mesh node and a pose; this node has no skeleton, so a
    // composed pose goes nowhere.
    FakeMeshClass() { array.init(&node, &pose); }
    const ShortName* class_name() const override { return &_name; }
    // Every description gets index 0, as the fake parts do not differ.
    i32 add_desc(const da::Node*) override { return 0; }
    bool reload_desc(u32, const da::Node*) override { return true; }
    Handle* create_part(Handle* out, Handle entity, u32, viz3::Node3D*, game::EntityScene*) override
    {
        *out = game::make_handle(_next++, 1, 250);
        // The fake has no pool, so the owner table is the only record of its parts; destroy_part
        // takes the entry out again.
        game::PartOwnerTable::instance().insert(*out, entity);
        return out;
    }
    void destroy_part(Handle part, game::EntityScene*) override { game::PartOwnerTable::instance().remove(part); }
    // A mesh that is not ready is shown by the null hierarchy alone. The motion array is handed
    // out even then, so a part must not take the array as proof that it can bind.
    void* query(Handle, game::Event& q) override
    {
        if (q.id == ShortName("GetHierarchy"))
            return ready ? hierarchy : nullptr;
        if (q.id == ShortName("GetSkeletalMotionArray"))
            return &array;
        return nullptr;
    }
    ShortName _name{"FakeSkMesh"};
    u32 _next = 0;
    bool ready = true;
    // Borrowed from the running test's fixture. The fake outlives the fixture, so SetUp has to set
    // it anew for each test.
    viz3::MultiPartObject3D* hierarchy = nullptr;
    viz3::SkeletalMeshNode node;
    viz3::MultipartPose pose;
    // Holds pointers to the node and the pose above, given to it by init. An array assigned afresh
    // needs init again before use.
    ani::SkeletalMotionArray array;
};

struct EventLog final : game::EventListener {
    void on_event(const game::Event& e) override
    {
        events.push_back(e.id.c_str());
        motion.push_back(e.get_handle(core::hash_string("motion")));
        // Called after the event is recorded, so what a handler sets off comes later in the log
        // than its cause.
        if (on_fire)
            on_fire(e);
    }
    std::vector<std::string> events;
    // Entry i belongs to events[i] as long as both lists grow together. Some tests clear events
    // alone, and from then on the indices no longer match.
    std::vector<Handle> motion;
    std::function<void(const game::Event&)> on_fire;
};

// Eight descriptions, the count SetUp checks. Times of time points are phases from 0 to 1, not
// seconds: "half" at 0.5 lies 1 s into the 2 s clip. An "end" without a time gets the default of
// 1, and an enabled blend_in without a duration gets 0.15 s. "scrub" lists its child before its
// root on purpose of the slot test.
constexpr const char* Motions = R"(
rc_KeyframedMotionDesc { uid:s = "walk" motion_type:s = Animation is_continuous:b = true
    node { rc_name:s = "walk2" }
    time_point { event:s = "start" time:n = 0 } time_point { event:s = "end" time:n = 1 } }
rc_KeyframedMotionDesc { uid:s = "once" node { rc_name:s = "walk2" }
    time_point { event:s = "half" time:n = 0.5 } time_point { event:s = "end" } }
rc_KeyframedMotionDesc { uid:s = "short" blend_in { is_enabled:b = true } node { rc_name:s = "short" } }
rc_KeyframedMotionDesc { uid:s = "short_loop" is_continuous:b = true blend_in { is_enabled:b = true }
    node { rc_name:s = "short" } }
rc_KeyframedMotionDesc { uid:s = "missing" node { rc_name:s = "nowhere" } }
rc_KeyframedMotionDesc { uid:s = "glide" motion_type:s = Physics is_continuous:b = true
    node { type:s = DirectionalBlendXZ } node { index:n = 1 parent_i:n = 0 rc_name:s = "walk2" }
    node { index:n = 2 parent_i:n = 0 rc_name:s = "walk2" } node { index:n = 3 parent_i:n = 0 rc_name:s = "walk2" }
    node { index:n = 4 parent_i:n = 0 rc_name:s = "walk2" } }
rc_KeyframedMotionDesc { uid:s = "hold" motion_type:s = Animation is_single_pose:b = true blend_in { is_enabled:b = true }
    node { rc_name:s = "walk2" } time_point { event:s = "tick" time:n = 0 } }
rc_KeyframedMotionDesc { uid:s = "scrub" node { index:n = 3 name:s = "clip" parent_i:n = 0 rc_name:s = "walk2" }
    node { type:s = AnimationByParam1 name:s = "lever" } }
)";

// Gives each test the bent tube skeleton, a fake mesh bound to it, two clips loaded through the
// resource cache and the descriptions above. Tests start motions through the part's static calls,
// advance them with UpdateEntities, and read the result from the part's record, the mesh's motion
// array and the event log.
class KeyframedMotion : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The classes are taken out of the registry again after each test.
        game::RegisterPartClassDefault(mesh);
        game::RegisterPartClassDefault(game::KeyframedMotionPartClass::instance());
        // The fake mesh is static and keeps what the last test did to it: its readiness, the turn
        // of its node and its motion slots. All three are set back here, and the new array is tied
        // to the node and the pose again.
        mesh.ready = true;
        mesh.node.reset_local_xform();
        mesh.array = ani::SkeletalMotionArray();
        mesh.array.init(&mesh.node, &mesh.pose);
        ASSERT_TRUE(ani2::AnimationModule::instance().initialize(nullptr));
        // The skeleton takes the way of real data: written to a record, read back from a stream,
        // then bound to the object that serves as the mesh's hierarchy.
        viz3::make_bent_tube_skeleton(writer);
        Array<u8> record;
        ASSERT_TRUE(writer.write_record(record));
        io::MemInputStream in(record.data(), record.count());
        ASSERT_TRUE(skeleton.stream_in(&in));
        object.bind(&skeleton);
        mesh.hierarchy = &object;
        // The mesh's working pose has the skeleton's parts, as a SkeletalMesh part's has.
        mesh.pose.resize(object.part_count());
        rc::PackageWriter w;
        // "walk2" lasts 2 s and "short" 0.1 s, less than the default blend-in of 0.15 s. The ramp
        // test needs a clip that short.
        for (auto [name, length] : {std::pair{"walk2", 2.0f}, std::pair{"short", 0.1f}}) {
            OneBoneClip clip(length);
            io::MemOutputStream out;
            ASSERT_TRUE(ani2::Clip::write_payload(&out, clip.src));
            ASSERT_TRUE(w.add_record(ani2::Clip::ClassName, name, ani2::Clip::DataVersion, out.data(), out.size(), 4));
        }
        io::MemOutputStream pkg;
        ASSERT_TRUE(w.write(&pkg));
        io::MemInputStream pin(pkg.data(), pkg.size());
        // Each test loads its package under a name of its own, which TearDown uses to unload it.
        static int packages = 0;
        package = "KeyframedMotionTest" + std::to_string(packages++);
        ASSERT_TRUE(rc::cache().load_package_from_stream(&pin, package.c_str()));
        game::clear_motion_descs();
        ASSERT_EQ(game::add_motion_descs_from_root(parse_root(Motions), "test"), 8u);
        game::World::instance().add(&listener);
        forget();
    }
    void TearDown() override
    {
        // Removed before the entities go, so their end sends nothing to a listener that is about
        // to be destroyed.
        game::World::instance().remove(&listener);
        for (Handle e : spawned)
            game::KillEntity(e);
        // A frame of no length lets the kills take effect without moving a motion on. The records
        // must be collected before the descriptions, the clips and the animation module they use
        // are taken away.
        game::UpdateEntities(0.0f);
        game::KeyframedMotionPartClass::instance().collect_zombies();
        game::clear_motion_descs();
        rc::cache().unload_package(package.c_str());
        ani2::AnimationModule::instance().uninitialize();
        EntityTest::TearDown();
    }
    const da::Node* parse_root(const std::string& text)
    {
        // The tree is kept in the list, since the returned node points into it. The list holds
        // pointers, so trees parsed later do not move the earlier ones.
        trees.push_back(std::make_unique<da::Tree>());
        io::MemInputStream in(text.data(), u32(text.size()));
        EXPECT_TRUE(da::parse_stream(&in, *trees.back()));
        return trees.back()->root();
    }
    // An entity with the fake mesh and a KeyframedMotion part of those extra attributes.
    Handle make(const std::string& attributes, const Matrix4& where = Matrix4())
    {
        static int defined = 0;
        // A new type name per call, since each call defines the entity type with its own
        // attributes.
        const std::string type = "kfm_hero" + std::to_string(defined++);
        EXPECT_EQ(define("entity { type:s = \"" + type + "\" part { type:s = \"FakeSkMesh\" id:s = \"mesh\" } " +
                         "part { type:s = \"KeyframedMotion\" id:s = \"motion\" target:s = \"mesh\" " + attributes +
                         " } }"),
                  1);
        const Handle e = spawn(type.c_str(), where);
        spawned.push_back(e);
        return e;
    }
    static Handle part(Handle e)
    {
        Handle h = InvalidHandle;
        game::GetPart(&h, e, ShortName("motion"));
        return h;
    }
    static KeyframedMotionPart* record(Handle e) { return game::KeyframedMotionPool::get(part(e)); }
    // Needs a part that has bound to the mesh, since only then does its slot number stand for a
    // slot in the array.
    f32 weight(Handle e) { return mesh.array.slot(u32(record(e)->_motion_slot)).weight; }

    // Shared by all tests of the fixture, as it is registered by reference; its state therefore
    // has to be reset in SetUp.
    static inline FakeMeshClass mesh;
    EventLog listener;
    viz3::MeshSkeletonWriter writer;
    // Declared before the object bound to it, so it is destroyed after that object.
    viz3::MeshSkeleton skeleton{"rig"};
    viz3::MeshSkeletonObject object;
    std::vector<Handle> spawned;
    std::string package;
};

TEST_F(KeyframedMotion, binding_is_retried_until_the_mesh_is_ready_then_the_default_motion_starts)
{
    mesh.ready = false;
    const Handle e = make("default_motion:s = \"walk\"");
    KeyframedMotionPart* r = record(e);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->_motion_array, nullptr);
    // An update while the mesh is not ready changes nothing and reports nothing to the caller. The
    // next one tries again, binds, and starts the default motion in the same frame.
    game::UpdateEntities(0.1f);
    EXPECT_FALSE(KeyframedMotionPart::is_playing(part(e), ShortName("walk")));
    mesh.ready = true;
    game::UpdateEntities(0.1f);
    EXPECT_TRUE(KeyframedMotionPart::is_playing(part(e), ShortName("walk")));
    EXPECT_EQ(mesh.array.slot_count(), 1u);
    EXPECT_NEAR(KeyframedMotionPart::motion_duration(part(e)), 2.0f, 1e-5f);
    // The duration is given in real time: 2 s of clip at rate 2 last 1 s.
    KeyframedMotionPart::set_rate(part(e), 2.0f);
    EXPECT_NEAR(KeyframedMotionPart::motion_duration(part(e)), 1.0f, 1e-5f);
}

TEST_F(KeyframedMotion, play_motion_restarts_play_motion_blend_skips_the_current_name_and_play_clip_moves_nothing)
{
    const Handle e = make("");
    const Handle p = part(e);
    KeyframedMotionPart::play_motion(p, ShortName("walk"), 0.0f);
    game::UpdateEntities(0.5f);
    // 0.5 s at the clip's speed of 1 unit per second.
    EXPECT_NEAR(position(e).x, 0.5f, 1e-4f);
    // "walk" is already the current motion, so this call leaves it running and returns false.
    // play_motion below has no such check and begins at phase 0.
    EXPECT_FALSE(KeyframedMotionPart::play_motion_blend(p, ShortName("walk"), 0.0f));
    EXPECT_TRUE(KeyframedMotionPart::play_motion_blend(p, ShortName("once"), 0.0f));
    EXPECT_TRUE(KeyframedMotionPart::is_playing(p, ShortName("once")));
    KeyframedMotionPart::play_motion(p, ShortName("walk"), 0.0f);
    EXPECT_NEAR(record(e)->_motion.phase(), 0.0f, 1e-5f);

    listener.events.clear();
    KeyframedMotionPart::play_clip(p, "walk2", 0.0f);
    EXPECT_TRUE(KeyframedMotionPart::is_playing(p, ShortName("<ad-hoc>")));
    const f32 x = position(e).x;
    game::UpdateEntities(0.5f);
    EXPECT_FLOAT_EQ(position(e).x, x);
    EXPECT_TRUE(listener.events.empty());

    // The name is looked up before anything is stopped, so after an unknown one the clip from
    // before still plays.
    KeyframedMotionPart::play_motion(p, ShortName("nothing"), 0.0f);
    EXPECT_EQ(count('E', "unknown motion-desc \"nothing\" requested\n"), 1);
    EXPECT_TRUE(KeyframedMotionPart::is_playing(p, ShortName("<ad-hoc>")));
    KeyframedMotionPart::stop_motion(p);
    game::UpdateEntities(0.1f);
    // -1 marks a slot that adds nothing to the pose, as opposed to 0, a weight that has merely
    // faded out.
    EXPECT_FLOAT_EQ(weight(e), -1.0f);
    EXPECT_EQ(KeyframedMotionPart::find_node(p, ShortName("root")), -1);
}

TEST_F(KeyframedMotion, a_start_while_unbound_is_refused_and_a_clip_that_is_not_loaded_makes_no_node)
{
    mesh.ready = false;
    const Handle e = make("");
    KeyframedMotionPart::play_motion(part(e), ShortName("walk"), 0.0f);
    // The refusal is an error in the log and not an assertion, because a mesh that is not ready
    // yet is an ordinary state.
    EXPECT_EQ(count('E', "no SkeletalMesh part \"mesh\" bound yet"), 1);
    EXPECT_TRUE(asserts.expressions.empty());
    mesh.ready = true;
    game::UpdateEntities(0.1f);
    forget();
    KeyframedMotionPart::play_motion(part(e), ShortName("missing"), 0.0f);
    EXPECT_EQ(count('E', "clip \"nowhere\" is not loaded"), 1);
    // The description is known but its clip is not, so the motion ends up without nodes. The
    // update that follows has to cope with such an empty motion.
    EXPECT_TRUE(record(e)->_motion.is_empty());
    game::UpdateEntities(0.1f);
}

// "half" lies at 1 s of the 2 s clip. The updates reach 0.9 s, 1.1 s and 2.1 s, so it fires in the
// second, and "end" in the third. The motion then stands at its end, where a check of the position
// alone would fire "end" again in each frame.
TEST_F(KeyframedMotion, time_points_fire_as_the_phase_passes_them_and_not_in_frames_where_it_stands)
{
    const Handle e = make("");
    const Handle p = part(e);
    KeyframedMotionPart::play_motion(p, ShortName("once"), 0.0f);
    game::UpdateEntities(0.9f);
    EXPECT_TRUE(listener.events.empty());
    game::UpdateEntities(0.2f);
    ASSERT_EQ(listener.events, std::vector<std::string>{"half"});
    EXPECT_EQ(listener.motion[0], p);
    game::UpdateEntities(1.0f);
    game::UpdateEntities(1.0f);
    game::UpdateEntities(0.0f);
    // The end fires once; the frames after it pass nothing.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"half", "end"}));

    // Continuous: 0 fires at the first update and at every wrap, 1 never.
    listener.events.clear();
    KeyframedMotionPart::play_motion(p, ShortName("walk"), 0.0f);
    // Five updates of 0.75 s make 3.75 s. The phase sets out from 0 and wraps once, at 2 s, with
    // the next wrap due only at 4 s; hence two "start" events.
    for (int i = 0; i < 5; ++i)
        game::UpdateEntities(0.75f);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"start", "start"}));
}

TEST_F(KeyframedMotion, a_listener_that_starts_a_motion_leaves_the_walk_of_the_points_intact)
{
    const Handle e = make("");
    const Handle p = part(e);
    // The handler replaces the motion while the part is still going through that motion's time
    // points. The walk must not read on in the new motion's points, nor stop the new motion
    // afterwards.
    listener.on_fire = [p](const game::Event& ev) {
        if (ev.id == ShortName("start"))
            KeyframedMotionPart::play_motion(p, ShortName("once"), 0.0f);
    };
    KeyframedMotionPart::play_motion(p, ShortName("walk"), 0.0f);
    game::UpdateEntities(0.1f);
    EXPECT_EQ(listener.events, std::vector<std::string>{"start"});
    EXPECT_TRUE(KeyframedMotionPart::is_playing(p, ShortName("once")));
}

// The ramp lasts as long as the blend-in or the motion, whichever is shorter. For the 0.1 s clip
// that is 0.1 s, and the weight is the lesser of t / 0.1 and (0.1 - t) / 0.1. At 0.025 s that
// gives 0.25, at 0.05 s 0.5, and at 0.125 s -0.25.
TEST_F(KeyframedMotion, ramps_follow_the_blend_in_limited_to_the_motion_and_smoothing_is_clamped)
{
    struct Case {
        const char* blend;
        const char* motion;
        f32 rate;
        // The time steps follow one another, so each weight belongs to the sum of the steps up to
        // it: the third step of the looped case ends at 0.125 s.
        std::vector<std::pair<f32, f32>> steps; // dt, weight
    };
    const Case cases[] = {
        // Clamped before smoothing: far past the ramp the weight stays 0, not 3w^2-2w^3 of w < 0.
        {"ObjspaceAdditive", "short", 1.0f, {{0.05f, 0.5f}}},
        // The 0.15 s blend-in of a 0.1 s clip ramps in over 0.1 s, then out, falling below 0.
        {"Partial", "short_loop", 1.0f, {{0.025f, 0.25f}, {0.025f, 0.5f}, {0.075f, -0.25f}}},
        // At rate 2 the motion lasts 0.05 s of real time: the ramp shrinks to it.
        {"Partial", "short_loop", 2.0f, {{0.0125f, 0.25f}, {0.0125f, 0.5f}}},
        // Finished: Partial leaves the pose (-1), Additive adds nothing (0), Override keeps it.
        {"Partial", "short", 1.0f, {{0.2f, -1.0f}}},
        {"Additive", "short", 1.0f, {{0.05f, 1.0f}, {0.1f, 0.0f}}},
        {"Override", "short", 1.0f, {{0.2f, 1.0f}}},
        // A single pose never finishes; its ramp in counts frame time all the same, and under
        // ObjspaceAdditive it does not ramp out.
        {"Partial", "hold", 1.0f, {{0.075f, 0.5f}, {0.075f, 1.0f}}},
        {"Additive", "hold", 1.0f, {{5.0f, 1.0f}}},
        {"ObjspaceAdditive", "hold", 1.0f, {{0.075f, 0.5f}, {5.0f, 1.0f}}},
    };
    for (const Case& c : cases) {
        const Handle e = make(std::string("blend_type:s = ") + c.blend);
        const Handle p = part(e);
        game::UpdateEntities(0.0f);
        KeyframedMotionPart::play_motion(p, ShortName(c.motion), 0.0f);
        // Set after the start and before the first update, so the ramp is measured at the new rate
        // from its beginning.
        KeyframedMotionPart::set_rate(p, c.rate);
        for (auto [dt, w] : c.steps) {
            game::UpdateEntities(dt);
            EXPECT_NEAR(weight(e), w, 1e-4f) << c.blend << " " << c.motion << " rate " << c.rate;
        }
    }
    // The continuous ObjspaceAdditive motion stays at 1 after its ramp in.
    const Handle e = make("blend_type:s = ObjspaceAdditive");
    KeyframedMotionPart::play_motion(part(e), ShortName("short_loop"), 0.0f);
    // 0.24 s in total: past the 0.1 s ramp and through two wraps of the clip, neither of which may
    // start the ramp again.
    for (int i = 0; i < 6; ++i)
        game::UpdateEntities(0.04f);
    EXPECT_FLOAT_EQ(weight(e), 1.0f);
}

// During a cross-fade one tree holds the old nodes, the new ones and a transition above both.
// "walk" and "once" with one node each therefore make three.
TEST_F(KeyframedMotion, override_cross_fades_through_a_transition_unless_the_nodes_leave_no_room)
{
    // Node 0 and the 14 from the loop make 15, which is within the 16 a description may have but
    // leaves a single place, too few for a transition and an old pose.
    std::string big = "rc_KeyframedMotionDesc { uid:s = \"big\" node { rc_name:s = \"walk2\" } ";
    for (int i = 1; i < 15; ++i)
        big += "node { rc_name:s = \"short\" index:n = " + std::to_string(i) + " } ";
    big += "}";
    ASSERT_EQ(game::add_motion_descs_from_root(parse_root(big), "test"), 1u);
    const Handle e = make("");
    const Handle p = part(e);
    KeyframedMotionPart::play_motion(p, ShortName("walk"), 0.0f);
    game::UpdateEntities(0.1f);
    KeyframedMotionPart::play_motion(p, ShortName("once"), 0.2f);
    ani2::Motion& m = record(e)->_motion;
    EXPECT_EQ(m.node_count(), 3u);
    EXPECT_EQ(m.root()->_type, u32(ani2::Motion::typeTransition));
    // Half of the 0.2 s cross-fade, so the transition is still running when the next motion is
    // asked for.
    game::UpdateEntities(0.1f);
    forget();
    // 15 new nodes leave no room for the old pose and a transition: a plain start.
    KeyframedMotionPart::play_motion(p, ShortName("big"), 0.2f);
    EXPECT_EQ(count('W', "has 15 nodes, starting it without cross-fade"), 1);
    forget();
}

// 0.1 s is longer than a fifteenth of a second and so takes more than one step. The steps have to
// add up: 0.1 units of movement, and a phase of 0.1 / 2 = 0.05.
TEST_F(KeyframedMotion, root_motion_moves_the_entity_and_advance_runs_fifteenths)
{
    const Handle e = make("");
    KeyframedMotionPart::play_motion(part(e), ShortName("walk"), 0.0f);
    KeyframedMotionPart::advance(part(e), 0.1f);
    EXPECT_NEAR(position(e).x, 0.1f, 1e-4f);
    EXPECT_NEAR(record(e)->_motion.phase(), 0.05f, 1e-4f);
    // A time without end is refused rather than run for ever.
    for (f32 endless : {std::numeric_limits<f32>::infinity(), std::numeric_limits<f32>::quiet_NaN()}) {
        // Infinity never runs down when steps are taken from it, and a NaN makes every comparison
        // false, so each has to be turned away before the stepping starts. The unchanged phase
        // shows that no step was run.
        forget();
        KeyframedMotionPart::advance(part(e), endless);
        EXPECT_EQ(count('E', "can't advance motion \"walk\""), 1);
        EXPECT_NEAR(record(e)->_motion.phase(), 0.05f, 1e-4f);
    }
}

TEST_F(KeyframedMotion, root_motion_turns_with_the_entity_and_with_the_target_when_asked)
{
    const f32 quarter = 1.57079633f;
    struct Case {
        f32 entity_yaw;
        f32 mesh_yaw;
        bool use_target;
        Vector3 moved; // after 0.5 s of a clip walking +x at 1 unit/s
    };
    // A quarter turn about y takes +x to -z. In the first case the mesh is turned but not asked
    // for, so the movement stays along x. In the last the turns of the entity and the mesh add up
    // to a half turn, and the movement goes to -x.
    const Case cases[] = {
        {0.0f, quarter, false, {0.5f, 0.0f, 0.0f}},
        {quarter, 0.0f, false, {0.0f, 0.0f, -0.5f}},
        {0.0f, quarter, true, {0.0f, 0.0f, -0.5f}},
        {quarter, quarter, true, {-0.5f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // The node is shared by the entities of all cases, so its turn is set before the part is
        // made and stays for this case's update.
        mesh.node.set_local_xform(Matrix4::rotation_y(c.mesh_yaw));
        const Handle e = make(c.use_target ? "use_target_orientation:b = true" : "", Matrix4::rotation_y(c.entity_yaw));
        KeyframedMotionPart::play_motion(part(e), ShortName("walk"), 0.0f);
        game::UpdateEntities(0.5f);
        const Vector3 at = position(e);
        const std::string label = "entity " + std::to_string(c.entity_yaw) + " mesh " + std::to_string(c.mesh_yaw) +
                                  (c.use_target ? " target" : "");
        EXPECT_NEAR(at.x, c.moved.x, 1e-4f) << label;
        EXPECT_NEAR(at.y, c.moved.y, 1e-4f) << label;
        EXPECT_NEAR(at.z, c.moved.z, 1e-4f) << label;
    }
}

// A Physics motion is driven by the entity's own movement: the directional blend picks its
// clips by the direction in the motion's frame and advances them by the distance travelled.
TEST_F(KeyframedMotion, physics_motions_take_the_movement_in_their_frame_capped_by_the_velocity_limit)
{
    const f32 quarter = 1.57079633f;
    struct Case {
        f32 entity_yaw;
        f32 mesh_yaw;
        const char* attributes;
        f32 x_factor; // 1: the movement runs along the motion's x, 0: along its z
        f32 phase;    // distance fed / clip speed (1 unit/s) / clip length (2 s)
    };
    // 0.5 units at 1 unit per second are 0.5 s of a 2 s clip, a phase of 0.25. In the fourth case
    // the mesh's turn of 0 is used in place of the entity's quarter turn, so the movement runs
    // along x. An enabled limit without a value is 10, above the 5 units per second moved here,
    // and a value without enabled does nothing.
    const Case cases[] = {
        {0.0f, quarter, "", 1.0f, 0.25f},
        {quarter, 0.0f, "", 0.0f, 0.25f},
        {0.0f, quarter, "use_target_orientation:b = true", 0.0f, 0.25f},
        {quarter, 0.0f, "use_target_orientation:b = true", 1.0f, 0.25f},
        // 5 units/s against a limit of 1: 0.1 of the 0.5 units reach the tree.
        {0.0f, 0.0f, "velocity_limit { enabled:b = true value:n = 1 }", 1.0f, 0.05f},
        {0.0f, 0.0f, "velocity_limit { enabled:b = true }", 1.0f, 0.25f},
        {0.0f, 0.0f, "velocity_limit { value:n = 1 }", 1.0f, 0.25f},
    };
    for (const Case& c : cases) {
        mesh.node.set_local_xform(Matrix4::rotation_y(c.mesh_yaw));
        const Matrix4 start = Matrix4::rotation_y(c.entity_yaw);
        const Handle e = make(c.attributes, start);
        const Handle p = part(e);
        KeyframedMotionPart::play_motion(p, ShortName("glide"), 0.0f);
        // Keeps the entity's turn and changes only its place, so what the part sees is pure
        // movement along the world's x.
        Matrix4 moved = start;
        moved.set_translation(Vector3(0.5f, 0.0f, 0.0f));
        // Moved before the update, which finds 0.5 units covered in a frame of 0.1 s, that is 5
        // units per second.
        game::SetEntityXform(e, moved);
        game::UpdateEntities(0.1f);
        const std::string label = std::string(c.attributes) + " entity " + std::to_string(c.entity_yaw) + " mesh " +
                                  std::to_string(c.mesh_yaw);
        KeyframedMotionPart* r = record(e);
        // Slot 0 is the directional blend, the root of "glide"; its x_factor shows which way the
        // part took the movement to go.
        ASSERT_NE(r->_motion_node_id[0], nullptr) << label;
        EXPECT_NEAR(r->_motion_node_id[0]->x_factor, c.x_factor, 1e-4f) << label;
        EXPECT_NEAR(r->_motion.phase(), c.phase, 1e-4f) << label;
        // The motion does not move the entity itself.
        EXPECT_NEAR(position(e).x, 0.5f, 1e-5f) << label;
        // Standing still feeds nothing.
        game::UpdateEntities(0.1f);
        EXPECT_NEAR(r->_motion.phase(), c.phase, 1e-4f) << label;
    }
}

// "hold" is an Animation motion on a moving clip with a time point at 0, so a running phase would
// move the entity and fire "tick". After 2 s neither has happened, and the motion is not finished
// either, so it keeps its full weight.
TEST_F(KeyframedMotion, a_single_pose_holds_its_first_pose_without_time_or_events)
{
    const Handle e = make("");
    const Handle p = part(e);
    KeyframedMotionPart::play_motion(p, ShortName("hold"), 0.0f);
    for (int i = 0; i < 4; ++i)
        game::UpdateEntities(0.5f);
    EXPECT_TRUE(KeyframedMotionPart::is_playing(p, ShortName("hold")));
    EXPECT_FLOAT_EQ(record(e)->_motion.phase(), 0.0f);
    EXPECT_FALSE(record(e)->_motion.is_finished());
    EXPECT_FLOAT_EQ(position(e).x, 0.0f);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_FLOAT_EQ(weight(e), 1.0f);
}

TEST_F(KeyframedMotion, named_nodes_map_to_their_index_slots_and_take_parameters_there)
{
    const Handle e = make("");
    const Handle p = part(e);
    // Before any motion there are no slots at all.
    KeyframedMotionPart::set_node_param(p, 0, 0.5f);
    // The table of slots is empty before the first motion, so even slot 0 is out of range and the
    // call ends in an assertion.
    EXPECT_TRUE(asserts.saw("node_i<inst->_motion_node_id.count()"));
    asserts.reset();

    KeyframedMotionPart::play_motion(p, ShortName("scrub"), 0.0f);
    // Slots follow the entries' index, not their order in the description.
    EXPECT_EQ(KeyframedMotionPart::find_node(p, ShortName("lever")), 0);
    EXPECT_EQ(KeyframedMotionPart::find_node(p, ShortName("clip")), 3);
    EXPECT_EQ(KeyframedMotionPart::find_node(p, ShortName("elbow")), -1);
    ani2::Motion& m = record(e)->_motion;

    // The root "lever" takes its phase from the parameter, so the value set here shows up as the
    // motion's phase after the next update.
    KeyframedMotionPart::set_node_param(p, u32(KeyframedMotionPart::find_node(p, ShortName("lever"))), 0.25f);
    game::UpdateEntities(0.01f);
    EXPECT_NEAR(m.phase(), 0.25f, 1e-4f);
    // An empty slot and a slot past the table change nothing.
    KeyframedMotionPart::set_node_param(p, 5, 0.75f);
    EXPECT_TRUE(asserts.expressions.empty()) << asserts.expressions.front();
    // Slot 5 lies within the 16 places but holds no node, which is passed over quietly. 16 is the
    // first place past the table and raises the assertion.
    KeyframedMotionPart::set_node_param(p, 16, 0.75f);
    EXPECT_TRUE(asserts.saw("node_i<inst->_motion_node_id.count()"));
    game::UpdateEntities(0.01f);
    // Still the value set first: neither of the two stray calls reached the root.
    EXPECT_NEAR(m.phase(), 0.25f, 1e-4f);
    KeyframedMotionPart::set_node_param(p, 0, 0.75f);
    game::UpdateEntities(0.01f);
    EXPECT_NEAR(m.phase(), 0.75f, 1e-4f);
}

TEST_F(KeyframedMotion, destroying_the_part_gives_its_slot_back)
{
    const Handle e = make("default_motion:s = \"walk\"");
    ASSERT_EQ(mesh.array.slot_count(), 1u);
    EXPECT_EQ(mesh.array.expected(), 1u);
    game::KillEntity(e);
    game::UpdateEntities(0.0f);
    // The entity is already dead, so TearDown must not find its handle here.
    spawned.clear();
    // The slot itself stays in the array, but nobody is expected to fill it any more and it no
    // longer points at the motion that went with the part.
    EXPECT_EQ(mesh.array.expected(), 0u);
    EXPECT_EQ(mesh.array.slot(0).motion, nullptr);
}

// ---- descriptions and the table ----------------------------------------------------------------

class MotionDescs : public KeyframedMotion {
protected:
    KeyframedMotionDesc read(const std::string& text)
    {
        KeyframedMotionDesc d;
        // Sets the declared defaults first; keys the text leaves out keep them.
        d.reset();
        EXPECT_TRUE(d.read_from_node(parse(text, "rc_KeyframedMotionDesc")));
        return d;
    }
};

TEST_F(MotionDescs, nodes_are_clamped_numbers_truncated_and_unknown_types_refused)
{
    std::string text = "rc_KeyframedMotionDesc { uid:s = \"n\" ";
    for (int i = 0; i < 17; ++i)
        text += "node { index:n = " + std::to_string(i) + " } ";
    // 17 nodes are given and the last is dropped, without the read failing.
    EXPECT_EQ(read(text + "}").node.count(), 16u);
    const KeyframedMotionDesc d =
        read("rc_KeyframedMotionDesc { node { parent_i:n = 2.9 sync_i:n = -1.5 type:s = Foo } "
             "node { type:s = animationbyvelocity } time_point { event:s = \"e\" } }");
    // Numbers lose their fraction toward zero: 2.9 becomes 2 and -1.5 becomes -1, not -2.
    EXPECT_EQ(d.node[0].parent_i, 2);
    EXPECT_EQ(d.node[0].sync_i, -1);
    // The unknown "Foo" leaves the default type in place and logs one error. "animationbyvelocity"
    // is accepted, as item names are matched without regard to case.
    EXPECT_EQ(d.node[0].type.value(), 1u);
    EXPECT_EQ(d.node[1].type.value(), 2u);
    EXPECT_EQ(count('E', "unknown item \"Foo\" of \"game.MotionNode\""), 1);
    EXPECT_FLOAT_EQ(d.time_point[0].time, 1.0f);
    EXPECT_FLOAT_EQ(d.blend_in.duration, 0.15f);

    game::KeyframedMotionPart::Desc part_desc;
    part_desc.set_defaults();
    ASSERT_TRUE(part_desc.read_from_node(parse("part { blend_type:s = additive target:s = \"m\" }", "part")));
    EXPECT_EQ(part_desc.blend_type.value(), 3u);
    EXPECT_FLOAT_EQ(part_desc.velocity_limit.value, 10.0f);
}

TEST_F(MotionDescs, the_default_text_has_twelve_lines_and_four_empty_ones_and_reads_back)
{
    KeyframedMotionDesc d;
    d.reset();
    io::MemOutputStream out;
    ASSERT_TRUE(da::TypeOf<KeyframedMotionDesc>::get().write_text(&d, &out));
    // Built with the stream's size, as its bytes need not end in a zero.
    const std::string text(reinterpret_cast<const char*>(out.data()), out.size());
    // The text is compared whole, so a change to a field, its order, its default or the blank
    // lines between the groups shows up here.
    EXPECT_EQ(text, "rc_KeyframedMotionDesc\n{\n    uid:s = \"\"\n    motion_type:s = None\n"
                    "    is_continuous:b = false\n    is_single_pose:b = false\n\n    blend_in\n    {\n"
                    "        is_enabled:b = false\n        duration:n = 0.15\n    }\n\n\n\n}\n");
    const KeyframedMotionDesc back = read(text);
    EXPECT_EQ(back.node.count(), 0u);
    EXPECT_FLOAT_EQ(back.blend_in.duration, 0.15f);
}

TEST_F(MotionDescs, an_element_appended_after_reset_holds_the_declared_defaults)
{
    // Fills the first elements with values that differ from the defaults. If reset only emptied
    // the lists, an element added later could show these old values, such as index 5 or the name
    // "x".
    KeyframedMotionDesc d = read("rc_KeyframedMotionDesc { node { type:s = Param1Blend index:n = 5 parent_i:n = 3 "
                                 "sync_i:n = 2 rc_name:s = \"x\" } time_point { time:n = 0.25 } }");
    d.reset();
    da::DataObject* o = d.data_object();
    ASSERT_NE(o, nullptr);
    // Added through the generic data interface and not by reading text, so no key sets the fields:
    // what they hold comes from the insertion itself.
    ASSERT_TRUE(o->insert_element("node", 0));
    ASSERT_TRUE(o->insert_element("time_point", 0));
    ASSERT_EQ(d.node.count(), 1u);
    EXPECT_EQ(d.node[0].type.value(), 1u);
    EXPECT_EQ(d.node[0].index, 0);
    EXPECT_EQ(d.node[0].parent_i, -1);
    EXPECT_EQ(d.node[0].sync_i, -1);
    EXPECT_TRUE(d.node[0].rc_name.is_empty());
    EXPECT_FLOAT_EQ(d.time_point[0].time, 1.0f);
}

TEST_F(MotionDescs, the_part_description_reads_its_blend_case_blind_and_writes_its_defaults)
{
    using PartDesc = game::KeyframedMotionPart::Desc;
    struct Case {
        const char* attributes;
        u32 blend;
        bool limited;
        const char* refused; // the item an error names, or null
    };
    // Item names match in any mix of upper and lower case. "Blend" is unknown: the error names it,
    // the read still succeeds, and the type stays at 1, Override. Turning the limit on leaves its
    // value at 10.
    const Case cases[] = {
        {"target:s = \"m\"", 1, false, nullptr},        {"blend_type:s = Additive", 3, false, nullptr},
        {"blend_type:s = additive", 3, false, nullptr}, {"blend_type:s = objspaceADDITIVE", 4, false, nullptr},
        {"blend_type:s = Blend", 1, false, "Blend"},    {"velocity_limit { enabled:b = true }", 1, true, nullptr},
    };
    for (const Case& c : cases) {
        forget();
        PartDesc d;
        d.set_defaults();
        ASSERT_TRUE(d.read_from_node(parse(std::string("part { ") + c.attributes + " }", "part"))) << c.attributes;
        EXPECT_EQ(d.blend_type.value(), c.blend) << c.attributes;
        EXPECT_EQ(d.velocity_limit.enabled, c.limited) << c.attributes;
        EXPECT_FLOAT_EQ(d.velocity_limit.value, 10.0f) << c.attributes;
        EXPECT_FALSE(d.use_target_orientation) << c.attributes;
        if (c.refused != nullptr)
            EXPECT_EQ(count('E', std::string("unknown item \"") + c.refused + "\" of \"game.MotionBlend\""), 1);
        else
            EXPECT_TRUE(texts('E').empty()) << c.attributes;
    }

    PartDesc d;
    d.set_defaults();
    io::MemOutputStream out;
    ASSERT_TRUE(da::TypeOf<PartDesc>::get().write_text(&d, &out));
    const std::string text(reinterpret_cast<const char*>(out.data()), out.size());
    // Only the beginning and the end of the text are fixed; what stands between them is left open.
    EXPECT_EQ(text.rfind("part_KeyframedMotion\n{\n", 0), 0u) << text;
    const std::string tail = "    target:s = \"\"\n    blend_type:s = Override\n    default_motion:s = \"\"\n"
                             "    use_target_orientation:b = false\n\n    velocity_limit\n    {\n"
                             "        enabled:b = false\n        value:n = 10\n    }\n}\n";
    // Checked first, because the subtraction below is unsigned and would wrap round for a shorter
    // text.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    PartDesc back;
    back.set_defaults();
    // Set away from the defaults on purpose, so the checks after the read pass only if the written
    // text really carries these keys.
    back.blend_type.set_value(2);
    back.velocity_limit.value = 3.0f;
    ASSERT_TRUE(back.read_from_node(parse(text, "part_KeyframedMotion")));
    EXPECT_EQ(back.blend_type.value(), 1u);
    EXPECT_FLOAT_EQ(back.velocity_limit.value, 10.0f);
}

// The archive file system, bound for the test's lifetime; the slots are mounted afresh after.
struct MountedArchive {
    explicit MountedArchive(const std::string& file)
    {
        // The configuration takes a pointer to the caller's text, which therefore has to live
        // until the mount call returns.
        io::MountConfig config;
        config.archive_file = file.c_str();
        io::mount_file_systems(&config);
    }
    ~MountedArchive() { io::mount_file_systems(nullptr); }
};

// An archive match hides the disk for the whole pattern, not file by file. "a" is found in the
// archive, so its disk file is ignored; "b" is not there and comes from the disk; "c" matches in
// the archive, so extra.tc is left out although the archive has no such file.
TEST_F(MotionDescs, each_pattern_reads_the_archive_when_it_matches_there_else_the_disk)
{
    TempDir dir;
    auto desc = [](const char* uid, const char* extra) {
        return std::string("rc_KeyframedMotionDesc { uid:s = \"") + uid + "\" " + extra + " }\n";
    };
    // On the disk: a file the archive hides, one only the disk has, one beside archive files.
    write_bytes(dir / "a/one.tc", desc("a_disk", ""));
    write_bytes(dir / "b/one.tc", desc("b_disk", ""));
    write_bytes(dir / "c/extra.tc", desc("c_disk", ""));
    io::ArchiveWriter writer;
    const std::string a = desc("a_arc", "");
    // Written out of name order: the listing is sorted, so 2.tc is read last and wins.
    const std::string c2 = desc("same", "is_continuous:b = true") + desc("c_two", "");
    const std::string c1 = desc("same", "is_continuous:b = false");
    ASSERT_TRUE(writer.add((dir / "a/one.tc").c_str(), a.data(), u32(a.size()), 0));
    ASSERT_TRUE(writer.add((dir / "c/2.tc").c_str(), c2.data(), u32(c2.size()), 0));
    ASSERT_TRUE(writer.add((dir / "c/1.tc").c_str(), c1.data(), u32(c1.size()), 0));
    ASSERT_TRUE(writer.write_file((dir / "data.tarc").c_str()));
    // Declared after the directory and so destroyed before it: the archive is unmounted before its
    // file is deleted.
    MountedArchive mounted(dir / "data.tarc");

    game::clear_motion_descs();
    forget();
    // Patterns may be parted by a semicolon or a comma, with blanks between them.
    const std::string patterns = (dir / "a/*.tc") + "; " + (dir / "b/*.tc") + "," + (dir / "c/*.tc");
    game::add_motion_descs(patterns.c_str());
    // "same" stands in both archive files and is reported twice, but takes one place in the table.
    // With a_arc, b_disk and c_two that makes four.
    EXPECT_EQ(count('i', "added \"same\" motion-desc\n"), 2);
    EXPECT_EQ(game::motion_desc_count(), 4u);
    for (const char* uid : {"a_arc", "b_disk", "same", "c_two"})
        EXPECT_NE(game::find_motion_desc(ShortName(uid)), nullptr) << uid;
    ASSERT_NE(game::find_motion_desc(ShortName("same")), nullptr);
    // The version from 2.tc, the later in sorted order though it was added to the archive first.
    EXPECT_TRUE(game::find_motion_desc(ShortName("same"))->is_continuous);
    forget();
    EXPECT_EQ(game::find_motion_desc(ShortName("a_disk")), nullptr);
    EXPECT_EQ(game::find_motion_desc(ShortName("c_disk")), nullptr);
    EXPECT_EQ(count('E', "unknown motion-desc"), 2);
}

TEST_F(MotionDescs, node_lists_that_cannot_make_a_tree_are_refused_at_load)
{
    // In order: an index past the last place and one below zero, the same index twice, a parent
    // past the last place, a sync index below the -1 that means none, a node that is its own
    // parent, two nodes that are each other's parent, and seven children under one node.
    const char* bad[] = {
        "node { index:n = 16 }",
        "node { index:n = -1 }",
        "node { } node { }",
        "node { parent_i:n = 16 }",
        "node { sync_i:n = -2 }",
        "node { index:n = 1 parent_i:n = 1 }",
        "node { index:n = 1 parent_i:n = 2 } node { index:n = 2 parent_i:n = 1 }",
        "node { } node { index:n = 1 parent_i:n = 0 } node { index:n = 2 parent_i:n = 0 } "
        "node { index:n = 3 parent_i:n = 0 } node { index:n = 4 parent_i:n = 0 } "
        "node { index:n = 5 parent_i:n = 0 } node { index:n = 6 parent_i:n = 0 } node { index:n = 7 parent_i:n = 0 }",
    };
    for (const char* nodes : bad) {
        forget();
        const std::string text = std::string("rc_KeyframedMotionDesc { uid:s = \"bad\" ") + nodes + " }";
        EXPECT_EQ(game::add_motion_descs_from_root(parse_root(text), "bad.tc"), 0u) << nodes;
        EXPECT_EQ(count('E', "motion-desc \"bad\" in \"bad.tc\""), 1) << nodes;
    }
    // The counterpart to the refused lists: a root and one child are accepted, so the checks do
    // not turn away ordinary trees.
    EXPECT_EQ(
        game::add_motion_descs_from_root(
            parse_root("rc_KeyframedMotionDesc { uid:s = \"good\" node { } node { index:n = 1 parent_i:n = 0 } }"),
            "good.tc"),
        1u);
}

TEST_F(MotionDescs, later_descriptions_win_a_full_table_keeps_the_earlier_ones_and_unknown_names_are_logged)
{
    // Drops the eight descriptions from SetUp, so the counts below start from an empty table.
    game::clear_motion_descs();
    game::add_motion_descs_from_root(parse_root("rc_KeyframedMotionDesc { uid:s = \"a\" is_continuous:b = false }"),
                                     "1");
    game::add_motion_descs_from_root(parse_root("rc_KeyframedMotionDesc { uid:s = \"a\" is_continuous:b = true }"),
                                     "2");
    ASSERT_NE(game::find_motion_desc(ShortName("a")), nullptr);
    EXPECT_TRUE(game::find_motion_desc(ShortName("a"))->is_continuous);
    // Together with "a" these are 129 names for 128 places. The last one, "m128", finds no room
    // and is left out; those already in the table are not pushed out for it.
    std::string many;
    for (int i = 1; i < 129; ++i)
        many += "rc_KeyframedMotionDesc { uid:s = \"m" + std::to_string(i) + "\" } ";
    EXPECT_EQ(game::add_motion_descs_from_root(parse_root(many), "many"), 127u);
    EXPECT_EQ(game::motion_desc_count(), 128u);
    EXPECT_EQ(game::find_motion_desc(ShortName("m128")), nullptr);
    EXPECT_NE(game::find_motion_desc(ShortName("m1")), nullptr);
    EXPECT_NE(game::find_motion_desc(ShortName("a")), nullptr);
    forget();
    EXPECT_EQ(game::find_motion_desc(ShortName("zzz")), nullptr);
    EXPECT_EQ(count('E', "unknown motion-desc \"zzz\" requested\n"), 1);
}

} // namespace keyframed_motion_test
} // namespace tarnel::test
