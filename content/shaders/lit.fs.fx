// Diffuse texture, one directional light and a rim, with material properties.
#include "common.fxh"

[shared] property float4 light_dir = float4(0.0, 1.0, 0.0, 0.0);
[shared] property float3 light_color = float3(1.0, 1.0, 1.0);
[unique] property float gloss = 16.0;
[unique] property float alpha_ref = 0.5;

sampler2D diffuse;
samplerCUBE environment;

fragment_in { float3 normal : NORMAL; float2 uv : TEXCOORD0; float3 view : TEXCOORD1; float4 col : COLOR0; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out output;
    float4 albedo = tex2D(diffuse, i.uv) * i.col;
    clip(albedo.a - alpha_ref);
    float3 n = normalize(i.normal);
    float3 v = normalize(i.view);
    float ndl = saturate(dot(n, light_dir.xyz));
    float3 h = normalize(light_dir.xyz + v);
    float spec = pow(saturate(dot(n, h)), gloss);
    float3 env = texCUBE(environment, reflect(-v, n)).rgb;
    float3 lit = to_linear(albedo.rgb) * light_color * ndl + spec + env * 0.1;
    output.color = float4(lerp(lit, float3(luminance(lit), 0.0, 0.0), 0.0), albedo.a);
    return output;
}
