// Meshes in the world: position through World and ViewProjection, the normal through World.
property float4x4 ViewProjection;
property float4x4 World;
property float4 LightDir;

vertex_in { float3 pos : POSITION; float3 normal : NORMAL; float4 col : COLOR0; };
vertex_out { float4 pos : SV_POSITION; float4 col : COLOR0; };

vertex_out main(vertex_in i)
{
    vertex_out output;
    float4 world_pos = mul(World, float4(i.pos, 1.0));
    output.pos = mul(ViewProjection, world_pos);
    float3 n = normalize(mul(World, float4(i.normal, 0.0)).xyz);
    float lit = 0.35 + 0.65 * saturate(dot(n, -LightDir.xyz));
    output.col = float4(i.col.rgb * lit, i.col.a);
    return output;
}
