// Camera-facing quads: every vertex carries the node's world position and its corner, which the
// view's axes turn into world space (x along the right, y along the up, z along the view).
[global] property float4x4 ViewProjection;
[global] property float4 BillboardNormal = float4(0.0, 0.0, 1.0, 0.0);
[global] property float4 BillboardUp = float4(0.0, 1.0, 0.0, 0.0);
[global] property float4 BillboardRight = float4(1.0, 0.0, 0.0, 0.0);

vertex_in { float3 pos : POSITION; float3 corner : TEXCOORD1; float2 uv : TEXCOORD0; float4 col : COLOR0; };
vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };

vertex_out main(vertex_in i)
{
    vertex_out output;
    float3 w = i.pos + BillboardRight.xyz * i.corner.x + BillboardUp.xyz * i.corner.y +
               BillboardNormal.xyz * i.corner.z;
    output.pos = mul(ViewProjection, float4(w, 1.0));
    output.uv = i.uv;
    output.col = i.col;
    return output;
}
