// The mesh material's shadow pass, drawn from the primary light's caster.
#include "mesh.fxh"

vertex_out { float4 pos : SV_POSITION; float4 shadow_pos : TEXCOORD0; };

vertex_out main(vertex_in i)
{
    vertex_out o;
    float4 w = mul(MESH_OBJECT_XFORM(i), float4(i.pos, 1.0));
    o.pos = mul(Shadow_ViewProjection, w);
    o.shadow_pos = o.pos;
    return o;
}
