// Material variants on the null device: building from sources and from shader sets, the buffers
// of each scope, packet fills and releases, and parameter writes by scope.
#include "v3_MaterialTestSupport.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Driver/RHI-Common/rhi_ShaderSetWriter.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Stats.h"

namespace tarnel::test {
namespace {

using viz3::Material;
using viz3::MaterialVariant;

// This fragment program declares no properties, so a pass built on it with the quad vertex program
// lacks the Global and Shared parameters that the scoped programs have.
const char kPlainFs[] =
    "fragment_in { float2 uv : TEXCOORD0; };\n"
    "fragment_out { float4 color : SV_TARGET; };\n"
    "fragment_out main(fragment_in i) { fragment_out o; o.color = float4(i.uv, 0, 1); return o; }\n";

// One buffer per scope in each stage: slot 0 Global, slot 1 Shared, slot 2 Unique, and in the
// fragment stage slot 3 Unique for the array. The global's
// name is the caller's, so that no other material of the test program has it.
std::string scoped_vs(const std::string& global)
{
    // The Global is declared without a value, while the Shared and Unique ones carry values that
    // the tests read back. Adding the sum of all three times 0.0 uses each constant in the program
    // without moving the vertex.
    return "[global] property float4 " + global +
           ";\n"
           "[shared] property float4 View = float4(1, 2, 3, 4);\n"
           "[unique] property float4 Tint = float4(0, 0, 0, 1);\n"
           "vertex_in { float2 pos : POSITION; float2 uv : TEXCOORD0; };\n"
           "vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };\n"
           "vertex_out main(vertex_in i) { vertex_out o; o.pos = float4(i.pos, 0.5, 1.0) + (" +
           global + " + View + Tint) * 0.0; o.uv = i.uv; return o; }\n";
}
// Tint is declared here with a different value than in the vertex stage, (0, 0, 0.5, 1) against
// (0, 0, 0, 1), so a read-back shows which stage's value a buffer holds. Tint takes register 0 of
// the Unique buffer in slot 2 and Gloss register 1. Reading Arr[7], the last element, makes the
// program use the array up to its end.
std::string scoped_fs(const std::string& global)
{
    return "[global] property float4 " + global +
           ";\n"
           "[shared] property float4 Base = float4(0.25, 0, 0, 0);\n"
           "[unique] property float4 Tint = float4(0, 0, 0.5, 1);\n"
           "[unique] property float Gloss = 0.5;\n"
           "[unique] [Arrays] property float4 Arr[8];\n"
           "fragment_in { float2 uv : TEXCOORD0; };\n"
           "fragment_out { float4 color : SV_TARGET; };\n"
           "fragment_out main(fragment_in i) { fragment_out o; o.color = Base + " +
           global + " + Tint * Gloss + Arr[7]; return o; }\n";
}
// Builds only with the defines of a pin PIN of the values A and B with B chosen.
const char kPinCheck[] =
    "#if !defined(A) || !defined(B) || A != 1 || B != 2 || PIN != B\n#error wrong defines\n#endif\n";

// One pin with the values A and B and the default B. Signature B satisfies kPinCheck and signature
// A compiles into its #error, so one material gives both a good and a failing build.
const std::vector<PinSpec> kPin = {{"PIN", "B", {"A", "B"}}};

// Adds to the material fixture a count of live const buffers, a ready-made scoped material and a
// way to load shader sets from memory.
class MaterialVariantTest : public MaterialTest {
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        rhi::register_render_stats();
    }
    // The const buffers of the pool and the per-draw blocks of packets.
    static u32 const_buffers()
    {
        // Global and Shared buffers come from the pool and the Unique ones of a packet are
        // per-draw blocks, so only the sum of both counts shows whether a release gave everything
        // back.
        return rhi::render_stat_value(rhi::statConstBufferCount) + rhi::draw_const_buffer_count();
    }

    // A material of one pass "main" on the scoped programs, with the pin check in front of the
    // fragment program when pinned.
    Material* scoped(const char* name, const std::string& global, bool pinned)
    {
        // The files are named after the material because the generated program names derive from
        // them: "var.once.vs.fx" with signature B gives the program "var.once.vs---B".
        const std::string vs = source(std::string(name) + ".vs.fx", scoped_vs(global));
        // The check goes in front of the fragment source only, so wrong defines fail that stage
        // while the vertex stage still compiles.
        const std::string fs = source(std::string(name) + ".fs.fx", (pinned ? kPinCheck : "") + scoped_fs(global));
        // Without pins the material has a single signature, the empty one, which the tests ask for
        // with get_variant(nullptr, 0).
        return make_material(name, {{"main", vs, fs}}, pinned ? kPin : std::vector<PinSpec>{});
    }
    // Loads a package of one shader set named set with the programs (kind, name, source).
    bool load_set(const char* set, const std::vector<std::tuple<u32, std::string, std::string>>& programs)
    {
        // Runs the whole path in memory: the writer compiles each program into the set, the set
        // becomes the payload of a "ShaderSet" record, and the package with that record is loaded
        // through the resource cache. A test that loads a set also unloads its package by the same
        // name.
        rhi::ShaderSetWriter w;
        w.set_update_cache(true);
        core::MessageList messages;
        for (const auto& [kind, name, text] : programs)
            if (!w.add_program(kind, name.c_str(), text.c_str(), nullptr, nullptr, 0, messages)) {
                // A compile failure is reported with the compiler's messages here, since the
                // caller only sees false.
                ADD_FAILURE() << message_text(messages);
                return false;
            }
        Array<u8> payload;
        rc::PackageWriter pw;
        io::MemOutputStream out;
        if (!w.write(payload) || !pw.add_record("ShaderSet", set, 13, payload.data(), payload.count()) ||
            !pw.write(&out))
            return false;
        // The stream below reads straight from these bytes. They are kept in the fixture rather
        // than in a local, so they stay in place after this function returns; a second load_set in
        // the same test would replace them.
        package_bytes.assign(reinterpret_cast<const char*>(out.data()), out.size());
        io::MemInputStream in(package_bytes.data(), u32(package_bytes.size()));
        return rc::cache().load_package_from_stream(&in, set);
    }

