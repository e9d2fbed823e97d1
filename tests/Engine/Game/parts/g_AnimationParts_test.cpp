// The XformAnimation, Animation and SkeletalTracker parts: transforms relative to the base, the
// Animation part's binding protocol with Billboard targets and a fake target class, its limits
// and what it tells its targets when it goes, the tracker's aim and weights with a fake mesh,
// the update order of the animated classes, and the three descriptions.
#include "Core/base/CoreObject.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Game/g_AnimationParamBinding.h"
#include "Engine/Game/parts/g_EntityPart_Animation.h"
#include "Engine/Game/parts/g_EntityPart_Billboard.h"
#include "Engine/Game/parts/g_EntityPart_SegmentBillboard.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalTracker.h"
#include "Engine/Game/parts/g_EntityPart_XformAnimation.h"
#include "Engine/Visualization30/v3_ShadingEnums.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"
#include "Engine/Visualization30/v3_TestSupport.h"
#include "Engine/Game/g_EntityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <string>
#include <vector>

namespace tarnel::test {
namespace animation_parts_test {

using ani2::Channel;
using game::AnimationPart;
using game::BillboardPart;
using game::Handle;
using game::InvalidHandle;
using game::SkeletalTrackerPart;
using game::XformAnimationPart;

// A channel of an animation file: float1 keys (time, value), or float4 keys when `four`.
struct AnimChannel {
    std::string name;
    std::vector<std::pair<f32, f32>> keys;
    // Empty by default, so a float1 channel can be written with two members. A single entry here
    // makes animation() build a float4 channel and ignore `keys`.
    std::vector<std::pair<f32, Vector4>> four = {};
};

// A target class answering the three queries with `records` records of `count` values each.
struct FakeTargetPart {
    struct Desc : da::Serializable<Desc> {
        // The description has no attributes: the reflection body leaves `t` untouched and the cast
        // only silences the unused-parameter warning.
        TARNEL_REFLECT(Desc, "part_FakeTarget", nullptr) { (void)t; }
    };
    static constexpr u32 TypeCode = 250;
    static constexpr const char* ClassName = "FakeTarget";
    // The count is shared by all instances of the part. At 20, one target fits the 32 records of
    // an Animation part and a second does not, since 40 would be needed.
    static u32& records()
    {
        static u32 n = 20;
        return n;
    }
    // Plays the target's side of the binding protocol: tell how many records there are, fill the
    // caller's array with them, then take the pointer to the animated values. An event with
    // another id is answered with null, like the two that have no result to return.
    void* query(game::Event& q)
    {
        if (q.id == game::QueryBindingCountName())
            return game::QueryIntAnswer(records());
        if (q.id == game::QueryBindingsName()) {
            auto* out = static_cast<game::AnimationParamBinding*>(q.get_userdata(game::BindingPropId()));
            // Static, because the records handed out below carry these pointers beyond the call.
            static const char* const names[] = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9",
                                                "q0", "q1", "q2", "q3", "q4", "q5", "q6", "q7", "q8", "q9"};
            // The caller owns the array and must have room for records() entries. The bound of 20
            // keeps the loop inside `names` even if the count were raised, and a missing array
            // writes nothing.
            for (u32 i = 0; out != nullptr && i < records() && i < 20; ++i)
                out[i] = {names[i], i, 1, {float(i), 0, 0, 0}};
            return nullptr;
        }
        if (q.id == game::QueryAnimationDataName())
            data = static_cast<const f32*>(q.get_userdata(game::AnimationDataPropId()));
        return nullptr;
    }
    // Borrowed from the Animation part that bound this target. It stays null until the data query
    // arrives, which is how the limit test sees that a target was left out.
    const f32* data = nullptr;
};
class FakeTargetClass final : public game::EntityImpl<FakeTargetPart> {};

// Fixture for the parts that move or animate an entity. It registers the real part classes next to
// two fakes, writes small animation files into a temporary directory, and spawns entities from
// description text. The fake skeletal mesh records what a tracker asks of it, through an
// operations table installed for the length of a test. Spawned handles are kept so that TearDown
// can remove the entities before the tables they use are taken away.
class AnimationParts : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        viz3::register_shading_enums();
        core::Core::register_enums(); // "Axis"
        ASSERT_TRUE(ani2::GenericAnimation::create_data_table());
        game::ProvideBillboardPartClasses();
        game::ProvideAnimationPartClasses();
        for (game::PartClass* c : std::initializer_list<game::PartClass*>{
                 &game::XformAnimationPartClass::instance(), &game::AnimationPartClass::instance(),
                 &game::SkeletalTrackerPartClass::instance(), &game::BillboardPartClass::instance(),
                 &game::SegmentBillboardPartClass::instance(), &fake_targets, &mesh_class})
            game::RegisterPartClassDefault(*c);
        // The class object outlives the test while the mesh does not, so the pointer is set anew
        // for each test. The operations below cast it back to TrackerMesh, so the two must be
        // installed as a pair.
        mesh_class.mesh = &tracker_mesh;
        game::set_skeletal_tracker_ops(&tracker_ops);
        // Drops what the setup logged, so that logged() and count() see only lines a test caused.
        forget();
    }
    void TearDown() override
    {
        for (Handle e : spawned)
            game::KillEntity(e);
        // A step of zero runs the update after the kills without advancing an animation. It comes
        // before the tracker operations and the data table go, so whatever parts do in it still
        // finds both.
        game::UpdateEntities(0.0f);
        game::set_skeletal_tracker_ops(nullptr);
        ani2::GenericAnimation::destroy_data_table();
        EntityTest::TearDown();
    }

    // Writes and caches an animation file under uid.
    void animation(const char* uid, const std::vector<AnimChannel>& channels)
    {
        // Sized once and never grown: `ptrs` holds addresses of its elements, which a reallocation
        // would invalidate.
        std::vector<Channel> ch(channels.size());
        std::vector<const char*> names;
        std::vector<const Channel*> ptrs;
        for (size_t i = 0; i < channels.size(); ++i) {
            if (channels[i].four.empty()) {
                ch[i].reset(Channel::dataFloat1, Channel::interpLinear);
                for (const auto& k : channels[i].keys)
                    ch[i].add_key(k.first, k.second);
            } else {
                ch[i].reset(Channel::dataFloat4, Channel::interpLinear);
                for (const auto& k : channels[i].four)
                    ch[i].add_key(k.first, k.second);
            }
            // The pointer refers to the caller's string, which outlives the write below.
            names.push_back(channels[i].name.c_str());
            ptrs.push_back(&ch[i]);
        }
        io::MemOutputStream out;
        ASSERT_TRUE(ani2::write_channel_set_text(&out, uid, {u32(ch.size()), names.data(), ptrs.data()}));
        const std::string path = dir / (std::string(uid) + ".tcs");
        write_bytes(path, std::string(reinterpret_cast<const char*>(out.data()), out.size()));
        ASSERT_TRUE(ani2::GenericAnimation::cache_data(path.c_str()));
    }
    // Types live for the process: each test's names get a number of their own.
    Handle make(const std::string& name, const std::string& parts, const Matrix4& where = Matrix4())
    {
        static int made = 0;
        const std::string type = name + "#" + std::to_string(++made);
        define("entity { type:s = \"" + type + "\" " + parts + " }");
        const Handle e = spawn(type.c_str(), where);
        // A failed spawn is still returned to the test, but TearDown is given only handles it can
        // kill.
        if (e != InvalidHandle)
            spawned.push_back(e);
        return e;
    }
    // Finds the part by id and returns its object in the pool, or null when the entity has no such
    // part. `Part` selects the pool the handle is looked up in, so it must be the class of the
    // part with that id.
    template <class Part>
    static Part* part(Handle entity, const char* id)
    {
        Handle h = InvalidHandle;
        game::GetPart(&h, entity, ShortName(id));
        return h == InvalidHandle ? nullptr : game::EntityImpl<Part>::Pool::get(h);
    }
    // The handle form of part(), for the static play, stop and restart calls and for dump().
    // InvalidHandle when the id is not found.
    static Handle handle(Handle entity, const char* id)
    {
        Handle h = InvalidHandle;
        game::GetPart(&h, entity, ShortName(id));
        return h;
    }
    static Matrix4 xform(Handle e)
    {
        Matrix4 m;
        game::GetEntityXform(&m, e);
        return m;
    }
    // Joins the captured log into one string, to print beside a failed check.
    static std::string all_lines()
    {
        std::string s;
        for (const LogLine& l : lines())
            s += l.text;
        return s;
    }
    // Compares element by element with a tolerance of 1e-4, wide enough for products of several
    // float rotations.
    static void expect_matrix(const Matrix4& a, const Matrix4& b, const char* what)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(a.m[i], b.m[i], 1e-4f) << what << " element " << i;
    }

    // ---- the fake tracker mesh
    struct TrackerMesh {
        // One "bone/axis" entry for each tracker created, such as "neck/2". The position in the
        // list is the tracker's index.
        std::vector<std::string> added;
        std::vector<bool> enabled;
        // The point a new tracker already aims at. Its three components differ, so a swapped one
        // would show in the checks.
        Vector3 initial{1, 2, 3};
        struct Call {
            i32 tracker;
            Vector3 aim;
            f32 weight;
        };
        std::vector<Call> calls;
        // Makes add_tracker refuse with -1, as a mesh without room would.
        bool full = false;
    };
    // The lambdas capture nothing: all they read or record comes through the mesh pointer, so one
    // table can serve several meshes.
    static game::SkeletalTrackerOps make_tracker_ops()
    {
        game::SkeletalTrackerOps ops{};
        ops.add_tracker = [](void* mesh, const char* bone, u32 axis) {
            auto* m = static_cast<TrackerMesh*>(mesh);
            if (m->full)
                return -1;
            m->added.push_back(std::string(bone) + "/" + std::to_string(axis));
            // The index of the entry just added: 0 for the first tracker.
            return i32(m->added.size() - 1);
        };
        ops.enable_tracker = [](void* mesh, i32, bool on) { static_cast<TrackerMesh*>(mesh)->enabled.push_back(on); };
        ops.tracker_target = [](void* mesh, i32) { return static_cast<TrackerMesh*>(mesh)->initial; };
        // Records the call instead of turning a bone. The tests read aim and weight from `calls`,
        // one entry per update of an active tracker.
        ops.set_tracker = [](void* mesh, i32 t, const Vector3& aim, f32 w) {
            static_cast<TrackerMesh*>(mesh)->calls.push_back({t, aim, w});
        };
        return ops;
    }

    // The registry keeps classes for the process: these live as long.
    static FakeTargetClass& fake_target_class()
    {
        static FakeTargetClass c;
        return c;
    }
    static FakePartClass& animation_mesh_class()
    {
        static FakePartClass c("SkeletalMesh", game::SkeletalMeshTypeCode);
        return c;
    }

    TempDir dir;
    FakeTargetClass& fake_targets = fake_target_class();
    FakePartClass& mesh_class = animation_mesh_class();
    // Fresh for each test, as is the operations table, so no recorded calls carry over.
    TrackerMesh tracker_mesh;
    game::SkeletalTrackerOps tracker_ops = make_tracker_ops();
    std::vector<Handle> spawned;
};

