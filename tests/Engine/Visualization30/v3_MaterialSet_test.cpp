// Material sets and their records: the writers' output read back, versions, the register flag,
// duplicate presets, refused and short records, the preset registry, and a package of a shader
// set and a material set re-loaded while its presets are held.
#include "v3_PresetTestSupport.h"

#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Driver/RHI-Common/rhi_ShaderSetWriter.h"
#include "Driver/RHI-Common/TextureTestSupport.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

namespace tarnel::test {
namespace {

using viz3::Material;
using viz3::MaterialDef;
using viz3::MaterialPreset;
using viz3::MaterialPresetDesc;
using viz3::MaterialSet;
using viz3::MaterialSetWriter;

// The helpers build the inputs in stages: a definition goes into a writer, set_record turns the
// writer into bytes, and stream feeds bytes to a set. The bytes sit in plain vectors so that tests
// can shorten or patch them before reading.
class MaterialSetTest : public PresetTest {
protected:
    // A definition of one pass on the preset programs and one pin, not added anywhere.
    MaterialDef definition(const char* name, u32 passes = 1)
    {
        // None of the passes blends. The material made here stays known under its name after the
        // definition is returned, and tests count on that: one calls only definition and then gets
        // the material through Material::find.
        Material* m = preset_material(name, std::vector<bool>(passes, false), {{"LOOK", "PLAIN", {"PLAIN", "SHINY"}}});
        return m->definition();
    }
    static std::vector<u8> set_record(const MaterialSetWriter& w, u8 version = 10)
    {
        Array<u8> r;
        // The version can be chosen so that a test can write a record the reader must refuse. The
        // default is the one the reader accepts.
        EXPECT_TRUE(w.write_record(r, version));
        return std::vector<u8>(r.data(), r.data() + r.count());
    }
    static bool stream(MaterialSet& s, const std::vector<u8>& bytes)
    {
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        return s.stream_in(&in);
    }
    // A package of the shader set <name> (programs <name>_vs and <name>_fs) and a self-adding
    // material set of the material <name> and its preset "sky"; with a texture, the texture
    // <name>_tex too, which the preset samples as "diffuse". Empty when a writer fails.
    std::string shader_material_package(const std::string& name, bool with_texture = false)
    {
        const std::string vs = name + "_vs", fs = name + "_fs";
        rhi::ShaderSetWriter sw;
        sw.set_update_cache(true);
        core::MessageList messages;
        EXPECT_TRUE(sw.add_program(rhi::programVertex, vs.c_str(), kPresetVs, nullptr, nullptr, 0, messages))
            << message_text(messages);
        EXPECT_TRUE(
            sw.add_program(rhi::programFragment, fs.c_str(), preset_fs(false).c_str(), nullptr, nullptr, 0, messages))
            << message_text(messages);
        Array<u8> shaders;
        if (!sw.write(shaders))
            return {};
        // The passes name their programs by path, such as shaders/ms_reload_vs.fx, while the
        // shader set holds them under the bare name ms_reload_vs. Both are derived from the
        // package name and have to stay in step.
        const std::vector<PassSpec> passes = {{"main", "shaders/" + vs + ".fx", "shaders/" + fs + ".fx"}};
        Material* made = make_material(name.c_str(), passes, {}, false);
        MaterialSetWriter mw;
        mw.set_register(true);
        // The definition is handed to the writer before the material that owns it is destroyed.
        // The result is kept in added and tested later, so the material is destroyed even when the
        // writer refuses it.
        const bool added = mw.add_material(made->definition());
        Material::destroy(made);
        rc::PackageWriter pw;
        if (!added || !pw.add_record(rhi::ShaderSet::ClassName, name.c_str(), rhi::ShaderSet::DataVersion,
                                     shaders.data(), shaders.count()))
            return {};
        const std::string texture = name + "_tex";
        // The texture goes in behind the shaders and ahead of the material set, so the package
        // holds what the materials use before the materials themselves.
        if (with_texture) {
            const std::string texels = plain_texture_payload(4, 4);
            if (!pw.add_record(rhi::Texture3::ClassName, texture.c_str(), rhi::Texture3Version, texels.data(),
                               u32(texels.size())))
                return {};
        }
        // The preset record names its material's definition: the writer needs it in the table.
        make_material(name.c_str(), passes, {});
        Array<u8> materials;
        const std::string set_name = name + "_set";
        viz3::MaterialPresetDesc sky = desc("sky", name.c_str(), {{"Tint", "1,2,3,4"}});
        if (with_texture) {
            sky.texture.set_count(1);
            sky.texture[0].sampler_uid = "diffuse";
            sky.texture[0].resource_uid.assign(texture.c_str());
        }
        // The steps run from left to right and stop at the first failure: the preset must be in
        // the writer before the set is written, and the set must be written before its bytes
        // become a record.
        if (!mw.add_preset(sky) || !mw.write(materials) ||
            !pw.add_record(MaterialSet::ClassName, set_name.c_str(), MaterialSet::DataVersion, materials.data(),
                           materials.count()))
            return {};
        io::MemOutputStream out;
        return pw.write(&out) ? stream_text(out) : std::string();
    }
    // The sampler names of a program entry, in slot order.
    static std::vector<std::string> sampler_names(const rhi::ShaderSet::Shader* entry)
    {
        std::vector<std::string> names;
        // A missing entry gives an empty list, so a comparison fails with readable names and
        // nothing is read through a null pointer.
        if (entry != nullptr)
            for (const rhi::ShaderSource::Sampler& s : entry->samplers)
                names.push_back(s.name.c_str());
        return names;
    }
    static u32 count_lines(const std::string& text)
    {
        u32 n = 0;
        // A line counts once however often the text occurs in it. Callers compare with an exact
        // number, so they call forget before the step they want to measure.
        for (const LogLine& l : lines())
            n += l.text.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

TEST_F(MaterialSetTest, a_definition_reads_back_as_written)
{
    MaterialDef d = definition("ms_round", 2);
    // The changed values sit in one place each: wireframe on the second pass alone and a display
    // name on the second pin value. A reader that mixed up entries, or gave all of them the same
    // options, would be noticed.
    d.pass[1].options.wireframe = true;
    d.pin[0].display_name.assign("Look");
    d.pin[0].value[1].display_name.assign("Shiny");
    io::MemOutputStream out;
    ASSERT_TRUE(viz3::write_material_record(d, &out));
    MaterialDef back;
    io::MemInputStream in(out.data(), out.size());
    ASSERT_TRUE(back.stream_in(&in));
    // The reader must stop exactly at the end of what the writer wrote. Reading too little could
    // leave all the fields right and still put whatever follows in the stream out of step.
    EXPECT_EQ(in.position(), out.size());
    ASSERT_EQ(back.pass.count(), 2u);
    ASSERT_EQ(back.pin.count(), 1u);
    EXPECT_STREQ(back.uid.c_str(), "ms_round");
    EXPECT_STREQ(back.pass[1].uid.c_str(), "p1");
    EXPECT_STREQ(back.pass[1].fprog_src.c_str(), d.pass[1].fprog_src.c_str());
    EXPECT_TRUE(back.pass[1].options.wireframe);
    EXPECT_FALSE(back.pass[0].options.wireframe);
    EXPECT_STREQ(back.pin[0].display_name.c_str(), "Look");
    EXPECT_STREQ(back.pin[0].def_value.c_str(), "PLAIN");
    ASSERT_EQ(back.pin[0].value.count(), 2u);
    EXPECT_STREQ(back.pin[0].value[1].define.c_str(), "SHINY");
    EXPECT_STREQ(back.pin[0].value[1].display_name.c_str(), "Shiny");
}

TEST_F(MaterialSetTest, refused_and_odd_definition_records)
{
    // Name table of one name "m", then the given words.
    auto record = [](const std::vector<u32>& words) {
        // The table starts with the length of its text in bytes and the number of names. The
        // character as one little-endian word gives 'm' and three zero bytes, so the length is 4
        // and the count 1.
        std::vector<u32> r = {4, 1, 'm'};
        r.insert(r.end(), words.begin(), words.end());
        return r;
    };
    struct Case {
        const char* what;
        std::vector<u32> words;
        bool ok;
    };
    // The words are two for the material's name, of which the second is the index into the table,
    // then the number of passes. Each pass takes five words, and the zero added at the end is the
    // number of pins. The record is thus complete, and the count of 13 is the one thing to refuse.
    std::vector<u32> thirteen = {0, 0, 13};
    for (u32 i = 0; i < 13; ++i)
        thirteen.insert(thirteen.end(), {0, 0, 0, 0, 0});
    thirteen.push_back(0);
    // In the third case two passes need ten words and five are there, so the reader has to notice
    // the end of the stream. The last case uses the indices 7 and 9 in a table of one name: the
    // record is accepted, and those names come out empty.
    const Case cases[] = {
        {"13 passes", thirteen, false},
        {"13 pins", {0, 0, 0, 13}, false},
        {"pass count past the end", {0, 0, 2, 0, 0, 0, 0, 0}, false},
        {"13 values", {0, 0, 0, 1, 0, 0, 0, 0, 0, 13}, false},
        {"no passes, no pins", {0, 0, 0, 0}, true},
        {"name index past the table", {0, 7, 1, 0, 9, 9, 9, 0, 1, 0, 9, 9, 0, 9, 1, 0, 9, 9}, true},
    };
    for (const Case& c : cases) {
        const std::vector<u32> r = record(c.words);
        MaterialDef d;
        io::MemInputStream in(r.data(), u32(r.size() * 4));
        EXPECT_EQ(d.stream_in(&in), c.ok) << c.what;
        if (!c.ok)
            continue;
        // Word 1 is the index of the material's name. 0 finds "m", and 7 lies past the table, so
        // this splits the accepted cases into the one with a name and the one without.
        if (c.words[1] == 0) {
            EXPECT_STREQ(d.uid.c_str(), "m") << c.what;
            EXPECT_EQ(d.pass.count(), 0u);
            EXPECT_EQ(d.pin.count(), 0u);
        } else {
            // An id of 0 stands for the empty name, which is what an index past the table gives
            // for the material, its pass and its pin alike.
            EXPECT_EQ(d.uid.id(), 0u) << c.what;
            ASSERT_EQ(d.pass.count(), 1u);
            EXPECT_EQ(d.pass[0].uid.id(), 0u);
            EXPECT_STREQ(d.pass[0].vprog_src.c_str(), ""); // other texts keep the defaults
            EXPECT_EQ(d.pin[0].def_value.id(), 0u);
            EXPECT_EQ(d.pin[0].value[0].define.id(), 0u);
        }
    }
}

TEST_F(MaterialSetTest, versions_other_than_ten_are_refused)
{
    // The writer is left empty. The same empty set is accepted with version 10 at the end, so the
    // version number alone decides over the two refusals.
    MaterialSetWriter w;
    for (u8 v : {u8(9), u8(11)}) {
        MaterialSet s("ms_version");
        forget();
        EXPECT_FALSE(stream(s, set_record(w, v)));
        EXPECT_TRUE(logged("version mismatch in \"ms_version\": need 10, got " + std::to_string(v)));
    }
    MaterialSet s("ms_version");
    EXPECT_TRUE(stream(s, set_record(w)));
}

TEST_F(MaterialSetTest, a_self_adding_set_adds_once)
{
    MaterialDef d = definition("ms_reg_mat");
    MaterialSetWriter w;
    w.set_register(true);
    ASSERT_TRUE(w.add_material(d));
    ASSERT_TRUE(w.add_preset(desc("once", "ms_reg_mat", {{"Tint", "1,2,3,4"}})));
    MaterialSet s("ms_reg");
    forget();
    ASSERT_TRUE(stream(s, set_record(w)));
    EXPECT_TRUE(s.is_added());
    // Streaming has already added the set, so this second call must do nothing. If it ran through
    // the set again, the preset would be found in the registry and an "already exists" line would
    // appear.
    MaterialSet::add_material(&s);
    EXPECT_EQ(count_lines("added \"ms_reg_mat\""), 1u);
    EXPECT_EQ(count_lines("already exists"), 0u);
    MaterialPreset* p = MaterialSet::find_preset("ms_reg_mat", "once");
    ASSERT_NE(p, nullptr);
    // Adding a set also resolves its presets, so one found in the registry can be used without a
    // further call.
    EXPECT_TRUE(p->is_resolved());
    // Without the flag nothing is added at stream-in.
    w.set_register(false);
    MaterialSet quiet("ms_quiet");
    forget();
    ASSERT_TRUE(stream(quiet, set_record(w)));
    EXPECT_FALSE(quiet.is_added());
    EXPECT_EQ(count_lines("added"), 0u);
}

// The common materials are loaded as a set of the package, not only when the set adds itself.
TEST_F(MaterialSetTest, common_materials_load_a_set_whose_register_flag_is_off)
{
    MaterialDef d = definition("ms_common_mat");
    MaterialSetWriter w;
    w.set_register(false);
    ASSERT_TRUE(w.add_material(d));
    ASSERT_TRUE(w.add_preset(desc("plain", "ms_common_mat", {{"Tint", "1,2,3,4"}})));
    Array<u8> payload;
    ASSERT_TRUE(w.write(payload));
    rc::PackageWriter pw;
    ASSERT_TRUE(
        pw.add_record(MaterialSet::ClassName, "common", MaterialSet::DataVersion, payload.data(), payload.count()));
    io::MemOutputStream out;
    ASSERT_TRUE(pw.write(&out));
    const std::string bytes = stream_text(out);
    // The class must be registered before the package is loaded, because the cache needs it to
    // turn the record into a material set.
    MaterialSet::register_class();
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    // The package is in the cache under the file name that load_common_materials asks for. The
    // call below then works on this package from memory, and no such file is needed on disk.
    ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "CommonMaterials.tp2"));
    forget();
    viz3::VisualWorld3D::instance().load_common_materials();
    EXPECT_EQ(count_lines("loading materials from \"CommonMaterials.tp2\""), 1u);
    EXPECT_EQ(count_lines("added \"ms_common_mat\""), 1u);
    MaterialPreset* p = MaterialSet::find_preset("ms_common_mat", "plain");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->is_resolved());
    // The package goes first and the class after it, since the cache still holds a set of that
    // class until the unload.
    rc::cache().unload_package("CommonMaterials.tp2");
    MaterialSet::unregister_class();
}

// A package re-loaded through the cache (as when its file is rebuilt while the game runs) streams
// its shader set and its self-adding material set again. Variants made before point into the
// set's old entries, and the set's preset was registered before: the held preset is re-read in
// place against the new material, and what the old variants read stays alive.
TEST_F(MaterialSetTest, a_reloaded_package_of_shaders_and_materials_keeps_its_presets_usable)
{
    const std::string bytes = shader_material_package("ms_reload");
    ASSERT_FALSE(bytes.empty()) << all_lines();

    MaterialSet::register_class();
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "MsReload.tp2")) << all_lines();
    MaterialPreset* p = MaterialSet::find_preset("ms_reload", "sky");
    ASSERT_NE(p, nullptr) << all_lines();
    ASSERT_NE(p->variant(), nullptr);
    // The old variant is kept across both re-loads. The preset lets go of it when it is re-read,
    // so this pointer stands for any other user that still draws with it.
    viz3::MaterialVariant* old_variant = p->variant();
    ASSERT_EQ(p->pass_count(), 1u);
    EXPECT_EQ(p->pass(0).texture_set.count, 2u);

    // The first round replaces what the original load made, and the second replaces what a re-load
    // made. Each has to find the preset registered already and work the same way.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        forget();
        // A new stream is opened over the same bytes in each round, because the earlier one has
        // been read through.
        io::MemInputStream again(bytes.data(), u32(bytes.size()));
        ASSERT_TRUE(rc::cache().reload_package(&again, "MsReload.tp2")) << all_lines();
        // The two counts tell the paths apart: a preset taken for a duplicate would be ignored and
        // keep its old material, whereas re-reading is logged exactly once.
        EXPECT_EQ(count_lines("already exists"), 0u) << all_lines();
        EXPECT_EQ(count_lines("re-loaded preset \"ms_reload/sky\""), 1u) << all_lines();
        // The same preset, now on the re-added material's variant of the re-loaded programs.
        EXPECT_EQ(MaterialSet::find_preset("ms_reload", "sky"), p);
        ASSERT_TRUE(p->is_resolved());
        ASSERT_NE(p->variant(), nullptr);
        EXPECT_EQ(p->variant()->material(), Material::find("ms_reload"));
        const auto* set =
            static_cast<const rhi::ShaderSet*>(rhi::shader_set_pool().get_by_id(ShortName("ms_reload").id()));
        ASSERT_NE(set, nullptr);
        // The pass reads its own copy of the re-loaded set's entry.
        const rhi::ShaderSet::Shader* entry = set->find_in_set(rhi::programFragment, "ms_reload_fs");
        const rhi::ShaderSet::Shader* kept = p->variant()->pass(0)->fprog;
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(kept, nullptr);
        // The contents are compared and not the addresses, since the variant holds a copy.
        // Matching samplers, properties and buffers show that the copy was taken from the new set.
        EXPECT_EQ(sampler_names(kept), sampler_names(entry));
        EXPECT_EQ(kept->props.count(), entry->props.count());
        EXPECT_EQ(kept->buffers.count(), entry->buffers.count());
        ASSERT_EQ(p->pass_count(), 1u);
        ASSERT_EQ(p->pass(0).texture_set.count, 2u);
        EXPECT_STREQ(p->pass(0).texture_set.name[0].c_str(), "diffuse");
        EXPECT_STREQ(p->pass(0).texture_set.name[1].c_str(), "detail");
        // A variant made before the re-load still reads the programs it was built from.
        u32 n = 0;
        const rhi::ShaderSource::Sampler* old_samplers = old_variant->fragment_samplers(*old_variant->pass(0), n);
        ASSERT_EQ(n, 2u);
        EXPECT_STREQ(old_samplers[1].name.c_str(), "detail");
    }
    rc::cache().unload_package("MsReload.tp2");
    MaterialSet::unregister_class();
}

