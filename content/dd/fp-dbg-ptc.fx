// The glyph's coverage (the font texel) times the vertex colour.
sampler2D bImage;

fragment_in { float2 uv : TEXCOORD0; float4 col : COLOR0; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out output;
    output.color = tex2D(bImage, i.uv) * i.col;
    return output;
}
