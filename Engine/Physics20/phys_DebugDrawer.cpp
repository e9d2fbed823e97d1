// Physics debug drawing: the unit meshes, the line writers and the flush.
#include "Engine/Physics20/phys_DebugDrawer.h"

#include "Core/math/Color.h"
#include "Core/math/Math.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_CollisionObject.h"

#include <cmath>

namespace tarnel::phys {

namespace {

// The render interface's dynamic vertex memory, 16-byte strides.
class DynamicLineMemory final : public LineVertexMemory {
public:
    // Answers -1 until the dynamic data is initialised, which makes the drawer drop the primitive
    // instead of writing anywhere.
    i32 alloc(u32 size) override
    {
        rhi::DynamicData& d = rhi::dynamic_data();
        return d.is_inited() ? d.alloc_vertices(size, sizeof(LineVertex)) : -1;
    }
    u8* base() override
    {
        rhi::DynamicData& d = rhi::dynamic_data();
        return d.is_inited() ? d.vertex_base() : nullptr;
    }
    rhi::Handle buffer() override { return rhi::dynamic_data().vertex_buffer(); }
};

// One hook serves the whole process, whichever drawer flushes; the context is handed back to it
// untouched.
DebugLineHook g_hook = nullptr;
void* g_hook_context = nullptr;

// The unit meshes, built on the first draw that needs them.
struct UnitMeshes {
    Vector3 sphere[DebugDrawer::SphereVertexCount];
    Vector3 hemisphere[48]; // 8 meridians of 3 arcs, pole to equator
    Vector3 sides[16];      // 8 lines from y = -1 to y = +1

    UnitMeshes()
    {
        const float step = Mathf::deg_to_rad(22.5f);
        u32 n = 0;
        // 225 cells of four edges, two vertices an edge, give the 1800 of SphereVertexCount.
        // Azimuth runs from 22.5 to 360 degrees and polar from 0 to 337.5; beyond 180 the sine
        // turns negative, so those points fall on the opposite meridian.
        for (u32 i = 0; i < 15; ++i) {
            for (u32 j = 0; j < 15; ++j) {
                const float a0 = float(i + 1) * step, a1 = float(i + 2) * step;
                const float b0 = float(j) * step, b1 = float(j + 1) * step;
                const Vector3 p00 = sphere_point(1, a0, b0), p10 = sphere_point(1, a1, b0);
                const Vector3 p11 = sphere_point(1, a1, b1), p01 = sphere_point(1, a0, b1);
                const Vector3 edges[8] = {p00, p10, p10, p11, p11, p01, p01, p00};
                for (const Vector3& e : edges)
                    sphere[n++] = e;
            }
        }
        const float arc = Mathf::deg_to_rad(30.0f);
        for (u32 m = 0; m < 8; ++m) {
            const float a = Mathf::deg_to_rad(45.0f) * float(m);
            for (u32 k = 0; k < 3; ++k) {
                // Each arc stores both its ends because the result is a line list, not a strip;
                // the last index is 6 * 7 + 2 * 2 + 1 = 47.
                hemisphere[6 * m + 2 * k] = sphere_point(1, a, arc * float(k));
                hemisphere[6 * m + 2 * k + 1] = sphere_point(1, a, arc * float(k + 1));
            }
            // Polar 90 degrees is the equator, so the side lines start exactly where the
            // hemispheres' meridians end.
            const Vector3 e = sphere_point(1, a, Mathf::deg_to_rad(90.0f));
            sides[2 * m] = Vector3(e.x, -1.0f, e.z);
            sides[2 * m + 1] = Vector3(e.x, 1.0f, e.z);
        }
    }
};

const UnitMeshes& unit_meshes()
{
    static const UnitMeshes meshes;
    return meshes;
}

u32 pack(const btVector3& c)
{
    return Color(c.x(), c.y(), c.z(), 1.0f).to_rgba32();
}

void put(LineVertex* v, const Vector3& p, u32 color)
{
    v->x = p.x;
    v->y = p.y;
    v->z = p.z;
    v->color = color;
}

Matrix4 uniform(float s)
{
    return Matrix4::scaling(s, s, s);
}

} // namespace

// Y is the pole axis: polar 0 gives (0, r, 0), and polar 90 degrees with azimuth 0 gives (r, 0,
// 0).
Vector3 sphere_point(float r, float azimuth, float polar)
{
    return Vector3(r * std::cos(azimuth) * std::sin(polar), r * std::cos(polar),
                   r * std::sin(azimuth) * std::sin(polar));
}

LineVertexMemory* dynamic_line_memory()
{
    static DynamicLineMemory memory;
    return &memory;
}

void set_debug_line_hook(DebugLineHook hook, void* context)
{
    g_hook = hook;
    g_hook_context = context;
}

// Null selects the render interface's memory. The drawer does not own the memory, which must
// outlive it.
DebugDrawer::DebugDrawer(LineVertexMemory* memory) : _memory(memory ? memory : dynamic_line_memory()) {}

// Counts vertices only once both the offset and the mapped address are good, so a failed call
// leaves the batch unchanged. Only the first offset is kept: allocations between two flushes must
// therefore follow one another in the memory, and callers must ask for even counts, since two
// vertices make a line.
LineVertex* DebugDrawer::alloc_vertices(u32 count)
{
    const i32 offset = _memory->alloc(count * u32(sizeof(LineVertex)));
    if (offset < 0)
        return nullptr;
    u8* base = _memory->base();
    if (base == nullptr)
        return nullptr;
    if (!_has_first) {
        _first_offset = u32(offset);
        _has_first = true;
    }
    _vertex_count += count;
    return reinterpret_cast<LineVertex*>(base + offset);
}

void DebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& color)
{
    drawLine(from, to, color, color);
}

void DebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& from_color,
                           const btVector3& to_color)
{
    LineVertex* v = alloc_vertices(2);
    if (v == nullptr)
        return;
    // Bullet works in scaled units and line vertices in engine units: with a world_scale of 0.1, a
    // Bullet coordinate of 2 becomes 20.
    const float inv = 1.0f / world_scale;
    put(v, from_bt(from) * inv, pack(from_color));
    put(v + 1, from_bt(to) * inv, pack(to_color));
}

void DebugDrawer::drawSphere(btScalar radius, const btTransform& transform, const btVector3& color)
{
    const UnitMeshes& unit = unit_meshes();
    LineVertex* v = alloc_vertices(SphereVertexCount);
    if (v == nullptr)
        return;
    // The unit sphere is scaled to the radius in engine units first and then placed, so the scale
    // does not touch the position.
    const Matrix4 m = Matrix4::multiplied(from_bt_transform(transform), uniform(radius / world_scale));
    const u32 c = pack(color);
    for (u32 i = 0; i < SphereVertexCount; ++i)
        put(v + i, Vector3::transformed(unit.sphere[i], m), c);
}

void DebugDrawer::drawSphere(const btVector3& p, btScalar radius, const btVector3& color)
{
    btTransform t;
    t.setIdentity();
    t.setOrigin(p);
    drawSphere(radius, t, color);
}

void DebugDrawer::drawCapsule(btScalar radius, btScalar half_height, int up_axis, const btTransform& transform,
                              const btVector3& color)
{
    const UnitMeshes& unit = unit_meshes();
    LineVertex* v = alloc_vertices(CapsuleVertexCount);
    if (v == nullptr)
        return;
    // The unit meshes stand along Y; a quarter turn lays them along X or Z. The direction of the
    // turn does not matter, as a capsule looks the same from both ends.
    const Matrix4 o = up_axis == 0   ? Matrix4::rotation_z(1.5707963f)
                      : up_axis == 2 ? Matrix4::rotation_x(1.5707963f)
                                     : Matrix4::identity();
    const Matrix4 to = Matrix4::multiplied(from_bt_transform(transform), o);
    const float r = radius / world_scale, h = half_height / world_scale;
    const Matrix4 upper = Matrix4::multiplied(to, Matrix4::multiplied(Matrix4::make_translation(0, h, 0), uniform(r)));
    const Matrix4 lower = Matrix4::multiplied(to, Matrix4::multiplied(Matrix4::make_translation(0, -h, 0), uniform(r)));
    // The side lines run from -1 to +1, so scaling Y by h makes them span the distance between the
    // two hemisphere centres.
    const Matrix4 sides = Matrix4::multiplied(to, Matrix4::scaling(r, h, r));
    const u32 c = pack(color);
    for (u32 i = 0; i < 48; ++i) {
        const Vector3& p = unit.hemisphere[i];
        put(v++, Vector3::transformed(p, upper), c);
    }
    for (u32 i = 0; i < 48; ++i) {
        const Vector3& p = unit.hemisphere[i];
        // Flipping y turns the upper hemisphere into the lower one, so only one is stored.
        put(v++, Vector3::transformed(Vector3(p.x, -p.y, p.z), lower), c);
    }
    for (u32 i = 0; i < 16; ++i)
        put(v++, Vector3::transformed(unit.sides[i], sides), c);
}

// The batch lives on the stack, so the hook must copy what it needs after returning. It is called
// even when no line was written, with a primitive_count of 0.
void DebugDrawer::flush(const Matrix4& view_projection, rhi::Handle list)
{
    if (g_hook != nullptr) {
        DebugLineBatch batch;
        batch.view_projection = view_projection;
        batch.list = list;
        batch.vertex_buffer = _memory->buffer();
        // The offset is in bytes and the batch counts vertices: a first offset of 4096 is base
        // vertex 256.
        batch.base_vertex = _has_first ? _first_offset / u32(sizeof(LineVertex)) : 0;
        batch.primitive_count = _vertex_count / 2;
        g_hook(batch, g_hook_context);
    }
    // Reset with or without a hook; otherwise the next batch would start at an offset from an
    // earlier frame.
    _vertex_count = 0;
    _first_offset = 0;
    _has_first = false;
}

} // namespace tarnel::phys
