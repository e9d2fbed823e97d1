// The effect and sound parts: the VisualFX part's endings, fades, pre-update and operations; the
// ParticleSystem part's life, pre-update, failed spawns and the hold on its instance; the Sound3D
// part's choice of sound, shared pick states, refused sets and its fade-out after the entity.
#include "Core/ContainerTestSupport.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Engine/Audio/AudioTestSupport.h"
#include "Engine/Audio/audio_AL.h"
#include "Engine/Audio/audio_Buffer.h"
#include "Engine/Audio/audio_GainRegistry.h"
#include "Engine/Audio/audio_Sound.h"
#include "Engine/Audio/audio_System.h"
#include "Engine/Game/parts/g_EntityPart_ParticleSystem.h"
#include "Engine/Game/parts/g_EntityPart_Sound3D.h"
#include "Engine/Game/parts/g_EntityPart_VisualFX.h"
#include "Engine/Visualization30/Effect/ps_EffectSystem.h"
#include "Engine/Visualization30/Effect/ps_Manager.h"
#include "Engine/Visualization30/VisualFX/vfx_Data.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Game/g_EntityTestSupport.h"

#include <atomic>
#include <cmath>

namespace tarnel::test {
namespace effect_parts_test {

using game::Handle;
using game::InvalidHandle;
using game::VisualFXPart;

// Runs the effect and sound part classes by hand, one frame at a time, and checks what becomes of
// a part's record once its entity is gone. A test defines an entity type with a single part "p",
// spawns it, takes the part's record from its pool and moves time on with step. Killing the entity
// takes the part from its owner at once, but the record stays in the pool while its ending runs,
// until collect_zombies takes it back. The derived fixtures add a particle system that only counts
// its updates, and an audio output without sound whose clock the test moves.
class EffectParts : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        game::VisualFXPartClass::register_desc_type();
        game::ParticleSystemPartClass::register_desc_type();
        game::Sound3DPartClass::register_desc_type();
        // This priority lies 100 below the default one the two other classes get. It does not
        // decide the order in step, which calls the classes directly.
        game::RegisterPartClass(game::VisualFXPartClass::instance(), game::DefaultPartClassUpdatePriority() - 100);
        game::RegisterPartClass(game::ParticleSystemPartClass::instance(), game::DefaultPartClassUpdatePriority());
        game::RegisterPartClass(game::Sound3DPartClass::instance(), game::DefaultPartClassUpdatePriority());
        vfx::register_particle_types(1 << 20);
        // The shortest and the longest life are both 0.5 s, so no particle's life is left to
        // chance and the tests can count the exact number of frames a drain takes.
        write_bytes(dir / "fx.effect",
                    "effect { uid = spark part { emitter { type = Point rate = 20 min_life_duration = 0.5 "
                    "max_life_duration = 0.5 } effector { type = Kinematics } renderer { type = Debug } } }\n");
        ASSERT_EQ(vfx::register_effects_from_config((dir.path + "/*.effect").c_str()), 1u);
        forget();
    }
    void TearDown() override
    {
        // Reached with entries in spawned whenever a test leaves entities alive or an ASSERT ends
        // it early.
        for (Handle e : spawned)
            game::KillEntity(e);
        spawned.clear();
        // 40 frames of 0.1 s are 4 s, longer than the 2 s fade and the 0.5 s particles used here,
        // so the killed parts' records are collected before the manager and the effect
        // descriptions they use go away.
        for (int i = 0; i < 40; ++i)
            step(0.1f);
        ps::Manager::instance().shutdown();
        game::Sound3DPart::shutdown_states();
        vfx::clear_effect_descriptions();
        EntityTest::TearDown();
    }
    // One entity type "e" with one part of the class and keys.
    Handle make_with(const char* cls, const std::string& keys)
    {
        // The counter is static and runs on from test to test, so each call defines a type of its
        // own: "fx0", "fx1" and so on.
        static int n = 0;
        const std::string type = "fx" + std::to_string(n++);
        EXPECT_EQ(
            define("entity { type:s = \"" + type + "\" part { type:s = \"" + cls + "\" id:s = \"p\" " + keys + " } }"),
            1);
        const Handle e = spawn(type.c_str());
        // Only valid handles are remembered, as TearDown passes each entry to KillEntity.
        if (e != InvalidHandle)
            spawned.push_back(e);
        return e;
    }
    static Handle part_of(Handle e)
    {
        // Starts out invalid, so the caller gets InvalidHandle if GetPart writes nothing.
        Handle h = InvalidHandle;
        game::GetPart(&h, e, ShortName("p"));
        return h;
    }
    void kill(Handle e)
    {
        game::KillEntity(e);
        // Without this TearDown would kill the same handle a second time.
        std::erase(spawned, e);
    }
    // One frame of the effect classes: updates, then the collection of released records.
    static void step(float dt)
    {
        game::VisualFXPartClass::instance().update(dt);
        game::VisualFXPartClass::instance().collect_zombies();
        // The ParticleSystem class gets no update here, only its collection. A test that needs the
        // systems themselves to advance calls ps::Manager::update as well.
        game::ParticleSystemPartClass::instance().collect_zombies();
        game::Sound3DPartClass::instance().update(dt);
        game::Sound3DPartClass::instance().collect_zombies();
    }
    // The tests compare this with a count taken before their own spawn, so a record still held
    // elsewhere does not disturb them.
    static u32 vfx_used() { return game::VisualFXPool::used_count(); }

