// The mesh material's G-buffer and vanish passes: world position, view-space position and normal,
// the position in the primary light's shadow space.
#include "mesh.fxh"

vertex_out { float4 pos : SV_POSITION; float4 view_pos : TEXCOORD0; float4 shadow_pos : TEXCOORD1;
             float3 view_normal : TEXCOORD2; float3 world_pos : TEXCOORD3; };

vertex_out main(vertex_in i)
{
    vertex_out o;
    float4x4 m = MESH_OBJECT_XFORM(i);
    float4 w = mul(m, float4(i.pos, 1.0));
    o.pos = mul(ViewProjection, w);
    o.view_pos = mul(View, w);
    o.shadow_pos = mul(Shadow_ViewProjection, w);
    o.view_normal = mul(View, mul(m, float4(i.normal, 0.0))).xyz;
    o.world_pos = w.xyz;
    return o;
}
