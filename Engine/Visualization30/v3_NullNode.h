// The "Null" node: a scene node without geometry, used as a pure transform node.
//
// Contract: its bounds are fixed around the world origin wherever its transform puts it: a
// sphere of radius 10000 and the box from -5000 to 5000 on every axis. Main thread only.
#pragma once
#include "Engine/Visualization30/v3_Node3D.h"

namespace tarnel::viz3 {

class NullNode : public Node3D {
public:
    static constexpr float SphereRadius = 10000.0f;
    static constexpr float BoxHalfSize = 5000.0f;

    NullNode() = default;

    const HString& type_name() const override;
    void bounding_sphere(core::Sphere& out) override;
    void bounding_box(AABB& out) override;
};

} // namespace tarnel::viz3
