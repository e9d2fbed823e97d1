// The recipe's billboards: the image the billboard hands to "Albedo" times the preset's texture
// "Pattern", its "Tint" and the vertex colour, blended by alpha.
blending_preset = alpha;

[shared] property float4 Tint = float4(1.0, 1.0, 1.0, 1.0);
sampler2D Albedo;
sampler2D Pattern;

fragment_in { float2 uv : TEXCOORD0; float4 col : COLOR0; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out output;
    output.color = tex2D(Albedo, i.uv) * tex2D(Pattern, i.uv) * Tint * i.col;
    return output;
}
