// The shield material's vertex stage: the sphere to world and view, with its world normal.
#include "mesh.fxh"

vertex_out { float4 pos : SV_POSITION; float3 world_normal : TEXCOORD0; float3 world_pos : TEXCOORD1; };

vertex_out main(vertex_in i)
{
    vertex_out o;
    float4x4 m = MESH_OBJECT_XFORM(i);
    float4 w = mul(m, float4(i.pos, 1.0));
    o.pos = mul(ViewProjection, w);
    o.world_normal = mul(m, float4(i.normal, 0.0)).xyz;
    o.world_pos = w.xyz;
    return o;
}
