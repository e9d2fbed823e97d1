// The scene-frame benchmark's engine: a scene of more crates than the game's const-buffer pool
// has buffers for their per-draw properties draws without an assertion, every crate's packets
// holding their own buffers.
#include "Core/log/Crash.h"
#include "bench/SceneFrameEngine.h"
#include "support/KeepDriversMapped.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::test {
namespace {

struct AssertCount {
    AssertCount() { crash::set_assert_handler(&AssertCount::on_assert, this); }
    ~AssertCount() { crash::set_assert_handler(nullptr, nullptr); }
    static bool on_assert(const char* expr, const char*, const char*, int, bool, void* self)
    {
        auto* t = static_cast<AssertCount*>(self);
        if (t->count++ == 0)
            t->first = expr;
        return false;
    }
    int count = 0;
    std::string first;
};

TEST(SceneFrameSetup, crates_past_the_games_const_buffer_pool_draw_without_an_assertion)
{
    // 200 crates: three passes of two per-draw buffers each, past the game's 1,024.
    constexpr u32 Crates = 200;
    scene_frame::Engine e(Crates + 1);
    keep_gl_drivers_mapped();
    if (!e.started)
        GTEST_SKIP() << "no OpenGL 4.5 core device, or the game's packages are not in the build";
    std::vector<game::Handle> entities;
    game::Handle h = game::InvalidHandle;
    game::SpawnEntityAt(&h, ShortName("ground"), Matrix4::make_translation(0.0f, -0.5f, 0.0f));
    entities.push_back(h);
    for (u32 i = 0; i < Crates; ++i) {
        game::SpawnEntityAt(&h, ShortName("crate"),
                            Matrix4::make_translation(f32(i % 16) * 1.5f - 12.0f, 0.5f, f32(i / 16) * 1.5f - 6.0f));
        entities.push_back(h);
    }
    {
        AssertCount asserts;
        e.frame();
        e.frame();
        EXPECT_EQ(asserts.count, 0) << asserts.first;
    }
    for (game::Handle entity : entities)
        game::KillEntity(entity);
    e.frame();
    e.stop();
}

} // namespace
} // namespace tarnel::test
