// The particle-system manager: classes and sub-classes from files, spawning, recycling and the
// hold, unknown classes and sub-classes, the re-load of changed files, settings, the module
// services; and the "effect" class running a registered effect description.
#include "Core/ContainerTestSupport.h"
#include "Core/da_TreeTestSupport.h"
#include "Core/io_TestSupport.h"

#include "Core/base/CoreObject.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Engine/Visualization30/Effect/ps_EffectSystem.h"
#include "Engine/Visualization30/Effect/ps_Manager.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"
#include "Engine/Visualization30/cam_Camera.h"

#include <utime.h>

namespace tarnel::test {
namespace {

using ps::Manager;

// A class whose alive and running states the test sets; it counts the manager's calls.
class FakeSystem final : public ps::System {
public:
    const HString& type_name() const override
    {
        static const HString n("test.FakeSystem");
        return n;
    }
    bool alive() const override { return alive_flag; }
    void load_settings(const da::Tree& tree) override
    {
        ++loads;
        if (const da::Node* n = tree.find_node("/particle_system"))
            da::Utility::get_float(n, "value", &value);
    }
    void restart() override { ++restarts; }
    void release() override
    {
        ++releases;
        flags = u8(flags & ~RunningBit);
    }
    void start() override { ++starts; }
    void finish()
    {
        alive_flag = false;
        flags = u8(flags & ~RunningBit);
    }

    bool alive_flag = false;
    float value = 0.0f;
    int loads = 0, restarts = 0, releases = 0, starts = 0;
};

class ParticleManagerTest : public IoTest {
protected:
    void SetUp() override
    {
        IoTest::SetUp();
        core::core().set_autoreload(false);
        write_bytes(dir / "blue.tc", "particle_system { value = 1 animation_enabled = true animation_fps = 12 }\n");
        write_bytes(dir / "red.tc", "particle_system { value = 2 }\n");
        ASSERT_TRUE(m().register_class("fake", &create_fake));
        ASSERT_EQ(m().add_subclasses("fake", (dir.path + "/*.tc").c_str()), 2u);
        forget();
    }
    void TearDown() override
    {
        m().shutdown();
        core::core().set_autoreload(false);
        IoTest::TearDown();
    }
    static Manager& m() { return Manager::instance(); }
    static ps::System* create_fake(u32) { return new FakeSystem; }
    static FakeSystem* spawn(const char* sub, const char* cls = "fake")
    {
        return static_cast<FakeSystem*>(m().spawn(ShortName(cls).id(), ShortName(sub).id(), Matrix4()));
    }
    // Moves the file's modification time seconds into the future.
    static void touch(const std::string& path, int seconds)
    {
        utimbuf t;
        t.actime = t.modtime = ::time(nullptr) + seconds;
        ASSERT_EQ(::utime(path.c_str(), &t), 0);
    }

    TempDir dir;
    AssertRecorder asserts;
};

TEST_F(ParticleManagerTest, unknown_classes_and_sub_classes_log_and_give_null)
{
    EXPECT_EQ(spawn("blue", "nothing"), nullptr);
    EXPECT_TRUE(logged('E', "can't spawn particle-system of unknown class [" + std::string()));
    forget();
    EXPECT_EQ(spawn("green"), nullptr);
    EXPECT_TRUE(logged('E', "unknown subclass ["));
    EXPECT_TRUE(logged('E', "can't spawn particle-system of unknown sub-class ["));
    // The instance it made was set inactive and released, and is recycled by the next update.
    ASSERT_EQ(m().classes().size(), 1u);
    ASSERT_EQ(m().classes()[0].instances.size(), 1u);
    FakeSystem* made = static_cast<FakeSystem*>(m().classes()[0].instances[0]);
    EXPECT_EQ(made->releases, 1);
    EXPECT_TRUE(made->stop_requested());
    EXPECT_EQ(made->active_time_ms, 0u); // the off call keeps the time it had
    m().update(0.016f);
    EXPECT_EQ(spawn("blue"), made);
    EXPECT_FALSE(made->stop_requested());
    // Registration without a name or creator is refused.
    EXPECT_FALSE(m().register_class("", &create_fake));
    EXPECT_FALSE(m().register_class("other", nullptr));
    EXPECT_FALSE(m().add_subclass("nothing", "x", (dir.path + "/blue.tc").c_str()));
    write_bytes(dir / "empty.tc", "other { value = 1 }\n");
    EXPECT_FALSE(m().add_subclass("fake", "empty", (dir.path + "/empty.tc").c_str()));
    EXPECT_TRUE(logged('E', "has no \"/particle_system\" node"));
}

TEST_F(ParticleManagerTest, running_or_alive_or_held_instances_stay_claimed)
{
    FakeSystem* a = spawn("blue");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value, 1.0f);
    EXPECT_EQ(a->restarts, 1);
    EXPECT_EQ(a->animation_fps, 12.0f);
    a->set_active(true, 2500);
    EXPECT_EQ(a->active_time_ms, 2500u);
    EXPECT_TRUE(a->is_running());
    m().update(0.016f);
    FakeSystem* b = spawn("red"); // a runs: a second instance
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->value, 2.0f);