    TempDir dir;
    std::vector<Handle> spawned;
    // Gathers the expressions of failed engine assertions, so that a test can check that a call
    // was refused without one, or with a particular one.
    AssertRecorder asserts;
};

// ---- VisualFX

TEST_F(EffectParts, the_endings_follow_the_fadeout_duration)
{
    struct Case {
        const char* fadeout;
        VisualFXPart::State after_kill; // of the record, while it is allocated
        bool released_at_once;
        int frames_to_free; // 0.1 s frames after the kill until the record is gone
    };
    // Below zero the effect drains: the record stays until the live particles have died. A value
    // of -0.000001 already counts as zero, but 0.000001 is still a fade, over after a single
    // frame. A fade of 2 s takes 2 / 0.1 = 20 frames.
    const Case cases[] = {
        {"-1", VisualFXPart::stateDestroyDraining, false, 4}, // particles of 0.5 s, born 0.1 s before
        {"-0.000001", VisualFXPart::stateInactive, true, 0},      {"0", VisualFXPart::stateInactive, true, 0},
        {"0.000001", VisualFXPart::stateDestroyFading, false, 1}, {"2", VisualFXPart::stateDestroyFading, false, 20},
    };
    for (const Case& c : cases) {
        // Taken ahead of the spawn, so the count is back at this value exactly when this case's
        // record is gone.
        const u32 before = vfx_used();
        const Handle e = make_with("VisualFX", std::string("vfx_type:s = \"spark\" fadeout_duration = ") + c.fadeout);
        // The part's handle and record are fetched while the entity lives; after the kill the
        // owner table no longer links the two.
        const Handle p = part_of(e);
        VisualFXPart* r = game::VisualFXPool::get(p);
        ASSERT_NE(r, nullptr) << c.fadeout;
        EXPECT_EQ(r->state(), VisualFXPart::stateActive);
        // One frame gives birth to particles. Without live ones the drain of the first case would
        // have nothing to wait for and its frame count would mean nothing.
        step(0.1f);
        ASSERT_GT(r->effect().live_count(), 0u) << c.fadeout;
        EXPECT_NE(r->effect().parent(), nullptr);
        kill(e);
        EXPECT_EQ(game::PartOwnerTable::instance().owner_of(p), InvalidHandle) << c.fadeout;
        EXPECT_EQ(r->effect().parent(), nullptr) << c.fadeout; // every ending detaches
        EXPECT_EQ(r->state(), c.after_kill) << c.fadeout;
        // A part that is inactive right after the kill needs no further update: the collection
        // alone frees its record.
        if (c.released_at_once) {
            game::VisualFXPartClass::instance().collect_zombies();
            EXPECT_EQ(vfx_used(), before) << c.fadeout;
            EXPECT_EQ(r->effect().part_count(), 0u) << c.fadeout; // cleared for the next user
            continue;
        }
        int frames = 0;
        // The limit of 100 turns a record that is never freed into a wrong frame count instead of
        // an endless loop.
        while (vfx_used() > before && frames < 100) {
            // Checked ahead of the step, so at frames == 10 exactly ten frames have run since the
            // kill.
            if (std::string(c.fadeout) == "2" && frames == 10) {
                EXPECT_NEAR(r->effect().part(0)->alpha, 0.5f, 1e-4f); // 1 s of a 2 s fade
            }
            step(0.1f);
            ++frames;
        }
        EXPECT_EQ(frames, c.frames_to_free) << c.fadeout;
    }
}

