// The sky: Color_BaseDark at the horizon (the fog's far colour, where the sphere meets the fog)
// turning to Color_BaseLite overhead, times the level's sky image wrapped around the sphere, with
// two lit objects, Color_Object1 high ahead and Color_Object2 low to the left, each as bright as
// its alpha.
[unique] property float4 Color_BaseDark = float4(0.0, 0.0, 0.0, 0.0);
[unique] property float4 Color_BaseLite = float4(1.0, 1.0, 1.0, 1.0);
[unique] property float4 Color_Object1 = float4(1.0, 1.0, 1.0, 0.0);
[unique] property float4 Color_Object2 = float4(1.0, 1.0, 1.0, 0.0);

sampler2D Sky;

fragment_in { float4 pos : SV_POSITION; float3 dir : TEXCOORD0; };
fragment_out { float4 color : SV_TARGET; };

float glow(float3 d, float3 toward, float size)
{
    return pow(saturate(dot(d, normalize(toward))), size);
}

fragment_out main(fragment_in i)
{
    fragment_out o;
    float3 d = normalize(i.dir);
    // The camera stands 0.6 of the radius above the centre: its horizon is at d.y = 0.6.
    float up = saturate((d.y - 0.6) / 0.4);
    float2 uv = float2(atan2(d.x, d.z) / 6.283185 + 0.5, acos(clamp(d.y, -1.0, 1.0)) / 3.141593);
    float3 c = (Color_BaseDark.rgb + (Color_BaseLite.rgb - Color_BaseDark.rgb) * sqrt(up)) * tex2D(Sky, uv).rgb;
    c += Color_Object1.rgb * Color_Object1.a * glow(d, float3(0.25, 0.8, 0.55), 48.0);
    c += Color_Object2.rgb * Color_Object2.a * glow(d, float3(-0.55, 0.72, 0.4), 220.0);
    o.color = float4(c, 1.0);
    return o;
}
