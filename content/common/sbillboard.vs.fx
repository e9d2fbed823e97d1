// Bands of quads built in world space on the processor: position, texture coordinate, colour.
[global] property float4x4 ViewProjection;
[global] property float4 BillboardNormal = float4(0.0, 0.0, 1.0, 0.0);
[global] property float4 BillboardUp = float4(0.0, 1.0, 0.0, 0.0);
[global] property float4 BillboardRight = float4(1.0, 0.0, 0.0, 0.0);

vertex_in { float3 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };
vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };

vertex_out main(vertex_in i)
{
    vertex_out output;
    // The view's axes are the band's own business on the processor; kept so that every
    // billboard program takes the same globals.
    float3 w = i.pos + (BillboardNormal.xyz + BillboardUp.xyz + BillboardRight.xyz) * 0.0;
    output.pos = mul(ViewProjection, float4(w, 1.0));
    output.uv = i.uv;
    output.col = i.col;
    return output;
}
