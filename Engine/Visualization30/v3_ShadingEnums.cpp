// Shading-option enums: item tables, name functions and their registration.
#include "Engine/Visualization30/v3_ShadingEnums.h"

#include "Core/da/da_Enum.h"

namespace tarnel::viz3 {

namespace {

// One row of a table: a value and its text. The templates below deduce the table's length, so a
// new row needs no count changed elsewhere.
struct Item {
    u32 value;
    const char* name;
};

// Compares the whole value and returns the first match, so a combination of bits is not taken
// apart: 3 in the lighting table gives "<unknown>", although 1 and 2 are both listed. The result
// is never null for a value without a row.
template <u32 N>
const char* v3_item_name(const Item (&items)[N], u32 value)
{
    for (const Item& i : items)
        if (i.value == value)
            return i.name;
    return "<unknown>";
}

// Listing order is table order.
constexpr Item kVisualizationType[] = {{0, "Opaque"}, {1, "Transparent"}, {2, "Debug"},
                                       {3, "Glow"},   {4, "RenderDepth"}, {5, "ShadowMap"}};
// The values are single bits and "None" has its own, 32, so 0 has no name here.
constexpr Item kLighting[] = {{1, "PerVertex"}, {2, "Lightmap"}, {4, "VertexLightmap"},
                              {8, "PerPixel"},  {16, "PBS"},     {32, "None"}};
// The texts of the billboard descriptions' blend modes are game::BlendName's.
constexpr Item kBlending[] = {{game::BlendOpaque, game::BlendName(game::BlendOpaque)},
                              {game::BlendAlpha, game::BlendName(game::BlendAlpha)},
                              {game::BlendAdditive, game::BlendName(game::BlendAdditive)}};
// "None" is 1 here and in the reflection table, but 0 in the detail, colour correction and texture
// animation tables.
constexpr Item kBump[] = {{1, "None"}, {2, "EMBM"}, {3, "Dot3"}};
constexpr Item kReflection[] = {{1, "None"}, {2, "Cubemap"}, {4, "Spherical"}, {8, "Planar"}};
// The values have gaps: 1 to 11 and 17 to 19 have no row and read as "<unknown>".
constexpr Item kDetail[] = {{0, "None"},
                            {12, "WorldNormal"},
                            {13, "WorldPlanar"},
                            {14, "WorldPlanarBlend"},
                            {15, "WorldPlanarBurn"},
                            {16, "WorldPlanarDodge"},
                            {20, "SeparateUVMapMul"}};
constexpr Item kOverbright[] = {{1, "x1"}, {2, "x2"}, {4, "x4"}};
// Not in value order: "Luminosity", value 2, stands last. Sorting the rows would leave the lookups
// unchanged but alter the order of registration.
constexpr Item kAlphaUsage[] = {{1, "Opacity"}, {3, "Reflectivity"}, {4, "Specularity"}, {2, "Luminosity"}};
constexpr Item kColorCorrection[] = {{0, "None"}, {1, "Matrix4x3"}};
constexpr Item kTextureAnimation[] = {{0, "None"}, {1, "Scroll"}, {2, "Frame"}};
constexpr Item kVarType[] = {{1, "int"}, {2, "float"}, {3, "bool"}, {4, "string"}};

// Registers the enum when its name is free. The name functions read the same tables, so the
// registered texts are theirs.
template <u32 N>
void v3_register(const char* type, const Item (&items)[N])
{
    // A type already registered under this name is left whole, with no items added or replaced, so
    // a second call changes nothing.
    if (da::Enum::is_registered(type))
        return;
    // The type is registered before its items, which refer to it by name.
    da::Enum::register_type(type);
    for (const Item& i : items)
        da::Enum::register_item(type, i.value, i.name);
}

} // namespace

const char* lighting_name(u32 value)
{
    return v3_item_name(kLighting, value);
}
const char* reflection_name(u32 value)
{
    return v3_item_name(kReflection, value);
}
const char* bump_name(u32 value)
{
    return v3_item_name(kBump, value);
}
const char* alpha_usage_name(u32 value)
{
    return v3_item_name(kAlphaUsage, value);
}
const char* overbright_name(u32 value)
{
    return v3_item_name(kOverbright, value);
}
const char* detail_name(u32 value)
{
    return v3_item_name(kDetail, value);
}
const char* color_correction_name(u32 value)
{
    return v3_item_name(kColorCorrection, value);
}
const char* texture_animation_name(u32 value)
{
    return v3_item_name(kTextureAnimation, value);
}

// The visualization type, blending and variable type tables have no name function in this file;
// they are used through this registration alone. A new table needs its own line here to be
// registered.
void register_shading_enums()
{
    v3_register("VisualizationType", kVisualizationType);
    v3_register("Lighting", kLighting);
    v3_register("Blending", kBlending);
    v3_register("Bump", kBump);
    v3_register("Reflection", kReflection);
    v3_register("Detail", kDetail);
    v3_register("Overbright", kOverbright);
    v3_register("AlphaUsage", kAlphaUsage);
    v3_register("ColorCorrection", kColorCorrection);
    v3_register("TextureAnimation", kTextureAnimation);
    v3_register("VarType", kVarType);
}

} // namespace tarnel::viz3
