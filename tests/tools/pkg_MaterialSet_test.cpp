// The package builder's material route end to end: a ".mset" list of material and preset
// files becomes a "MaterialSet3" record and, through "<file>.mset:<material>", the material's
// shader set; MaterialSet::load adds both on the null device.
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"
#include "Engine/Visualization30/v3_MaterialVariant.h"
#include "tools/pkg_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace tarnel::test {
namespace {

// Packs a material, its preset and its compiled shader set from text files, loads them with
// MaterialSet::load, and checks that the definition survives unchanged and that the preset finds
// its programs. The constants form one chain: the material names m.vs and m.fs and declares the
// pin LOOK, the fragment shader branches on LOOK, and the preset selects SHINY. A fixture writes
// these files for both tests, and the second test adds broken lists and looks for the builder's
// message on each.
const char kMsetVs[] = "vertex_in { float2 pos : POSITION; float2 uv : TEXCOORD0; };\n"
                       "vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };\n"
                       "vertex_out main(vertex_in i) { vertex_out o; o.pos = float4(i.pos, 0.5, 1.0); o.uv = i.uv; "
                       "return o; }\n";
// Tint is declared in both branches with a different default, white for SHINY and black otherwise,
// so a preset can set it whichever value LOOK has.
const char kMsetFs[] = "#if LOOK == SHINY\n[shared] property float4 Tint = float4(1, 1, 1, 1);\n#else\n"
                       "[shared] property float4 Tint = float4(0, 0, 0, 1);\n#endif\n"
                       "fragment_in { float2 uv : TEXCOORD0; };\n"
                       "fragment_out { float4 color : SV_TARGET; };\n"
                       "fragment_out main(fragment_in i) { fragment_out o; o.color = Tint; return o; }\n";
// One pass and one pin with two values, which makes two combinations to compile. PLAIN has no
// display name, so the comparison also covers an empty field.
const char kMsetMaterial[] =
    "v3_Material\n{\n  uid:s = \"pkg_mat\"\n"
    "  pass\n  {\n    uid:s = \"main\"\n    vprog_src:s = \"m.vs\"\n    fprog_src:s = \"m.fs\"\n  }\n"
    "  pin\n  {\n    uid:s = \"LOOK\"\n    display_name:s = \"Look\"\n    def_value:s = \"PLAIN\"\n"
    "    value\n    {\n      define:s = \"PLAIN\"\n    }\n"
    "    value\n    {\n      define:s = \"SHINY\"\n      display_name:s = \"Shiny\"\n    }\n  }\n}\n";
// The uids tie this to the rest: material_uid must match the material's uid, the pin's value one
// of LOOK's defines, and the property a name the shader declares.
const char kMsetPreset[] =
    "v3_MaterialPreset\n{\n  uid:s = \"gold\"\n  material_uid:s = \"pkg_mat\"\n"
    "  signature\n  {\n    pin\n    {\n      uid:s = \"LOOK\"\n      value:s = \"SHINY\"\n    }\n  }\n"
    "  property\n  {\n    uid:s = \"Tint\"\n    value:s = \"#FFC000\"\n  }\n}\n";

// Every counted field of two definitions.
bool same_definition(const viz3::MaterialDef& a, const viz3::MaterialDef& b)
{
    // Compares characters, since the two definitions hold their strings separately and their
    // pointers would differ.
    auto eq = [](const char* x, const char* y) { return std::strcmp(x, y) == 0; };
    // The counts are compared first because the loops below run to a's counts and index b with the
    // same numbers.
    if (!eq(a.uid.c_str(), b.uid.c_str()) || a.pass.count() != b.pass.count() || a.pin.count() != b.pin.count())
        return false;
    for (u32 i = 0; i < a.pass.count(); ++i)
        if (!eq(a.pass[i].uid.c_str(), b.pass[i].uid.c_str()) ||
            !eq(a.pass[i].vprog_src.c_str(), b.pass[i].vprog_src.c_str()) ||
            !eq(a.pass[i].fprog_src.c_str(), b.pass[i].fprog_src.c_str()) ||
            a.pass[i].options.wireframe != b.pass[i].options.wireframe)
            return false;
    for (u32 i = 0; i < a.pin.count(); ++i) {
        const viz3::MaterialDef::Pin& x = a.pin[i];
        const viz3::MaterialDef::Pin& y = b.pin[i];
        if (!eq(x.uid.c_str(), y.uid.c_str()) || !eq(x.display_name.c_str(), y.display_name.c_str()) ||
            !eq(x.def_value.c_str(), y.def_value.c_str()) || x.value.count() != y.value.count())
            return false;
        for (u32 j = 0; j < x.value.count(); ++j)
            if (!eq(x.value[j].define.c_str(), y.value[j].define.c_str()) ||
                !eq(x.value[j].display_name.c_str(), y.value[j].display_name.c_str()))
                return false;
    }
    return true;
}

class PkgMaterialSet : public PkgMaterialTest {
protected:
    // Only the list's text varies between tests. The other four files are always written, so a
    // test can point its own list at gold.tc or at mats.mset.
    void write_sources(const std::string& mset)
    {
        write_bytes(dir / "m.vs", kMsetVs);
        write_bytes(dir / "m.fs", kMsetFs);
        write_bytes(dir / "mat.tc", kMsetMaterial);
        write_bytes(dir / "gold.tc", kMsetPreset);
        write_bytes(dir / "mats.mset", mset);
    }
};

TEST_F(PkgMaterialSet, a_list_loads_its_materials_and_presets_through_the_shader_set)
{
    write_sources("# the package's materials\nmat.tc\ngold.tc\n");
    // The part after the colon picks a material of the list by its uid, not by its file name,
    // mat.tc.
    write_bytes(dir / "pack.list", "ShaderSet pkg_mat mats.mset:pkg_mat\nMaterialSet3 mats mats.mset\n");
    ASSERT_EQ(run("build matpack.tp2 pack.list"), 0) << read_bytes(dir / "out.txt");

    rc::cache().add_search_root(dir.path.c_str());
    forget();
    viz3::MaterialSet::load("matpack");

    viz3::MaterialDef source;
    // Fields that the text does not mention, such as wireframe, need a value before
    // same_definition reads them.
    source.set_defaults();
    // The minus one leaves out the array's closing zero byte, which is not part of the text.
    io::MemInputStream in(kMsetMaterial, u32(sizeof(kMsetMaterial) - 1));
    ASSERT_TRUE(source.load_from_stream(&in));
    viz3::MaterialDef loaded;
    ASSERT_TRUE(viz3::Material::copy_definition("pkg_mat", loaded));
    EXPECT_TRUE(same_definition(loaded, source));

    viz3::MaterialPreset* p = viz3::MaterialSet::find_preset("pkg_mat", "gold");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->is_resolved());
    ASSERT_EQ(p->pass_count(), 1u);
    // The variant took its programs from the shader set.
    viz3::MaterialVariant::Pass* vp = p->variant()->find_pass("main");
    ASSERT_NE(vp, nullptr);
    EXPECT_NE(vp->vprog, nullptr);
    EXPECT_NE(vp->fprog, nullptr);
    // Both pin combinations were compiled.
    const rhi::ShaderSet* set = static_cast<const rhi::ShaderSet*>(
        rc::cache().find_resource(ShortName(rhi::ShaderSet::ClassName), HString("pkg_mat")));
    ASSERT_NE(set, nullptr);
    const viz3::Material* mat = viz3::Material::find("pkg_mat");
    for (const char* look : {"PLAIN", "SHINY"}) {
        // A signature holds one id for each pin, and this material has a single pin, so one id is
        // enough.
        const u32 sig = ShortName(look).id();
        viz3::Material::ProgramName name;
        // Program names depend on the source and the signature. Two looks with two stages make
        // four lookups, and a missing combination fails with its name.
        mat->program_name("m.fs", viz3::Signature{&sig, 1}, name);
        EXPECT_NE(set->find_in_set(rhi::programFragment, name.c_str()), nullptr) << name.c_str();
        mat->program_name("m.vs", viz3::Signature{&sig, 1}, name);
        EXPECT_NE(set->find_in_set(rhi::programVertex, name.c_str()), nullptr) << name.c_str();
    }