    a->finish();
    a->alive_flag = true; // still showing particles
    m().update(0.016f);
    EXPECT_TRUE(m().is_claimed(a));
    a->alive_flag = false;
    m().update(0.016f);
    EXPECT_FALSE(m().is_claimed(a));
    // b was spawned but never started: free as well. The next spawns reuse both, in order.
    FakeSystem* c = spawn("red");
    EXPECT_EQ(c, a);
    EXPECT_EQ(c->value, 2.0f); // re-assigned to the new sub-class
    EXPECT_EQ(c->subclass_hash, ShortName("red").id());

    // Held: neither running nor alive, yet never handed out until unhold.
    m().hold(c);
    for (int i = 0; i < 3; ++i)
        m().update(0.016f);
    EXPECT_TRUE(m().is_claimed(c));
    FakeSystem* d = spawn("blue");
    FakeSystem* e = spawn("blue");
    EXPECT_EQ(d, b);
    EXPECT_NE(e, c);
    EXPECT_EQ(m().classes()[0].instances.size(), 3u);
    m().unhold(c);
    m().update(0.016f);
    EXPECT_EQ(spawn("blue"), c);
}

TEST_F(ParticleManagerTest, changed_files_are_re_read_only_with_auto_reload_every_period)
{
    FakeSystem* a = spawn("blue");
    ASSERT_NE(a, nullptr);
    m().update(0.016f);
    write_bytes(dir / "blue.tc", "particle_system { value = 5 }\n");
    touch(dir / "blue.tc", 10);
    for (int i = 0; i < 5; ++i)
        m().update(1.0f);
    EXPECT_EQ(a->value, 1.0f); // auto-reload off

    core::core().set_autoreload(true);
    m().update(0.016f); // the first check comes at once and re-reads
    EXPECT_EQ(a->value, 5.0f);
    EXPECT_TRUE(logged('i', "re-loaded config for \"fake\".\"blue\""));
    EXPECT_FLOAT_EQ(m().reload_countdown(), Manager::ReloadPeriod);

    // The next change waits for the period: 2.4 s later nothing, the frame after it, yes.
    write_bytes(dir / "blue.tc", "particle_system { value = 6 }\n");
    touch(dir / "blue.tc", 20);
    m().update(1.2f);
    m().update(1.2f);
    EXPECT_EQ(a->value, 5.0f);
    m().update(0.2f);
    EXPECT_EQ(a->value, 6.0f);

    // A file that does not parse keeps the settings and is tried again after the next period.
    write_bytes(dir / "blue.tc", "TCB3 is not a binary tree\n");
    touch(dir / "blue.tc", 30);
    m().update(2.6f);
    EXPECT_EQ(a->value, 6.0f);
    write_bytes(dir / "blue.tc", "particle_system { value = 7 }\n");
    touch(dir / "blue.tc", 30);
    m().update(2.6f);
    EXPECT_EQ(a->value, 7.0f);
    // An instance of the other sub-class is not touched.
    FakeSystem* b = spawn("red");
    const int loads = b->loads;
    touch(dir / "blue.tc", 40);
    m().update(2.6f);
    EXPECT_EQ(b->loads, loads);
}