// ---- XformAnimation

const std::string kXformPart = "part { type:s = \"XformAnimation\" id:s = \"xa\" ";

TEST_F(AnimationParts, a_stopped_part_leaves_the_spawn_transform_and_zero_values_give_the_base)
{
    animation("still", {{"pos_x", {{0, 0}, {1, 0}}}});
    const Matrix4 where = Matrix4::multiplied(Matrix4::make_translation(1, 2, 3), Matrix4::rotation_z(0.5f));
    // kXformPart leaves the brace of the part open; the text added here ends with the closing one.
    // Without an initial_state the part does not play.
    const Handle stopped = make("stopped", kXformPart + "rc_name:s = \"still\" }", where);
    const Handle zero = make("zero", kXformPart + "rc_name:s = \"still\" initial_state { play:b = true } }", where);
    game::UpdateEntities(0.25f);
    expect_matrix(xform(stopped), where, "stopped");
    expect_matrix(xform(zero), where, "all values 0");
    EXPECT_FALSE(part<XformAnimationPart>(stopped, "xa")->is_playing());
    EXPECT_TRUE(part<XformAnimationPart>(zero, "xa")->is_playing());
}

TEST_F(AnimationParts, heading_turns_x_onto_z_about_the_base_position)
{
    // Both keys hold 90, so the heading is the same at whatever time the update samples it.
    animation("turn", {{"rot_h", {{0, 90}, {1, 90}}}});
    const Handle e = make("turn", kXformPart + "rc_name:s = \"turn\" initial_state { play:b = true } }",
                          Matrix4::make_translation(4, 5, 6));
    game::UpdateEntities(0.1f);
    const Matrix4 m = xform(e);
    // get takes the column first. Column 0 comes out as (0, 0, 1), so the X axis now points along
    // Z, and column 2 starts with -1, so Z points along -X.
    EXPECT_NEAR(m.get(0, 0), 0.0f, 1e-5f);  // m00
    EXPECT_NEAR(m.get(2, 0), -1.0f, 1e-5f); // m02
    EXPECT_NEAR(m.get(0, 2), 1.0f, 1e-5f);  // m20
    EXPECT_NEAR(m.get(1, 1), 1.0f, 1e-5f);
    // The file has no position channel, so the turn leaves the entity where the base put it.
    const Vector3 at = m.get_translation();
    EXPECT_NEAR(at.x, 4, 1e-5f);
    EXPECT_NEAR(at.y, 5, 1e-5f);
    EXPECT_NEAR(at.z, 6, 1e-5f);
}

