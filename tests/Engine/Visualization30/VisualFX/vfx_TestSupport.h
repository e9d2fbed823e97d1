// Shared by the effect tests: a recorded log with the pool and the built-in types set up,
// descriptions written as .tc text, a recorder of debug drawing and record accessors.
#pragma once
#include "Core/da_TreeTestSupport.h"
#include "Core/io_TestSupport.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/math/Color.h"
#include "Engine/Visualization30/VisualFX/vfx_DebugDraw.h"
#include "Engine/Visualization30/VisualFX/vfx_Effect.h"
#include "Engine/Visualization30/VisualFX/vfx_Effectors.h"
#include "Engine/Visualization30/VisualFX/vfx_Emitters.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"
#include "Engine/Visualization30/VisualFX/vfx_Renderers.h"

#include <string>
#include <vector>

namespace tarnel::test {

// A configuration tree from .tc text.
struct VfxText {
    explicit VfxText(const std::string& text) : ok(parse_tc(text, tree).ok) {}
    // The first child of the root (the node a test reads).
    const da::Node* first() const { return tree.root() ? tree.root()->child(0) : nullptr; }
    da::Tree tree;
    bool ok;
};

// Keeps every debug line and sphere queued while it is installed.
class DebugDrawRecorder final : public vfx::DebugDraw {
public:
    struct Line {
        Vector3 from, to;
        u32 color;
    };
    DebugDrawRecorder() { previous = vfx::set_debug_draw(this); }
    ~DebugDrawRecorder() override { vfx::set_debug_draw(previous); }
    void line_3d(const Vector3& from, const Vector3& to, u32 color) override { lines.push_back({from, to, color}); }
    void sphere_3d(const Matrix4&, float, u32) override { ++spheres; }

    std::vector<Line> lines;
    int spheres = 0;
    vfx::DebugDraw* previous = nullptr;
};

class VfxTest : public IoTest {
protected:
    static constexpr u32 PoolBytes = 2097152;

    void SetUp() override
    {
        IoTest::SetUp();
        vfx::register_particle_types(PoolBytes);
        forget();
    }
    void TearDown() override
    {
        vfx::clear_effect_descriptions();
        IoTest::TearDown();
    }

    // Loads an effect from the text of its description node (asserting that it reads).
    static bool load(vfx::Effect& e, const std::string& text)
    {
        VfxText t(text);
        EXPECT_TRUE(t.ok) << text;
        return e.load(t.first());
    }

    static vfx::EffectPart& part(vfx::Effect& e, u32 i = 0) { return *e.part(i); }
    static u32 alive(vfx::Effect& e, u32 i = 0) { return e.part(i)->particles._alive_count; }
    // The offset of an element of part 0, or -1.
    static i32 offset_of(vfx::Effect& e, u8 semantic, u8 index = 0, u32 part_i = 0)
    {
        i32 o = -1;
        e.part(part_i)->layout.find_element(semantic, index, &o);
        return o;
    }
    static u8* record(vfx::Effect& e, u32 n, u32 part_i = 0)
    {
        vfx::Data& d = e.part(part_i)->particles;
        return d._data + size_t(n) * d.stride;
    }
    static Vector3 vec_of(vfx::Effect& e, u32 n, u8 semantic, u8 index = 0)
    {
        return vfx::rec_get<Vector3>(record(e, n), offset_of(e, semantic, index));
    }
    static u32 color_of(vfx::Effect& e, u32 n) { return vfx::rec_get<u32>(record(e, n), offset_of(e, vfx::SemColor)); }
    static float age_of(vfx::Effect& e, u32 n) { return vfx::rec_age(record(e, n), offset_of(e, vfx::SemAge)); }
};

} // namespace tarnel::test
