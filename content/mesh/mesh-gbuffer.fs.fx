// The mesh material's G-buffer pass (the contract in drp.fxh): the albedo texture projected
// from above, tinted; the view-space normal; the packed depth; the primary light's visibility
// from the blurred shadow moments. A mesh that pulses (a mine) sets its own "GlowIntensity": it
// scales the preset's "GlowColor" onto the emission, nothing with the default black.
#include "drp.fxh"

[shared] property float4 Color = float4(1.0, 1.0, 1.0, 1.0);
[shared] property float4 Emissive = float4(0.0, 0.0, 0.0, 0.0);
[shared] property float TexScale = 0.25;
[shared] property float4 GlowColor = float4(0.0, 0.0, 0.0, 0.0);
[unique] property float GlowIntensity = 0.0;
property float4x4 Projection;
property float ShadowCaster_RangeInv = 0.01;

sampler2D Albedo;
sampler2D Shadow;

fragment_in { float4 view_pos : TEXCOORD0; float4 shadow_pos : TEXCOORD1; float3 view_normal : TEXCOORD2;
              float3 world_pos : TEXCOORD3; };
fragment_out { float4 c0 : SV_TARGET0; float4 c1 : SV_TARGET1; float4 c2 : SV_TARGET2; float4 c3 : SV_TARGET3; };

fragment_out main(fragment_in i)
{
    fragment_out o;
    float3 n = normalize(i.view_normal);
    float2 suv = float2(0.5 + 0.5 * i.shadow_pos.x, 0.5 - 0.5 * i.shadow_pos.y);
    float4 m = tex2D(Shadow, suv);
    float z = i.shadow_pos.z / ShadowCaster_RangeInv;
    float v = max(m.y - m.x * m.x, 0.0001);
    float dz = max(z - 0.05 - m.x, 0.0);
    float lit = v / (v + dz * dz);
    float4 albedo = tex2D(Albedo, i.world_pos.xz * TexScale + i.world_pos.yy * TexScale * 0.5) * Color;
    o.c0 = float4(albedo.rgb, 1.0);
    o.c1 = float4(n.xy, 0.0, 0.0);
    o.c2 = float4(drp_pack_depth(i.view_pos.z / drp_far_distance(Projection)), 1.0);
    o.c3 = float4(Emissive.rgb + GlowColor.rgb * GlowIntensity, lit);
    return o;
}