TEST_F(AnimationParts, offsets_and_angles_act_in_the_base_frame_bank_innermost)
{
    animation("all", {{"pos_x", {{0, 1}, {1, 1}}},
                      {"pos_z", {{0, 2}, {1, 2}}},
                      {"rot_h", {{0, 30}, {1, 30}}},
                      {"rot_p", {{0, 20}, {1, 20}}},
                      {"rot_b", {{0, 10}, {1, 10}}}});
    const Matrix4 base = Matrix4::multiplied(Matrix4::make_translation(0, 3, 0), Matrix4::rotation_y(0.3f));
    const Handle e = make("all", kXformPart + "rc_name:s = \"all\" initial_state { play:b = true } }", base);
    game::UpdateEntities(0.1f);
    // Degrees to radians. The angles enter with a minus sign below, because a positive heading
    // turns X onto Z, opposite to rotation_y.
    const float d = 3.141592f / 180.0f;
    Matrix4 m = Matrix4::multiplied(Matrix4::rotation_y(-30 * d), Matrix4::rotation_x(-20 * d));
    // Bank stands rightmost in the product, so it acts on a vector first, then pitch, then
    // heading.
    m = Matrix4::multiplied(m, Matrix4::rotation_z(-10 * d));
    // Set after the product, so the offset is not turned by the animated angles. It is turned by
    // the base, whose heading of 0.3 applies to the whole matrix. Y is 0 because there is no pos_y
    // channel.
    m.set_translation(Vector3(1, 0, 2));
    expect_matrix(part<XformAnimationPart>(e, "xa")->animated_xform(), m, "animated");
    expect_matrix(xform(e), Matrix4::multiplied(base, m), "base x animated");
}

TEST_F(AnimationParts, the_final_pose_is_applied_then_the_part_stops_and_a_loop_wraps)
{
    animation("slide", {{"pos_x", {{0, 0}, {1, 10}}}});
    const std::string rest = "rc_name:s = \"slide\" initial_state { play:b = true } }";
    const Handle once = make("once", kXformPart + rest);
    const Handle loop = make("loop", kXformPart + "looped:b = true " + rest);
    game::UpdateEntities(0.5f);
    // The first update already advanced: the time-0 pose is never applied.
    EXPECT_NEAR(xform(once).get_translation().x, 5.0f, 1e-4f);
    // Both are now at time 1.25 of a one-second file. The single run holds the end value 10; the
    // loop wraps to 0.25 and gives 2.5.
    game::UpdateEntities(0.75f);
    EXPECT_NEAR(xform(once).get_translation().x, 10.0f, 1e-4f);
    EXPECT_FALSE(part<XformAnimationPart>(once, "xa")->is_playing());
    EXPECT_NEAR(xform(loop).get_translation().x, 2.5f, 1e-4f);
    EXPECT_TRUE(part<XformAnimationPart>(loop, "xa")->is_playing());

    // play on a finished part applies the final pose once more and stops again.
    game::SetEntityXform(once, Matrix4::make_translation(0, 1, 0));
    XformAnimationPart::play(handle(once, "xa"));
    game::UpdateEntities(0.1f);
    expect_matrix(xform(once), Matrix4::make_translation(10, 1, 0), "final pose on the new base");
    EXPECT_FALSE(part<XformAnimationPart>(once, "xa")->is_playing());
}

