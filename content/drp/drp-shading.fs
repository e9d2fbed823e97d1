// Shading: ambient, irradiance and both directional lights over the albedo, plus the omni lights'
// sum, times the ambient occlusion, then fog toward the far colour.
#include "drp.fxh"

[unique] property float2 TexCoordK = float2(1.0, 1.0);
[unique] property float4x4 Light;
[unique] property float4 Ambient = float4(0.2, 0.2, 0.2, 1.0);
[unique] property float4 SSAO_Color = float4(0.0, 0.0, 0.0, 1.0);
[unique] property float Shadow_Opacity = 1.0;
[unique] property float4 Fog_ColorNear = float4(0.5, 0.5, 0.5, 1.0);
[unique] property float4 Fog_ColorFar = float4(0.5, 0.5, 0.5, 1.0);
[unique] property float4x4 Clip2View;
property float Fog_ZNear = 100.0;
property float Fog_ZFar = 1000.0;

sampler2D gbuf0;
sampler2D gbuf1;
sampler2D gbuf2;
sampler2D gbuf3;
sampler2D AO;
sampler2D Irradiance;

fragment_in { float2 uv : TEXCOORD0; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out o;
    float2 uv = i.uv * TexCoordK;
    float4 albedo = tex2D(gbuf0, uv);
    float depth = drp_unpack_depth(tex2D(gbuf2, uv).rgb);
    if (depth <= 0.0)
    {
        o.color = float4(albedo.rgb, 1.0);
        return o;
    }
    float3 n = drp_unpack_normal(tex2D(gbuf1, uv).xy);
    float4 lit = tex2D(gbuf3, uv);
    float ao = tex2D(AO, uv).r;
    // The light records: column k of the matrix holds element k of both lights' direction and
    // colour, and column 3 their scaled and plain intensities.
    float4 c0 = mul(Light, float4(1.0, 0.0, 0.0, 0.0));
    float4 c1 = mul(Light, float4(0.0, 1.0, 0.0, 0.0));
    float4 c2 = mul(Light, float4(0.0, 0.0, 1.0, 0.0));
    float3 dir1 = float3(c0.x, c1.x, c2.x);
    float3 col1 = float3(c0.y, c1.y, c2.y);
    float3 dir2 = float3(c0.z, c1.z, c2.z);
    float3 col2 = float3(c0.w, c1.w, c2.w);
    float visibility = lerp(1.0, lit.a, Shadow_Opacity);
    float3 irradiance = tex2D(Irradiance, float2(0.5, 0.5 - 0.5 * n.y)).rgb;
    float3 light = Ambient.rgb * Ambient.a + irradiance * Ambient.a * 0.25;
    light += col1 * saturate(dot(n, -dir1)) * visibility;
    light += col2 * saturate(dot(n, -dir2));
    float3 shaded = albedo.rgb * light + lit.rgb;
    shaded *= lerp(SSAO_Color.rgb, float3(1.0, 1.0, 1.0), ao);
    float4 far_point = mul(Clip2View, float4(0.0, 0.0, 1.0, 1.0));
    float z = depth * (far_point.z / far_point.w);
    float f = saturate((z - Fog_ZNear) / max(Fog_ZFar - Fog_ZNear, 0.001));
#if FOG == FOG_SQUARE
    f = f * f;
#endif
    float3 fog = lerp(Fog_ColorNear.rgb, Fog_ColorFar.rgb, f);
    o.color = float4(lerp(shaded, fog, f), 1.0);
    return o;
}
