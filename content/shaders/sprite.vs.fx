// Screen sprites with an instance stream.
vertex_in { float2 pos : POSITION; float2 uv : TEXCOORD0; [instance] float4 rect : TEXCOORD1; [instance] float4 tint : COLOR0; };
vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; float4 tint : COLOR0; };

vertex_out main(vertex_in i)
{
    vertex_out output;
    float2 p = i.rect.xy + i.pos * i.rect.zw;
    output.pos = float4(p * 2.0 - 1.0, 0.0, 1.0);
    output.uv = i.uv;
    output.tint = i.tint;
    return output;
}
