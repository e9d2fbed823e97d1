// Collision shapes: the factory of primitives, hulls and compounds, and the shape-type enum.
#include "Engine/Physics20/phys_CollisionShape.h"

#include "Core/da/da_Enum.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Engine/Physics20/phys_Bullet.h"

namespace tarnel::phys {

namespace {

// Builds Bullet shapes from engine sizes and wraps them in objects that own them. Sizes are
// multiplied by world_scale as the Bullet shape is built, while the wrapper of a primitive keeps
// the unscaled extent, from which clone can build again. make_primitive serves both single shapes
// and compound children, and returns null for a type it has no case for. The destructor frees the
// Bullet shape, a compound's children and the attribute bytes.
constexpr const char* ShapeChannel = "CollisionShape";

// A plain engine shape around a Bullet shape.
class PrimitiveShape final : public CollisionShape {
public:
    PrimitiveShape(btCollisionShape* bt_shape, const Vector3& extent, i32 type)
    {
        _bt_shape = bt_shape;
        _extent = extent;
        _type = type;
    }
};

// The Bullet primitive of a type for the scaled size s; null for the types that are none.
btCollisionShape* make_primitive(i32 type, const Vector3& s)
{
    // x is the radius of round shapes. y is the distance between a capsule's cap centres but half
    // a cylinder's length: (1, 4) makes a capsule 6 long and a cylinder 8 long. A box takes half
    // sizes, so (1, 2, 3) measures 2 by 4 by 6.
    switch (type) {
    case CollisionShape::typeSphere: return new btSphereShape(s.x);
    case CollisionShape::typeCapsuleY: return new btCapsuleShape(s.x, s.y);
    case CollisionShape::typeCapsuleX: return new btCapsuleShapeX(s.x, s.y);
    case CollisionShape::typeCapsuleZ: return new btCapsuleShapeZ(s.x, s.y);
    case CollisionShape::typeCylinderY: return new btCylinderShape(btVector3(s.x, s.y, s.x));
    case CollisionShape::typeCylinderX: return new btCylinderShapeX(btVector3(s.y, s.x, s.x));
    case CollisionShape::typeCylinderZ: return new btCylinderShapeZ(btVector3(s.x, s.x, s.y));
    case CollisionShape::typeBox: return new btBoxShape(btVector3(s.x, s.y, s.z));
    // The size serves as the plane's normal, which Bullet normalises; with constant 0 the plane
    // runs through the object's origin.
    case CollisionShape::typeStaticPlane: return new btStaticPlaneShape(btVector3(s.x, s.y, s.z), 0.0f);
    default: return nullptr;
    }
}

} // namespace

void register_shape_types()
{
    if (da::Enum::is_registered("CollisionShape.Type"))
        return;
    static const char* const names[] = {"Sphere",    "CapsuleY",  "CapsuleX", "CapsuleZ",   "CylinderY",
                                        "CylinderX", "CylinderZ", "Box",      "ConvexHull", "TriMesh"};
    da::Enum::register_type("CollisionShape.Type");
    // Values follow the order of names, from Sphere = 1 to TriMesh = 10, so a name put in the
    // middle renumbers those after it.
    for (u32 i = 0; i < 10; ++i)
        da::Enum::register_item("CollisionShape.Type", i + 1, names[i]);
}

CollisionShape::~CollisionShape()
{
    // A compound does not own its children.
    if (_bt_shape && _bt_shape->isCompound()) {
        btCompoundShape* compound = static_cast<btCompoundShape*>(_bt_shape);
        for (int i = compound->getNumChildShapes() - 1; i >= 0; --i)
            delete compound->getChildShape(i);
    }
    delete _bt_shape;
    if (_face_attributes)
        mem::std_mem()->free(_face_attributes);
}

CollisionShape* CollisionShape::create(i32 type, const Vector3& extent)
{
    if (type == typeBvhMesh) {
        TriMesh* mesh = new TriMesh();
        mesh->_extent = extent;
        return mesh;
    }
    btCollisionShape* bt_shape = make_primitive(type, extent * world_scale);
    if (bt_shape == nullptr)
        return nullptr;
    // Keeps the unscaled extent: storing the scaled one would make clone apply world_scale twice.
    return new PrimitiveShape(bt_shape, extent, type);
}

CollisionShape* CollisionShape::create_convex_hull(const float* points, u32 count)
{
    if (points == nullptr || count == 0) {
        log::error(ShapeChannel, "convex hull without points, ignoring\n");
        return nullptr;
    }
    btConvexHullShape* hull = new btConvexHullShape();
    const float s = world_scale;
    // Passing false puts off the bounds update for each point; the single recalcLocalAabb
    // afterwards does it once for the whole hull.
    for (u32 i = 0; i < count; ++i)
        hull->addPoint(btVector3(points[3 * i], points[3 * i + 1], points[3 * i + 2]) * s, false);
    hull->recalcLocalAabb();
    return new PrimitiveShape(hull, Vector3(), typeConvexHull);
}

CollisionShape* CollisionShape::create_compound(u32 count, const CompoundChild* children)
{
    if (children == nullptr)
        count = 0;
    btCompoundShape* compound = new btCompoundShape(true);
    const float s = world_scale;
    for (u32 i = 0; i < count; ++i) {
        const CompoundChild& child = children[i];
        switch (child.type) {
        case typeSphere:
        case typeCapsuleY:
        case typeCapsuleX:
        case typeCapsuleZ:
        case typeBox: break;
        default: continue; // cylinders, hulls and meshes cannot be children
        }
        // The basis element by element, as every other engine-to-Bullet transform: a child
        // rotated about Y stands the way its matrix says. Scale in the matrix stays in the basis.
        const float* m = child.xform.m;
        btTransform t;
        t.getBasis().setValue(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]);
        t.setOrigin(btVector3(m[3], m[7], m[11]) * s);
        // make_primitive cannot return null here, as the switch lets through only types it builds.
        compound->addChildShape(t, make_primitive(child.type, child.extent * s));
    }
    return new PrimitiveShape(compound, Vector3(), typeCompound);
}

CollisionShape* CollisionShape::clone(const CollisionShape* shape)
{
    // Rebuilds from type and extent alone: scaling is not carried over, and a hull or compound
    // gives null because make_primitive has no case for it.
    return shape ? create(shape->_type, shape->_extent) : nullptr;
}

void CollisionShape::set_scaling(const Vector3& s)
{
    // Sets rather than accumulates: scaling by 2 twice still gives 2 * _base_scale.
    if (_bt_shape)
        _bt_shape->setLocalScaling(to_bt(s) * _base_scale);
}

} // namespace tarnel::phys
