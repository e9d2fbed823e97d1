// Screen-space ambient occlusion from the linear depth: eight taps in a noise-turned ring count
// the neighbours that stand in front by more than the minimum and less than the maximum depth.
#include "drp.fxh"

[unique] property float2 TexcoordScale = float2(1.0, 1.0);
[unique] property float2 Buffer_Size = float2(640.0, 360.0);
[unique] property float NoiseTexSize = 64.0;
[unique] property float AO_RadiusNear = 8.0;
[unique] property float AO_RadiusFar = 2.0;
[unique] property float AO_DepthDiffMin = 0.0001;
[unique] property float AO_DepthDiffMax = 0.01;
[unique] property float AO_NormalCosMin = 0.0;
[unique] property float AO_NormalCosMax = 1.0;

sampler2D Normal;
sampler2D Depth;
sampler2D Noise;

fragment_in { float2 uv : TEXCOORD0; };
fragment_out { float4 color : SV_TARGET; };

float drp_tap(float2 uv, float2 offset, float depth)
{
    float d = depth - drp_unpack_depth(tex2D(Depth, uv + offset).rgb);
    return step(AO_DepthDiffMin, d) * step(d, AO_DepthDiffMax);
}

fragment_out main(fragment_in i)
{
    fragment_out o;
    float2 uv = i.uv * TexcoordScale;
    float depth = drp_unpack_depth(tex2D(Depth, uv).rgb);
    if (depth <= 0.0)
    {
        o.color = float4(1.0, 1.0, 1.0, 1.0);
        return o;
    }
    float2 turn = normalize(tex2D(Noise, uv * Buffer_Size / NoiseTexSize).xy * 2.0 - 1.0 + float2(0.001, 0.0));
    float2 r = lerp(AO_RadiusNear, AO_RadiusFar, depth) / Buffer_Size;
    float2 a = turn * r;
    float2 b = float2(-turn.y, turn.x) * r;
    float occluded = drp_tap(uv, a, depth) + drp_tap(uv, -a, depth) + drp_tap(uv, b, depth) + drp_tap(uv, -b, depth);
    occluded += drp_tap(uv, (a + b) * 0.5, depth) + drp_tap(uv, (a - b) * 0.5, depth);
    occluded += drp_tap(uv, (b - a) * 0.5, depth) + drp_tap(uv, -(a + b) * 0.5, depth);
    float ao = 1.0 - occluded / 8.0;
    o.color = float4(ao, ao, ao, 1.0);
    return o;
}
