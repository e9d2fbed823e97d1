// The decal's box (the shared unit cube): screen position and view-space position of the corner.
[unique] property float4x4 WorldView;
[unique] property float4x4 WorldViewProj;

vertex_in { float3 pos : POSITION; };
vertex_out { float4 pos : SV_POSITION; float4 screen : TEXCOORD0; float4 view_pos : TEXCOORD1; };

vertex_out main(vertex_in i)
{
    vertex_out o;
    o.pos = mul(WorldViewProj, float4(i.pos, 1.0));
    o.screen = o.pos;
    o.view_pos = mul(WorldView, float4(i.pos, 1.0));
    return o;
}