// Follows the base through its changes. A part's own write must not move the base, or the offset
// would add up with each update; a write by anyone else, another part included, must.
TEST_F(AnimationParts, transforms_from_elsewhere_rebase_while_the_echo_does_not_and_restart_takes_the_last_pose)
{
    animation("rise", {{"pos_y", {{0, 0}, {1, 1}}}});
    const std::string xa2 = "part { type:s = \"XformAnimation\" id:s = \"xb\" rc_name:s = \"rise\" "
                            "initial_state { play:b = true } }";
    const Handle e =
        make("rise", kXformPart + "rc_name:s = \"rise\" looped:b = true initial_state { play:b = true } }");
    const Handle two = make("two", kXformPart + "rc_name:s = \"rise\" initial_state { play:b = true } }" + xa2);
    game::UpdateEntities(0.5f);
    EXPECT_NEAR(xform(e).get_translation().y, 0.5f, 1e-4f);
    expect_matrix(part<XformAnimationPart>(e, "xa")->_base, Matrix4(), "own echo ignored");
    // Each of two parts takes the other's write as its base: 0.5 from the first, then 0.5 more.
    EXPECT_NEAR(xform(two).get_translation().y, 1.0f, 1e-4f);

    game::SetEntityXform(e, Matrix4::make_translation(7, 0, 0));
    // The base changes within the SetEntityXform call, before an update has run.
    expect_matrix(part<XformAnimationPart>(e, "xa")->_base, Matrix4::make_translation(7, 0, 0), "rebased");
    // Rebasing does not reset the time: 0.5 + 0.25 gives a height of 0.75 on the new base.
    game::UpdateEntities(0.25f);
    expect_matrix(xform(e), Matrix4::make_translation(7, 0.75f, 0), "animation on the new base");

    XformAnimationPart::stop(handle(e, "xa"));
    game::UpdateEntities(0.25f);
    expect_matrix(xform(e), Matrix4::make_translation(7, 0.75f, 0), "stopped where it was");
    XformAnimationPart::restart(handle(e, "xa"));
    // restart rewinds and takes the pose now shown, 0.75 up, as the base. Playing 0.5 from time 0
    // then reaches 0.75 + 0.5 = 1.25.
    expect_matrix(part<XformAnimationPart>(e, "xa")->_base, Matrix4::make_translation(7, 0.75f, 0), "last pose");
    EXPECT_FALSE(part<XformAnimationPart>(e, "xa")->is_playing()); // restart does not play
    XformAnimationPart::play(handle(e, "xa"));
    game::UpdateEntities(0.5f);
    expect_matrix(xform(e), Matrix4::make_translation(7, 1.25f, 0), "from time 0 on the last pose");
    // Handles that are not live XformAnimation parts are ignored.
    XformAnimationPart::play(InvalidHandle);
    XformAnimationPart::restart(InvalidHandle);
}

TEST_F(AnimationParts, dumps_name_the_bound_data_or_none)
{
    animation("named", {{"pos_x", {{0, 0}}}});
    const Handle e = make("dump", kXformPart + "rc_name:s = \"named\" } part { type:s = \"Animation\" id:s = \"an\" "
                                               "rc_name:s = \"missing\" }");
    forget();
    // The second argument is the indent: 4 spaces in front of the first line, none before the
    // second.
    game::XformAnimationPartClass::instance().dump(handle(e, "xa"), 4);
    game::AnimationPartClass::instance().dump(handle(e, "an"), 0);
    std::vector<std::string> printed;
    for (const LogLine& l : lines())
        if (l.level == 'p')
            printed.push_back(l.text);
    EXPECT_EQ(printed, (std::vector<std::string>{"    rc_name : \"named\"\n", "rc_name : \"<none>\"\n"}));
}

// ---- Animation

std::string billboard(const char* id, const char* color = "#FFFFFFFF")
{
    return std::string("part { type:s = \"Billboard\" id:s = \"") + id + "\" color:c = " + color +
           " size { width:n = 2 height:n = 1 } } ";
}
// The part always has the id "an" and starts playing at once. The targets keep the order of the
// list, which decides where their values begin; `more` takes extra attributes such as looped.
std::string animation_part(const char* rc, const std::vector<const char*>& targets, const char* more = "")
{
    std::string s = std::string("part { type:s = \"Animation\" id:s = \"an\" rc_name:s = \"") + rc + "\" " + more +
                    " initial_state { play:b = true }";
    for (const char* t : targets)
        s += std::string(" target { id:s = \"") + t + "\" }";
    return s + " } ";
}

TEST_F(AnimationParts, two_billboards_get_value_bases_0_and_5_under_their_ids)
{
    animation("glow", {{"b1.scale", {{0, 1}, {1, 3}}}, {"b2.color", {}, {{0, Vector4(0, 1, 0, 1)}}}});
    const Handle e =
        make("pair", billboard("b1", "#FF0000FF") + billboard("b2") + animation_part("glow", {"b1", "b2"}));
    AnimationPart* a = part<AnimationPart>(e, "an");
    BillboardPart* b1 = part<BillboardPart>(e, "b1");
    BillboardPart* b2 = part<BillboardPart>(e, "b2");
    ASSERT_TRUE(a && b1 && b2);
    // The targets keep raw pointers into this array, so the test compares addresses and not just
    // contents.
    const f32* values = a->_animation.values().data();
    ASSERT_EQ(a->_animation.values().count(), 10u);
    EXPECT_EQ(b1->animation_data, values);
    EXPECT_EQ(b2->animation_data, values + 5);
    const std::vector<f32> start(values, values + 10);
    // Five values per billboard, scale and then four colour components. b1 has scale 1 from its
    // channel at time 0 and its own red, as the file does not animate it. b2 keeps scale 1 and
    // takes green from the file in place of its white.
    EXPECT_EQ(start, (std::vector<f32>{1, 1, 0, 0, 1, 1, 0, 1, 0, 1})); // b2's scale keeps its default
    EXPECT_EQ(b1->packed_color(), 0xFF0000FFu);                         // applied at once

    // The billboards update before the Animation part: they show its previous values.
    game::UpdateEntities(0.5f);
    // Shows scale 1 from time 0. The Animation part then moves on to 0.5 and writes scale 2, which
    // the next update turns into a width of 4.
    EXPECT_FLOAT_EQ(b1->width(), 2.0f);
    game::UpdateEntities(0.25f);
    EXPECT_FLOAT_EQ(b1->width(), 4.0f); // scale 2 of the previous update
    EXPECT_FLOAT_EQ(b2->width(), 2.0f);
    // Opaque green: alpha is in the top byte and red in the lowest.
    EXPECT_EQ(b2->packed_color(), 0xFF00FF00u);
}

