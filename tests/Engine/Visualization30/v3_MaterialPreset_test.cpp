// Material presets on the null device: init and its errors, value texts, pass order, records,
// the base chain, packets and the release of what a preset holds.
#include "v3_PresetTestSupport.h"

namespace tarnel::test {
namespace {

using viz3::Material;
using viz3::MaterialPreset;
using viz3::MaterialPresetDesc;
using viz3::MaterialSet;

// The two helpers work as a pair: fprop tells where a fragment property lives (buffer slot,
// register, component) and bound reads the floats at that place from the buffers a pass of the
// preset holds itself.
class MaterialPresetTest : public PresetTest {
protected:
    // The floats of the buffer a pass record binds for (stage, slot).
    static std::vector<f32> bound(const MaterialPreset::Pass& p, u32 stage, u32 slot, u32 reg, u32 regs = 1)
    {
        // The first buffer with this stage and slot wins. Lengths count registers of four floats,
        // so one register gives four values. When the pass binds nothing there the result is
        // empty, so a caller that indexes into it must know the slot is bound.
        for (u32 i = 0; i < p.buffers.count(); ++i)
            if (p.buffers[i].stage == stage && p.buffers[i].slot == slot)
                return buffer_floats(p.buffers[i].buffer, reg, regs);
        return {};
    }
    static const rhi::ShaderProp* fprop(MaterialPreset& pr, u32 pass_i, const char* name)
    {
        u32 n = 0;
        // pass_i counts in the preset's own order, which puts blended passes last, so the
        // variant's pass is looked up by name. With the order p1, p2, p0, index 0 has to lead to
        // the program of p1.
        const rhi::ShaderProp* props =
            pr.variant()->fragment_properties(*pr.variant()->find_pass(pr.pass(pass_i).name), n);
        for (u32 i = 0; i < n; ++i)
            if (std::strcmp(props[i].name.c_str(), name) == 0)
                return &props[i];
        return nullptr;
    }
};

TEST_F(MaterialPresetTest, init_errors_name_their_cause)
{
    const std::string vs = source("err.vs", kPresetVs);
    const std::string fs = source("err.fs", preset_fs(false));
    const std::string ind =
        source("ind.fs", "[shared] property float Lit : \"indirection=light\";\n" + preset_fs(false));
    // This program compiles for PIN = OK, the default, and stops at the #error for BROKEN. The
    // material itself can therefore be made, and the failure appears only when a preset asks for
    // the BROKEN variant.
    const std::string bad = source("bad.fs", "#if PIN == BROKEN\n#error broken\n#endif\n" + preset_fs(false));
    make_material("mp_err", {{"main", vs, bad}}, {{"PIN", "OK", {"OK", "BROKEN"}}});
    make_material("mp_ind", {{"main", vs, ind}}, {});
    struct Case {
        const char* what;
        MaterialPresetDesc d;
        const char* text;
    };
    // Each description carries one fault and is otherwise usable, so the expected text can only
    // come from the check meant for it. The variant case needs its pin filled in, since an empty
    // signature would fall back to the default OK.
    MaterialPresetDesc no_mat = desc("a", "mp_nothing");
    MaterialPresetDesc no_var = desc("a", "mp_err");
    no_var.signature.pin.set_count(1);
    no_var.signature.pin[0].uid = "PIN";
    no_var.signature.pin[0].value = "BROKEN";
    MaterialPresetDesc scope = desc("a", "mp_err", {{"Mine", "1"}});
    MaterialPresetDesc param = desc("a", "mp_ind");
    param.param.set_count(1);
    param.param[0].uid = "k";
    param.param[0].property_uid = "Nowhere";
    MaterialPresetDesc srgb = desc("a", "mp_err");
    srgb.texture.set_count(1);
    srgb.texture[0].sampler_uid = "diffuse";
    srgb.texture[0].resource_uid.assign("missing.png");
    srgb.texture[0].is_srgb = true;
    const Case cases[] = {
        {"material", no_mat, "unknown material \"mp_nothing\"\n"},
        {"variant", no_var, "failed to get \"mp_err\" material-variant by signature:\nBROKEN\n"},
        {"scope", scope, "invalid scope in property \"Mine\" (Unique), must be Shared\n"},
        {"property-uid", param, "invalid property-uid (\"Nowhere\") in param \"k\"\n"},
        {"sRGB texture", srgb, "failed to acquire sampler's \"diffuse\" texture \"missing.png\" (sRGB)\n"},
    };
    for (const Case& c : cases) {
        core::MessageList list;
        MaterialPreset p;
        EXPECT_FALSE(p.init(c.d, &list)) << c.what;
        // The expected text is searched for within the messages, so other messages may stand
        // around it. The quoted names are part of the text, because a message without them would
        // not lead to the faulty entry.
        EXPECT_NE(message_text(list).find(c.text), std::string::npos) << c.what << ": " << message_text(list);
        // The list dies at the end of this round of the loop. If init left the static pointer set
        // on one of its error exits, the next material message would go to a dead list.
        EXPECT_EQ(Material::_messages, nullptr) << c.what;
        EXPECT_FALSE(p.is_inited()) << c.what;
        EXPECT_EQ(p.variant(), nullptr) << c.what;
        // clear is called on a preset whose init failed, so it has to cope with one that was
        // filled only in part and has no variant.
        p.clear();
    }
}

TEST_F(MaterialPresetTest, value_texts)
{
    struct Case {
        const char* text;
        u32 max;
        std::vector<f32> want;
    };
    // 95 spaces and five characters make 100. After the cut at 91 only spaces are left, so the
    // result is no numbers at all and not a shortened list.
    const std::string hundred = std::string(95, ' ') + "1,2,3";
    // A text starting with # is read as bytes divided by 255: in #FF8000 the bytes 255, 128 and 0
    // give 1, about 0.502 and 0, and the missing alpha becomes 1. Otherwise the text is a comma
    // list, where spaces are allowed and numbers beyond the given maximum are dropped: ten numbers
    // with a maximum of 8 give the first eight.
    const Case cases[] = {
        {"#FF8000", 8, {1.0f, 128 / 255.0f, 0.0f, 1.0f}},
        {"#00FF0080", 8, {0.0f, 1.0f, 0.0f, 128 / 255.0f}},
        {"1, 2,3", 8, {1, 2, 3}},
        {"1,2,3,4,5,6,7,8,9,10", 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"1,2,3,4,5", 4, {1, 2, 3, 4}},
        {"", 8, {}},
        // Cut at 91 characters: the numbers behind the cut are lost.
        {hundred.c_str(), 8, {}},
    };
    for (const Case& c : cases) {
        f32 v[16] = {};
        const u32 n = MaterialPreset::parse_value(c.text, v, c.max);
        // The count is asserted before the loop, since the loop indexes want up to n and would run
        // past its end if too many numbers came back.
        ASSERT_EQ(n, c.want.size()) << c.text;
        for (u32 i = 0; i < n; ++i)
            EXPECT_NEAR(v[i], c.want[i], 1e-5) << c.text << " [" << i << "]";
    }
}

TEST_F(MaterialPresetTest, blended_passes_go_last_and_both_stages_get_a_shared_value)
{
    // The flags say which passes blend, here p0 alone. It moves behind the other two, which keep
    // their order between themselves, so the result is p1, p2, p0.
    ASSERT_NE(preset_material("mp_order", {true, false, false}), nullptr);
    MaterialPreset p;
    core::MessageList list;
    ASSERT_TRUE(p.init(desc("o", "mp_order", {{"Both", "1,2,3,4"}, {"Tint", "#FF0000"}}), &list)) << message_text(list);
    ASSERT_EQ(p.pass_count(), 3u);
    EXPECT_STREQ(p.pass(0).name.c_str(), "p1");
    EXPECT_STREQ(p.pass(1).name.c_str(), "p2");
    EXPECT_STREQ(p.pass(2).name.c_str(), "p0");
    p.resolve();
    // "Both" lives in both programs: each stage's preset buffer holds it.
    const MaterialPreset::Pass& r = p.pass(0);
    u32 records = 0;
    // One value in the description becomes one record for each stage whose program has the
    // property. Both sits in the vertex and the fragment program, which makes two.
    for (u32 i = 0; i < r.props.count(); ++i)
        records += std::strcmp(r.props[i].uid.c_str(), "Both") == 0 ? 1 : 0;
    EXPECT_EQ(records, 2u);
    const rhi::ShaderProp* both = fprop(p, 0, "Both");
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(bound(r, rhi::stageFragment, both->buffer, both->reg), (std::vector<f32>{1, 2, 3, 4}));
    // fprop covers the fragment program only, so the vertex place of Both is given directly as
    // slot 0, register 0.
    EXPECT_EQ(bound(r, rhi::stageVertex, 0, 0), (std::vector<f32>{1, 2, 3, 4}));
    p.clear();
}

TEST_F(MaterialPresetTest, a_base_chain_writes_defaults_then_the_farthest_first)
{
    ASSERT_NE(preset_material("mp_chain", {false}), nullptr);
    // C is the root; only C sets VOnly (a vertex slot of its own) and Gloss.
    MaterialPresetDesc c = desc("C", "mp_chain", {{"Tint", "1,1,1,1"}, {"Gloss", "0.9"}, {"VOnly", "7,7,7,7"}});
    c.texture.set_count(1);
    c.texture[0].sampler_uid = "diffuse";
    c.texture[0].resource_uid.assign("c.png");
    MaterialPresetDesc b = desc("B", "mp_chain", {{"Tint", "2,2,2,2"}}, "C");
    MaterialPresetDesc a = desc("A", "mp_chain", {{"Tint", "3,3,3,3"}}, "B");
    // The presets are registered from the root down, so each base is already there when the preset
    // that names it arrives. The looping-chain test shows that registering does not depend on
    // this, since bases are looked up in resolve.
    ASSERT_NE(register_record(c), nullptr);
    ASSERT_NE(register_record(b), nullptr);
    MaterialPreset* pa = register_record(a);
    ASSERT_NE(pa, nullptr);
    pa->resolve();
    // base is the direct parent B, not the root C. C is reached through B.
    ASSERT_EQ(pa->base(), MaterialSet::find_preset("mp_chain", "B"));
    const MaterialPreset::Pass& r = pa->pass(0);
    const rhi::ShaderProp* tint = fprop(*pa, 0, "Tint");
    const rhi::ShaderProp* gloss = fprop(*pa, 0, "Gloss");
    const rhi::ShaderProp* other = fprop(*pa, 0, "Other");
    ASSERT_TRUE(tint && gloss && other);
    // All three presets set Tint. C writes 1, then B writes 2, then A writes 3 over it, so the
    // value nearest to the preset wins.
    EXPECT_EQ(bound(r, rhi::stageFragment, tint->buffer, tint->reg), (std::vector<f32>{3, 3, 3, 3}));
    // Gloss is a single float within a register: bound returns the four floats of that register
    // and comp picks the right one. Neither A nor B sets it, so the 0.9 of C comes through two
    // levels.
    EXPECT_NEAR(bound(r, rhi::stageFragment, gloss->buffer, gloss->reg)[gloss->comp], 0.9f, 1e-6);
    // No preset in the chain sets Other, so the shader's own default of 0.75 must be in the
    // buffer. This shows that defaults are written before the presets' values.
    EXPECT_EQ(bound(r, rhi::stageFragment, other->buffer, other->reg), (std::vector<f32>(4, 0.75f)));

    // The vertex slot only C has: the packet gets C's buffer there.
    const MaterialPreset* pc = MaterialSet::find_preset("mp_chain", "C");
    rhi::Handle c_vertex = rhi::InvalidHandle;
    for (u32 i = 0; i < pc->pass(0).buffers.count(); ++i)
        if (pc->pass(0).buffers[i].stage == rhi::stageVertex)
            c_vertex = pc->pass(0).buffers[i].buffer;
    rhi::Packet packet;
    // The log is emptied just before apply_pass, so the sampler messages checked below come from
    // this call and not from registering or resolving.
    forget();
    pa->apply_pass("p0", packet);
    ASSERT_NE(c_vertex, rhi::InvalidHandle);
    EXPECT_EQ(packet.vertex_const_buffers[0], c_vertex);
    // "detail" has no texture anywhere; "diffuse" comes from C, whose record for it has none
    // (nothing loaded): both slots are reported, and the dump shows A inheriting them.
    EXPECT_TRUE(logged("preset/pass \"A\"/\"p0\" doesn't have texture in sampler[1] \"detail\"\n"));
    EXPECT_TRUE(logged("[0] \"diffuse\"  = \"<inherited>\"\n"));
    pa->release_pass_by_name("p0", packet);
}

TEST_F(MaterialPresetTest, a_looping_base_chain_is_refused)
{
    ASSERT_NE(preset_material("mp_loop", {false}), nullptr);
    // X is registered while its base Y does not exist yet, and that must succeed. The name of the
    // base is followed only in resolve, where X leads to Y and back to X.
    MaterialPreset* x = register_record(desc("X", "mp_loop", {}, "Y"));
    MaterialPreset* y = register_record(desc("Y", "mp_loop", {}, "X"));
    ASSERT_TRUE(x && y);
    forget();
    x->resolve();
    EXPECT_TRUE(logged("base chain of preset \"mp_loop/X\" loops"));
    // The refused base is dropped and the preset still counts as resolved. It stays usable with
    // its own values and is not left half done.
    EXPECT_EQ(x->base(), nullptr);
    EXPECT_TRUE(x->is_resolved());
}

TEST_F(MaterialPresetTest, bases_of_another_pass_order_pair_by_name)
{
    // Pass p0 blends only for BLEND=ALPHA: the base's records are (p1, p0), the preset's (p0, p1).
    const std::string vs = source("pair.vs", kPresetVs);
    const std::string fs0 =
        source("pair0.fs", "#if BLEND == ALPHA\nblending_preset = alpha;\n#endif\n" + preset_fs(false));
    // The program of p1 has Gloss but no Tint. The base's Tint can therefore land in p0 alone,
    // which lets the value tell the two passes apart.
    const std::string fs1 = source("pair1.fs", "[shared] property float Gloss = 0.5;\n"
                                               "fragment_in { float2 uv : TEXCOORD0; };\n"
                                               "fragment_out { float4 color : SV_TARGET; };\n"
                                               "fragment_out main(fragment_in i) { fragment_out o; "
                                               "o.color = float4(Gloss, 0, 0, 1); return o; }\n");
    make_material("mp_pair", {{"p0", vs, fs0}, {"p1", vs, fs1}}, {{"BLEND", "NONE", {"NONE", "ALPHA"}}});
    MaterialPresetDesc base = desc("base", "mp_pair", {{"Tint", "5,5,5,5"}});
    base.signature.pin.set_count(1);
    base.signature.pin[0].uid = "BLEND";
    base.signature.pin[0].value = "ALPHA";
    MaterialPreset* pb = register_record(base);
    ASSERT_NE(pb, nullptr);
    pb->resolve();
    core::MessageList list;
    // The same description is initialised a second time outside the registry, just to confirm the
    // order the test relies on: with BLEND = ALPHA, p0 blends and moves behind p1.
    MaterialPreset pb2;
    ASSERT_TRUE(pb2.init(base, &list));
    EXPECT_STREQ(pb2.pass(0).name.c_str(), "p1");
    pb2.clear();

    MaterialPreset p;
    // The child gives no signature, so BLEND is NONE and its order stays p0, p1. Its index 0 is p0
    // while the base's index 0 is p1, so pairing by index would give p0 the buffers of the wrong
    // pass.
    ASSERT_TRUE(p.init(desc("child", "mp_pair", {}, "base"), &list)) << message_text(list);
    ASSERT_STREQ(p.pass(0).name.c_str(), "p0");
    // The child sets nothing in p0 itself: it binds no buffer there, the base's p0 does.
    p.resolve();
    rhi::Packet packet;
    p.apply_pass("p0", packet);
    const rhi::ShaderProp* tint = fprop(p, 0, "Tint");
    ASSERT_NE(tint, nullptr);
    // The four fives exist only in the base's p0. Finding them in the packet at the slot the
    // child's variant names for Tint proves that the passes were paired by name.
    EXPECT_EQ(buffer_floats(packet.fragment_const_buffers[tint->buffer], tint->reg, 1), (std::vector<f32>(4, 5.0f)));
    p.release_pass_by_name("p0", packet);
    p.clear();
}

TEST_F(MaterialPresetTest, packets_balance_texture_sets_and_unique_buffers)
{
    ASSERT_NE(preset_material("mp_pkt", {false, false}), nullptr);
    MaterialPreset p;
    core::MessageList list;
    ASSERT_TRUE(p.init(desc("k", "mp_pkt", {{"Tint", "1,0,0,1"}}), &list));
    p.resolve();
    // Both counts are taken after resolve, so the preset's own buffers are already included.
    // Whatever is added from here on belongs to the packets and must be gone after their release.
    const u32 buffers = const_buffers();
    const u32 sets = rhi::texture_set_count();
    rhi::Packet a, b;
    p.apply_pass("p0", a);
    p.apply_pass("p1", b);
    EXPECT_GT(const_buffers(), buffers);
    EXPECT_EQ(rhi::texture_set_count(), sets + 1); // equal descriptors share one set
    const f32 mine[4] = {1, 2, 3, 4};
    // set_pass_param takes the index of a pass and the packet filled for that pass, so index 1
    // goes with b. The preset has two passes, so index 2 lies past the end and gives false, not an
    // access out of range.
    EXPECT_TRUE(p.set_pass_param(1, "Mine", mine, b));
    EXPECT_FALSE(p.set_pass_param(2, "Mine", mine, b));
    // One packet is released by pass name and the other by index. Both ways must give back the
    // same things, or the counts below would not return to their start.
    p.release_pass_by_name("p0", a);
    p.release_pass_by_index(1, b);
    EXPECT_EQ(const_buffers(), buffers);
    EXPECT_EQ(rhi::texture_set_count(), sets);
    EXPECT_EQ(a.texture_set, rhi::InvalidHandle);

    // clear gives back the preset's own buffers and its depth-stencil state.
    const rhi::Handle ds = p.depth_stencil_state();
    ASSERT_NE(ds, rhi::InvalidHandle);
    // The handle and its count are read before clear, since the preset gives up its reference
    // there. The state is shared, so the check is for one reference less and not for the state
    // being gone.
    const u32 refs = rhi::shared_state_ref_count(ds);
    p.clear();
    EXPECT_LT(const_buffers(), buffers);
    EXPECT_EQ(rhi::shared_state_ref_count(ds), refs - 1);
}

TEST_F(MaterialPresetTest, a_record_property_of_a_unique_slot_is_skipped)
{
    ASSERT_NE(preset_material("mp_uniq", {false}), nullptr);
    // The record is written without checking the property's scope, so Mine reaches the reader.
    // init refuses such a description, while stream_in logs the property, leaves it out and still
    // succeeds.
    const std::vector<u8> r = record_of(desc("u", "mp_uniq", {{"Mine", "9,9,9,9"}, {"Tint", "1,1,1,1"}}));
    MaterialPreset p;
    io::MemInputStream in(r.data(), u32(r.size()));
    forget();
    ASSERT_TRUE(p.stream_in(&in));
    EXPECT_TRUE(logged("property \"Mine\" is Unique, must be Shared; not bound"));
    p.resolve();
    // The buffer of a Unique slot belongs to the packet and goes with its release. Had Mine been
    // bound to a buffer of the preset, the release would free that one too, and the count would
    // end lower than it started.
    const u32 buffers = const_buffers();
    rhi::Packet packet;
    p.apply_pass("p0", packet);
    p.release_pass_by_index(0, packet);
    EXPECT_EQ(const_buffers(), buffers);
    // The preset's own buffers are all still alive.
    for (u32 i = 0; i < p.pass(0).buffers.count(); ++i)
        EXPECT_NE(rhi::const_buffer(p.pass(0).buffers[i].buffer), nullptr);
    p.clear();
}

} // namespace
} // namespace tarnel::test
