// Structures, buffers, samplers, control flow and a technique with pass states.
struct Light { float3 dir; float4 colour; };
cbuffer frame : register(b0) { float4x4 view_proj; Light light; float time; };
Texture2D diffuse;
sampler2D diffuse_sampler = sampler_state { Filter = MIN_MAG_MIP_LINEAR; AddressU = Wrap; };

float4 shade(float3 n, float4 c)
{
    float d = saturate(dot(n, -light.dir));
    for (int i = 0; i < 4; ++i)
        d = d > 0.5 ? d * 0.9 : d + 0.01;
    return c * float4(light.colour.rgb * d, 1.0);
}

float4 ps(float4 pos : SV_POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0) : SV_TARGET
{
    if (uv.x < 0.0) discard;
    return shade(normalize(n), tex2D(diffuse_sampler, uv));
}

technique lit { pass p0 { ZEnable = true; CullMode = None; PixelShader = compile ps_4_0 ps(); } }
