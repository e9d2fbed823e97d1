// The sky's vertex stage: the inward sphere to world and view, with the direction of the vertex
// from the sphere's centre.
#include "mesh.fxh"

vertex_out { float4 pos : SV_POSITION; float3 dir : TEXCOORD0; };

vertex_out main(vertex_in i)
{
    vertex_out o;
    float4x4 m = MESH_OBJECT_XFORM(i);
    o.pos = mul(ViewProjection, mul(m, float4(i.pos, 1.0)));
    o.dir = i.pos;
    return o;
}