    std::string package_bytes;
};

TEST_F(MaterialVariantTest, one_signature_is_built_once_with_the_pin_defines)
{
    Material* m = scoped("var.once", "OnceK", true);
    const std::vector<u32> b = signature_of({"B"});
    core::MessageList messages;
    // The list is a local and _messages is a plain static pointer to it, so the pointer is set
    // back to null right after the build, before an ASSERT can leave the test.
    Material::_messages = &messages;
    MaterialVariant* v = m->get_variant(b.data(), 1);
    Material::_messages = nullptr;
    ASSERT_NE(v, nullptr) << message_text(messages) << all_lines();
    // The same signature must answer the same pointer without a second build, which the count of 1
    // on the next line confirms.
    EXPECT_EQ(m->get_variant(b.data(), 1), v);
    EXPECT_EQ(m->variant_count(), 1u);
    EXPECT_EQ(v->material(), m);
    ASSERT_EQ(v->pass_count(), 1u);
    EXPECT_STREQ(v->pass(0)->name.c_str(), "main");
    EXPECT_EQ(v->find_pass("main"), v->pass(0));
    EXPECT_NE(v->pipeline_state(*v->pass(0)), rhi::InvalidHandle);
    Material::SignatureText text;
    v->signature_text(text);
    EXPECT_STREQ(text.c_str(), "B");
    // The generated programs are in the cache under their names.
    Array<u8> code;
    // The cache name is the source file's name without its ".fx" extension, then "---" and the
    // signature text.
    EXPECT_TRUE(rhi::ShaderCache::find("var.once.vs---B", code));
    EXPECT_TRUE(rhi::ShaderCache::find("var.once.fs---B", code));

    // The two lookups fail differently: an unknown pass name answers null with a warning, while an
    // index past the end answers null and trips an assert.
    forget();
    EXPECT_EQ(v->find_pass("nothing"), nullptr);
    EXPECT_TRUE(logged('W', "unknown pass \"nothing\" in variant\n"));
    EXPECT_EQ(v->pass(1), nullptr);
    EXPECT_TRUE(asserts.saw("pass_i < _rpass.count()"));
}

TEST_F(MaterialVariantTest, a_failed_build_leaves_the_count_and_is_tried_again)
{
    Material* m = scoped("var.retry", "RetryK", true);
    const std::vector<u32> b = signature_of({"B"});
    // One good variant comes first, so that the count checked below is 1 and a failed build that
    // still took a place would show as 2 or more.
    ASSERT_NE(m->get_variant(b.data(), 1), nullptr);
    // With A chosen, PIN equals A, which is 1, while B is 2, so the condition PIN != B holds and
    // the #error fires.
    const std::vector<u32> a = signature_of({"A"}); // the pin check refuses it
    forget();
    EXPECT_EQ(m->get_variant(a.data(), 1), nullptr);
    // The repeated call is the point: a failure is not remembered, so the build runs again and the
    // error line is logged a second time, as the count of 2 below expects.
    EXPECT_EQ(m->get_variant(a.data(), 1), nullptr);
    EXPECT_EQ(m->variant_count(), 1u);
    EXPECT_EQ(count_logged('E', "failed to construct \"main\"-pass of material \"var.retry\", signature : A\n"), 2u);
}

TEST_F(MaterialVariantTest, build_messages_go_to_the_current_list)
{
    Material* m = scoped("var.msgs", "MsgsK", true);
    core::MessageList messages;
    Material::_messages = &messages;
    // C is no value of the pin. A signature carries only hashed ids, so the message can't name the
    // value and prints "<hashed>" instead.
    const u32 bogus[1] = {ShortName("C").id()};
    EXPECT_EQ(m->get_variant(bogus, 1), nullptr);
    Material::_messages = nullptr;
    char a_line[64], b_line[64];
    // The valid values are listed with their ids in eight hex digits, so the expected lines are
    // computed from ShortName instead of being written out.
    std::snprintf(a_line, sizeof(a_line), "    \"A\" (%08X)\n", ShortName("A").id());
    std::snprintf(b_line, sizeof(b_line), "    \"B\" (%08X)\n", ShortName("B").id());
    const std::string unknown =
        std::string("unknown value \"<hashed>\" for pin \"PIN\"\n  valid values are:\n") + a_line + b_line;
    // The whole text is compared, which fixes the order of the messages as well as their wording.
    // The signature at the end is empty because the unknown id matches no value of the pin.
    const std::string text = message_text(messages);
    // Both stages report it, then each failed stage, then the pass.
    EXPECT_EQ(text, unknown + unknown +
                        "failed to build vertex-prog\nfailed to build fragment-prog\n"
                        "failed to construct \"main\"-pass of material \"var.msgs\", signature : \n");
    // The entry after the first is of kind Info, so the list can tell explanatory lines from the
    // errors they belong to.
    EXPECT_EQ(messages.entry(1).kind, core::MessageList::Info);

    messages.clear();
    // The vertex path is formed but no file is written there, while the fragment source exists, so
    // only the vertex stage has a reason to fail.
    Material* lost = make_material("var.lost", {{"main", dir / "none.vs.fx", source("lost.fs.fx", kPlainFs)}}, {});
    Material::_messages = &messages;
    EXPECT_EQ(lost->get_variant(nullptr, 0), nullptr);
    Material::_messages = nullptr;
    // The slash binds tighter than the plus, so each path is joined first and then put into the
    // text. A search is used rather than equality because further lines, such as the one for the
    // failed pass, may follow.
    EXPECT_NE(message_text(messages).find("file \"" + dir / "none.vs.fx" +
                                          "\" doesn't exist\nfailed to construct "
                                          "shader-src from \"" +
                                          dir / "none.vs.fx" + "\"\nfailed to build vertex-prog\n"),
              std::string::npos)
        << message_text(messages);
}

TEST_F(MaterialVariantTest, the_257th_signature_is_refused)
{
    const std::string vs = source("many.vs.fx", kMaterialQuadVs), fs = source("many.fs.fx", kPlainFs);
    std::vector<std::string> names;
    // Three pins of 12 values each give 12 * 12 * 12 = 1728 signatures, far more than the 256 a
    // material accepts.
    for (int i = 0; i < 12; ++i)
        names.push_back("V" + std::to_string(i));
    // The pointers are taken only after names is complete. A push_back to names after this could
    // move its strings and leave the pointers dangling.
    std::vector<const char*> values;
    for (const std::string& n : names)
        values.push_back(n.c_str());
    Material* m =
        make_material("var.many", {{"main", vs, fs}}, {{"P", "V0", values}, {"Q", "V0", values}, {"R", "V0", values}});
    std::vector<MaterialVariant*> made;
    for (u32 i = 0; i < Material::MaxVariants; ++i) {
        // The index is written in base 12, one digit per pin, lowest first, so no signature
        // repeats. For i = 255 the digits are 255 % 12 = 3, 21 % 12 = 9 and 255 / 144 = 1, which
        // gives V3-V9-V1.
        const u32 s[3] = {ShortName(values[i % 12]).id(), ShortName(values[(i / 12) % 12]).id(),
                          ShortName(values[i / 144]).id()};
        made.push_back(m->get_variant(s, 3));
        ASSERT_NE(made.back(), nullptr) << i;
    }
    forget();
    // This signature would be index 11 + 11 * 12 + 11 * 144 = 1727, which the loop above never
    // reaches, so it needs a new variant and meets the limit.
    const u32 extra[3] = {ShortName("V11").id(), ShortName("V11").id(), ShortName("V11").id()};
    EXPECT_EQ(m->get_variant(extra, 3), nullptr);
    EXPECT_TRUE(logged('E', "material \"var.many\" already has 256 variants, refusing signature V11-V11-V11\n"));
    EXPECT_EQ(m->variant_count(), Material::MaxVariants);
    // Variants never moved: the first is still where it was made, and found again.
    const u32 first[3] = {ShortName("V0").id(), ShortName("V0").id(), ShortName("V0").id()};
    // The limit applies to new signatures only: a full material still finds those it has. The
    // pointer is also the one handed out first, so callers may hold variant pointers while others
    // are added.
    EXPECT_EQ(m->get_variant(first, 3), made[0]);
    EXPECT_EQ(m->variant(0), made[0]);
}

TEST_F(MaterialVariantTest, programs_come_from_the_shader_set_named_after_the_material)
{
    // The set has the material's name, and its programs are named by the file name alone:
    // "shaders/setvs.fx" in the pass stands for the program "setvs".
    ASSERT_TRUE(load_set("var.set", {{rhi::programVertex, "setvs", scoped_vs("SetK")},
                                     {rhi::programFragment, "setfs", scoped_fs("SetK")}}));
    Material* m = make_material("var.set", {{"main", "shaders/setvs.fx", "shaders/setfs.fx"}}, {});
    MaterialVariant* v = m->get_variant(nullptr, 0);
    ASSERT_NE(v, nullptr);
    const MaterialVariant::Pass& pass = *v->pass(0);
    EXPECT_NE(pass.vprog, nullptr);
    EXPECT_NE(pass.fprog, nullptr);
    // The stride is that of the vertex program's inputs: two float2 of 8 bytes each, 16 in all.
    EXPECT_EQ(rhi::pipeline_stream_stride(v->pipeline_state(pass), 0), 16u);
    // Scopes, stored values and properties come from the set's entries.
    EXPECT_EQ(v->fragment_cbuffer_count(pass), 4u);
    ASSERT_EQ(pass.fshared.count, 1u);
    EXPECT_EQ(buffer_floats(pass.fshared.entry[0].buf, 0, 1), (std::vector<f32>{0.25f, 0, 0, 0}));
    u32 n = 0;
    // The property list is the program's own array and not a copy, so it is valid only as long as
    // the program is.
    EXPECT_EQ(v->fragment_properties(pass, n), pass.fprog->props.data());
    const f32 k[4] = {1, 1, 1, 1};
    EXPECT_TRUE(v->set_global_param(ShortName("SetK").id(), k));
    EXPECT_EQ(buffer_floats(pass.vglobal.entry[0].buf, 0, 1), (std::vector<f32>{1, 1, 1, 1}));
    rhi::Packet p;
    v->fill_packet(pass, p);
    v->upload(pass, p);
    // Slot 2 is the Unique buffer, whose register 0 holds the fragment stage's declared Tint after
    // the upload.
    EXPECT_EQ(buffer_floats(p.fragment_const_buffers[2], 0, 1), (std::vector<f32>{0, 0, 0.5f, 1}));
    v->release_packet(pass, p);

    // A set without the fragment program: one error for it, none for the vertex program.
    Material* half = make_material("var.set", {{"main", "shaders/setvs.fx", "shaders/missing.fx"}}, {});
    forget();
    EXPECT_EQ(half->get_variant(nullptr, 0), nullptr);
    EXPECT_EQ(count_logged('E', "fprog \"missing\" not found in shader-set \"var.set\"\n"), 1u);
    EXPECT_EQ(count_logged('E', "vprog "), 0u);
    EXPECT_TRUE(logged('E', "failed to construct \"main\"-pass of material \"var.set\", signature : \n"));
    rc::cache().unload_package("var.set");
}

TEST_F(MaterialVariantTest, an_unsafe_program_name_fails_its_pass)
{
    // The signature text becomes part of the program name, so a pin value with slashes and dots
    // carries them into it: source "u.vs" with this value gives "u.vs---x/../../y", which is
    // refused.
    const std::vector<PinSpec> pins = {{"P", "x/../../y", {"x/../../y"}}};
    Material* m =
        make_material("var.unsafe", {{"main", source("u.vs.fx", kMaterialQuadVs), source("u.fs.fx", kPlainFs)}}, pins);
    const std::vector<u32> s = signature_of({"x/../../y"});
    forget();
    EXPECT_EQ(m->get_variant(s.data(), 1), nullptr);
    EXPECT_TRUE(logged('E', "vprog name \"u.vs---x/../../y\" of material \"var.unsafe\" is not a safe program name\n"));
    // An empty source path gives an empty program name, since this material has no pins to add a
    // suffix. The same check refuses it.
    Material* empty = make_material("var.empty", {{"main", "", source("e.fs.fx", kPlainFs)}}, {});
    EXPECT_EQ(empty->get_variant(nullptr, 0), nullptr);
    EXPECT_TRUE(logged('E', "vprog name \"\" of material \"var.empty\" is not a safe program name\n"));
}

TEST_F(MaterialVariantTest, passes_own_global_and_shared_buffers_and_packets_own_unique_ones)
{
    // Both passes use the same sources and differ only in wireframe, so the buffers compared below
    // are separate because of the passes and not because of different programs.
    const std::string vs = source("two.vs.fx", scoped_vs("TwoK")), fs = source("two.fs.fx", scoped_fs("TwoK"));
    Material* m = make_material("var.two", {{"a", vs, fs}, {"b", vs, fs, true}}, {});
    const u32 before = const_buffers();
    MaterialVariant* v = m->get_variant(nullptr, 0);
    ASSERT_NE(v, nullptr);
    // Two passes times two stages times two buffers is 8. The Unique buffers are not among them,
    // as no packet has been filled yet.
    EXPECT_EQ(const_buffers(), before + 8); // per pass: Global and Shared of both stages
    const MaterialVariant::Pass& a = *v->pass(0);
    const MaterialVariant::Pass& b = *v->pass(1);
    EXPECT_EQ(v->vertex_cbuffer_count(a), 3u);
    EXPECT_EQ(v->fragment_cbuffer_count(a), 4u);
    ASSERT_EQ(a.vglobal.count, 1u);
    ASSERT_EQ(a.fshared.count, 1u);
    EXPECT_EQ(a.vglobal.entry[0].slot, 0u);
    EXPECT_EQ(a.fshared.entry[0].slot, 1u);
    EXPECT_NE(a.vglobal.entry[0].buf, b.vglobal.entry[0].buf);
    // Shared buffers start with the stored values.
    EXPECT_EQ(buffer_floats(a.vshared.entry[0].buf, 0, 1), (std::vector<f32>{1, 2, 3, 4}));
    EXPECT_EQ(buffer_floats(b.fshared.entry[0].buf, 0, 1), (std::vector<f32>{0.25f, 0, 0, 0}));

    rhi::Packet p1, p2;
    const u32 pool_before = rhi::render_stat_value(rhi::statConstBufferCount);
    v->fill_packet(a, p1);
    v->fill_packet(a, p2);
    // Each packet adds three Unique buffers, one in the vertex stage and two in the fragment stage
    // (Tint with Gloss, and the array), so two packets add 6.
    EXPECT_EQ(const_buffers(), before + 8 + 6);
    // The packets' own buffers are per-draw blocks: no const buffer of the pool, no device buffer.
    EXPECT_EQ(rhi::render_stat_value(rhi::statConstBufferCount), pool_before);
    EXPECT_EQ(rhi::handle_kind(p1.fragment_const_buffers[2]), u32(rhi::kindDrawConstBuffer));
    EXPECT_EQ(p1.pipeline_state, a.pipeline_state);
    EXPECT_EQ(p1.vertex_const_buffer_count, 3u);
    EXPECT_EQ(p1.fragment_const_buffer_count, 4u);
    // Global and Shared slots of a packet refer to the pass's own buffers, so both packets carry
    // the same handle there. Only the Unique slots differ between packets.
    EXPECT_EQ(p1.vertex_const_buffers[0], a.vglobal.entry[0].buf);
    EXPECT_EQ(p1.fragment_const_buffers[1], a.fshared.entry[0].buf);
    EXPECT_EQ(p2.fragment_const_buffers[1], a.fshared.entry[0].buf);
    EXPECT_NE(p1.fragment_const_buffers[2], p2.fragment_const_buffers[2]);
    EXPECT_EQ(p1.flags & rhi::packetWireframe, 0u);
    rhi::Packet pb;
    v->fill_packet(b, pb);
    EXPECT_NE(pb.flags & rhi::packetWireframe, 0u);

    v->release_packet(a, p1);
    v->release_packet(a, p2);
    v->release_packet(b, pb);
    EXPECT_EQ(const_buffers(), before + 8);
    // Release invalidates the packet's own Unique handles but leaves the handles of the pass's
    // buffers in place. Those buffers belong to the pass and must still exist afterwards.
    EXPECT_EQ(p1.fragment_const_buffers[2], rhi::InvalidHandle);
    EXPECT_EQ(p1.fragment_const_buffers[1], a.fshared.entry[0].buf);
    EXPECT_NE(rhi::const_buffer(a.fshared.entry[0].buf), nullptr);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(MaterialVariantTest, unique_parameters_go_into_the_packet_and_upload_resets_them)
{
    Material* m = scoped("var.param", "ParamK", false);
    MaterialVariant* v = m->get_variant(nullptr, 0);
    ASSERT_NE(v, nullptr);
    const MaterialVariant::Pass& pass = *v->pass(0);
    rhi::Packet p;
    v->fill_packet(pass, p);
    // Upload writes the declared values into the packet's Unique buffers, giving a known state
    // before single parameters are changed.
    v->upload(pass, p);
    // The handles are read once and used to the end of the test, as set_param and upload write
    // into the same buffers.
    const rhi::Handle vu = p.vertex_const_buffers[2], fu = p.fragment_const_buffers[2];
    EXPECT_EQ(buffer_floats(fu, 0, 1), (std::vector<f32>{0, 0, 0.5f, 1}));

    const f32 red[4] = {1, 0, 0, 1};
    EXPECT_TRUE(v->set_param(pass, "Tint", red, p)); // both stages
    EXPECT_EQ(buffer_floats(vu, 0, 1), (std::vector<f32>{1, 0, 0, 1}));
    EXPECT_EQ(buffer_floats(fu, 0, 1), (std::vector<f32>{1, 0, 0, 1}));
    const f32 gloss = 2.0f;
    // The vertex stage has no Gloss, yet the answer is true: one stage that has the parameter is
    // enough. A name that neither stage has answers false without an assert.
    EXPECT_TRUE(v->set_param(pass, "Gloss", &gloss, p)); // fragment only
    EXPECT_EQ(buffer_floats(fu, 1, 1)[0], 2.0f);
    EXPECT_FALSE(v->set_param(pass, "Nowhere", red, p));
    EXPECT_TRUE(asserts.expressions.empty());

    // A second upload puts the declared values back over what set_param wrote, so parameters for a
    // draw have to be set after the upload and not before it.
    v->upload(pass, p);
    EXPECT_EQ(buffer_floats(vu, 0, 1), (std::vector<f32>{0, 0, 0, 1}));
    EXPECT_EQ(buffer_floats(fu, 0, 1), (std::vector<f32>{0, 0, 0.5f, 1}));
    EXPECT_EQ(buffer_floats(fu, 1, 1)[0], 0.5f);
    v->release_packet(pass, p);
}

// A property of another scope used to count as written: the stage now answers false.
TEST_F(MaterialVariantTest, set_param_of_a_shared_property_writes_nothing_and_answers_false)
{
    Material* m = scoped("var.notunique", "NotUniqueK", false);
    MaterialVariant* v = m->get_variant(nullptr, 0);
    ASSERT_NE(v, nullptr);
    const MaterialVariant::Pass& pass = *v->pass(0);
    rhi::Packet p;
    v->fill_packet(pass, p);
    const f32 value[4] = {9, 9, 9, 9};
    forget();
    // Base exists but lives in a Shared buffer that other packets of the pass refer to as well.
    // The scope assert fires, the answer is false and the shared value stays as it was.
    EXPECT_FALSE(v->set_param(pass, "Base", value, p));
    EXPECT_TRUE(asserts.saw("p->scope == rhi::ShaderProp::scopeUnique"));
    EXPECT_TRUE(logged('p', "uid.c_str() = "));
    EXPECT_EQ(buffer_floats(pass.fshared.entry[0].buf, 0, 1), (std::vector<f32>{0.25f, 0, 0, 0}));
    v->release_packet(pass, p);
}

// Upload wrote whole registers of an array from its 16 stored floats, past them for an array
// over more than 4 registers; arrays are now left to their users, and set_param writes all of one.
TEST_F(MaterialVariantTest, upload_leaves_array_properties_alone)
{
    Material* m = scoped("var.array", "ArrayK", false);
    MaterialVariant* v = m->get_variant(nullptr, 0);
    ASSERT_NE(v, nullptr);
    const MaterialVariant::Pass& pass = *v->pass(0);
    rhi::Packet p;
    v->fill_packet(pass, p);
    u32 n = 0;
    const rhi::ShaderProp* props = v->fragment_properties(pass, n);
    const rhi::ShaderProp* arr = nullptr;
    // The array is looked up by name so that its buffer slot and first register come from the
    // program's own reflection instead of being fixed in the test.
    for (u32 i = 0; i < n; ++i)
        if (props[i].name == ShortName("Arr"))
            arr = &props[i];
    ASSERT_NE(arr, nullptr);
    ASSERT_TRUE(arr->big_array);
    // For Arr[8] comp holds the number of elements, 8. Each element is one register of 4 floats,
    // hence the 32 floats used below.
    ASSERT_EQ(arr->comp, 8u);
    const rhi::Handle fu = p.fragment_const_buffers[arr->buffer];
    std::vector<f32> pattern(32);
    for (u32 i = 0; i < 32; ++i)
        pattern[i] = f32(100 + i);
    // The pattern, 100 to 131, goes directly into the buffer without set_param, so any write that
    // upload made to the array would show as a changed float.
    ASSERT_TRUE(rhi::update_const_buffer(fu, arr->reg, 8, pattern.data()));
    v->upload(pass, p);
    EXPECT_EQ(buffer_floats(fu, arr->reg, 8), pattern);
    EXPECT_EQ(buffer_floats(p.fragment_const_buffers[2], 0, 1), (std::vector<f32>{0, 0, 0.5f, 1})); // Tint reset

    std::vector<f32> values(32, 7.0f);
    // All 8 registers are copied from the pointer, so a caller of set_param must supply the full
    // 32 floats for this array.
    EXPECT_TRUE(v->set_param(pass, "Arr", values.data(), p));
    EXPECT_EQ(buffer_floats(fu, arr->reg, 8), values);
    v->release_packet(pass, p);
}

TEST_F(MaterialVariantTest, global_parameters_reach_every_pass_that_has_them)
{
    const std::string vs = source("glob.vs.fx", scoped_vs("GlobK")), fs = source("glob.fs.fx", scoped_fs("GlobK"));
    const std::string pvs = source("globp.vs.fx", kMaterialQuadVs), pfs = source("globp.fs.fx", kPlainFs);
    Material* both = make_material("var.glob.both", {{"a", vs, fs}, {"b", vs, fs}}, {});
    Material* lacking = make_material("var.glob.lacking", {{"a", vs, fs}, {"plain", pvs, pfs}}, {});
    MaterialVariant* vb = both->get_variant(nullptr, 0);
    MaterialVariant* vl = lacking->get_variant(nullptr, 0);
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(vl, nullptr);

    const f32 k[4] = {0.5f, 0.25f, 0.125f, 1};
    EXPECT_TRUE(vb->set_global_param(ShortName("GlobK").id(), k));
    // One pass lacks it: false, yet the pass that has it is written, in both stages.
    const f32 k2[4] = {2, 3, 4, 5};
    // The answer tells whether every pass of the variant has the parameter, not whether anything
    // was written: false here still means that pass "a" changed.
    EXPECT_FALSE(vl->set_global_param(ShortName("GlobK").id(), k2));
    EXPECT_EQ(buffer_floats(vl->pass(0)->vglobal.entry[0].buf, 0, 1), (std::vector<f32>{2, 3, 4, 5}));
    EXPECT_EQ(buffer_floats(vl->pass(0)->fglobal.entry[0].buf, 0, 1), (std::vector<f32>{2, 3, 4, 5}));
    // The other material keeps its earlier value, as a write through a variant touches only that
    // variant's own buffers.
    EXPECT_EQ(buffer_floats(vb->pass(1)->fglobal.entry[0].buf, 0, 1), (std::vector<f32>{0.5f, 0.25f, 0.125f, 1}));

    // Through the table: every material at once; true because one variant has it everywhere.
    const f32 k3[4] = {6, 7, 8, 9};
    // The answers of the variants are combined differently from those of the passes: one variant
    // with the parameter in all its passes is enough for true, although "var.glob.lacking" would
    // answer false by itself.
    EXPECT_TRUE(Material::set_global_param("GlobK", k3));
    EXPECT_EQ(buffer_floats(vb->pass(1)->vglobal.entry[0].buf, 0, 1), (std::vector<f32>{6, 7, 8, 9}));
    EXPECT_EQ(buffer_floats(vl->pass(0)->fglobal.entry[0].buf, 0, 1), (std::vector<f32>{6, 7, 8, 9}));
    // Names that are no Global parameter anywhere.
    EXPECT_FALSE(Material::set_global_param("NoSuchGlobal", k3));
    EXPECT_FALSE(Material::set_global_param("View", k3)); // a Shared one
    EXPECT_EQ(buffer_floats(vb->pass(0)->vshared.entry[0].buf, 0, 1), (std::vector<f32>{1, 2, 3, 4}));
}

// A Global constant reads its declared value (zero where none is declared) until a frame sets it:
// the shadow constants, which a frame without shadows never sets, are read by the mesh's passes.
// The tests' seam of an unset constant leaves them out.
TEST_F(MaterialVariantTest, global_constants_start_with_their_declared_values)
{
    // DeclK has a declared value and DeclM has none, so the two cover both ways in which a Global
    // gets its first value.
    const std::string vs = source(
        "decl.vs.fx", "[global] property float4 DeclK = float4(0.5, 0.25, 0, 1);\n"
                      "[global] property float4x4 DeclM;\n"
                      "vertex_in { float2 pos : POSITION; };\n"
                      "vertex_out { float4 pos : SV_POSITION; };\n"
                      "vertex_out main(vertex_in i) { vertex_out o; o.pos = mul(DeclM, float4(i.pos, 0.5, 1.0)) + "
                      "DeclK; return o; }\n");
    const std::string fs = source("decl.fs.fx", kPlainFs);
    // Reads a property's registers from the Global buffer of the vertex stage: four registers, 16
    // floats, for the matrix and one for the vector. A name that is not found gives an empty
    // vector, which equals none of the expected values.
    auto values = [&](MaterialVariant& v, const char* name) {
        u32 n = 0;
        const rhi::ShaderProp* props = v.vertex_properties(*v.pass(0), n);
        for (u32 i = 0; i < n; ++i)
            if (props[i].name == ShortName(name))
                return buffer_floats(v.pass(0)->vglobal.entry[0].buf, props[i].reg, props[i].type == 4 ? 4 : 1);
        return std::vector<f32>{};
    };
    MaterialVariant* v = make_material("var.decl", {{"main", vs, fs}}, {})->get_variant(nullptr, 0);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->pass(0)->vglobal.count, 1u);
    EXPECT_EQ(values(*v, "DeclK"), (std::vector<f32>{0.5f, 0.25f, 0, 1}));
    EXPECT_EQ(values(*v, "DeclM"), std::vector<f32>(16, 0.0f));

    // The switch must be on while the variant is built, since that is when its buffers get their
    // first values. It goes off again before the ASSERT, so a failed build can't leave it on for
    // later tests.
    rhi::leave_const_buffers_unset(true);
    MaterialVariant* unset = make_material("var.decl.unset", {{"main", vs, fs}}, {})->get_variant(nullptr, 0);
    rhi::leave_const_buffers_unset(false);
    ASSERT_NE(unset, nullptr);
    EXPECT_NE(values(*unset, "DeclK"), (std::vector<f32>{0.5f, 0.25f, 0, 1}));
    EXPECT_NE(values(*unset, "DeclM"), std::vector<f32>(16, 0.0f));
}

// The table's writes follow the materials and variants that come after an earlier write.
TEST_F(MaterialVariantTest, global_parameters_reach_materials_and_variants_made_after_a_write)
{
    const std::string vs = source("late.vs.fx", scoped_vs("GlobLate")),
                      fs = source("late.fs.fx", scoped_fs("GlobLate"));
    const std::string pvs = source("latep.vs.fx", kMaterialQuadVs), pfs = source("latep.fs.fx", kPlainFs);
    const f32 k1[4] = {1, 1, 1, 1};
    // No material has this name yet, so the answer is false. The early write matters: if the table
    // kept that result for the name, the writes further down would miss the variants made since.
    EXPECT_FALSE(Material::set_global_param("GlobLate", k1));
    Material* first = make_material("var.late.first", {{"a", vs, fs}, {"b", vs, fs}}, {});
    // A material alone has nothing to write to, because the buffers belong to the passes of its
    // variants.
    EXPECT_FALSE(Material::set_global_param("GlobLate", k1)) << "no variant yet";
    MaterialVariant* v1 = first->get_variant(nullptr, 0);
    ASSERT_NE(v1, nullptr);
    const f32 k2[4] = {2, 4, 6, 8};
    EXPECT_TRUE(Material::set_global_param("GlobLate", k2));
    EXPECT_EQ(buffer_floats(v1->pass(1)->fglobal.entry[0].buf, 0, 1), (std::vector<f32>{2, 4, 6, 8}));

    // The parameter is only in the second pass here, so the variant is reached by the table's
    // write even though its first pass lacks it. The true answer comes from v1, which has it in
    // both passes.
    Material* second = make_material("var.late.second", {{"plain", pvs, pfs}, {"a", vs, fs}}, {});
    MaterialVariant* v2 = second->get_variant(nullptr, 0);
    ASSERT_NE(v2, nullptr);
    const f32 k3[4] = {3, 5, 7, 9};
    EXPECT_TRUE(Material::set_global_param("GlobLate", k3));
    EXPECT_EQ(buffer_floats(v1->pass(0)->vglobal.entry[0].buf, 0, 1), (std::vector<f32>{3, 5, 7, 9}));
    EXPECT_EQ(buffer_floats(v2->pass(1)->vglobal.entry[0].buf, 0, 1), (std::vector<f32>{3, 5, 7, 9}));
    EXPECT_EQ(buffer_floats(v2->pass(1)->fglobal.entry[0].buf, 0, 1), (std::vector<f32>{3, 5, 7, 9}));
}

TEST_F(MaterialVariantTest, variant_parameters_go_into_the_shared_buffers_of_every_pass)
{
    const std::string vs = source("vp.vs.fx", scoped_vs("VpK")), fs = source("vp.fs.fx", scoped_fs("VpK"));
    const std::string pvs = source("vpp.vs.fx", kMaterialQuadVs), pfs = source("vpp.fs.fx", kPlainFs);
    Material* m = make_material("var.vparam", {{"a", vs, fs}, {"b", vs, fs}}, {});
    MaterialVariant* v = m->get_variant(nullptr, 0);
    ASSERT_NE(v, nullptr);
    const f32 view[4] = {5, 6, 7, 8};
    // View is declared in the vertex stage only. As with set_param, a pass counts as having the
    // parameter when one of its stages does.
    EXPECT_TRUE(v->set_variant_param("View", view));
    EXPECT_EQ(buffer_floats(v->pass(0)->vshared.entry[0].buf, 0, 1), (std::vector<f32>{5, 6, 7, 8}));
    EXPECT_EQ(buffer_floats(v->pass(1)->vshared.entry[0].buf, 0, 1), (std::vector<f32>{5, 6, 7, 8}));
    EXPECT_FALSE(v->set_variant_param("Tint", view)); // Unique
    EXPECT_FALSE(v->set_variant_param("VpK", view));  // Global

    Material* half = make_material("var.vparam.half", {{"a", vs, fs}, {"plain", pvs, pfs}}, {});
    MaterialVariant* h = half->get_variant(nullptr, 0);
    ASSERT_NE(h, nullptr);
    // The plain pass has no Base, so the answer is false, yet the pass that has it is written,
    // just as with global parameters.
    EXPECT_FALSE(h->set_variant_param("Base", view));
    EXPECT_EQ(buffer_floats(h->pass(0)->fshared.entry[0].buf, 0, 1), (std::vector<f32>{5, 6, 7, 8}));
}

TEST(MaterialHandle, a_handle_is_valid_by_its_type_code_alone)
{
    const u32 codes[] = {11, 12, 22, 23, 31, 41, 42, 43, 51, 52, 61, 62};
    // The type code sits in the top byte: code 11 gives 0x0B000123. The low bits are arbitrary and
    // need not name a live object, so a true answer says nothing about whether the resource
    // exists.
    for (u32 c : codes)
        EXPECT_TRUE(rhi::IsValidHandle(c << 24 | 0x123u)) << c;
    EXPECT_FALSE(rhi::IsValidHandle(rhi::InvalidHandle));
    // Code 24 directly follows the accepted 23 and is still refused, so the check goes by the
    // individual codes and not by a range. Zero is refused too, which makes a zeroed handle
    // invalid.
    EXPECT_FALSE(rhi::IsValidHandle(24u << 24));
    EXPECT_FALSE(rhi::IsValidHandle(0));
}

TEST(MaterialHandle, a_layout_interns_under_its_registered_id)
{
    rhi::VertexLayout a, b;
    a.add_element(rhi::VertexLayout::Position, 0, rhi::VertexLayout::Float, 3);
    b.add_element(rhi::VertexLayout::Position, 0, rhi::VertexLayout::Float, 3);
    // Interning goes by content: b is a separate object with the same element and gets the same
    // id, as does registering a afterwards.
    const u32 id = rhi::VertexLayout::intern(a);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(rhi::VertexLayout::intern(b), id);
    EXPECT_EQ(rhi::VertexLayout::register_layout(a), id);
    // Changing b after it was interned gives it a new id and leaves the registered layout alone,
    // which still equals a at the end.
    b.add_element(rhi::VertexLayout::TexCoord, 1, rhi::VertexLayout::Float, 2);
    EXPECT_NE(rhi::VertexLayout::intern(b), id);
    EXPECT_TRUE(rhi::VertexLayout::find_registered(id)->equals(a));
}

} // namespace
} // namespace tarnel::test
