// The decal: the G-buffer point under the pixel taken into the box's unit-cube space; inside the
// box the image (its frame's rectangle, on the box's x and y) tinted by the fill colour, toward
// the contour colour at the rim, blended into gbuf0's RGB: alpha blending, or subtracted.
#include "drp.fxh"

#if BLENDING == BLENDING_SUBTRACTIVE
blending_preset = subtractive;
#else
blending_preset = alpha;
#endif
write_mask = rgb;

[unique] property float4x4 View2Obj;
[unique] property float4 ImageTexCoord = float4(0.0, 1.0, 0.0, 1.0);
[unique] property float ImageBlurTexCoordOffset = 0.0;
[unique] property float4 FillColor = float4(1.0, 1.0, 1.0, 0.5);
[unique] property float4 ContourColor = float4(1.0, 1.0, 1.0, 0.5);
[shared] property float2 UV_Proj_K = float2(1.0, 1.0);
property float4x4 Projection;

sampler2D Aldedo;
sampler2D Depth;

fragment_in { float4 screen : TEXCOORD0; float4 view_pos : TEXCOORD1; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out o;
    float2 ndc = i.screen.xy / i.screen.w;
    float2 uv = float2(0.5 + 0.5 * ndc.x, 0.5 - 0.5 * ndc.y) * UV_Proj_K;
    float depth = drp_unpack_depth(tex2D(Depth, uv).rgb);
    if (depth <= 0.0)
        discard;
    float3 p = i.view_pos.xyz * (depth * drp_far_distance(Projection) / i.view_pos.z);
    float3 q = mul(View2Obj, float4(p, 1.0)).xyz;
    if (abs(q.x) > 0.5 || abs(q.y) > 0.5 || abs(q.z) > 0.5)
        discard;
    float2 t = q.xy + float2(0.5, 0.5);
    float2 image_uv = float2(ImageTexCoord.x + t.x * ImageTexCoord.y, ImageTexCoord.z + t.y * ImageTexCoord.w);
    float2 blur = float2(ImageBlurTexCoordOffset, ImageBlurTexCoordOffset);
    float4 texel = 0.5 * (tex2D(Aldedo, image_uv - blur) + tex2D(Aldedo, image_uv + blur));
    float rim = smoothstep(0.8, 1.0, 2.0 * max(abs(q.x), abs(q.y)));
    float4 tint = lerp(FillColor, ContourColor, rim);
    float a = texel.a * tint.a;
#if BLENDING == BLENDING_SUBTRACTIVE
    o.color = float4(texel.rgb * tint.rgb * a, a);
#else
    o.color = float4(texel.rgb * tint.rgb, a);
#endif
    return o;
}