// The counts are those of a time lowered by 0.1f until nothing is left. 0.25 takes three steps,
// the last one only partly used. Taking 0.1f three times from 0.3f leaves about 1.5e-8 in single
// precision, not zero, so a fourth step runs, and 0.5 gets its sixth the same way. One millionth
// of a second runs none.
TEST_F(EffectParts, pre_update_runs_steps_of_a_tenth_in_single_precision)
{
    struct Case {
        const char* keys;
        int steps;
    };
    const Case cases[] = {
        {"pre_update_duration = 0.25", 3}, {"pre_update_duration = 0.1", 1},  {"pre_update_duration = 0.3", 4},
        {"pre_update_duration = 0.5", 6},  {"pre_update_duration = 1.0", 10}, {"pre_update_duration = 0.000001", 0},
    };
    for (const Case& c : cases) {
        // The long life serves as the step counter: it never runs out here, and each step of 0.1 s
        // shortens it by a tenth.
        const Handle e = make_with("VisualFX", std::string("vfx_type:s = \"spark\" initial_life_time = 100 ") + c.keys);
        VisualFXPart* r = game::VisualFXPool::get(part_of(e));
        ASSERT_NE(r, nullptr);
        // Three steps leave 99.7 s, and (100 - 99.7) * 10 rounds to 3. The rounding takes up the
        // error of the single-precision sums.
        EXPECT_EQ(std::lround((100.0f - r->effect().life_remaining()) * 10.0f), c.steps) << c.keys;
    }
    // Capped, with a warning.
    const Handle e =
        make_with("VisualFX", "vfx_type:s = \"spark\" initial_life_time = 100 pre_update_duration = 1000000000");
    // The cap is no refusal: the part is still made. Uncapped, 1e9 s would mean ten billion steps
    // within one spawn.
    EXPECT_NE(e, InvalidHandle);
    EXPECT_TRUE(logged('W', "pre_update_duration 1e+09 capped at 60 s"));
}

TEST_F(EffectParts, deactivate_fades_from_active_only_and_survives_an_ended_effect)
{
    const Handle e = make_with("VisualFX", "vfx_type:s = \"spark\" initial_life_time = 0.2");
    const Handle p = part_of(e);
    VisualFXPart* r = game::VisualFXPool::get(p);
    ASSERT_NE(r, nullptr);
    // 0.4 s of frames against a life of 0.2 s.
    for (int i = 0; i < 4; ++i)
        step(0.1f);
    EXPECT_FALSE(r->effect().is_active()); // its life ran out; the part stays active
    EXPECT_EQ(r->state(), VisualFXPart::stateActive);
    asserts.reset();
    // The fade is the part's own affair, so it starts although the effect has already ended, and
    // without an assertion.
    VisualFXPart::deactivate(p, 2.0f);
    EXPECT_TRUE(asserts.expressions.empty());
    EXPECT_EQ(r->state(), VisualFXPart::stateFading);
    step(1.0f);
    EXPECT_NEAR(r->effect().part(0)->alpha, 0.5f, 1e-4f);
    // State 2 in the message is the running fade. The refused call leaves that fade as it was: 1 s
    // and then 1.5 s pass its 2 s, and the alpha stops at 0 instead of going below.
    VisualFXPart::deactivate(p, 0.0f);
    EXPECT_TRUE(logged('E', "can't de-activate VFX from state 2"));
    step(1.5f);
    EXPECT_EQ(r->state(), VisualFXPart::stateInactive);
    EXPECT_EQ(r->effect().part(0)->alpha, 0.0f);
    VisualFXPart::deactivate(p, 0.0f);
    EXPECT_TRUE(logged('E', "can't de-activate VFX from state 0"));

    // Opacity, effectors, the dump, the handle-less calls.
    VisualFXPart::set_fade(p, 1.5f);
    // The opacity asked for was 1.5; it is held at 1.
    EXPECT_EQ(r->effect().part(0)->alpha, 1.0f);
    // The spark effect has one part with one effector, so (0, 0) is the only pair that finds
    // something. A second effector, a second part and an invalid handle give null.
    EXPECT_NE(VisualFXPart::effector(p, 0, 0), nullptr);
    EXPECT_EQ(VisualFXPart::get_effector(p, 0, 1), nullptr);
    EXPECT_EQ(VisualFXPart::get_effector(p, 1, 0), nullptr);
    EXPECT_EQ(VisualFXPart::get_effector(InvalidHandle, 0, 0), nullptr);
    VisualFXPart::deactivate(InvalidHandle, 1.0f);
    forget();
    // The expected line begins with four spaces, matching the 4 passed here.
    game::VisualFXPartClass::instance().dump(p, 4);
    EXPECT_TRUE(logged('p', "    type = \"spark\""));
}

