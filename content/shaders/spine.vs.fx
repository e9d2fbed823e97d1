// 2D skeletal models placed in the world: vertices already posed by the model, XForm taking them
// straight to clip space (the entity's world matrix times the model's scale), a texture
// coordinate and a vertex colour.
[dynamic] property float4x4 XForm;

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
