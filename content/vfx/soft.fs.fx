// Soft particles: as the plain ones, faded out where they come within DepthRange.x of the scene
// behind them (the depth buffer the render pipeline publishes as "Depth"). The pipeline draws
// with reversed depth: nearer is greater, so a particle in front of the scene has the greater
// depth and the far plane (the sky) is 0.
#if BLEND == BLEND_ADDITIVE
blending_preset = additive;
#elif BLEND == BLEND_ALPHA
blending_preset = alpha;
#endif

[unique] property float4 Color0 = float4(0.0, 0.0, 0.0, 1.0);
[unique] property float4 DepthRange = float4(2.5, 0.0, 0.0, 0.0);

sampler2D Albedo;
sampler2D Depth;

fragment_in { float2 uv : TEXCOORD0; float4 col : COLOR0; float4 spos : TEXCOORD1; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out output;
    float4 t = tex2D(Albedo, i.uv) * i.col;
    float2 screen = i.spos.xy / i.spos.w * 0.5 + 0.5;
    float scene = tex2D(Depth, screen).r;
    float mine = i.spos.z / i.spos.w * 0.5 + 0.5;
    float fade = saturate((mine - scene) * 1000.0 / max(DepthRange.x, 0.1));
    output.color = float4(t.rgb + Color0.rgb * t.a, t.a) * fade;
    return output;
}
