// The vanish-effect part on entities with fake mesh and motion parts: Life over the duration, the
// push, the anchor, the kill, hiding and feeding the first mesh of each kind, the death picks,
// a second start, a stale handle and a duration of 0.
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Engine/Game/g_MeshPartOps.h"
#include "Engine/Game/parts/g_EntityPart_DrawOps.h"
#include "Engine/Game/parts/g_EntityPart_VanishFX.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Game/g_EntityTestSupport.h"

namespace tarnel::test {
namespace {

using drp::VanishFX;

// Every mesh and motion call: "<op> <part handle>" and the values they carry.
struct VanishCall {
    // The prefix tells the kind of mesh, "sk." for skeletal and "st." for static; "play", "node"
    // and "global" stand alone.
    std::string op;
    game::Handle part;
    // Holds the parameter, pass or motion name, and is empty for calls that carry none.
    std::string name;
    // Flags and node indices are stored as floats too, so that one record type fits every call.
    std::vector<f32> values;
};

// The fakes capture nothing, so they share this one log. SetUp clears it, and tests clear it again
// where they want to see only later calls.
std::vector<VanishCall>& vanish_calls()
{
    static std::vector<VanishCall> calls;
    return calls;
}

// The contents never matter, because the draw fake only adds up counts; the fakes hand out 2
// packets for a skeletal mesh and 1 for a static one.
rhi::Packet vanish_packets[3];

// Builds a table of fakes that log their arguments in call order. That order is part of what the
// tests check, so a fake must log exactly one entry per call.
game::MeshPartOps vanish_fake_ops()
{
    game::MeshPartOps ops;
    ops.skeletal_set_mesh_flag = [](game::Handle p, bool hidden) {
        vanish_calls().push_back({"sk.hide", p, "", {f32(hidden)}});
    };
    // Reads four floats whatever the parameter is, so the caller must pass at least that many even
    // for a single value such as Life. Returning true reports the parameter as known.
    ops.skeletal_set_material_param = [](game::Handle p, const ShortName& n, const void* v) {
        const f32* f = static_cast<const f32*>(v);
        vanish_calls().push_back({"sk.param", p, n.c_str(), {f[0], f[1], f[2], f[3]}});
        return true;
    };
    ops.skeletal_update_mesh_node = [](game::Handle p) { vanish_calls().push_back({"sk.update", p, "", {}}); };
    ops.skeletal_pass_packets = [](game::Handle p, const ShortName& n) {
        vanish_calls().push_back({"sk.packets", p, n.c_str(), {}});
        EXPECT_STREQ(n.c_str(), "vanish");
        return game::PassPackets{vanish_packets, 2};
    };
    // The static flag has the opposite sense to the skeletal one: hiding a static mesh is logged
    // as 0, hiding a skeletal mesh as 1.
    ops.static_set_mesh_flag_inverted = [](game::Handle p, bool visible) {
        vanish_calls().push_back({"st.show", p, "", {f32(visible)}});
    };
    ops.static_set_param = [](game::Handle p, const ShortName& n, const void* v) {
        const f32* f = static_cast<const f32*>(v);
        vanish_calls().push_back({"st.param", p, n.c_str(), {f[0], f[1], f[2], f[3]}});
        return true;
    };
    ops.static_update_mesh_node = [](game::Handle p) { vanish_calls().push_back({"st.update", p, "", {}}); };
    ops.static_pass_packets = [](game::Handle p, const ShortName& n) {
        vanish_calls().push_back({"st.packets", p, n.c_str(), {}});
        EXPECT_STREQ(n.c_str(), "vanish");
        return game::PassPackets{vanish_packets, 1};
    };
    ops.play_motion = [](game::Handle p, const ShortName& m, f32 blend) {
        vanish_calls().push_back({"play", p, m.c_str(), {blend}});
    };
    // Only "blend" exists, at index 5; any other name gives -1, the answer for a missing node.
    ops.find_node = [](game::Handle, const ShortName& n) { return n == ShortName("blend") ? 5 : -1; };
    ops.set_node_param = [](game::Handle p, i32 node, f32 v) {
        vanish_calls().push_back({"node", p, "", {f32(node), v}});
    };
    return ops;
}

u32 vanish_submitted = 0;
// The first two entries do nothing, the third logs shader globals and the last adds up submitted
// packets without touching a device, which is why the tests can pass an invalid list handle.
const drp::PartDrawOps vanish_draw_ops = {
    [](viz3::Renderable&, const char*, const f32*, u32) {},
    [](viz3::Renderable&, const char*, const f32*, u32) {},
    [](const char* name, const f32* v, u32 n) {
        // Globals belong to no part, so the handle is invalid; the n values are copied because v
        // need not outlive the call.
        vanish_calls().push_back({"global", game::InvalidHandle, name, std::vector<f32>(v, v + n)});
    },
    [](rhi::Handle, const rhi::Packet*, u32 count) { vanish_submitted += count; },
};

class VanishFXPart : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // Fakes stand in for the mesh and motion classes, registered before a test defines an
        // entity that names them.
        for (const auto& [name, code] : std::vector<std::pair<const char*, u32>>{
                 {"SkeletalMesh", 22}, {"StaticMesh", 21}, {"KeyframedMotion", 23}}) {
            classes[name] = std::make_unique<FakePartClass>(name, code);
            game::RegisterPartClassDefault(*classes[name]);
        }
        drp::VanishFXDesc::register_types();
        game::RegisterPartClassDefault(drp::VanishFXClass::instance());
        game::mesh_part_ops() = vanish_fake_ops();
        drp::set_part_draw_ops(&vanish_draw_ops);
        vanish_calls().clear();
        vanish_submitted = 0;
    }
    void TearDown() override
    {
        // Both tables are global, so they are reset here, or later tests would go on calling these
        // fakes.
        drp::set_part_draw_ops(nullptr);
        game::mesh_part_ops() = game::MeshPartOps();
        EntityTest::TearDown();
    }
    // An entity type with a vanish part of those members and the other parts' lines.
    game::Handle vanishing(const std::string& members, const std::string& others = "", const Matrix4& at = Matrix4())
    {
        // The counter gives each call a new type name, v1, v2 and so on, so one test can define
        // many entities without a clash.
        const std::string type = "v" + std::to_string(++_types);
        // The vanish part is written first, so it has index 0 and the parts in others follow from
        // index 1.
        EXPECT_EQ(define("entity\n{\n type:s = \"" + type + "\"\n part\n {\n  type:s = \"drp.VanishFX\"\n" + members +
                         "\n }\n" + others + "}\n"),
                  1);
        const game::Handle e = spawn(type.c_str(), at);
        // Overwrites the fixture's part handle on each call, so a test with several entities
        // copies a handle it still needs.
        game::FindPartByClass(&part, e, ShortName("drp.VanishFX"));
        return e;
    }
    // Dereferences the pool entry directly, so the handle must belong to a live part.
    static VanishFX& rec(game::Handle h) { return *drp::VanishFXPool::get(h); }
    // The values of one parameter name sent through an op.
    static std::vector<f32> sent(const char* op, const char* name)
    {
        // Collects only the first value of each matching call, in call order and across all parts.
        std::vector<f32> out;
        for (const VanishCall& c : vanish_calls())
            if (c.op == op && c.name == name && !c.values.empty())
                out.push_back(c.values[0]);
        return out;
    }
    static size_t count_op(const std::string& op, game::Handle part)
    {
        size_t n = 0;
        for (const VanishCall& c : vanish_calls())
            n += c.op == op && c.part == part ? 1 : 0;
        return n;
    }

