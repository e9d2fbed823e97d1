// The material preset description "v3_MaterialPreset": the plain record from which one material
// preset is set up. It names the preset, its material and base preset, chooses pin values (the
// signature), gives shader properties and indirect parameters their value texts, binds textures
// with their sampler settings and sets three render options.
//
// Contract: plain records held inline (16 signature pins, 32 properties, 16 params, 8 textures);
// they own no heap memory. A constructed description is empty and zero (its enum values bound to
// "Default"); set_defaults() gives every slot of every array, counted or not, its element
// defaults (textures Wrap/Wrap, Linear, Linear), empties the arrays and turns the depth test and
// depth writes on. The texture enums ("Texture.AddrMode", "Texture.Filter", "Texture.MipFilter")
// must be registered (rhi::register_enums) before any description takes its defaults. Loading,
// saving, printing and member paths are the reflection machinery's (Core/README-reflection.md):
// readers cut arrays at their capacity, reset each element first and keep an enum whose item
// name the enum lacks. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::viz3 {

struct MaterialPresetDesc : da::Serializable<MaterialPresetDesc> {
    // The chosen value of one pin of the material.
    struct Pin : da::Serializable<Pin> {
        TARNEL_REFLECT(Pin, "pin", "pin");
        ShortName uid;
        ShortName value;
    };

    struct Signature : da::Serializable<Signature> {
        TARNEL_REFLECT(Signature, "signature", "signature");
        CArray<Pin, 16> pin;
    };

    // A shader property's value: a colour "#RRGGBB[AA]" or numbers separated by ",".
    struct Property : da::Serializable<Property> {
        TARNEL_REFLECT(Property, "property", "property");
        ShortName uid;
        ShortName script; // when set, value is not applied
        CharBuffer<256> value;
    };

    // The value of an indirect parameter feeding a shader property.
    struct Param : da::Serializable<Param> {
        TARNEL_REFLECT(Param, "param", "param");
        ShortName uid;
        ShortName property_uid;
        CharBuffer<64> value;
    };

    struct Texture : da::Serializable<Texture> {
        TARNEL_REFLECT(Texture, "texture", "texture");
        ShortName sampler_uid;
        CharBuffer<256> resource_uid;
        bool is_srgb = false;
        da::EnumValue addr_mode_horz;
        da::EnumValue addr_mode_vert;
        da::EnumValue tex_filter;
        da::EnumValue mip_filter;
        f32 lod_bias = 0.0f;
        f32 anisotropy_lelel = 0.0f; // spelt so in files and paths
    };

    struct Options : da::Serializable<Options> {
        TARNEL_REFLECT(Options, "options", "options");
        bool depth_test_enabled = false;
        bool depth_write_enabled = false;
        bool culling_disabled = false;
    };

    TARNEL_REFLECT(MaterialPresetDesc, "v3_MaterialPreset", "v3_MaterialPreset");

    ShortName uid;
    ShortName material_uid;
    ShortName base_uid;
    CharBuffer<64> alias;
    Signature signature;
    CArray<Property, 32> property;
    CArray<Param, 16> param;
    CArray<Texture, 8> texture;
    Options options;
};

} // namespace tarnel::viz3
