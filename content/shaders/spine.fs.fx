// The model's atlas page times the vertex colour, alpha-blended.
blending_preset = alpha;

sampler2D img;

fragment_in { float2 uv : TEXCOORD0; float4 col : COLOR0; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out output;
    output.color = tex2D(img, i.uv) * i.col;
    return output;
}