    // The vanish part of the entity made last by vanishing().
    game::Handle part = game::InvalidHandle;
    cam::Camera camera;
    u32 _types = 0;
};

// Two skeletal meshes and one static mesh, so that tests can tell the first of a kind from the
// second.
const char kVanishMeshes[] = " part\n {\n  type:s = \"SkeletalMesh\"\n }\n part\n {\n  type:s = \"SkeletalMesh\"\n }\n"
                             " part\n {\n  type:s = \"StaticMesh\"\n }\n";

TEST_F(VanishFXPart, life_runs_down_over_the_duration_and_the_entity_dies_at_its_end)
{
    const game::Handle e = vanishing("", kVanishMeshes);
    VanishFX::start(part, Color(1, 0.5f, 0.25f, 1));
    for (int i = 0; i < 3; ++i) {
        // Three steps of 0.125 reach a quarter, a half and three quarters of the default duration
        // of 0.5.
        game::UpdateEntities(0.125f);
        VanishFX::render(rhi::InvalidHandle, camera);
    }
    const std::vector<f32> life = sent("sk.param", "Life");
    ASSERT_EQ(life.size(), 3u);
    // The values fit 1 - (6t^5 - 15t^4 + 10t^3), with t the elapsed share of the duration: t =
    // 0.25 gives 1 - 0.103516 = 0.896484, and t = 0.75 gives the mirrored 0.103516.
    EXPECT_NEAR(life[0], 0.896484f, 1e-5f);
    EXPECT_NEAR(life[1], 0.5f, 1e-5f);
    EXPECT_NEAR(life[2], 0.103516f, 1e-5f);
    // The static mesh is fed exactly the same values as the skeletal one.
    EXPECT_EQ(sent("st.param", "Life"), life);
    EXPECT_TRUE(game::IsEntityAlive(e));
    game::UpdateEntities(0.125f); // life 0.5 reaches the default duration
    EXPECT_FALSE(game::IsEntityAlive(e));
}

