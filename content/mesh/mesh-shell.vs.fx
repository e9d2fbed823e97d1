// The mesh material's shell pass: the surface pushed out along its normal by Shell_Offset (the
// shell effect part shrinks it with the glow), with the view-space normal for the rim.
#include "mesh.fxh"

[unique] property float Shell_Offset = 0.0;

vertex_out { float4 pos : SV_POSITION; float3 view_normal : TEXCOORD0; };

vertex_out main(vertex_in i)
{
    vertex_out o;
    float4x4 m = MESH_OBJECT_XFORM(i);
    float3 n = normalize(mul(m, float4(i.normal, 0.0)).xyz);
    float4 w = mul(m, float4(i.pos, 1.0)) + float4(n * Shell_Offset, 0.0);
    o.pos = mul(ViewProjection, w);
    o.view_normal = mul(View, float4(n, 0.0)).xyz;
    return o;
}
