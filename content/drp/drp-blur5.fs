// A five-tap binomial blur along Direction, one texel a step.
[unique] property float2 Direction = float2(1.0, 0.0);
[unique] property float2 ResolutionInv = float2(0.001, 0.001);

sampler2D Image;

fragment_in { float2 uv : TEXCOORD0; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out o;
    float2 step1 = Direction * ResolutionInv;
    float4 sum = tex2D(Image, i.uv) * 6.0;
    sum += (tex2D(Image, i.uv + step1) + tex2D(Image, i.uv - step1)) * 4.0;
    sum += tex2D(Image, i.uv + step1 * 2.0) + tex2D(Image, i.uv - step1 * 2.0);
    o.color = sum / 16.0;
    return o;
}
