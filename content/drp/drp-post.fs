// The post effect: the filmic tonemap, the colour table (a 32 x 32 x 32 strip of 1024 x 32), then
// the black and white points.
[unique] property float2 TexcoordScale = float2(1.0, 1.0);
[unique] property float2 PixelSize = float2(0.001, 0.001);
[unique] property float4 TonemapParam1 = float4(0.22, 0.3, 0.1, 0.2);
[unique] property float4 TonemapParam2 = float4(0.01, 0.3, 1.153, 0.0);
[unique] property float BlackPoint = 0.0;
[unique] property float WhitePoint = 1.0;

sampler2D LUT;
sampler2D Shaded;

fragment_in { float2 uv : TEXCOORD0; };
fragment_out { float4 color : SV_TARGET; };

float3 drp_filmic(float3 x)
{
    float a = TonemapParam1.x;
    float b = TonemapParam1.y;
    float c = TonemapParam1.z;
    float d = TonemapParam1.w;
    float e = TonemapParam2.x;
    float f = TonemapParam2.y;
    return (x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f) - e / f;
}

fragment_out main(fragment_in i)
{
    fragment_out o;
    float3 c = tex2D(Shaded, i.uv * TexcoordScale).rgb;
    c = saturate(drp_filmic(c) * TonemapParam2.z);
    float3 s = c * 31.0;
    float slice = floor(s.z + 0.5);
    float2 lut_uv = float2((slice * 32.0 + s.x + 0.5) / 1024.0, (s.y + 0.5) / 32.0);
    c = tex2D(LUT, lut_uv).rgb;
    // The points are output levels: black lifts the darkest tone to BlackPoint, white brings the
    // brightest to WhitePoint (at 0 and 1 the colour passes unchanged).
    c = saturate(BlackPoint + c * (WhitePoint - BlackPoint));
    o.color = float4(c, 1.0);
    return o;
}
