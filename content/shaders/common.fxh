// Helpers shared by the sample programs.
float3 to_linear(float3 c)
{
    return pow(saturate(c), float3(2.2, 2.2, 2.2));
}

float luminance(float3 c)
{
    return dot(c, float3(0.299, 0.587, 0.114));
}
