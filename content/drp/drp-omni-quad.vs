// The omni light's quad: the shared square (-1..1) turned toward the camera by World, grown to
// cover the light's sphere, with the view-space position of the corner and of the light.
[unique] property float4x4 World;
[unique] property float Radius = 10.0;
[shared] property float4x4 View;
[shared] property float4x4 ViewProj;

vertex_in { float3 pos : POSITION; };
vertex_out { float4 pos : SV_POSITION; float4 screen : TEXCOORD0; float4 view_pos : TEXCOORD1; float4 centre : TEXCOORD2; };

vertex_out main(vertex_in i)
{
    vertex_out o;
    float4 w = mul(World, float4(i.pos.xy * (1.5 * Radius), 0.0, 1.0));
    o.pos = mul(ViewProj, w);
    o.screen = o.pos;
    o.view_pos = mul(View, w);
    o.centre = mul(View, mul(World, float4(0.0, 0.0, 0.0, 1.0)));
    return o;
}
