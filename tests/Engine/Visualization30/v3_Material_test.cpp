// Materials: the text rules of signatures and program names, the table, texture acquisition and
// the variant look-up's refusals.
#include "v3_MaterialTestSupport.h"

#include "Driver/RHI-Common/rhi_Texture3.h"

namespace tarnel::test {
namespace {

using viz3::Material;

class MaterialTable : public IoTest {};

// Two pins, so a signature for these materials holds two values in this order: LIGHT's, then
// FOG's.
const std::vector<PinSpec> kLightPins = {{"LIGHT", "PP", {"NONE", "PP"}}, {"FOG", "NONE", {"NONE", "ON"}}};

TEST_F(MaterialTable, program_names_and_signature_texts_follow_the_chosen_defines)
{
    Material* m = make_material("names.mat", {}, kLightPins, false);
    ASSERT_NE(m, nullptr);
    struct Case {
        const char* path;
        std::vector<const char*> chosen;
        const char* program;
        const char* text;
    };
    // The program name is the path without its directories (either slash, mixed or not) and
    // without its last extension, then "---" and the signature's values joined by "-". Just one
    // extension goes: "mesh.fs.fx" gives "mesh.fs", and "lit" has none to lose.
    const Case cases[] = {
        {"shaders/mesh.vsh", {"PP", "NONE"}, "mesh---PP-NONE", "PP-NONE"},
        {"shaders\\sub\\mesh.fs.fx", {"NONE", "ON"}, "mesh.fs---NONE-ON", "NONE-ON"},
        {"C:\\data/mixed\\lit", {"PP", "ON"}, "lit---PP-ON", "PP-ON"},
        // An unmatched value is left out: the name has no "-" part for it, the text no dash
        // before it (the next value keeps its own).
        {"mesh.vsh", {"BOGUS", "ON"}, "mesh---ON", "-ON"},
        {"mesh.vsh", {"PP", "BOGUS"}, "mesh---PP", "PP"},
    };
    for (const Case& c : cases) {
        const std::vector<u32> s = signature_of(c.chosen);
        Material::ProgramName name;
        m->program_name(c.path, {s.data(), u32(s.size())}, name);
        EXPECT_STREQ(name.c_str(), c.program) << c.path;
        Material::SignatureText text;
        m->signature_text({s.data(), u32(s.size())}, text);
        EXPECT_STREQ(text.c_str(), c.text) << c.path;
    }
    // With no pins nothing follows the file name, not even the "---". The empty signature comes as
    // a null pointer with a count of 0.
    Material* bare = make_material("names.bare", {}, {}, false);
    Material::ProgramName name;
    bare->program_name("shaders/mesh.vsh", {nullptr, 0}, name);
    EXPECT_STREQ(name.c_str(), "mesh");
    Material::SignatureText text;
    bare->signature_text({nullptr, 0}, text);
    EXPECT_STREQ(text.c_str(), "");
    Material::destroy(bare);
    Material::destroy(m);
}

TEST_F(MaterialTable, a_long_program_name_is_cut_at_the_buffer)
{
    // Uncut, the name would be 300 characters of path, "---", twelve defines of 27 and eleven
    // dashes: 300 + 3 + 324 + 11 = 638. A length equal to Capacity shows that it was cut and that
    // the buffer was filled to its end.
    std::vector<std::string> defines;
    for (int i = 0; i < 12; ++i)
        defines.push_back(std::string(26, char('a' + i)) + "Z");
    std::vector<PinSpec> pins;
    for (int i = 0; i < 12; ++i)
        pins.push_back({"P", "", {defines[i].c_str()}});
    Material* m = make_material("names.long", {}, pins, false);
    // chosen holds bare pointers into the strings of defines, so defines must stay unchanged from
    // here on.
    std::vector<const char*> chosen;
    for (const std::string& d : defines)
        chosen.push_back(d.c_str());
    const std::vector<u32> s = signature_of(chosen);
    Material::ProgramName name;
    m->program_name(std::string(300, 'x').c_str(), {s.data(), u32(s.size())}, name);
    EXPECT_EQ(name.length(), Material::ProgramName::Capacity);
    Material::destroy(m);
}

TEST_F(MaterialTable, the_later_of_two_materials_of_one_name_answers_and_the_earlier_stays)
{
    // The twins differ in their pins, two against none, so the pin count read below tells which of
    // them answered.
    Material* first = make_material("table.twin", {}, kLightPins);
    Material* second = make_material("table.twin", {}, {});
    EXPECT_EQ(Material::find("table.twin"), second);
    EXPECT_STREQ(first->name(), "table.twin"); // still alive
    EXPECT_EQ(Material::find("table.none"), nullptr);

    viz3::MaterialDef def;
    EXPECT_TRUE(Material::get_definition("table.twin", def));
    EXPECT_EQ(def.pin.count(), 0u);
    // A change made through definition() is seen by the next copy taken by name, so the copy
    // follows the material's current state.
    second->definition().pin.set_count(1);
    EXPECT_TRUE(Material::copy_definition("table.twin", def));
    EXPECT_EQ(def.pin.count(), 1u);
    EXPECT_FALSE(Material::copy_definition("table.none", def));

    // The table refuses a material that was given no name, so the test still has to destroy it
    // itself.
    Material* nameless = Material::create();
    EXPECT_FALSE(Material::add(nameless));
    Material::destroy(nameless);
    // Destroying null is allowed and does nothing.
    Material::destroy(nullptr);
}

TEST_F(MaterialTable, a_signature_of_another_length_is_refused_before_any_compare)
{
    Material* m = make_material("table.mismatch", {}, kLightPins);
    const std::vector<u32> one = signature_of({"PP"});
    // Drops the earlier log lines, so the match below can come only from the look-up.
    forget();
    EXPECT_EQ(m->get_variant(one.data(), 1), nullptr);
    EXPECT_TRUE(
        logged('E', "signature length mismatch in \"table.mismatch\"\n  mat.variant  : 2\n  requested    : 1\n"));
    const std::vector<u32> three = signature_of({"PP", "NONE", "X"});
    EXPECT_EQ(m->get_variant(three.data(), 3), nullptr);
    // The length is right here, but the signature pointer is null: refused as well, with no
    // variant made.
    EXPECT_EQ(m->get_variant(nullptr, 2), nullptr);
    EXPECT_EQ(m->variant_count(), 0u);
}

TEST_F(MaterialTable, textures_come_from_the_provider_or_are_reported)
{
    forget();
    EXPECT_EQ(Material::acquire_texture("sky", true), nullptr);
    EXPECT_TRUE(logged('E', "can't acquire texture \"sky\" (sRGB)\n"));
    // While _messages points at a list, the report goes there. The list is a local, so the pointer
    // is set back to null right after the call.
    core::MessageList messages;
    Material::_messages = &messages;
    EXPECT_EQ(Material::acquire_texture("ground", false), nullptr);
    Material::_messages = nullptr;
    EXPECT_EQ(message_text(messages), "can't acquire texture \"ground\" (RGB)\n");
    EXPECT_TRUE(messages.has_errors());

    // Notes what it was asked for and finds nothing. "rock+s" shows that both the name and the
    // sRGB flag reach the provider unchanged.
    struct Fixed : viz3::TextureProvider {
        rhi::Texture3* acquire(const char* name, bool srgb) override
        {
            asked = std::string(name) + (srgb ? "+s" : "");
            return nullptr;
        }
        std::string asked;
    } fixed;
    Material::set_texture_provider(&fixed);
    Material::acquire_texture("rock", true);
    EXPECT_EQ(fixed.asked, "rock+s");
    // The standard provider answers only loaded resources.
    viz3::ResourceTextureProvider standard;
    Material::set_texture_provider(&standard);
    EXPECT_EQ(Material::acquire_texture("no-such-texture", false), nullptr);
    // Both providers are locals of this test, so the static pointer must be cleared before they go
    // out of scope.
    Material::set_texture_provider(nullptr);
}

} // namespace
} // namespace tarnel::test
