// Collision shapes: the engine's owners of Bullet shapes, built by type and size, from points
// (convex hulls, triangle meshes) or as compounds of primitives.
//
// Contract: sizes and points arrive in engine units and are multiplied by phys::world_scale when
// the Bullet shape is built, so configure the scale first. Whoever creates a shape owns it, deletes
// it through its virtual destructor and keeps it alive while objects use it. Factories answer null
// (logged) for what they cannot build. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"

class btCollisionShape;
class btTriangleIndexVertexArray;

namespace tarnel::phys {

// One child of a compound: a primitive type, its extent and its place, in engine units.
struct CompoundChild {
    i32 type = 0;
    Vector3 extent;
    Matrix4 xform;
};

class CollisionShape {
public:
    // The values of the enum "CollisionShape.Type", plus the two only the engine builds.
    enum Type : i32 {
        typeSphere = 1,
        typeCapsuleY = 2,
        typeCapsuleX = 3,
        typeCapsuleZ = 4,
        typeCylinderY = 5,
        typeCylinderX = 6,
        typeCylinderZ = 7,
        typeBox = 8,
        typeConvexHull = 9,
        typeBvhMesh = 10,
        typeStaticPlane = 11,
        typeCompound = 16,
    };

    virtual ~CollisionShape();
    CollisionShape(const CollisionShape&) = delete;
    CollisionShape& operator=(const CollisionShape&) = delete;

    // A primitive of type 1-8 or 11, or an empty triangle mesh for 10; null for 9 and the rest.
    static CollisionShape* create(i32 type, const Vector3& extent);
    // A convex hull over count points (x, y, z floats each); null for no points.
    static CollisionShape* create_convex_hull(const float* points, u32 count);
    // A triangle mesh over points and faces (three indices each) with one attribute byte per face
    // (attributes may be null: all zero). Null when a face names a point past the count; zero
    // points or faces are reported and give a mesh without Bullet shape.
    static CollisionShape* create_trimesh(const float* points, u32 point_count, const u32* faces, u32 face_count,
                                          const u8* face_attributes);
    // A compound of the sphere, capsule and box children; other child types are skipped.
    static CollisionShape* create_compound(u32 count, const CompoundChild* children);
    // A new primitive of the same type and extent, built at the current world scale.
    static CollisionShape* clone(const CollisionShape* shape);

    // Bullet's local scaling becomes the base scale times s.
    void set_scaling(const Vector3& s);
    void set_scale(const Vector3& s) { set_scaling(s); }

    i32 type() const { return _type; }
    u32 surface() const { return _surface; }
    void set_surface(u32 surface) { _surface = surface; }
    const Vector3& extent() const { return _extent; }
    float base_scale() const { return _base_scale; }
    btCollisionShape* bt_shape() const { return _bt_shape; }
    u32 face_attribute_count() const { return _face_attribute_count; }
    const u8* face_attributes() const { return _face_attributes; }

protected:
    CollisionShape() = default;

    btCollisionShape* _bt_shape = nullptr;
    float _base_scale = 1.0f;
    u32 _face_attribute_count = 0;
    u8* _face_attributes = nullptr;
    Vector3 _extent;
    i32 _type = 0;
    u32 _surface = 0;
};

// A triangle mesh: its own copies of the scaled points and the faces, and Bullet's view of them.
class TriMesh final : public CollisionShape {
public:
    TriMesh();
    ~TriMesh() override;

    u32 point_count() const { return _point_count; }
    u32 face_count() const { return _face_count; }
    const float* points() const { return _points; }
    const u32* faces() const { return _faces; }

private:
    friend class CollisionShape;
    float* _points = nullptr;
    u32 _point_count = 0;
    u32* _faces = nullptr;
    u32 _face_count = 0;
    btTriangleIndexVertexArray* _mesh_interface = nullptr;
};

// Registers the enum "CollisionShape.Type" unless it exists.
void register_shape_types();

} // namespace tarnel::phys
