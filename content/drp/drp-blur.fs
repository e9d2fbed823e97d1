// The shadow map's 3 x 3 box blur, in four bilinear taps rather than nine: along each axis the
// three texels (-1, 0, +1) weigh 1/3 each, which is 2/3 of the filtered sample halfway between
// -1 and 0 plus 1/3 of texel +1. The four products of those two taps per axis cover the nine
// texels with the box's weights, the clamped border included (a tap beyond the edge reads the
// edge texel, as the nine taps did). The moments sit in x and y; z and w repeat them.
[unique] property float2 ResolutionInv = float2(0.001, 0.001);

sampler2D Image;

fragment_in { float2 uv : TEXCOORD0; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out o;
    float2 a = -0.5 * ResolutionInv;
    float2 b = ResolutionInv;
    float2 sum = tex2Dlod(Image, i.uv + a, 0.0).xy * 4.0;
    sum += (tex2Dlod(Image, i.uv + float2(b.x, a.y), 0.0).xy + tex2Dlod(Image, i.uv + float2(a.x, b.y), 0.0).xy) * 2.0;
    sum += tex2Dlod(Image, i.uv + b, 0.0).xy;
    sum /= 9.0;
    o.color = float4(sum, sum);
    return o;
}