TEST_F(ParticleManagerTest, settings_and_module_services)
{
    FakeSystem s;
    struct Case {
        const char* text;
        bool enabled;
        float fps;
        bool lighting;
    };
    s.animation_fps = 3.0f;
    const Case cases[] = {
        {"particle_system { animation_fps = 30 }", false, 3.0f, false}, // fps without enabled: neither
        {"particle_system { animation_enabled = true animation_fps = 30 }", true, 30.0f, false},
        {"particle_system { animation_enabled = false animation_fps = -1 }", false, 30.0f, false},
        {"particle_system { particle_lighting = true }", false, 30.0f, true},
    };
    for (const Case& c : cases) {
        da::Tree tree;
        ASSERT_TRUE(parse_tc(c.text, tree).ok) << c.text;
        ps::apply_settings(&s, tree);
        EXPECT_EQ((s.animation_flags & ps::System::AnimationEnabledBit) != 0, c.enabled) << c.text;
        EXPECT_EQ(s.animation_fps, c.fps) << c.text;
        EXPECT_EQ(s.particle_lighting, c.lighting) << c.text;
    }
    EXPECT_EQ(s.loads, 4);

    ps::set_radius(&s, 4.0f);
    EXPECT_EQ(s.bounding_radius, 4.0f);
    ps::set_radius(&s, 0.0f);
    EXPECT_TRUE(asserts.saw("r > Mathf::Epsilon"));
    EXPECT_EQ(s.bounding_radius, 4.0f);

    log::set_verbosity(5);
    ps::System::set_memory_size(1024);
    ps::System::set_memory_size(4096);
    EXPECT_TRUE(logged('i', "particle mem-size set to 1'024"));
    EXPECT_TRUE(logged('i', "particle mem-size set to 4'096"));
    EXPECT_EQ(ps::System::memory_size(), 4096u);
    ps::System::release_memory();

    m().init();
    ASSERT_NE(ps::current_camera(), nullptr);
    EXPECT_EQ(ps::current_camera()->get_direction().z, 1.0f);
    const da::EnumEntry* e = da::Enum::find_type(core::hash_string("Visualization.Effect.ParticleOrientation"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ordered, 4u);
    ps::register_named_texture("Depth", 0x1E000033u);
    u32 n = 0;
    const rhi::NamedTexture* t = rhi::named_textures(&n);
    bool found = false;
    for (u32 i = 0; i < n; ++i)
        found |= t[i].name == ShortName("Depth") && t[i].texture == 0x1E000033u;
    EXPECT_TRUE(found);
}

TEST_F(ParticleManagerTest, the_effect_class_runs_the_effect_its_sub_class_names)
{
    vfx::register_particle_types(1 << 20);
    write_bytes(dir / "fx.effect",
                "effect { uid = spark part { emitter { type = Point rate = 10 min_life_duration = 0.5 "
                "max_life_duration = 0.5 } renderer { type = Debug } } }\n");
    ASSERT_EQ(vfx::register_effects_from_config((dir.path + "/*.effect").c_str()), 1u);
    write_bytes(dir / "sparks.ps", "particle_system { effect = spark }\n");
    write_bytes(dir / "ghost.ps", "particle_system { effect = nothing }\n");
    ASSERT_EQ(ps::EffectSystem::register_class((dir.path + "/*.ps").c_str()), 2u);

    auto* s = static_cast<ps::EffectSystem*>(m().spawn(ShortName("effect").id(), ShortName("sparks").id(), Matrix4()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->effect_uid(), ShortName("spark"));
    EXPECT_EQ(s->effect().part_count(), 1u);
    EXPECT_FALSE(s->alive());
    s->set_active(true, 1000);
    s->update(0.1f);
    EXPECT_TRUE(s->is_running());
    EXPECT_TRUE(s->alive());
    EXPECT_GT(s->effect().live_count(), 0u);
    s->set_active(false, 0); // fades out: still alive, no longer running
    s->update(0.1f);
    EXPECT_FALSE(s->is_running());
    EXPECT_TRUE(s->alive());
    for (int i = 0; i < 10; ++i)
        s->update(0.1f);
    EXPECT_FALSE(s->alive());

    // An unknown effect uid leaves an empty effect that never shows anything.
    auto* g = static_cast<ps::EffectSystem*>(m().spawn(ShortName("effect").id(), ShortName("ghost").id(), Matrix4()));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(logged('E', "can't load unkonwn Effect-type \"nothing\""));
    EXPECT_EQ(g->effect().part_count(), 0u);
    vfx::clear_effect_descriptions();
}

} // namespace
} // namespace tarnel::test
