// The omni light: the G-buffer point under the pixel, lit by the light with a squared falloff
// over the radius, added into gbuf3's RGB (its alpha, the primary light's visibility, is kept).
#include "drp.fxh"

blending_preset = additive;
write_mask = rgb;

[unique] property float Radius = 10.0;
[unique] property float RadiusD = 0.006667;
[unique] property float4 Color = float4(1.0, 1.0, 1.0, 1.0);
[shared] property float2 TexcoordScale = float2(1.0, 1.0);
[shared] property float2 TexcoordOffset = float2(0.0, 0.0);
property float4x4 Projection;

sampler2D Depth;

fragment_in { float4 screen : TEXCOORD0; float4 view_pos : TEXCOORD1; float4 centre : TEXCOORD2; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out o;
    float2 ndc = i.screen.xy / i.screen.w;
    float2 uv = float2(0.5 + 0.5 * ndc.x, 0.5 - 0.5 * ndc.y) * TexcoordScale + TexcoordOffset;
    float depth = drp_unpack_depth(tex2D(Depth, uv).rgb);
    if (depth <= 0.0)
        discard;
    float far_distance = drp_far_distance(Projection);
    float3 p = i.view_pos.xyz * (depth * far_distance / i.view_pos.z);
    float falloff = saturate(1.0 - length(p - i.centre.xyz) / max(Radius, 0.0001));
    // RadiusD is the radius on the scale of the depth differences (1500 units to 1).
    float dz = abs(depth * far_distance - i.centre.z) / 1500.0;
    falloff *= step(dz, RadiusD);
    o.color = float4(Color.rgb * (falloff * falloff), 0.0);
    return o;
}
