// The shadow map's 3 x 3 box blur.
[unique] property float2 ResolutionInv = float2(0.001, 0.001);

sampler2D Image;

fragment_in { float2 uv : TEXCOORD0; };
fragment_out { float4 color : SV_TARGET; };

fragment_out main(fragment_in i)
{
    fragment_out o;
    float2 dx = float2(ResolutionInv.x, 0.0);
    float2 dy = float2(0.0, ResolutionInv.y);
    float4 sum = tex2D(Image, i.uv - dx - dy) + tex2D(Image, i.uv - dy) + tex2D(Image, i.uv + dx - dy);
    sum += tex2D(Image, i.uv - dx) + tex2D(Image, i.uv) + tex2D(Image, i.uv + dx);
    sum += tex2D(Image, i.uv - dx + dy) + tex2D(Image, i.uv + dy) + tex2D(Image, i.uv + dx + dy);
    o.color = sum / 9.0;
    return o;
}