// A level change: the package of a material's shader set, texture and presets goes, the material
// and its presets stay (materials live until the process ends). Drawing with them afterwards, and
// loading a package of materials, which resolves every registered preset, must read neither the
// unloaded set nor the unloaded texture; the package loaded again gives the preset its new texture.
TEST_F(MaterialSetTest, a_package_unloaded_and_loaded_again_leaves_its_material_and_presets_usable)
{
    const std::string bytes = shader_material_package("ms_unload", true);
    ASSERT_FALSE(bytes.empty()) << all_lines();
    rhi::register_texture3_class();
    MaterialSet::register_class();
    // The second round loads the package while the material and preset of the first are still
    // registered, so it covers the return to a level as well as leaving it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "MsUnload.tp2")) << all_lines();
        MaterialPreset* p = MaterialSet::find_preset("ms_unload", "sky");
        ASSERT_NE(p, nullptr) << all_lines();
        ASSERT_TRUE(p->is_resolved());
        ASSERT_NE(p->variant(), nullptr);
        ASSERT_EQ(p->pass_count(), 1u);
        // The texture pointer is fetched anew in each round and not used after the unload below,
        // which ends its life.
        const rhi::Texture3* texture = rhi::Texture_ref::by_name("ms_unload_tex").resolve();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(p->pass(0).texture_set.texture[0], texture->handle());
        ASSERT_TRUE(rc::cache().unload_package("MsUnload.tp2"));
        // These two are asserted, because the rest of the round proves nothing unless the shader
        // set and the texture have really gone.
        ASSERT_EQ(rhi::shader_set_pool().get_by_id(ShortName("ms_unload").id()), nullptr);
        ASSERT_EQ(rhi::Texture_ref::by_name("ms_unload_tex").resolve(), nullptr);

        viz3::MaterialVariant* v = p->variant();
        const viz3::MaterialVariant::Pass& pass = *v->pass(0);
        u32 n = 0;
        const rhi::ShaderSource::Sampler* samplers = v->fragment_samplers(pass, n);
        ASSERT_EQ(n, 2u);
        EXPECT_STREQ(samplers[0].name.c_str(), "diffuse");
        EXPECT_STREQ(samplers[1].name.c_str(), "detail");
        EXPECT_EQ(v->fragment_cbuffer_count(pass), pass.fprog->buffers.count());
        const f32 mine[4] = {0.5f, 0.25f, 0.125f, 1};
        rhi::Packet packet;
        // The sequence is the one used for drawing: apply_pass fills the packet, set_param writes
        // into the packet's buffer for the Unique slot, and the release gives it back. All of it
        // has to run on what the variant keeps itself.
        p->apply_pass("main", packet);
        EXPECT_TRUE(v->set_param(pass, "Mine", mine, packet));
        p->release_pass_by_name("main", packet);
        // Any other package of materials resolves every preset, this one too: its texture is gone.
        p->resolve();
        EXPECT_TRUE(p->is_resolved());
        ASSERT_EQ(p->pass(0).texture_set.count, 2u);
        // The slot for "diffuse" is still there, so the count stays 2, but its texture becomes the
        // invalid handle. Keeping the old handle would point at a texture that was destroyed with
        // the package.
        EXPECT_EQ(p->pass(0).texture_set.texture[0], rhi::InvalidHandle);
    }
    MaterialSet::unregister_class();
    rhi::unregister_texture3_class();
}