TEST_F(AnimationParts, targets_after_the_part_or_without_parameters_are_left_out)
{
    animation("glow", {{"b1.scale", {{0, 2}, {1, 2}}}});
    const Handle e =
        make("late", billboard("b0") + animation_part("glow", {"b1", "b0", "nope", "an"}) + billboard("b1"));
    EXPECT_TRUE(logged('E', "has no part with id \"b1\"")) << all_lines();
    EXPECT_TRUE(logged('W', "entity-part \"b1\" has no bindings for animation"));
    EXPECT_TRUE(logged('W', "entity-part \"nope\" has no bindings for animation"));
    EXPECT_TRUE(logged('W', "entity-part \"an\" has no bindings for animation")); // itself: no parameters
    EXPECT_EQ(part<BillboardPart>(e, "b1")->animation_data, nullptr);
    // b0 is second in the list but starts at the first value: a target that is left out uses up no
    // room.
    EXPECT_EQ(part<BillboardPart>(e, "b0")->animation_data, part<AnimationPart>(e, "an")->_animation.values().data());
    EXPECT_EQ(part<AnimationPart>(e, "an")->_bound_count, 1u);
}

TEST_F(AnimationParts, an_empty_target_list_still_advances_and_a_non_looped_animation_stops)
{
    animation("tick", {{"b1.scale", {{0, 1}, {1, 3}}}});
    const Handle e = make("tick", animation_part("tick", {}, "looped:b = true"));
    AnimationPart* a = part<AnimationPart>(e, "an");
    ASSERT_NE(a, nullptr);
    // Without targets there is nothing to write values for, yet the time below still advances.
    EXPECT_EQ(a->_animation.values().count(), 0u);
    game::UpdateEntities(0.25f);
    game::UpdateEntities(0.25f);
    EXPECT_FLOAT_EQ(a->_animation.time(), 0.5f);
    EXPECT_TRUE(a->is_playing());

    const Handle once = make("once", billboard("b1") + animation_part("tick", {"b1"}));
    AnimationPart* b = part<AnimationPart>(once, "an");
    game::UpdateEntities(0.5f);
    EXPECT_TRUE(b->is_playing());
    // 0.5 + 0.6 passes the end of the one-second file, so this update writes the final values and
    // stops the part.
    game::UpdateEntities(0.6f);
    EXPECT_FALSE(b->is_playing());
    const f32 last = b->_animation.values()[0];
    game::UpdateEntities(0.5f);
    // The time stays at 1.1: it is not cut back to the length of the file, and a stopped part no
    // longer adds to it.
    EXPECT_FLOAT_EQ(b->_animation.time(), 1.1f);
    EXPECT_EQ(b->_animation.values()[0], last);
    // The billboard lags by one update, so the extra update after the stop is what lets it show
    // the last scale.
    EXPECT_FLOAT_EQ(part<BillboardPart>(once, "b1")->width(), 2.0f * last);
}

TEST_F(AnimationParts, targets_past_the_value_or_binding_limits_are_left_out)
{
    animation("many", {{"t7.scale", {{0, 9}}}});
    std::string parts;
    const char* ids[] = {"t1", "t2", "t3", "t4", "t5", "t6", "t7"};
    for (const char* id : ids)
        parts += billboard(id);
    // The inner braces choose the vector's iterator-range constructor, as `ids` and `ids + 7`
    // point to elements and are not elements themselves.
    const Handle e = make("seven", parts + animation_part("many", {ids, ids + 7}));
    AnimationPart* a = part<AnimationPart>(e, "an");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->_bound_count, 6u);
    // Six billboards of five values fill 30 of the 32. The seventh needs 5 and finds 2, so it is
    // left out whole and not bound in part.
    EXPECT_EQ(a->_animation.values().count(), 30u);
    // The sixth target starts after five others: 5 x 5 = 25.
    EXPECT_EQ(part<BillboardPart>(e, "t6")->animation_data, a->_animation.values().data() + 25);
    EXPECT_EQ(part<BillboardPart>(e, "t7")->animation_data, nullptr);
    EXPECT_TRUE(logged('W', "entity-part \"t7\" needs 5 values, 2 of 32 left")) << all_lines();

    // Two targets of 20 records each: the second would pass the 32 records.
    forget();
    const Handle f = make("wide", "part { type:s = \"FakeTarget\" id:s = \"f1\" } part { type:s = \"FakeTarget\" "
                                  "id:s = \"f2\" } " +
                                      animation_part("many", {"f1", "f2"}));
    EXPECT_EQ(part<AnimationPart>(f, "an")->_bound_count, 1u);
    EXPECT_EQ(part<FakeTargetPart>(f, "f2")->data, nullptr);
    EXPECT_EQ(part<FakeTargetPart>(f, "f1")->data, part<AnimationPart>(f, "an")->_animation.values().data());
    EXPECT_TRUE(logged('W', "entity-part \"f2\" has 20 bindings, 12 left")) << all_lines();
    // Passing a limit is reported by a warning only; no assertion fires.
    EXPECT_EQ(asserts.expressions.size(), 0u);
}

// The targets read memory that belongs to the Animation part. When that part goes it must clear
// their pointers, or the next update would read values that no longer exist.
TEST_F(AnimationParts, a_destroyed_animation_part_stops_its_targets_reading)
{
    animation("pulse", {{"b1.scale", {{0, 1}, {1, 3}}}, {"s1.scale", {{0, 1}, {1, 3}}}});
    const Handle e = make("pulse", billboard("b1") + "part { type:s = \"SegmentBillboard\" id:s = \"s1\" } " +
                                       animation_part("pulse", {"b1", "s1"}, "looped:b = true"));
    BillboardPart* b1 = part<BillboardPart>(e, "b1");
    auto* s1 = part<game::SegmentBillboardPart>(e, "s1");
    ASSERT_TRUE(b1 && s1);
    ASSERT_NE(s1->animation_data, nullptr);
    game::UpdateEntities(0.5f);
    // The second update is needed for an animated width: the first still shows the values of time
    // 0.
    game::UpdateEntities(0.5f);
    const float width = b1->width();
    game::RemovePartsOfClass(e, ShortName("Animation"));
    EXPECT_EQ(b1->animation_data, nullptr);
    EXPECT_EQ(s1->animation_data, nullptr);
    game::UpdateEntities(0.5f);
    EXPECT_EQ(b1->width(), width); // the last values stay
}