// A radius that is not above 1e-6 is replaced by 10 with a warning, not with an assertion, and the
// part is made all the same.
TEST_F(EffectParts, an_inactive_part_and_a_bad_radius)
{
    const Handle e = make_with("VisualFX", "vfx_type:s = \"spark\" initially_active:b = false bound_radius = 0");
    VisualFXPart* r = game::VisualFXPool::get(part_of(e));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->state(), VisualFXPart::stateInactive);
    EXPECT_FALSE(r->effect().is_active());
    EXPECT_EQ(r->effect().radius(), 10.0f);
    EXPECT_TRUE(logged('W', "bound_radius 0 is not above 1e-6, using 10"));
    EXPECT_TRUE(asserts.expressions.empty());
    // The default ending of a part that never played finishes on the next update.
    const u32 before = vfx_used();
    kill(e);
    step(0.1f);
    EXPECT_EQ(vfx_used(), before - 1);
}

// ---- ParticleSystem

class CountingSystem final : public ps::System {
public:
    const HString& type_name() const override
    {
        static const HString n("test.CountingSystem");
        return n;
    }
    // Nothing is ever left to wait for, so the manager can take the system back at its first
    // update after a stop request.
    bool alive() const override { return false; }
    void load_settings(const da::Tree&) override {}
    void restart() override {}
    // Clears the running bit alone and leaves the other flags as they are.
    void release() override { flags = u8(flags & ~RunningBit); }
    void start() override {}
    void update(float) override { ++updates; }
    int updates = 0;
};

class ParticleParts : public EffectParts {
protected:
    void SetUp() override
    {
        EffectParts::SetUp();
        write_bytes(dir / "s.tc", "particle_system { }\n");
        // The factory makes a new CountingSystem per call and ignores its argument; the manager
        // hands the instances out again once they are free.
        ASSERT_TRUE(
            ps::Manager::instance().register_class("counting", [](u32) -> ps::System* { return new CountingSystem; }));
        // The settings file only has to exist and parse, as CountingSystem::load_settings ignores
        // its tree.
        ASSERT_TRUE(ps::Manager::instance().add_subclass("counting", "s", (dir.path + "/s.tc").c_str()));
        forget();
    }
    // The cast holds only for parts spawned with ps_class "counting". Null means either that there
    // is no such record or that the part has no system.
    static CountingSystem* system_of(Handle e)
    {
        game::ParticleSystemPart* r = game::ParticleSystemPool::get(part_of(e));
        return r != nullptr ? static_cast<CountingSystem*>(r->_system) : nullptr;
    }
};

TEST_F(ParticleParts, life_and_pre_update_counts)
{
    struct Life {
        float seconds;
        u32 ms;
    };
    // Seconds become whole milliseconds, so 0.0004 s gives 0. A life of zero or less does not end
    // at once but becomes 86400000 ms, a full day.
    for (const Life& l : {Life{2.5f, 2500}, Life{0.0004f, 0}, Life{0.0f, 86400000}, Life{-3.0f, 86400000}})
        EXPECT_EQ(game::ParticleSystemPart::life_ms(l.seconds), l.ms) << l.seconds;
    struct Pre {
        float seconds;
        u32 steps;
    };
    // 0.3 s gives three steps here, while the VisualFX part runs four for the same value. 0.25 s
    // is still rounded up to three.
    for (const Pre& p : {Pre{0.25f, 3}, Pre{0.3f, 3}, Pre{1.0f, 10}, Pre{1e-6f, 0}, Pre{0.1f, 1}})
        EXPECT_EQ(game::ParticleSystemPart::pre_update_steps(p.seconds), p.steps) << p.seconds;

    const Handle e =
        make_with("ParticleSystem", "ps_class:s = \"counting\" ps_subclass:s = \"s\" initial_life_time = 2.5 "
                                    "pre_update_duration = 0.25 bound_radius = 3");
    CountingSystem* s = system_of(e);
    ASSERT_NE(s, nullptr);
    // The pre-update has already run inside the spawn: 0.25 s gives three updates. The active time
    // below still has its full 2500 ms.
    EXPECT_EQ(s->updates, 3);
    EXPECT_TRUE(s->is_running());
    EXPECT_EQ(s->active_time_ms, 2500u);
    EXPECT_EQ(s->bounding_radius, 3.0f);
    EXPECT_NE(s->parent(), nullptr);
}

