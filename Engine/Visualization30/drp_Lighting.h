// The lighting configuration "drp_Lighting" of the deferred render pipeline: the colour lookup
// table, fog with its near and far planes, ambient light with its irradiance map, a primary and
// a secondary directional light, shadow parameters, screen-space ambient occlusion, a chromatic
// offset and the filmic tonemap curve (with A..F, W the seven tonemap members in order:
// f(x) = (x(Ax + CB) + DE) / (x(Ax + B) + DF) - E/F, scaled by 1/f(W)).
//
// Contract: one flat record of thirteen nested records, no pointers, copied as a unit. The two
// lights each hold a record type named "direction"; they are distinct types with their own
// defaults ((0, -1, 0) and (0, 0, 1)). A constructed record is all zero with empty names (as a
// factory-made one); set_defaults() writes every declared default. Loading, saving, printing and
// member paths are the reflection machinery's (Core/README-reflection.md). No value is
// validated. Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::drp {

struct Lighting : da::Serializable<Lighting> {
    // Packed colours: byte 0 red ... byte 3 alpha (0xFF000000 is opaque black).
    struct NearPlane : da::Serializable<NearPlane> {
        TARNEL_REFLECT(NearPlane, "near_plane", "near_plane");
        f32 distance = 0.0f;
        u32 color = 0;
    };
    struct FarPlane : da::Serializable<FarPlane> {
        TARNEL_REFLECT(FarPlane, "far_plane", "far_plane");
        f32 distance = 0.0f;
        u32 color = 0;
    };
    struct Fog : da::Serializable<Fog> {
        TARNEL_REFLECT(Fog, "fog", "fog");
        f32 x_near = 0.0f;
        f32 x_far = 0.0f;
        f32 y_near = 0.0f;
        f32 y_bottom = 0.0f;
        f32 y_top = 0.0f;
        NearPlane near_plane;
        FarPlane far_plane;
    };
    struct Ambient : da::Serializable<Ambient> {
        TARNEL_REFLECT(Ambient, "ambient", "ambient");
        f32 intensity = 0.0f;
        u32 color = 0;
        ShortName irradiance;
    };
    struct PrimaryLight : da::Serializable<PrimaryLight> {
        struct Direction : da::Serializable<Direction> {
            TARNEL_REFLECT(Direction, "direction", "direction");
            f32 x = 0.0f;
            f32 y = 0.0f;
            f32 z = 0.0f;
        };
        TARNEL_REFLECT(PrimaryLight, "primary_light", "primary_light");
        f32 intensity = 0.0f;
        u32 color = 0;
        Direction direction;
    };
    struct SecondaryLight : da::Serializable<SecondaryLight> {
        struct Direction : da::Serializable<Direction> {
            TARNEL_REFLECT(Direction, "direction", "direction");
            f32 x = 0.0f;
            f32 y = 0.0f;
            f32 z = 0.0f;
        };
        TARNEL_REFLECT(SecondaryLight, "secondary_light", "secondary_light");
        f32 intensity = 0.0f;
        u32 color = 0;
        Direction direction;
    };
    struct CasterDirection : da::Serializable<CasterDirection> {
        TARNEL_REFLECT(CasterDirection, "caster_direction", "caster_direction");
        f32 x = 0.0f;
        f32 y = 0.0f;
        f32 z = 0.0f;
    };
    struct Shadow : da::Serializable<Shadow> {
        TARNEL_REFLECT(Shadow, "shadow", "shadow");
        f32 caster_offset = 0.0f;
        f32 opacity = 0.0f;
        f32 range = 0.0f; // the pipeline requires more than epsilon while shadows are on
        f32 variance_threshold = 0.0f;
        f32 bleeding_threshold = 0.0f;
        f32 warp_k_negative = 0.0f;
        f32 warp_k_positive = 0.0f;
        CasterDirection caster_direction;
    };
    struct Ssao : da::Serializable<Ssao> {
        TARNEL_REFLECT(Ssao, "ssao", "ssao");
        f32 radius_near = 0.0f;
        f32 radius_far = 0.0f;
        f32 depth_diff_min = 0.0f;
        f32 depth_diff_max = 0.0f;
        f32 normal_cos_min = 0.0f;
        f32 normal_cos_max = 0.0f;
        u32 color = 0;
    };
    struct ChromaOffset : da::Serializable<ChromaOffset> {
        TARNEL_REFLECT(ChromaOffset, "chroma_offset", "chroma_offset");
        f32 red = 0.0f;
        f32 green = 0.0f;
        f32 blue = 0.0f;
    };
    struct Tonemap : da::Serializable<Tonemap> {
        TARNEL_REFLECT(Tonemap, "tonemap", "tonemap");
        f32 shoulder_strength = 0.0f;
        f32 linear_strength = 0.0f;
        f32 linear_angle = 0.0f;
        f32 toe_strength = 0.0f;
        f32 toe_numerator = 0.0f;
        f32 toe_denominator = 0.0f;
        f32 linear_white_point = 0.0f;
    };

    TARNEL_REFLECT(Lighting, "drp_Lighting", "drp_Lighting");

    // Offers the factory of "drp_Lighting" again (the factory table keeps a name it holds). For a
    // holder of lighting records that may run before the visualisation's types are registered.
    // The game calls it nowhere: its start registers "drp_Lighting" (viz3::register_types, through
    // vesk::register_game_types) before the parameter database takes its defaults, so offering it
    // again for each of the database's lighting set-ups could change nothing.
    static void ensure_registered();

    ShortName color_lut;
    Fog fog;
    Ambient ambient;
    PrimaryLight primary_light;
    SecondaryLight secondary_light;
    Shadow shadow;
    Ssao ssao;
    ChromaOffset chroma_offset;
    Tonemap tonemap;
};

// The lighting record types in their registration order.
void register_lighting_types();

} // namespace tarnel::drp
