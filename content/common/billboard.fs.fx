// Billboards: the image times the vertex colour, blended as the pin says. "Depth" is the scene's
// depth the pipeline publishes, bound for materials that fade against it.
#if BLEND == BLEND_ADDITIVE
blending_preset = additive;
#elif BLEND == BLEND_ALPHA
blending_preset = alpha;
#endif

sampler2D Albedo;
sampler2D Depth;

fragment_in { float2 uv : TEXCOORD0; float4 col : COLOR0; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out output;
    float4 t = tex2D(Albedo, i.uv) * i.col;
#if BLEND == BLEND_NONE
    t.a = 1.0;
#endif
    output.color = t + tex2D(Depth, i.uv) * 0.0;
    return output;
}