TEST_F(ParticleParts, a_failed_spawn_names_both_names_and_leaves_a_part_without_system)
{
    const Handle e = make_with("ParticleSystem", "");
    ASSERT_NE(e, InvalidHandle);
    // Both names were left out. The message shows the class as empty and the subclass as
    // "default".
    EXPECT_TRUE(logged('E', "can't spawn particle-system \"\".\"default\""));
    EXPECT_EQ(system_of(e), nullptr);
    kill(e); // nothing to tear down
    EXPECT_TRUE(asserts.expressions.empty());
}

// The part's hold is what keeps the instance. It is neither running nor alive, yet the manager's
// updates must not take it back, or the next spawn would share a system with this part.
TEST_F(ParticleParts, an_inactive_system_stays_with_its_part_until_teardown)
{
    const std::string keys = "ps_class:s = \"counting\" ps_subclass:s = \"s\" initially_active:b = false";
    const Handle a = make_with("ParticleSystem", keys);
    CountingSystem* held = system_of(a);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->is_running());
    for (int i = 0; i < 3; ++i)
        ps::Manager::instance().update(0.1f);
    EXPECT_TRUE(ps::Manager::instance().is_claimed(held));
    const Handle b = make_with("ParticleSystem", keys);
    // The first system is still held, so the second part gets an instance of its own.
    EXPECT_NE(system_of(b), held);
    kill(a);
    EXPECT_EQ(held->parent(), nullptr);
    EXPECT_TRUE(held->stop_requested());
    // The kill only asks for the stop. This update takes the instance back, and the next spawn
    // then receives the very same one.
    ps::Manager::instance().update(0.1f);
    const Handle c = make_with("ParticleSystem", keys);
    EXPECT_EQ(system_of(c), held);
}

// A killed entity's effect system leaves every scene: the manager advances it until its
// particles have faded, and then its particle blocks go back to the pool. Spawn and kill
// churn once ran the pool out of its budget with systems nobody advanced any more.
TEST_F(EffectParts, a_killed_entitys_effect_fades_and_gives_its_particle_blocks_back)
{
    write_bytes(dir / "sparks.tc", "particle_system { effect:s = \"spark\" }\n");
    ASSERT_EQ(ps::EffectSystem::register_class((dir.path + "/sparks.tc").c_str()), 1u);
    const auto* pool = static_cast<const mem::SpaceAlloc*>(vfx::Data::pool());
    ASSERT_NE(pool, nullptr);
    // The mark each round has to come back to exactly. Blocks left behind in one round would show
    // in that round's last check.
    const size_t free_before = pool->free_space();
    ps::Manager& m = ps::Manager::instance();
    for (int round = 0; round < 30; ++round) {
        const Handle e = make_with("ParticleSystem", "ps_class:s = \"effect\" ps_subclass:s = \"sparks\"");
        game::ParticleSystemPart* r = game::ParticleSystemPool::get(part_of(e));
        ASSERT_TRUE(r != nullptr && r->_system != nullptr) << round;
        // Kept across the kill, because only the manager's view of this system is asked for
        // afterwards.
        ps::System* s = r->_system;
        // A few frames in the scene, as the visual world advances it.
        for (int i = 0; i < 3; ++i) {
            s->update(0.1f);
            m.update(0.1f);
        }
        // Proves that particles really took blocks; otherwise the equal free space at the end of
        // the round would prove nothing.
        ASSERT_LT(pool->free_space(), free_before) << round;
        kill(e);
        step(0.1f);
        // The particles live half a second: a second of frames drains the fade.
        for (int i = 0; i < 10; ++i)
            m.update(0.1f);
        EXPECT_FALSE(m.is_claimed(s)) << round;
        EXPECT_EQ(pool->free_space(), free_before) << round;
    }
    // The first text is looked up only when the check fails, and then the list is not empty.
    EXPECT_TRUE(texts('E').empty()) << texts('E')[0];
}

// ---- Sound3D