// Classes of equal priority are expected to update in the order of their slots in the registry
// table. The test walks the slots and keeps the names it knows. Billboard and SegmentBillboard
// come before Animation, which is why they show its values one update late.
TEST_F(AnimationParts, the_animated_classes_update_in_registry_slot_order)
{
    // Only the class name matters here: the fake occupies the slot of KeyframedMotion. It is
    // static because the registry keeps the pointer.
    static FakePartClass keyframed("KeyframedMotion", game::KeyframedMotionTypeCode);
    game::RegisterPartClassDefault(keyframed);
    const char* const expected[] = {"SkeletalTracker", "XformAnimation",   "KeyframedMotion",
                                    "Billboard",       "SegmentBillboard", "Animation"};
    std::vector<std::string> order;
    const auto& table = game::PartClassRegistry::instance().table();
    for (u32 slot = 0; slot < game::PartClassRegistry::SlotCount; ++slot) {
        const auto* b = table.bucket_at(slot);
        // Skips free buckets, which have key 0, and classes with a priority of their own, whose
        // slot does not decide their order.
        if (b == nullptr || b->key == 0 || b->value.priority != game::DefaultPartClassUpdatePriority())
            continue;
        const std::string name = b->value.part_class->class_name()->c_str();
        if (std::find(std::begin(expected), std::end(expected), name) != std::end(expected))
            order.push_back(name);
    }
    EXPECT_EQ(order, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

// ---- SkeletalTracker

const std::string kTrackerParts = "part { type:s = \"SkeletalMesh\" id:s = \"body\" } "
                                  "part { type:s = \"SkeletalTracker\" id:s = \"tr\" target:s = \"body\" "
                                  "bone_name:s = \"neck\" axis:s = Z ";

TEST_F(AnimationParts, a_fresh_tracker_hands_its_start_point_with_weight_0)
{
    // kTrackerParts leaves the tracker's brace open, so a test can add attributes before closing
    // it.
    const Handle e = make("look", kTrackerParts + "}");
    SkeletalTrackerPart* t = part<SkeletalTrackerPart>(e, "tr");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->is_active());
    // Axis Z is item 2, and one tracker is made on the bone at spawn and enabled once. The updates
    // below do not ask for another.
    EXPECT_EQ(tracker_mesh.added, std::vector<std::string>{"neck/2"});
    EXPECT_EQ(tracker_mesh.enabled, std::vector<bool>{true});
    for (int i = 0; i < 3; ++i)
        game::UpdateEntities(0.1f);
    // The tracker reports on every update even while switched off: weight 0, and as aim the point
    // the mesh gave at the start.
    ASSERT_EQ(tracker_mesh.calls.size(), 3u);
    for (const TrackerMesh::Call& c : tracker_mesh.calls) {
        EXPECT_EQ(c.weight, 0.0f);
        EXPECT_EQ(c.aim.x, 1.0f);
        EXPECT_EQ(c.aim.z, 3.0f);
    }
}

TEST_F(AnimationParts, blends_in_and_out_with_smooth_steps_and_the_aim_reaches_the_target)
{
    const Handle e = make("blend", kTrackerParts + "}");
    SkeletalTrackerPart* t = part<SkeletalTrackerPart>(e, "tr");
    ASSERT_NE(t, nullptr);
    // Adds the two flags to the state and keeps Active, without which the tracker would no longer
    // drive the mesh.
    t->state |= SkeletalTrackerPart::On | SkeletalTrackerPart::Blending;
    t->target = Vector3(1, 2, 9);
    // The smooth step x * x * (3 - 2x) over the default 0.3 seconds: x = 1/3 gives 0.259, x = 2/3
    // gives 0.741 and x = 1 gives 1.
    const float in[4] = {0.259f, 0.741f, 1.0f, 1.0f};
    // The weight reaches 1 on the third update, but the flag is cleared only on the fourth.
    const bool blending_after[4] = {true, true, true, false};
    for (int i = 0; i < 4; ++i) {
        game::UpdateEntities(0.1f);
        EXPECT_NEAR(tracker_mesh.calls.back().weight, in[i], 1e-3f) << i;
        EXPECT_EQ((t->state & SkeletalTrackerPart::Blending) != 0, blending_after[i]) << i;
        // The aim's own clock must stop at its duration and not run on with further updates.
        EXPECT_LT(t->aim_time, 0.3f + 0.001f);
    }
    EXPECT_NEAR(tracker_mesh.calls.back().aim.z, 9.0f, 0.05f);

    // Out: from 1 towards 0, ending where 1 - t / d drops below 1e-6.
    t->state = SkeletalTrackerPart::Active | SkeletalTrackerPart::Blending;
    t->blend_time = 0.0f;
    float last = 1.0f;
    int steps = 0;
    // The limit of 10 ends the loop if the flag were never cleared.
    while ((t->state & SkeletalTrackerPart::Blending) && steps < 10) {
        game::UpdateEntities(0.1f);
        EXPECT_LE(tracker_mesh.calls.back().weight, last);
        last = tracker_mesh.calls.back().weight;
        ++steps;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_NEAR(last, 0.0f, 1e-3f);
    // After the blend the weight must be exactly 0, not merely close to it as on the last step.
    game::UpdateEntities(0.1f);
    EXPECT_EQ(tracker_mesh.calls.back().weight, 0.0f);
}

// With both durations 0 a single short update must reach full weight and the new aim. A plain
// division of time by duration would give infinity or NaN, hence the isnan check.
TEST_F(AnimationParts, zero_durations_act_at_once)
{
    const Handle e = make("snap", kTrackerParts + "targetting_duration:n = 0 blend_duration:n = 0 }");
    SkeletalTrackerPart* t = part<SkeletalTrackerPart>(e, "tr");
    ASSERT_NE(t, nullptr);
    t->state |= SkeletalTrackerPart::On | SkeletalTrackerPart::Blending;
    t->target = Vector3(0, 0, 0);
    game::UpdateEntities(0.016f);
    EXPECT_EQ(tracker_mesh.calls.back().weight, 1.0f);
    EXPECT_EQ(tracker_mesh.calls.back().aim.x, 0.0f);
    EXPECT_FALSE(std::isnan(tracker_mesh.calls.back().aim.y));
    t->state = SkeletalTrackerPart::Active | SkeletalTrackerPart::Blending;
    game::UpdateEntities(0.016f);
    EXPECT_EQ(tracker_mesh.calls.back().weight, 0.0f);
    EXPECT_EQ(t->state & SkeletalTrackerPart::Blending, 0);
}

// Goes through the ways a tracker can fail to get its bone: no part with the target id, no mesh
// loaded, no operations installed, a node without a skeleton, and a mesh that refuses. In each
// case the part exists but is inactive, and updating it must not reach the mesh.
TEST_F(AnimationParts, a_tracker_without_a_mesh_stays_inactive)
{
    struct Row {
        const char* what;
        const char* parts;
        bool mesh;
        bool ops;
    };
    const Row rows[] = {
        {"wrong target", "part { type:s = \"SkeletalTracker\" target:s = \"arm\" bone_name:s = \"neck\" }", true, true},
        {"mesh not loaded",
         "part { type:s = \"SkeletalMesh\" id:s = \"body\" } part { type:s = \"SkeletalTracker\" "
         "target:s = \"body\" bone_name:s = \"neck\" }",
         false, true},
        {"no tracker operations",
         "part { type:s = \"SkeletalMesh\" id:s = \"body\" } part { type:s = "
         "\"SkeletalTracker\" target:s = \"body\" }",
         true, false},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        forget();
        // Mesh and operations must be in place before make(), since the tracker looks for them
        // while it is being spawned.
        mesh_class.mesh = r.mesh ? &tracker_mesh : nullptr;
        game::set_skeletal_tracker_ops(r.ops ? &tracker_ops : nullptr);
        const Handle e = make("blind" + std::to_string(n++), r.parts);
        Handle h = InvalidHandle;
        // These trackers have no id in their text, so they are found by class.
        game::FindPartByClass(&h, e, ShortName("SkeletalTracker"));
        SkeletalTrackerPart* t = game::SkeletalTrackerPool::get(h);
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->is_active());
        EXPECT_TRUE(logged('W', "gives no skeletal mesh")) << all_lines();
        // Put back before the update, so that a tracker wrongly taken as active would leave a call
        // in tracker_mesh.
        game::set_skeletal_tracker_ops(&tracker_ops);
        game::UpdateEntities(0.1f);
    }
    EXPECT_TRUE(tracker_mesh.calls.empty());
    // A real skeletal-mesh node without a skeleton gives no tracker either.
    viz3::SkeletalMeshNode node;
    mesh_class.mesh = &node;
    // The real operations go with the real node; the fake ones would cast it to TrackerMesh.
    game::set_skeletal_tracker_ops(&game::SkeletalMeshNodeTrackerOps());
    forget();
    const Handle bare = make("bare", kTrackerParts + "}");
    EXPECT_FALSE(part<SkeletalTrackerPart>(bare, "tr")->is_active());
    EXPECT_EQ(part<SkeletalTrackerPart>(bare, "tr")->tracker, -1);
    game::set_skeletal_tracker_ops(&tracker_ops);
    // A full mesh gives no tracker: inactive without a message of the part.
    mesh_class.mesh = &tracker_mesh;
    // The mesh is found this time and only add_tracker fails, so the warning about a missing mesh
    // must not appear.
    tracker_mesh.full = true;
    forget();
    const Handle full = make("full", kTrackerParts + "}");
    EXPECT_FALSE(part<SkeletalTrackerPart>(full, "tr")->is_active());
    EXPECT_FALSE(logged('W', "gives no skeletal mesh"));
}

// ---- Descriptions

// The factory's instance holds null names (hash 0), the part class's the empty name.
template <class Desc>
void expect_factory_and_class_names(const char* registry, const char* name_path, game::PartClass& cls)
{
    SCOPED_TRACE(registry);
    FactoryMade<Desc> made(registry);
    ASSERT_NE(made.object, nullptr);
    EXPECT_EQ(made.object->get_name32(name_path)->id(), 0u);
    // Raw storage with the size and alignment of Desc; create_desc constructs the object inside
    // it.
    alignas(Desc) char buffer[sizeof(Desc)];
    da::DataObject* fresh = cls.create_desc(buffer, u32(sizeof(Desc)));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->get_name32(name_path)->id(), ShortName("").id());
    EXPECT_FALSE(fresh->get_bool("initial_state.play"));
    if constexpr (std::is_same_v<Desc, SkeletalTrackerPart::Desc>) {
        // Item 4 is "none", the axis of a tracker whose text names none.
        EXPECT_EQ(fresh->get_enum("axis").value(), 4u);
        EXPECT_EQ(fresh->get_float("targetting_duration"), 0.3f);
        EXPECT_EQ(fresh->get_float("blend_duration"), 0.3f);
        // The factory's object has 0 where the part class gives 0.3.
        EXPECT_EQ(made.object->get_float("blend_duration"), 0.0f);
    }
    // The object lives in the local buffer, so it is destroyed by hand and not deleted, and this
    // comes before the buffer is offered again.
    static_cast<Desc*>(fresh->instance())->~Desc();
    // One byte short is refused with null and an error in the log.
    EXPECT_EQ(cls.create_desc(buffer, u32(sizeof(Desc)) - 1), nullptr);
}

