// 2D skeletal models placed in the world: vertices already posed by the model, one matrix from
// model to clip space, a texture coordinate and a vertex colour.
cbuffer Model : register(b0)
{
    float4x4 world_view_proj;
};

vertex_in { float3 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };
vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };

vertex_out main(vertex_in i)
{
    vertex_out output;
    output.pos = mul(float4(i.pos, 1.0), world_view_proj);
    output.uv = i.uv;
    output.col = i.col;
    return output;
}
