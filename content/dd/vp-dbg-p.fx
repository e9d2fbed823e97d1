// Bare positions to clip space through XForm.
property float4x4 XForm;

vertex_in { float3 pos : POSITION; };
vertex_out { float4 pos : SV_POSITION; };

vertex_out main(vertex_in i)
{
    vertex_out output;
    output.pos = mul(XForm, float4(i.pos, 1.0));
    return output;
}
