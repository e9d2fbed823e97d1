// The full-screen rectangle: clip-space corners and top-left texture coordinates.
vertex_in { float3 pos : POSITION; float2 uv : TEXCOORD0; };
vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };

vertex_out main(vertex_in i)
{
    vertex_out o;
    o.pos = float4(i.pos.xy, 0.5, 1.0);
    o.uv = i.uv;
    return o;
}
