// The mesh material's vanish pass: while an effect dissolves the mesh, a tinted glow that thins
// out from below as Life runs from 1 to 0.
blending_preset = alpha;

[unique] property float Life = 1.0;
[unique] property float Vanish_TexSize = 2.0;
[unique] property float Vanish_VertOffset = 5.0;
[unique] property float Vanish_NormalOffset = 1.5;
[unique] property float Vanish_MinY = 0.0;
[unique] property float4 Vanish_Color2 = float4(1.0, 1.0, 1.0, 1.0);

sampler2D Albedo;

fragment_in { float4 view_pos : TEXCOORD0; float4 shadow_pos : TEXCOORD1; float3 view_normal : TEXCOORD2;
              float3 world_pos : TEXCOORD3; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out o;
    float2 uv = i.world_pos.xz / max(Vanish_TexSize, 0.001);
    float grain = tex2D(Albedo, uv).r;
    float height = (i.world_pos.y - Vanish_MinY) / max(Vanish_VertOffset, 0.001);
    float rim = saturate(1.0 - abs(normalize(i.view_normal).z)) * Vanish_NormalOffset;
    float a = saturate(Life * 2.0 - grain + height * (1.0 - Life) + rim * (1.0 - Life));
    o.color = float4(Vanish_Color2.rgb * (grain + rim), a * Vanish_Color2.a);
    return o;
}