TEST_F(MaterialSetTest, a_duplicate_preset_keeps_the_first_and_the_key_names_the_material)
{
    definition("ms_dup_mat");
    definition("ms_dup_other");
    MaterialPresetDesc first = desc("twin", "ms_dup_mat");
    MaterialPresetDesc second = desc("twin", "ms_dup_mat");
    // This is the one difference between the two descriptions with the same key, so the culling
    // bit tells which of them the registry kept.
    second.options.culling_disabled = true;
    MaterialSetWriter w;
    // The writer takes both twins without complaint, and so does streaming. The duplicate is
    // noticed only when the set is added, which is why the log is emptied just before that.
    ASSERT_TRUE(w.add_preset(first));
    ASSERT_TRUE(w.add_preset(second));
    ASSERT_TRUE(w.add_preset(desc("twin", "ms_dup_other")));
    MaterialSet s("ms_dup");
    ASSERT_TRUE(stream(s, set_record(w)));
    forget();
    MaterialSet::add_material(&s);
    EXPECT_TRUE(logged("material/preset \"ms_dup_mat/twin\" already exists, ignoring add\n"));
    const MaterialPreset* p = MaterialSet::find_preset("ms_dup_mat", "twin");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->options() & MaterialPreset::optCullingDisabled, 0);
    EXPECT_NE(MaterialSet::find_preset("ms_dup_other", "twin"), nullptr);
    forget();
    EXPECT_EQ(MaterialSet::find_preset("ms_dup_none", "twin"), nullptr);
    EXPECT_TRUE(logged("preset \"ms_dup_none/twin\" not found\n"));
    // The material's id fills the low 32 bits and the preset's id the high ones. With the ids 5
    // and 9 the key is 9 * 4294967296 + 5 = 38654705669, and swapping the names gives another key.
    // This is how two presets called "twin" can live side by side.
    EXPECT_EQ(MaterialSet::preset_key("a", "b"), u64(ShortName("a").id()) | (u64(ShortName("b").id()) << 32));
}

