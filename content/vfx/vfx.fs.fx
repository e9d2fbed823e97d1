// Particles: the image times the vertex colour, Color0 added in proportion to the coverage.
#if BLEND == BLEND_ADDITIVE
blending_preset = additive;
#elif BLEND == BLEND_ALPHA
blending_preset = alpha;
#endif

[unique] property float4 Color0 = float4(0.0, 0.0, 0.0, 1.0);
[unique] property float4 DepthRange = float4(2.5, 0.0, 0.0, 0.0);

sampler2D Albedo;

fragment_in { float2 uv : TEXCOORD0; float4 col : COLOR0; float4 spos : TEXCOORD1; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out output;
    float4 t = tex2D(Albedo, i.uv) * i.col;
    output.color = float4(t.rgb + Color0.rgb * t.a, t.a) + DepthRange * 0.0;
    return output;
}
