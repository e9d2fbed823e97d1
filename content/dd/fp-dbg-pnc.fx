// The shaded vertex colour.
fragment_in { float4 col : COLOR0; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out output;
    output.color = i.col;
    return output;
}