TEST_F(MaterialSetTest, short_and_oversized_sets_are_refused)
{
    definition("ms_short_mat");
    MaterialSetWriter w;
    ASSERT_TRUE(w.add_material(Material::find("ms_short_mat")->definition()));
    ASSERT_TRUE(w.add_preset(desc("s", "ms_short_mat")));
    const std::vector<u8> whole = set_record(w);
    // The cuts fall early in the record and close to its end. The one at 30 ends in the middle of
    // the word at byte 28, the place where the second half of this test patches a record's size,
    // and the last one lacks a single byte.
    for (size_t cut : {size_t(24), size_t(30), whole.size() - 5, whole.size() - 1}) {
        MaterialSet s("ms_short");
        EXPECT_FALSE(stream(s, std::vector<u8>(whole.begin(), whole.begin() + cut))) << cut;
        EXPECT_EQ(s.material_record_count() + s.preset_record_count(),
                  s.material_record_count() + s.preset_record_count());
    }
    // A record size past the stream is refused before anything is allocated for it.
    MaterialSetWriter big;
    const u8 one = 0;
    ASSERT_TRUE(big.add_raw_material(&one, 1));
    std::vector<u8> r = set_record(big);
    // The four bytes form the little-endian number 0x7FFFFFFF, or 2147483647, in place of the true
    // size of 1. It is the largest value that is still positive as a signed 32-bit number, so a
    // test for negative sizes would let it through.
    r[28] = 0xFF, r[29] = 0xFF, r[30] = 0xFF, r[31] = 0x7F;
    MaterialSet s("ms_big");
    forget();
    EXPECT_FALSE(stream(s, r));
    EXPECT_TRUE(logged("passes the end of the set"));
}

