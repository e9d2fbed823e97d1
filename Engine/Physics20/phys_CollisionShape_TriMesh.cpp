// Triangle-mesh shapes: the engine's copies of points and faces under a Bullet BVH mesh.
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_CollisionShape.h"

#include <cstring>

namespace tarnel::phys {

// Builds a mesh collision shape in one pass: create_trimesh checks the indices, copies points
// (scaled by world_scale), faces and attributes, then lays Bullet's array interface and its tree
// over those copies. Bullet keeps pointers into the arrays, so they must neither move nor be freed
// while the shape lives, and the destructor takes the layers down from the top. Empty input gives
// a mesh with a null Bullet shape, while a bad index or failed allocation gives null.
TriMesh::TriMesh()
{
    _type = typeBvhMesh;
}

TriMesh::~TriMesh()
{
    // The Bullet mesh reads the interface, which reads the arrays: they go last.
    delete _bt_shape;
    // Nulled because the base destructor runs next and sees the same field.
    _bt_shape = nullptr;
    delete _mesh_interface;
    if (_points)
        mem::std_mem()->free(_points);
    if (_faces)
        mem::std_mem()->free(_faces);
}

CollisionShape* CollisionShape::create_trimesh(const float* points, u32 point_count, const u32* faces, u32 face_count,
                                               const u8* face_attributes)
{
    TARNEL_ASSERT(point_count);
    TARNEL_ASSERT(face_count);
    if (point_count == 0 || face_count == 0 || points == nullptr || faces == nullptr)
        return new TriMesh(); // nothing to build a hierarchy over
    // Bullet indexes the points with these values unchecked.
    for (u32 i = 0; i < 3ull * face_count; ++i) {
        if (faces[i] >= point_count) {
            // With 8 points the indices 0 to 7 pass and 8 is refused; entry 7 of the list belongs
            // to face 7 / 3 = 2.
            log::error("CollisionShape", "face %u names point %u of %u, ignoring the mesh\n", i / 3, faces[i],
                       point_count);
            return nullptr;
        }
    }
    TriMesh* mesh = new TriMesh();
    mesh->_points = static_cast<float*>(mem::std_mem()->alloc(size_t(point_count) * 12));
    mesh->_faces = static_cast<u32*>(mem::std_mem()->alloc(size_t(face_count) * 12));
    mesh->_face_attributes = static_cast<u8*>(mem::std_mem()->alloc(face_count));
    if (!mesh->_points || !mesh->_faces || !mesh->_face_attributes) {
        log::error("CollisionShape", "no memory for a mesh of %u points and %u faces\n", point_count, face_count);
        delete mesh;
        return nullptr;
    }
    mesh->_point_count = point_count;
    mesh->_face_count = face_count;
    const float s = world_scale;
    for (u32 i = 0; i < 3 * point_count; ++i)
        mesh->_points[i] = points[i] * s;
    std::memcpy(mesh->_faces, faces, size_t(face_count) * 12);
    if (face_attributes)
        std::memcpy(mesh->_face_attributes, face_attributes, face_count);
    else
        std::memset(mesh->_face_attributes, 0, face_count);
    mesh->_face_attribute_count = face_count;
    mesh->_mesh_interface = new btTriangleIndexVertexArray(int(face_count), reinterpret_cast<int*>(mesh->_faces), 12,
                                                           int(point_count), mesh->_points, 12);
    // The flags ask for quantized bounds and for the tree to be built at once, so points and faces
    // must be filled in before this line.
    mesh->_bt_shape = new btBvhTriangleMeshShape(mesh->_mesh_interface, true, true);
    return mesh;
}

} // namespace tarnel::phys
