// Text quads to clip space through XForm; texture coordinates and colour pass on.
property float4x4 XForm;

vertex_in { float3 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };
vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };

vertex_out main(vertex_in i)
{
    vertex_out output;
    output.pos = mul(XForm, float4(i.pos, 1.0));
    output.uv = i.uv;
    output.col = i.col;
    return output;
}
