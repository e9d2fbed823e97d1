// The mesh material's shell pass: an added glow of Shell_Color, strongest at the silhouette,
// scaled by Shell_Intensity (1 when a hit starts, 0 when the effect ends).
blending_preset = additive;

[unique] property float Shell_Intensity = 0.0;
[unique] property float4 Shell_Color = float4(1.0, 1.0, 1.0, 1.0);

fragment_in { float4 pos : SV_POSITION; float3 view_normal : TEXCOORD0; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out o;
    float facing = abs(normalize(i.view_normal).z);
    float glow = (0.45 + 0.55 * (1.0 - facing)) * Shell_Intensity;
    o.color = float4(Shell_Color.rgb * glow * Shell_Color.a, glow);
    return o;
}