TEST_F(VanishFXPart, the_first_mesh_of_each_kind_is_hidden_and_fed_and_a_second_skeletal_mesh_untouched)
{
    const game::Handle e = vanishing("texture_size:n = 3\nmin_y:n = -1", kVanishMeshes);
    std::vector<game::Handle> parts;
    for (u32 i = 0; i < game::GetPartCount(e); ++i) {
        game::Handle h = game::InvalidHandle;
        game::GetPartByIndex(&h, e, i);
        parts.push_back(h);
    }
    // Index 0 is the vanish part itself, so the meshes start at 1.
    const game::Handle sk1 = parts[1], sk2 = parts[2], st = parts[3];
    VanishFX::start(part, Color(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(count_op("sk.hide", sk1), 1u);
    EXPECT_EQ(count_op("st.show", st), 1u);
    // Entry 1 is the static mesh's call, since start() hides the skeletal mesh first; swapping the
    // two would break this index.
    EXPECT_EQ(vanish_calls()[1].values[0], 0.0f); // shown: false
    VanishFX::render(rhi::InvalidHandle, camera);
    EXPECT_EQ(sent("global", "TexProjection_Y").size(), 1u);
    EXPECT_EQ(sent("global", "UpVector").size(), 1u);
    // Both kinds of mesh must get the same six parameters in the same order.
    for (const char* op : {"sk.param", "st.param"}) {
        std::vector<std::string> names;
        for (const VanishCall& c : vanish_calls())
            if (c.op == op)
                names.push_back(c.name);
        EXPECT_EQ(names, (std::vector<std::string>{"Life", "Vanish_TexSize", "Vanish_VertOffset", "Vanish_NormalOffset",
                                                   "Vanish_MinY", "Vanish_Color2"}))
            << op;
    }
    // The texture_size and min_y members arrive unchanged as shader parameters.
    EXPECT_EQ(sent("sk.param", "Vanish_TexSize"), (std::vector<f32>{3.0f}));
    EXPECT_EQ(sent("st.param", "Vanish_MinY"), (std::vector<f32>{-1.0f}));
    EXPECT_EQ(count_op("sk.update", sk1), 1u);
    EXPECT_EQ(count_op("st.update", st), 1u);
    EXPECT_EQ(count_op("sk.packets", sk1), 1u);
    EXPECT_EQ(count_op("st.packets", st), 1u);
    // 2 packets from the skeletal mesh plus 1 from the static one; the second skeletal mesh would
    // raise the sum to 5.
    EXPECT_EQ(vanish_submitted, 3u);
    for (const char* op : {"sk.hide", "sk.param", "sk.update", "sk.packets"})
        EXPECT_EQ(count_op(op, sk2), 0u) << op;
}

TEST_F(VanishFXPart, the_push_rises_and_falls_around_the_anchor)
{
    const game::Handle e = vanishing("duration:n = 2\npush\n{\n offset:n = 2\n duration:n = 1\n}", "",
                                     Matrix4::make_translation(10, 0, 5));
    VanishFX::start(part, Color(1, 1, 1, 1));
    EXPECT_EQ(rec(part).anchor.x, 10.0f);
    EXPECT_EQ(rec(part).anchor.y, 0.0f);
    // The entity stands at z 5 but the anchor is at z 6. The updates below place the entity at the
    // anchor, so its z is expected to be 6 as well.
    EXPECT_EQ(rec(part).anchor.z, 6.0f);
    const struct {
        f32 life, offset;
    } steps[] = {{0.1f, 0.5f}, {0.2f, 2.0f}, {0.6f, 1.5f}, {1.0f, 0.0f}, {1.4f, -2.5f}};
    f32 life = 0.0f;
    for (const auto& s : steps) {
        // Updates take a time step, so the difference to the previous life is passed.
        game::UpdateEntities(s.life - life);
        life = s.life;
        const Vector3 p = position(e);
        EXPECT_NEAR(p.y, s.offset, 1e-4f) << "life " << s.life;
        EXPECT_NEAR(p.x, 10.0f, 1e-5f);
        EXPECT_NEAR(p.z, 6.0f, 1e-5f);
    }
}

TEST_F(VanishFXPart, death_picks_repeat_per_run_and_set_the_blend_node)
{
    const std::string deaths = "death\n{\n motion:s = \"fall\"\n}\ndeath\n{\n motion:s = \"spin\"\n}\n"
                               "death\n{\n motion:s = \"melt\"\n}";
    const std::string motion = " part\n {\n  type:s = \"KeyframedMotion\"\n }\n";
    auto run = [&] {
        // Starting the random sequence over is what makes two runs comparable.
        VanishFX::reset_death_random();
        vanish_calls().clear();
        std::vector<std::string> picks;
        for (int i = 0; i < 12; ++i) {
            // Each pick needs a fresh entity, because a start on an active part trips an
            // assertion. No update runs in the loop, so none of them dies meanwhile.
            vanishing(deaths, motion);
            VanishFX::start(part, Color(1, 1, 1, 1));
        }
        for (const VanishCall& c : vanish_calls()) {
            if (c.op == "play") {
                picks.push_back(c.name);
                EXPECT_FLOAT_EQ(c.values[0], 0.1f);
            } else if (c.op == "node") {
                // 5 is the index the find_node fake returns for "blend", so the node was looked up
                // by that name.
                EXPECT_EQ(c.values[0], 5.0f);
                // The blend value lies in the half-open range from 0 to 1, with 1 itself excluded.
                EXPECT_GE(c.values[1], 0.0f);
                EXPECT_LT(c.values[1], 1.0f);
            }
        }
        return picks;
    };
    const std::vector<std::string> first = run();
    ASSERT_EQ(first.size(), 12u);
    EXPECT_EQ(run(), first);
    // All three motions must turn up among the 12 picks; this holds for the sequence after a reset
    // and would have to be checked again if the generator changed.
    for (const char* m : {"fall", "spin", "melt"})
        EXPECT_NE(std::find(first.begin(), first.end(), m), first.end()) << m;
}

TEST_F(VanishFXPart, a_second_start_restarts_a_stale_handle_does_nothing_and_duration_zero_kills_at_once)
{
    vanishing("", kVanishMeshes);
    VanishFX::start(part, Color(1, 1, 1, 1));
    // 0.3 is short of the default duration of 0.5, so the part is still active when it is started
    // again.
    game::UpdateEntities(0.3f);
    VanishFX::start(part, Color(0, 1, 0, 1));
    // The second start trips the assertion but still takes effect: life returns to 0, the new
    // colour is stored and the Life value is back at 1.
    EXPECT_TRUE(asserts.saw("!inst->_is_active"));
    EXPECT_EQ(rec(part).life, 0.0f);
    EXPECT_EQ(rec(part).color.g(), 1.0f);
    EXPECT_EQ(rec(part).life_value(), 1.0f);

    const game::Handle quick = vanishing("duration:n = 0", kVanishMeshes);
    const game::Handle quick_part = part;
    VanishFX::start(quick_part, Color(1, 1, 1, 1));
    // Drops the calls made by the starts, so that the log holds only what this render sends.
    vanish_calls().clear();
    VanishFX::render(rhi::InvalidHandle, camera); // drawn before the first update: no division by 0
    // One value per live part, in pool order: the restarted part's 1, the quick one's 0.
    std::vector<f32> life = sent("sk.param", "Life");
    // Sorted so that the check does not depend on the pool order.
    std::sort(life.begin(), life.end());
    EXPECT_EQ(life, (std::vector<f32>{0.0f, 1.0f}));
    // Any time step ends a duration of 0; the entity counts as dead at once, but its part goes
    // only with the next update.
    game::UpdateEntities(0.016f);
    EXPECT_FALSE(game::IsEntityAlive(quick));
    game::UpdateEntities(0.016f); // the zombie is collected
    vanish_calls().clear();
    VanishFX::start(quick_part, Color(1, 1, 1, 1));
    // The handle is stale by now, so the start must return before it hides a mesh or plays a
    // motion.
    EXPECT_TRUE(vanish_calls().empty());
}

TEST_F(VanishFXPart, a_dormant_part_never_acts_and_dumps_no)
{
    const game::Handle e = vanishing("duration:n = 0.1", kVanishMeshes);
    // Five steps of 0.1 run well past the duration of 0.1; since start() was never called, no life
    // elapses and the entity survives.
    for (int i = 0; i < 5; ++i)
        game::UpdateEntities(0.1f);
    VanishFX::render(rhi::InvalidHandle, camera);
    EXPECT_TRUE(game::IsEntityAlive(e));
    // A part that is not active sends no parameters to its meshes.
    EXPECT_EQ(sent("sk.param", "Life").size(), 0u);
    EXPECT_EQ(sent("global", "UpVector").size(), 1u); // the globals are set on every draw
    forget();
    // The second argument is the indentation, seen as the four spaces in the expected line.
    drp::VanishFXClass::instance().dump(part, 4);
    EXPECT_TRUE(logged('p', "    is_active : no\n"));
}

} // namespace
} // namespace tarnel::test
