// The shield material: a see-through bubble, Color1 where it faces the eye (Shield_EyeDir, the
// camera's forward axis that the scene render sets each frame) turning to Color2 at its rim,
// with faint bands TexSize apart.
blending_preset = alpha;

[unique] property float TexSize = 0.4;
[unique] property float4 Color1 = float4(0.5, 0.5, 0.5, 1.0);
[unique] property float4 Color2 = float4(1.0, 1.0, 1.0, 1.0);
[global] property float4 Shield_EyeDir = float4(0.0, 0.0, 1.0, 0.0);

fragment_in { float4 pos : SV_POSITION; float3 world_normal : TEXCOORD0; float3 world_pos : TEXCOORD1; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out o;
    float3 n = normalize(i.world_normal);
    float facing = abs(dot(n, normalize(Shield_EyeDir.xyz)));
    float rim = 1.0 - facing;
    float band = 0.5 + 0.5 * sin(i.world_pos.y / max(TexSize, 0.01) * 6.283185);
    float3 c = Color1.rgb + (Color2.rgb - Color1.rgb) * (rim * rim);
    float a = (0.1 + 0.7 * rim * rim * rim + 0.06 * band) * Color1.a;
    o.color = float4(c, a);
    return o;
}
