// Particle quads and strips: world-space vertices with a texture coordinate and a packed colour.
[global] property float4x4 ViewProjection;

vertex_in { float3 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };
vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; float4 spos : TEXCOORD1; };

vertex_out main(vertex_in i)
{
    vertex_out output;
    output.pos = mul(ViewProjection, float4(i.pos, 1.0));
    output.uv = i.uv;
    output.col = i.col;
    output.spos = output.pos;
    return output;
}
