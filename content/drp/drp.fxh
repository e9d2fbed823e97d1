// The G-buffer contract of the deferred pipeline, shared by its programs and by every material
// that draws into the G-buffer:
//   gbuf0  albedo (RGB; decals write RGB only)
//   gbuf1  view-space normal, x and y (z is negative: toward the eye)
//   gbuf2  linear view depth over the far plane, packed in RGB; 0 is the background. Published
//          as "Depth" for every consumer.
//   gbuf3  RGB the omni lights' sum, A the primary light's visibility (1 lit, 0 in shadow)

float3 drp_pack_depth(float d)
{
    float3 e = frac(d * float3(1.0, 255.0, 65025.0));
    e -= e.yzz * float3(1.0 / 255.0, 1.0 / 255.0, 0.0);
    return e;
}

float drp_unpack_depth(float3 e)
{
    return dot(e, float3(1.0, 1.0 / 255.0, 1.0 / 65025.0));
}

float3 drp_unpack_normal(float2 n)
{
    return float3(n, -sqrt(saturate(1.0 - dot(n, n))));
}

// The far distance of the reversed-depth perspective projection P (depth 1 at the near plane,
// 0 at the far one): clip z = a z + b and w = z give a + b / far = 0.
float drp_far_distance(float4x4 P)
{
    float a = mul(P, float4(0.0, 0.0, 1.0, 0.0)).z;
    float b = mul(P, float4(0.0, 0.0, 0.0, 1.0)).z;
    return -b / a;
}