TEST_F(AnimationParts, factories_give_null_names_and_part_classes_empty_ones)
{
    EXPECT_NE(ShortName("").id(), 0u);
    expect_factory_and_class_names<XformAnimationPart::Desc>("game.EntityPart.XformAnimation.Desc", "rc_name",
                                                             game::XformAnimationPartClass::instance());
    expect_factory_and_class_names<AnimationPart::Desc>("game.EntityPart.Animation.Desc", "rc_name",
                                                        game::AnimationPartClass::instance());
    expect_factory_and_class_names<SkeletalTrackerPart::Desc>("game.EntityPart.SkeletalTracker.Desc", "bone_name",
                                                              game::SkeletalTrackerPartClass::instance());
    // One error from each of the three calls above, from the buffer that is a byte too small.
    EXPECT_EQ(count('E', "create_desc will fail"), 3);
}

TEST_F(AnimationParts, animation_targets_stop_at_16_and_a_reload_takes_fewer)
{
    std::string text = "part_Animation { rc_name:s = \"a\" looped:b = true";
    // Seventeen targets, t0 to t16. The list holds 16, so t15 is the last one kept and t16 is
    // dropped.
    for (int i = 0; i < 17; ++i)
        text += " target { id:s = \"t" + std::to_string(i) + "\" }";
    text += " }";
    game::AnimationPartClass& cls = game::AnimationPartClass::instance();
    const i32 uid = cls.add_desc(parse(text, "part_Animation"));
    ASSERT_GE(uid, 0);
    // The same pointer is read again after the reload: the description is replaced in place, and
    // parts that hold it see the new contents.
    const AnimationPart::Desc* d = cls.desc(u32(uid));
    ASSERT_EQ(d->target.count(), 16u);
    EXPECT_STREQ(d->target[15].id.c_str(), "t15");
    EXPECT_TRUE(d->looped);
    // The new text names neither rc_name nor looped. A reload starts from the defaults and does
    // not merge with the old contents, so the 16 targets shrink to 1.
    ASSERT_TRUE(cls.reload_desc(u32(uid), parse("part_Animation { target { id:s = \"only\" } }", "part_Animation")));
    EXPECT_EQ(d->target.count(), 1u);
    EXPECT_STREQ(d->target[0].id.c_str(), "only");
    EXPECT_FALSE(d->looped); // back to its default
}

