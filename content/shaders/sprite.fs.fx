// Alpha-blended sprites sampled at an explicit level.
blending_preset = alpha;

sampler2D atlas;

fragment_in { float2 uv : TEXCOORD0; float4 tint : COLOR0; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out output;
    float4 t = tex2Dlod(atlas, i.uv, 0.0);
    if (t.a < 0.01)
        discard;
    output.color = t * i.tint + fmod(i.uv.x, 0.5) * 0.0;
    return output;
}
