// Effect descriptions (.effect, .tc text) read into effects, which then run a few steps and draw.
#include "Core/da/da_Parser_TC.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Visualization30/VisualFX/vfx_DebugDraw.h"
#include "Engine/Visualization30/VisualFX/vfx_Effect.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Stands in for a real debug renderer, so that effects can draw without a display: lines are only
// counted and spheres are dropped.
class NullDraw final : public tarnel::vfx::DebugDraw {
public:
    void line_3d(const tarnel::Vector3&, const tarnel::Vector3&, u32) override { ++lines; }
    void sphere_3d(const tarnel::Matrix4&, float, u32) override {}
    unsigned lines = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarnel;
    // Static because its address is handed over once, on the first input, and must stay valid for
    // all later ones.
    static NullDraw draw;
    static bool started = false;
    fuzz::quiet();
    if (!started) {
        // A small pool keeps every input's particle count low.
        vfx::register_particle_types(64 * 1024);
        vfx::set_debug_draw(&draw);
        started = true;
    }
    io::MemInputStream in(data, u32(size));
    da::Tree tree;
    da::ErrorText error;
    da::ParserTC reader(&error);
    if (!reader.parse(&in, "fuzz", tree) || tree.root() == nullptr)
        return 0;
    const da::Node* root = tree.root();
    // At most the first eight children are run, which bounds the work for one input.
    for (u32 i = 0; i < root->child_count() && i < 8; ++i) {
        vfx::Effect e;
        e.load(root->child(i));
        e.set_local_xform(Matrix4::make_translation(1.0f, 2.0f, 3.0f));
        e.activate(0.0f, 1234);
        // The steps mix a short frame, a zero step and a long jump, 2.516 in total.
        for (float dt : {0.016f, 0.5f, 0.0f, 2.0f})
            e.update(dt);
        e.render("forward", nullptr, nullptr);
        e.deactivate(false);
        // One more update after deactivation runs the effect in its stopped state before it is
        // destroyed.
        e.update(0.1f);
    }
    return 0;
}