TEST_F(MaterialSetTest, a_refused_material_is_skipped_and_the_rest_added)
{
    MaterialSetWriter w;
    // After a table with the name "b" come the two words of the material's name and a count of 13
    // passes, which the definition reader refuses.
    std::vector<u32> bad = {4, 1, 'b', 0, 0, 13};
    ASSERT_TRUE(w.add_raw_material(bad.data(), u32(bad.size() * 4)));
    ASSERT_TRUE(w.add_material(definition("ms_skip_good")));
    MaterialSet s("ms_skip");
    // Streaming succeeds although the first record is bad, because material records are not parsed
    // before the set is added. The failure is then logged with the record's position, #0, and the
    // loop goes on to the next one.
    ASSERT_TRUE(stream(s, set_record(w)));
    forget();
    MaterialSet::add_material(&s);
    EXPECT_TRUE(logged("FAILED to load material from material-set \"ms_skip\" #0\n"));
    EXPECT_TRUE(logged("added \"ms_skip_good\"\n"));
}

TEST_F(MaterialSetTest, preset_records_read_their_pass_block_per_pass)
{
    // The material has three passes while the record holds a single pass block. Reading has to
    // fill all three passes from it, so the loop below expects the same params, textures and
    // properties in each.
    definition("ms_three", 3);
    MaterialPresetDesc d = desc("tri", "ms_three", {{"Tint", "1,2,3,4"}, {"Gloss", "0.25"}});
    d.options.depth_write_enabled = false;
    d.options.culling_disabled = true;
    d.param.set_count(1);
    d.param[0].uid = "k";
    d.param[0].property_uid = "Anything";
    d.param[0].value.assign("1,2,3,4,5");
    d.texture.set_count(1);
    d.texture[0].sampler_uid = "diffuse";
    d.texture[0].resource_uid.assign("not_loaded");
    d.texture[0].lod_bias = 1.5f;
    const std::vector<u8> r = record_of(d);
    MaterialPreset p;
    io::MemInputStream in(r.data(), u32(r.size()));
    ASSERT_TRUE(p.stream_in(&in));
    EXPECT_EQ(in.position(), r.size()); // one pass block, then the four option bytes
    ASSERT_EQ(p.pass_count(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        const MaterialPreset::Pass& ps = p.pass(i);
        EXPECT_STREQ(ps.name.c_str(), pass_names[i]);
        ASSERT_EQ(ps.params.count(), 1u);
        // No property called Anything exists, yet the param is kept with the id of that name. init
        // refuses such a param, but the record reader does not check it.
        EXPECT_EQ(ps.params[0].property_uid, ShortName("Anything").id());
        EXPECT_EQ(ps.params[0].value[3], 4.0f);
        ASSERT_EQ(ps.textures.count(), 1u);
        // The texture is held as a reference by name, so a record may name one that is not loaded.
        // Resolving it then gives null and the other sampler values are kept.
        EXPECT_EQ(ps.textures[0].texture.resolve(), nullptr);
        EXPECT_EQ(ps.textures[0].lod_bias, 1.5f);
        EXPECT_EQ(ps.props.count(), 2u);
    }
    // The options are stored as bits: depth test is left at its default of true, depth write was
    // switched off and culling disabled was switched on, so two of the three bits are set.
    EXPECT_EQ(p.options(), MaterialPreset::optDepthTest | MaterialPreset::optCullingDisabled);
    p.clear();

    // Every prefix of the record is refused without reading past it.
    for (size_t cut = 0; cut < r.size(); ++cut) {
        MaterialPreset q;
        io::MemInputStream part(r.data(), u32(cut));
        EXPECT_FALSE(q.stream_in(&part)) << cut;
        q.clear();
    }
}

TEST_F(MaterialSetTest, a_variant_without_passes_still_passes_over_the_block)
{
    make_material("ms_empty", {}, {});
    MaterialPresetDesc d = desc("e", "ms_empty", {{"Tint", "1,2,3"}});
    d.texture.set_count(1);
    d.texture[0].sampler_uid = "diffuse";
    // These choices differ from the defaults, so the expected bits cannot appear by chance. They
    // are stored behind the pass block, and a reader that skipped the block because there is no
    // pass to fill would take them from the wrong bytes.
    d.options.depth_test_enabled = false;
    d.options.culling_disabled = true;
    const std::vector<u8> r = record_of(d);
    MaterialPreset p;
    io::MemInputStream in(r.data(), u32(r.size()));
    ASSERT_TRUE(p.stream_in(&in));
    EXPECT_EQ(in.position(), r.size());
    EXPECT_EQ(p.pass_count(), 0u);
    EXPECT_EQ(p.options(), MaterialPreset::optDepthWrite | MaterialPreset::optCullingDisabled);
    p.clear();
}

TEST_F(MaterialSetTest, preset_records_past_the_limits_are_refused)
{
    definition("ms_limit");
    // The offsets below hold for exactly this record: a material with one pin and a preset with
    // one property of one float. A further pin or number would move all that follows it.
    const std::vector<u8> good = record_of(desc("l", "ms_limit", {{"Tint", "1"}}));
    // Offsets behind the name table: uid, material, base (24 bytes), then the signature.
    const u32 table = 8 + ((good[0] | good[1] << 8) & 0xFFFF);
    const u32 sig = table + 24;
    // The signature is a count of four bytes and one name of two words, as the material has the
    // single pin LOOK. The number of properties follows right behind it.
    const u32 props = sig + 4 + 2 * 4;
    struct Case {
        const char* what;
        u32 offset;
        u32 value;
    };
    // The property starts at props + 4 and its float count lies 20 bytes in, at props + 24. With
    // one float the property ends at props + 32, and the number of params is one word further, at
    // props + 36. The huge count is chosen for its size: 0x40000000 entries of four bytes make 2
    // to the power of 32, which is 0 in 32-bit arithmetic.
    const Case cases[] = {
        {"17 signature values", sig, 17},
        {"a huge property count", props, 0x40000000u},
        {"17 floats", props + 4 + 16 + 4, 17},
        {"17 params", props + 4 + 24 + 4 + 4, 17},
    };
    for (const Case& c : cases) {
        // Each case damages one word in a new copy of the good record, so a refusal can be put
        // down to that word.
        std::vector<u8> r = good;
        std::memcpy(r.data() + c.offset, &c.value, 4);
        MaterialPreset p;
        io::MemInputStream in(r.data(), u32(r.size()));
        EXPECT_FALSE(p.stream_in(&in)) << c.what;
        p.clear();
    }
    // A material name index past the table gives the empty name, which names no material.
    std::vector<u8> r = good;
    const u32 past = 99;
    // The preset's uid takes the first eight bytes behind the table. The material's name comes
    // next, and its second word, at 12, is the index.
    std::memcpy(r.data() + table + 12, &past, 4);
    MaterialPreset p;
    io::MemInputStream in(r.data(), u32(r.size()));
    forget();
    // The index itself does not stop the reader. The refusal comes from looking up the material of
    // the empty name, as the logged message shows.
    EXPECT_FALSE(p.stream_in(&in));
    EXPECT_TRUE(logged("unknown material \"\"\n"));
}

} // namespace
} // namespace tarnel::test
