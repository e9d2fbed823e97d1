// A lit, skinned-looking mesh: matrices from a const buffer, a normal and a texture coordinate.
cbuffer Scene : register(b0)
{
    float4x4 world_view_proj;
    float4x4 world;
    float3 eye;
    float time;
};

vertex_in { float3 pos : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; float4 col : COLOR0; };
vertex_out { float4 pos : SV_POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; float3 view : TEXCOORD1; float4 col : COLOR0; };

vertex_out main(vertex_in i)
{
    vertex_out output;
    float s;
    float c;
    sincos(time, s, c);
    float4 world_pos = mul(float4(i.pos, 1.0), world);
    output.pos = mul(float4(i.pos + float3(s, c, 0.0) * 0.01, 1.0), world_view_proj);
    output.normal = normalize(mul(float4(i.normal, 0.0), world).xyz);
    output.uv = i.uv + frac(time);
    output.view = eye - world_pos.xyz;
    output.col = i.col;
    return output;
}
