// The "Null" node.
#include "Engine/Visualization30/v3_NullNode.h"

namespace tarnel::viz3 {

const HString& NullNode::type_name() const
{
    // Constructed on the first call and shared by every NullNode, so the returned reference does
    // not depend on the node's lifetime.
    static const HString name("Null");
    return name;
}

void NullNode::bounding_sphere(core::Sphere& out)
{
    out = core::Sphere(Vector3(), SphereRadius);
}

void NullNode::bounding_box(AABB& out)
{
    const Vector3 half(BoxHalfSize, BoxHalfSize, BoxHalfSize);
    out = AABB::from_center_extents(Vector3(), half);
}

} // namespace tarnel::viz3