class SoundParts : public EffectParts {
protected:
    void SetUp() override
    {
        EffectParts::SetUp();
        use_null_audio_output();
        // The fades run on the output's clock: here the test's, which each frame advances.
        clock_samples = 0;
        // Set before the audio system starts and taken away after it has stopped, so the system
        // runs on the test's clock for its whole life.
        audio::set_output_clock_override(&SoundParts::clock);
        ASSERT_TRUE(audio::System::instance().start(nullptr));
        rc::PackageWriter writer;
        for (const char* name : {"a", "b", "c", "hum"})
            add_buffer(&writer, name, 1);
        add_buffer(&writer, "stereo", 2);
        audio::AudioBufferSet::register_class();
        const char* impacts[] = {"a", "b", "c"};
        const char* thuds[] = {"hum"};
        // "impacts" has two semantics and "steps" has one. The test of shared states relies on
        // this difference.
        add_set(&writer, "impacts", {{"impact", impacts, 3}, {"thud", thuds, 1}});
        add_set(&writer, "steps", {{"impact", thuds, 1}});
        io::MemOutputStream package;
        ASSERT_TRUE(writer.write(&package));
        io::MemInputStream in(package.data(), package.size());
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "part-sounds"));
        game::Sound3DPart::reset_name_picker();
        forget();
    }
    void TearDown() override
    {
        // The fades run on the audio clock, which only frame moves: the base's drain would leave
        // a killed entity's sound fading into the next test.
        for (Handle e : spawned)
            game::KillEntity(e);
        spawned.clear();
        for (int i = 0; i < 40; ++i)
            frame(0.1f);
        EffectParts::TearDown();
        // The base's TearDown has collected the parts by now, so the sounds, the sources and the
        // buffers they use can go.
        rc::cache().unload_package("part-sounds");
        audio::SoundPool::destroy_all();
        audio::SourceManager::instance().release();
        audio::AudioBufferSet::unregister_class();
        audio::System::instance().stop();
        audio::set_output_clock_override(nullptr);
    }
    // One frame of that many seconds: the output's clock, then the world.
    void frame(float seconds)
    {
        // Turns seconds into samples at 44100 per second, rounded to the nearest: 0.1 s adds 4410.
        // The clock moves first, so the update that follows already sees the new time.
        clock_samples += u64(double(seconds) * 44100.0 + 0.5);
        step(seconds);
    }
    static u64 clock() { return clock_samples.load(); }
    // Static, so that the static clock function can read it, and atomic, so that it may be read
    // from another thread while frame moves it.
    static inline std::atomic<u64> clock_samples{0};
    static void add_set(rc::PackageWriter* writer, const char* name, std::vector<audio::BufferSetEntry> entries)
    {
        io::MemOutputStream payload;
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(audio::write_buffer_set_payload(entries.data(), u32(entries.size()), &payload));
        ASSERT_TRUE(writer->add_record(audio::AudioBufferSet::ClassName, name, audio::BufferSetRecordVersion,
                                       payload.data(), payload.size()));
    }
    static void add_buffer(rc::PackageWriter* writer, const char* name, u32 channels)
    {
        // 8000 samples per channel at 44100 Hz last about 0.18 s. Tests that need a sound to go on
        // playing for longer therefore loop it.
        std::vector<i16> samples(size_t(8000) * channels, 100);
        io::MemOutputStream payload;
        ASSERT_TRUE(audio::write_buffer_payload(44100, channels, samples.data(), u32(samples.size() * 2), &payload));
        ASSERT_TRUE(writer->add_record("AudioBuffer", name, 2, payload.data(), payload.size()));
    }
    static game::Sound3DPart* sound_of(Handle e) { return game::Sound3DPool::get(part_of(e)); }
};

TEST_F(SoundParts, names_come_from_lists_without_separators_or_blanks)
{
    struct Case {
        const char* list;
        std::vector<std::string> names;
    };
    // 40 names against a limit of 32: the first 32 are kept and the rest dropped, with nothing
    // written past the array.
    std::string forty;
    std::vector<std::string> first32;
    for (int i = 0; i < 40; ++i) {
        forty += (i ? "," : "") + std::string("n") + std::to_string(i);
        if (i < 32)
            first32.push_back("n" + std::to_string(i));
    }
    const Case cases[] = {
        {"a, b;c", {"a", "b", "c"}},
        {"  a ,, ; b  ", {"a", "b"}},
        {" ,; , ;", {}},
        {forty.c_str(), first32},
    };
    for (const Case& c : cases) {
        CharBuffer<32> out[game::Sound3DPart::MaxListNames];
        const u32 n = game::Sound3DPart::split_names(c.list, out);
        ASSERT_EQ(n, c.names.size()) << c.list;
        for (u32 i = 0; i < n; ++i)
            EXPECT_STREQ(out[i].c_str(), c.names[i].c_str()) << c.list;
    }
    // Every draw from a list of buffers binds one; a list of separators gives no buffer.
    for (int i = 0; i < 6; ++i) {
        const Handle e = make_with("Sound3D", "rc_name_list:s = \"a, b;c\"");
        EXPECT_TRUE(sound_of(e)->has_buffer());
        kill(e);
    }
    // With no name left there is nothing to play, so auto_play starts nothing.
    const Handle none = make_with("Sound3D", "rc_name_list:s = \" ,; \" auto_play:b = true");
    EXPECT_FALSE(sound_of(none)->has_buffer());
    EXPECT_FALSE(sound_of(none)->is_playing());
}

