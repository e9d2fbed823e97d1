// Private to the physics area (and its tests): the world's implementation of Bullet's debug-draw
// interface, writing coloured lines straight into per-frame vertex memory (phys_DebugDraw.h).
//
// Contract: spheres are drawn as a 15 x 15 cell mesh (1800 vertices) and capsules as two
// hemispheres of 8 meridians and 8 side lines (112 vertices), both built once for the process.
// A primitive for which the memory has no room is dropped silently (the memory reports it).
// flush hands every vertex written since the last flush to the hook as one line list and starts
// over. Main thread only.
#pragma once
#include "Engine/Physics20/phys_DebugDraw.h"

#include <LinearMath/btIDebugDraw.h>

namespace tarnel::phys {

// (r cos a sin b, r cos b, r sin a sin b).
Vector3 sphere_point(float r, float azimuth, float polar);

class DebugDrawer final : public btIDebugDraw {
public:
    static constexpr u32 SphereVertexCount = 1800;
    static constexpr u32 CapsuleVertexCount = 112;

    explicit DebugDrawer(LineVertexMemory* memory);

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& from_color,
                  const btVector3& to_color) override;
    void drawSphere(btScalar radius, const btTransform& transform, const btVector3& color) override;
    void drawSphere(const btVector3& p, btScalar radius, const btVector3& color) override;
    void drawCapsule(btScalar radius, btScalar half_height, int up_axis, const btTransform& transform,
                     const btVector3& color) override;
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int mode) override { _debug_mode = mode; }
    int getDebugMode() const override { return _debug_mode; }

    // Space for count vertices, or null.
    LineVertex* alloc_vertices(u32 count);
    void flush(const Matrix4& view_projection, rhi::Handle list);

    u32 vertex_count() const { return _vertex_count; }
    u32 first_offset() const { return _first_offset; }

private:
    LineVertexMemory* _memory;
    u32 _vertex_count = 0;
    u32 _first_offset = 0;
    bool _has_first = false; // offset 0 is a real first offset
    i32 _debug_mode = 0;
};

} // namespace tarnel::phys