    // Loading again adds nothing twice.
    forget();
    viz3::MaterialSet::load("matpack");
    // A second load that added the material or preset again would show up here as an "already
    // exists" line.
    for (const LogLine& l : lines())
        EXPECT_EQ(l.text.find("already exists"), std::string::npos) << l.text;
    rc::cache().unload_package("matpack");
}

TEST_F(PkgMaterialSet, bad_lists_fail_the_build)
{
    // An empty mats.mset is what the last case needs: it asks that list for a material it does not
    // hold.
    write_sources("");
    std::string pins = "v3_Material\n{\n  uid:s = \"wide\"\n";
    // Four pins of three values give 3 * 3 * 3 * 3 = 81 combinations, above the limit of 64; three
    // pins would give 27 and pass.
    for (int k = 0; k < 4; ++k) {
        pins += "  pin\n  {\n    uid:s = \"P" + std::to_string(k) + "\"\n    def_value:s = \"A\"\n";
        for (const char* v : {"A", "B", "C"})
            pins += std::string("    value\n    {\n      define:s = \"") + v + "\"\n    }\n";
        pins += "  }\n";
    }
    pins += "}\n";
    write_bytes(dir / "wide.tc", pins);
    write_bytes(dir / "wide.mset", "wide.tc\n");
    // The preset is listed without the material it names, so it has nothing to belong to.
    write_bytes(dir / "orphan.mset", "gold.tc\n");
    write_bytes(dir / "junk.tc", "something\n{\n}\n");
    write_bytes(dir / "junk.mset", "junk.tc\n");
    struct Case {
        const char* list;
        const char* says;
    };
    const Case cases[] = {
        {"ShaderSet wide wide.mset:wide\n", "more than 64 pin combinations"},
        {"MaterialSet3 o orphan.mset\n", "is its material in the list?"},
        {"MaterialSet3 j junk.mset\n", "not \"v3_Material\" or \"v3_MaterialPreset\""},
        {"ShaderSet x mats.mset:nothing\n", "has no material \"nothing\""},
    };
    // Exit code 1 alone would not tell one refusal from another, so each case also looks for its
    // own message.
    for (const Case& c : cases) {
        write_bytes(dir / "bad.list", c.list);
        EXPECT_EQ(run("build bad.tp2 bad.list"), 1) << c.list;
        EXPECT_NE(read_bytes(dir / "out.txt").find(c.says), std::string::npos) << read_bytes(dir / "out.txt");
    }
}

} // namespace
} // namespace tarnel::test