TEST_F(SoundParts, sets_give_a_sound_only_through_a_semantic_and_cookies_share_per_set)
{
    struct Case {
        const char* keys;
        bool sound;
    };
    // A named set takes precedence over rc_name: "hum" is loaded, yet beside a set without a
    // semantic it is not used. The two-channel buffer is refused although it is loaded too.
    const Case cases[] = {
        {"audio_set:s = \"impacts\" initial_semantic:s = \"impact\"", true},
        {"audio_set:s = \"impacts\" rc_name:s = \"hum\"", false}, // a set without semantic: none
        {"audio_set:s = \"impacts\" initial_semantic:s = \"roar\"", false},
        {"rc_name:s = \"hum\"", true},
        {"rc_name:s = \"stereo\"", false},
    };
    for (const Case& c : cases) {
        const Handle e = make_with("Sound3D", c.keys);
        ASSERT_NE(sound_of(e), nullptr) << c.keys;
        EXPECT_EQ(sound_of(e)->has_buffer(), c.sound) << c.keys;
        kill(e);
    }
    asserts.reset();
    const std::string shared = "audio_set_cookie:s = \"crowd\" initial_semantic:s = \"impact\"";
    const Handle a = make_with("Sound3D", "audio_set:s = \"impacts\" " + shared);
    const Handle b = make_with("Sound3D", "audio_set:s = \"impacts\" " + shared);
    const Handle c = make_with("Sound3D", "audio_set:s = \"steps\" " + shared);
    const Handle own = make_with("Sound3D", "audio_set:s = \"impacts\" initial_semantic:s = \"impact\"");
    EXPECT_EQ(sound_of(a)->_audio_state, sound_of(b)->_audio_state);
    EXPECT_NE(sound_of(a)->_audio_state, sound_of(c)->_audio_state); // same cookie, another set
    EXPECT_NE(sound_of(own)->_audio_state, sound_of(a)->_audio_state);
    // One state for "crowd" with "impacts" and one for "crowd" with "steps". The part without a
    // cookie has its own, which is not counted.
    EXPECT_EQ(game::Sound3DPart::shared_state_count(), 2u);
    EXPECT_TRUE(asserts.expressions.empty()); // no state of the wrong semantic count
    for (Handle e : {a, b, c, own})
        EXPECT_TRUE(sound_of(e)->has_buffer());
}

TEST_F(SoundParts, refused_sets_and_a_reused_slot_start_silent)
{
    // Gives the slot a history: a part that really played leaves its record behind for the cases
    // below to reuse.
    const Handle played = make_with("Sound3D", "rc_name:s = \"hum\" auto_play:b = true is_looped:b = true");
    ASSERT_TRUE(sound_of(played)->is_playing());
    kill(played);
    for (int i = 0; i < 5; ++i) {
        frame(0.1f); // the fade ends; the slot goes back
    }

    struct Case {
        const char* keys;
        const char* says;
    };
    // In the third case "hum" is loaded, but the set that was asked for is missing, and the part
    // stays silent rather than fall back to the name.
    const Case cases[] = {
        {"initial_semantic:s = \"impact\" auto_play:b = true",
         "initial_semantic \"impact\" without a loaded audio_set"},
        {"audio_set:s = \"nothing\" initial_semantic:s = \"impact\" auto_play:b = true",
         "no audio-set \"nothing\" loaded"},
        {"audio_set:s = \"nothing\" rc_name:s = \"hum\" auto_play:b = true", "no audio-set \"nothing\" loaded"},
        {"auto_play:b = true", nullptr}, // nothing chosen: the reused slot keeps no old sound
    };
    for (const Case& c : cases) {
        forget();
        const Handle e = make_with("Sound3D", c.keys);
        game::Sound3DPart* s = sound_of(e);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->has_buffer()) << c.keys;
        EXPECT_FALSE(s->is_playing()) << c.keys;
        if (c.says != nullptr) {
            EXPECT_TRUE(logged('E', c.says)) << c.keys;
        }
        kill(e);
    }
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(SoundParts, a_playing_sound_fades_after_its_entity_and_a_stopped_one_frees_at_once)
{
    const u32 before = game::Sound3DPool::used_count();
    const Handle quiet = make_with("Sound3D", "rc_name:s = \"hum\"");
    kill(quiet);
    // A part that is not playing has no fade to wait for, so the collection alone frees it,
    // without an update.
    game::Sound3DPartClass::instance().collect_zombies();
    EXPECT_EQ(game::Sound3DPool::used_count(), before);

    const Handle loud =
        make_with("Sound3D", "rc_name:s = \"hum\" auto_play:b = true is_looped:b = true min_distance = 2 "
                             "max_distance = 50 initial_volume = 0.5");
    game::Sound3DPart* s = sound_of(loud);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->is_playing());
    EXPECT_EQ(s->max_distance, 50.0f);
    EXPECT_EQ(s->looped, 1);
    kill(loud);
    EXPECT_EQ(game::Sound3DPool::used_count(), before + 1); // fading where the entity was
    EXPECT_EQ(s->node.parent(), nullptr);
    int frames = 0;
    while (game::Sound3DPool::used_count() > before && frames < 50) {
        frame(0.1f);
        ++frames;
    }
    EXPECT_EQ(game::Sound3DPool::used_count(), before);
    // At least two frames show that the sound really faded and was not cut off; at most ten keep
    // the fade within a second.
    EXPECT_GE(frames, 2);
    EXPECT_LE(frames, 10);
}

