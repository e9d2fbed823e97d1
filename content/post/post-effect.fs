// The game's post effect: the scene (slot 2) blurred along the lines from BlurCenter by the
// screen-blur quality, less near BlurmaskCenter (within about 1 / BlurWidth of it; a width of 0
// masks nothing), its red and blue pulled apart by ChromaOffset, the filmic tonemap, the colour
// grade through the look-up strip of slot 0 (32 x 32 x 32 entries in 1024 x 32), the black and
// white points, then a film grain from slot 1 moved by GrainOffset. Each parameter's default
// leaves the picture as it is without it.
[unique] property float2 TexcoordScale = float2(1.0, 1.0);
[unique] property float2 PixelSize = float2(0.001, 0.001);
[unique] property float4 TonemapParam1 = float4(0.22, 0.3, 0.1, 0.2);
[unique] property float4 TonemapParam2 = float4(0.01, 0.3, 1.153, 0.0);
[unique] property float BlackPoint = 0.0;
[unique] property float WhitePoint = 1.0;
[unique] property float BlurStrength = 1.0; // 1: the blur spans 3 % of the way to the centre
[unique] property float GrainAmount = 0.025;
[unique] property float2 BlurCenter = float2(0.5, 0.5);
[unique] property float BlurWidth = 0.0;
[unique] property float2 BlurmaskCenter = float2(0.5, 0.5);
[unique] property float GrainOffset = 0.0;
[unique] property float4 ChromaOffset = float4(0.0, 0.0, 0.0, 0.0);

sampler2D LUT;
sampler2D Grain;
sampler2D Scene;

fragment_in { float2 uv : TEXCOORD0; };
fragment_out { float4 color : SV_TARGET; };

#if SBLURQUALITY == SBLURQUALITY_LOW
#define SBLUR_TAPS 4.0
#elif SBLURQUALITY == SBLURQUALITY_MEDIUM
#define SBLUR_TAPS 8.0
#elif SBLURQUALITY == SBLURQUALITY_HIGH
#define SBLUR_TAPS 12.0
#endif

// The scene at uv, its channels each moved along the line from the centre by its chroma offset.
float3 scene_at(float2 uv)
{
    float2 away = (uv - float2(0.5, 0.5)) * 0.01;
    float r = tex2D(Scene, (uv + away * ChromaOffset.x) * TexcoordScale).r;
    float g = tex2D(Scene, (uv + away * ChromaOffset.y) * TexcoordScale).g;
    float b = tex2D(Scene, (uv + away * ChromaOffset.z) * TexcoordScale).b;
    return float3(r, g, b);
}

// The scene, averaged along the line toward the screen's centre: the farther from the centre, the
// longer the line.
float3 blurred(float2 uv)
{
    float3 sum = scene_at(uv);
#if SBLURQUALITY != SBLURQUALITY_OFF
    float mask = BlurWidth > 0.0 ? saturate(length(uv - BlurmaskCenter) * BlurWidth) : 1.0;
    float2 d = (uv - BlurCenter) * (0.03 * BlurStrength * mask / SBLUR_TAPS);
    sum += scene_at(uv - d * 1.0);
    sum += scene_at(uv - d * 2.0);
    sum += scene_at(uv - d * 3.0);
    sum += scene_at(uv - d * 4.0);
#if SBLURQUALITY != SBLURQUALITY_LOW
    sum += scene_at(uv - d * 5.0);
    sum += scene_at(uv - d * 6.0);
    sum += scene_at(uv - d * 7.0);
    sum += scene_at(uv - d * 8.0);
#if SBLURQUALITY == SBLURQUALITY_HIGH
    sum += scene_at(uv - d * 9.0);
    sum += scene_at(uv - d * 10.0);
    sum += scene_at(uv - d * 11.0);
    sum += scene_at(uv - d * 12.0);
#endif
#endif
    sum = sum / (SBLUR_TAPS + 1.0);
#endif
    return sum;
}

float3 filmic(float3 x)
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
    float3 c = blurred(i.uv);
    c = saturate(filmic(c) * TonemapParam2.z);
    float3 s = c * 31.0;
    float slice = floor(s.z + 0.5);
    float2 lut_uv = float2((slice * 32.0 + s.x + 0.5) / 1024.0, (s.y + 0.5) / 32.0);
    c = tex2D(LUT, lut_uv).rgb;
    // The points are output levels: black lifts the darkest tone to BlackPoint, white brings the
    // brightest to WhitePoint (at 0 and 1 the colour passes unchanged).
    c = saturate(BlackPoint + c * (WhitePoint - BlackPoint));
    // One grain texel (64 x 64, repeated) per screen pixel.
    float g = tex2D(Grain, i.uv / (PixelSize * 64.0) + float2(GrainOffset, GrainOffset * 0.61)).r;
    c = saturate(c + (g - 0.5) * GrainAmount);
    o.color = float4(c, 1.0);
    return o;
}
