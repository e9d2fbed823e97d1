// Member lists of the lighting records.
#include "Engine/Visualization30/drp_Lighting.h"

namespace tarnel::drp {

// Gives the reflection system each lighting record's member list: a name, a member pointer and
// mostly a default value. Lighting's own list nests the others through add_struct, so a walk from
// Lighting reaches fog, then near_plane, then distance. The two functions at the end hand the
// described types to the factory table and must run before records are made by name.
void Lighting::NearPlane::da_describe(da::TypeOf<NearPlane>& t)
{
    t.add("distance", &NearPlane::distance, 10.0f);
    t.add_color("color", &NearPlane::color, 0xFFFFFFFFu);
}

void Lighting::FarPlane::da_describe(da::TypeOf<FarPlane>& t)
{
    t.add("distance", &FarPlane::distance, 30.0f);
    t.add_color("color", &FarPlane::color, 0xFF000000u);
}

void Lighting::Fog::da_describe(da::TypeOf<Fog>& t)
{
    t.add("x_near", &Fog::x_near, 10.0f);
    // The pipeline also derives Fog_XFarWide as twice this value, so the default 50 sends 100
    // there.
    t.add("x_far", &Fog::x_far, 50.0f);
    t.add("y_near", &Fog::y_near, 10.0f);
    t.add("y_bottom", &Fog::y_bottom, -30.0f);
    t.add("y_top", &Fog::y_top, 50.0f);
    t.add_struct(&Fog::near_plane);
    t.add_struct(&Fog::far_plane);
}

void Lighting::Ambient::da_describe(da::TypeOf<Ambient>& t)
{
    // Sent as the fourth component of the "Ambient" constant after multiplication by the light
    // scale. With a scale of 1 the defaults arrive as (1, 1, 1, 0.15).
    t.add("intensity", &Ambient::intensity, 0.15f);
    t.add_color("color", &Ambient::color, 0xFFFFFFFFu);
    // The same name RenderPipeline::init binds, so applying a default record to a fresh pipeline
    // finds the map already bound.
    t.add("irradiance", &Ambient::irradiance, "drp'def-irradiance");
}

void Lighting::PrimaryLight::Direction::da_describe(da::TypeOf<Direction>& t)
{
    t.add("x", &Direction::x, 0.0f);
    // Only the direction counts, because the pipeline normalises it: (0, -2, 0) lights exactly
    // like (0, -1, 0).
    t.add("y", &Direction::y, -1.0f);
    t.add("z", &Direction::z, 0.0f);
}

void Lighting::PrimaryLight::da_describe(da::TypeOf<PrimaryLight>& t)
{
    t.add("intensity", &PrimaryLight::intensity, 1.0f);
    t.add_color("color", &PrimaryLight::color, 0xFFFFFFFFu);
    t.add_struct(&PrimaryLight::direction, nullptr, "", "", "vector3f");
}

void Lighting::SecondaryLight::Direction::da_describe(da::TypeOf<Direction>& t)
{
    t.add("x", &Direction::x, 0.0f);
    t.add("y", &Direction::y, 0.0f);
    t.add("z", &Direction::z, 1.0f);
}

void Lighting::SecondaryLight::da_describe(da::TypeOf<SecondaryLight>& t)
{
    // Intensity 0 makes the light's factor 0 whatever the light scale is, so this light adds
    // nothing until a configuration raises it.
    t.add("intensity", &SecondaryLight::intensity, 0.0f);
    t.add_color("color", &SecondaryLight::color, 0xFFFFFFFFu);
    t.add_struct(&SecondaryLight::direction, nullptr, "", "", "vector3f");
}

void Lighting::CasterDirection::da_describe(da::TypeOf<CasterDirection>& t)
{
    t.add("x", &CasterDirection::x, 0.0f);
    t.add("y", &CasterDirection::y, 0.0f);
    t.add("z", &CasterDirection::z, 1.0f);
}

void Lighting::Shadow::da_describe(da::TypeOf<Shadow>& t)
{
    t.add("caster_offset", &Shadow::caster_offset, 0.0f);
    t.add("opacity", &Shadow::opacity, 1.0f);
    // One value sizes the whole shadow volume: its width, its height, its far plane and the
    // reciprocal sent to the shaders, 1 / 50 = 0.02.
    t.add("range", &Shadow::range, 50.0f);
    t.add("variance_threshold", &Shadow::variance_threshold, 0.0005f);
    t.add("bleeding_threshold", &Shadow::bleeding_threshold, 0.1f);
    t.add("warp_k_negative", &Shadow::warp_k_negative, 20.0f);
    t.add("warp_k_positive", &Shadow::warp_k_positive, 20.0f);
    t.add_struct(&Shadow::caster_direction, nullptr, "", "", "vector3f");
}

void Lighting::Ssao::da_describe(da::TypeOf<Ssao>& t)
{
    t.add("radius_near", &Ssao::radius_near, 0.025f, "", "1.0 = buffer-size");
    t.add("radius_far", &Ssao::radius_far, 0.0011f, "", "1.0 = buffer-size");
    // Written in metres, but set_ao_constants divides both depth limits by 1500 first; the 5.0
    // below reaches the shader as about 0.0033.
    t.add("depth_diff_min", &Ssao::depth_diff_min, 0.001f, "", "meters");
    t.add("depth_diff_max", &Ssao::depth_diff_max, 5.0f, "", "meters");
    // Cosines, so the larger value is the smaller angle: 0.0 is 90 degrees and 0.5 is 60 degrees.
    t.add("normal_cos_min", &Ssao::normal_cos_min, 0.0f);
    t.add("normal_cos_max", &Ssao::normal_cos_max, 0.5f);
    t.add_color("color", &Ssao::color, 0xFF000000u);
}

void Lighting::ChromaOffset::da_describe(da::TypeOf<ChromaOffset>& t)
{
    t.add("red", &ChromaOffset::red, 0.0f);
    t.add("green", &ChromaOffset::green, 0.0f);
    t.add("blue", &ChromaOffset::blue, 0.0f);
}

void Lighting::Tonemap::da_describe(da::TypeOf<Tonemap>& t)
{
    t.add("shoulder_strength", &Tonemap::shoulder_strength, 0.22f);
    t.add("linear_strength", &Tonemap::linear_strength, 0.3f);
    t.add("linear_angle", &Tonemap::linear_angle, 0.1f);
    t.add("toe_strength", &Tonemap::toe_strength, 0.2f);
    t.add("toe_numerator", &Tonemap::toe_numerator, 0.01f);
    // Used as a divisor in the curve, so it must not be zero.
    t.add("toe_denominator", &Tonemap::toe_denominator, 0.3f);
    // With these defaults the curve gives about 0.867 at 11.2, so the final scale is about 1.153.
    t.add("linear_white_point", &Tonemap::linear_white_point, 11.2f);
}

void Lighting::da_describe(da::TypeOf<Lighting>& t)
{
    t.add("color_lut", &Lighting::color_lut, "drp'lut32-neuntral");
    t.add_struct(&Lighting::fog);
    t.add_struct(&Lighting::ambient);
    t.add_struct(&Lighting::primary_light);
    t.add_struct(&Lighting::secondary_light);
    t.add_struct(&Lighting::shadow);
    t.add_struct(&Lighting::ssao);
    t.add_struct(&Lighting::chroma_offset);
    t.add_struct(&Lighting::tonemap);
}

void Lighting::ensure_registered()
{
    da::TypeOf<Lighting>::get().register_factory();
}

// Swapping the two Direction entries would give the name "direction" to the secondary light's
// record, whose default is (0, 0, 1).
void register_lighting_types()
{
    // "direction" goes to the primary light's record: the factory table keeps the first name.
    da::register_types<Lighting, Lighting::Fog, Lighting::NearPlane, Lighting::FarPlane, Lighting::Ambient,
                       Lighting::PrimaryLight, Lighting::PrimaryLight::Direction, Lighting::SecondaryLight,
                       Lighting::SecondaryLight::Direction, Lighting::Shadow, Lighting::CasterDirection, Lighting::Ssao,
                       Lighting::ChromaOffset, Lighting::Tonemap>();
}

} // namespace tarnel::drp
