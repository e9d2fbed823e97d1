// The mesh material's vertex stage, shared by its passes: the object (skinned by its bone
// palette when SKINNING is on) to world, view and the primary light's shadow space.
[unique] property float4x4 World;
// 48 bones: the palette and World share one constant buffer of at most 255 registers.
[unique][bones] property float4x4 BoneWeight[48];
property float4x4 ViewProjection;
property float4x4 View;
property float4x4 Shadow_ViewProjection;

#if SKINNING == SKINNING_ON
vertex_in { float3 pos : POSITION; float3 normal : NORMAL; float4 weights : BLENDWEIGHT; int4 bones : BLENDINDICES; };
#else
vertex_in { float3 pos : POSITION; float3 normal : NORMAL; };
#endif

#if SKINNING == SKINNING_ON
// A matrix array keeps the constant buffer's own (column) packing, where a single matrix
// property is built from its rows: each palette matrix reads transposed, and so does their sum.
float4x4 mesh_skin_xform(float4 weights, int4 bones)
{
    float4x4 skin = BoneWeight[bones.x] * weights.x + BoneWeight[bones.y] * weights.y +
                    BoneWeight[bones.z] * weights.z + BoneWeight[bones.w] * weights.w;
    return mul(World, transpose(skin));
}
// The object-to-world transform of the vertex i.
#define MESH_OBJECT_XFORM(i) mesh_skin_xform(i.weights, i.bones)
#else
#define MESH_OBJECT_XFORM(i) (World + BoneWeight[0] * 0.0)
#endif
