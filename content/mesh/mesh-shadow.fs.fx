// Shadow moments: the caster distance and its square, blurred by the pipeline afterwards.
property float ShadowCaster_RangeInv = 0.01;

fragment_in { float4 shadow_pos : TEXCOORD0; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out o;
    float z = i.shadow_pos.z / ShadowCaster_RangeInv;
    o.color = float4(z, z * z, z, z * z);
    return o;
}