// The sources released (a restart of the audio world) while a killed entity's sound still fades:
// the part's next update reached through its freed source.
TEST_F(SoundParts, a_fading_sound_outlives_the_release_of_the_sources)
{
    const u32 before = game::Sound3DPool::used_count();
    const Handle e = make_with("Sound3D", "rc_name:s = \"hum\" auto_play:b = true is_looped:b = true");
    game::Sound3DPart* s = sound_of(e);
    ASSERT_NE(s, nullptr);
    frame(0.1f);
    ASSERT_TRUE(s->is_playing());
    kill(e);
    ASSERT_NE(s->source(), nullptr); // fading where the entity was
    audio::SourceManager::instance().release();
    // The part must see that its source is gone and not hold on to the old pointer. Its next
    // update then has nothing left to fade and gives the record back.
    EXPECT_EQ(s->source(), nullptr);
    EXPECT_FALSE(s->is_playing());
    frame(0.1f);
    EXPECT_EQ(game::Sound3DPool::used_count(), before);
    EXPECT_EQ(audio::SourceManager::instance().allocated_count(), 0u);
}

// An owner starts a part's sound later and stops it: with a fade the source goes back once the
// fade has run, without one at once; a part whose entity went is no longer started.
TEST_F(SoundParts, an_owner_plays_and_stops_a_sound_with_or_without_a_fade)
{
    const Handle e = make_with("Sound3D", "rc_name:s = \"hum\" is_looped:b = true");
    const Handle part = part_of(e);
    game::Sound3DPart* s = sound_of(e);
    ASSERT_FALSE(s->is_playing());
    ASSERT_TRUE(game::Sound3DPart::play(part));
    EXPECT_TRUE(s->is_playing());
    game::Sound3DPart::stop(part, 0.0f);
    EXPECT_FALSE(s->is_playing());
    // A stop without a fade returns the source within the call, with no frame in between.
    EXPECT_EQ(s->source(), nullptr);

    ASSERT_TRUE(game::Sound3DPart::play(part));
    game::Sound3DPart::stop(part, 0.2f);
    EXPECT_TRUE(s->is_playing()); // fading
    int frames = 0;
    while (s->is_playing() && frames < 50) {
        frame(0.1f);
        ++frames;
    }
    EXPECT_FALSE(s->is_playing());
    EXPECT_LE(frames, 10);
    // Played again it starts over; the part stays the entity's.
    ASSERT_TRUE(game::Sound3DPart::play(part));
    EXPECT_TRUE(s->is_playing());
    kill(e);
    // The record still exists and is fading, but its entity is gone, so the start is refused and
    // the later stop does not cut the fade short.
    EXPECT_FALSE(game::Sound3DPart::play(part));
    game::Sound3DPart::stop(part, 0.0f); // left to its own fade
    EXPECT_TRUE(s->is_playing());

    // No buffer of that name was loaded, so the part exists without one and play reports failure,
    // as it does for an invalid handle.
    const Handle silent = make_with("Sound3D", "rc_name:s = \"nothing\"");
    EXPECT_FALSE(game::Sound3DPart::play(part_of(silent)));
    EXPECT_FALSE(game::Sound3DPart::play(game::InvalidHandle));
}

} // namespace effect_parts_test
} // namespace tarnel::test
