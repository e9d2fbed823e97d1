// A vertex entry named main: a constant block, a structure out, swizzles, a cast and a call.
cbuffer object : register(b1) { float4x4 world_view_proj; float scale; };
struct VsOut { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };
VsOut main(float3 pos : POSITION, float2 uv : TEXCOORD0)
{
    VsOut o;
    o.pos = mul(float4(pos * scale, 1.0), world_view_proj);
    o.uv = uv.yx * (float)2 - 1.0;
    return o;
}
