// One colour for the whole mesh.
property float4 bColor;

fragment_out { float4 color : SV_TARGET; };

fragment_out main()
{
    fragment_out output;
    output.color = bColor;
    return output;
}