TEST_F(AnimationParts, tracker_axes_read_by_item_name_and_base_attributes_are_not_read)
{
    struct Row {
        const char* axis;
        u32 value;
        bool error;
    };
    // W is not an axis: the description is still added, with the axis at none (4), and the error
    // is logged.
    const Row rows[] = {{"Z", 2, false}, {"none", 4, false}, {"X", 0, false}, {"W", 4, true}};
    game::SkeletalTrackerPartClass& cls = game::SkeletalTrackerPartClass::instance();
    for (const Row& r : rows) {
        forget();
        const i32 uid = cls.add_desc(parse(std::string("part_SkeletalTracker { axis:s = ") + r.axis +
                                               " attach { locator:s = \"hand\" } spawn_event:s = \"boom\" }",
                                           "part_SkeletalTracker"));
        ASSERT_GE(uid, 0) << r.axis;
        EXPECT_EQ(cls.desc(u32(uid))->axis.value(), r.value) << r.axis;
        EXPECT_EQ(logged('E', "unknown item"), r.error) << r.axis;
    }
    // The cast is needed because data_object takes a non-const pointer; the object is only asked
    // which attributes it has.
    da::DataObject* o =
        da::TypeOf<SkeletalTrackerPart::Desc>::data_object(const_cast<SkeletalTrackerPart::Desc*>(cls.desc(0)));
    // The texts above did supply both attributes, but the tracker's description has no place for
    // them.
    EXPECT_FALSE(o->has("attach.locator"));
    EXPECT_FALSE(o->has("spawn_event"));
}

TEST_F(AnimationParts, descriptions_print_their_golden_texts)
{
    SkeletalTrackerPart::Desc tracker;
    tracker.set_defaults();
    tracker.target = ShortName("body");
    EXPECT_EQ(text_of(tracker), "part_SkeletalTracker\n{\n    target:s = \"body\"\n    bone_name:s = \"\"\n"
                                "    axis:s = none\n    targetting_duration:n = 0.3\n    blend_duration:n = 0.3\n}\n");
    AnimationPart::Desc anim;
    anim.set_defaults();
    anim.rc_name = ShortName("fx");
    anim.target.set_count(1);
    anim.target[0].id = ShortName("b1");
    const std::string text = text_of(anim);
    const std::string own = "    rc_name:s = \"fx\"\n    looped:b = false\n\n    initial_state\n    {\n"
                            "        play:b = false\n    }\n\n    target\n    {\n        id:s = \"b1\"\n    }\n}\n";
    // Keeps the subtraction below from wrapping round when the text is shorter than expected.
    ASSERT_GE(text.size(), own.size());
    // Only the tail and the head are compared, because attributes shared with other parts are
    // printed between them.
    EXPECT_EQ(text.substr(text.size() - own.size()), own) << text;
    // rfind with position 0 tests whether the text begins with this. The Animation description
    // does print spawn_event, unlike that of the tracker.
    EXPECT_EQ(text.rfind("part_Animation\n{\n    spawn_event:s = \"\"\n", 0), 0u) << text;
    XformAnimationPart::Desc xa;
    xa.set_defaults();
    const std::string xtext = text_of(xa);
    const std::string xown = "    rc_name:s = \"\"\n    looped:b = false\n\n    initial_state\n    {\n"
                             "        play:b = false\n    }\n}\n";
    EXPECT_EQ(xtext.substr(xtext.size() - xown.size()), xown) << xtext;
}

} // namespace animation_parts_test
} // namespace tarnel::test
