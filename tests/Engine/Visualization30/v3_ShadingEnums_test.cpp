// Shading-option enums: item names and values, listing order, and a second registration.
#include "Engine/Visualization30/v3_ShadingEnums.h"
#include "v3_TestSupport.h"

#include <string>
#include <vector>

namespace tarnel::test {
namespace {

// Checks that the shading enums agree however they are asked: through the name functions, through
// an EnumValue found by the hash of its type name, and through the item list read by index. The
// tests register nothing before their first lookups, so the V3Test fixture has to leave the enums
// registered. The second test registers them again and expects the same counts and no warning or
// error lines.
class ShadingEnums : public V3Test {};

std::vector<std::string> items_of(const char* type)
{
    std::vector<std::string> out;
    for (u32 i = 0; i < da::Enum::item_count(type); ++i)
        out.push_back(da::Enum::item_at(type, i)->text);
    return out;
}

TEST_F(ShadingEnums, name_functions_answer_the_registered_items)
{
    // A row ties one value to one text. The loop below takes it both ways, so "PBS" must come out
    // of 16 and 16 out of "PBS".
    struct Case {
        const char* (*name)(u32);
        const char* type;
        u32 value;
        const char* text;
    };
    const Case cases[] = {
        {viz3::lighting_name, "Lighting", 16, "PBS"},
        {viz3::lighting_name, "Lighting", 32, "None"},
        {viz3::reflection_name, "Reflection", 8, "Planar"},
        {viz3::bump_name, "Bump", 3, "Dot3"},
        {viz3::alpha_usage_name, "AlphaUsage", 2, "Luminosity"},
        {viz3::overbright_name, "Overbright", 4, "x4"},
        {viz3::detail_name, "Detail", 20, "SeparateUVMapMul"},
        {viz3::detail_name, "Detail", 0, "None"},
        {viz3::color_correction_name, "ColorCorrection", 1, "Matrix4x3"},
        {viz3::texture_animation_name, "TextureAnimation", 2, "Frame"},
        {game::BlendName, "Blending", 4, "Additive"},
        {game::BlendName, "Blending", 1, "Opaque"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.name(c.value), c.text) << c.type;
        da::EnumValue v(core::hash_string(c.type));
        v.set_value(c.value);
        EXPECT_STREQ(v.name(), c.text) << c.type;
        EXPECT_TRUE(v.set_by_name(c.text));
        EXPECT_EQ(v.value(), c.value) << c.type;
    }
    // A value between or past the items, such as Blending 3, answers a fixed text instead of null.
    EXPECT_STREQ(viz3::detail_name(11), "<unknown>");
    EXPECT_STREQ(game::BlendName(3), "<unknown>");
    da::EnumValue lighting(core::hash_string("Lighting"));
    // Lookup by name ignores case: "pbs" finds the item "PBS", value 16.
    EXPECT_TRUE(lighting.set_by_name("pbs"));
    EXPECT_EQ(lighting.value(), 16u);
}

TEST_F(ShadingEnums, list_in_table_order_and_a_second_registration_changes_nothing)
{
    EXPECT_EQ(items_of("AlphaUsage"),
              (std::vector<std::string>{"Opacity", "Reflectivity", "Specularity", "Luminosity"}));
    EXPECT_EQ(items_of("VarType"), (std::vector<std::string>{"int", "float", "bool", "string"}));
    const char* types[] = {"VisualizationType", "Lighting",         "Blending",   "Bump",
                           "Reflection",        "Detail",           "Overbright", "AlphaUsage",
                           "ColorCorrection",   "TextureAnimation", "VarType"};
    // counts[i] belongs to types[i], so a type added to one list needs its count at the same place
    // and a larger loop bound below.
    const u32 counts[] = {6, 6, 3, 3, 4, 7, 3, 4, 2, 3, 4};
    viz3::register_shading_enums();
    for (u32 i = 0; i < 11; ++i)
        EXPECT_EQ(da::Enum::item_count(types[i]), counts[i]) << types[i];
    EXPECT_TRUE(texts('W').empty()); // nothing re-registered, nothing refused
    EXPECT_TRUE(texts('E').empty());
}

} // namespace
} // namespace tarnel::test
