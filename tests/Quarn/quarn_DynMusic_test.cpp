// The dynamic music player over a recording device: its music streams keep every operation and
// volume the player posts, stamped with the update it came in; the fragments' files are small
// placeholder files (the streams never decode them). The player is stepped by 10 ms.
#include "Core/LogRecorder.h"
#include "support/TempDir.h"

#include "Core/base/Updatable.h"
#include "Core/io/io_FileSystem.h"
#include "Core/log/Log.h"
#include "Engine/Audio/audio_Device.h"
#include "Engine/Audio/audio_MusicStream.h"
#include "Quarn/quarn_DynMusic.h"
#include "Quarn/quarn_DynMusicDef.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {
namespace dyn_music_test {

struct Event {
    int update; // the fixture's update count when it was posted
    int stream; // the stream's number, in creation order
    char op;    // 'o' open, 'c' close, 'p' play, 's' stop, 'v' volume
    float value;
};

class RecordingStream final : public audio::MusicStream {
public:
    RecordingStream(int id, std::vector<Event>* events, const int* update) : _id(id), _events(events), _update(update)
    {}

    bool is_playing() override { return _open && _playing; }
    bool is_open() override { return _open; }
    bool play() override
    {
        keep('p');
        _playing = true;
        return true;
    }
    void stop() override
    {
        keep('s');
        _playing = false;
    }
    bool pause() override { return true; }
    void open(io::InputStream* in) override
    {
        keep('o');
        _open = in != nullptr;
        opened_on = in;
    }
    void close() override
    {
        keep('c');
        _open = _playing = false;
    }
    void restart() override {}
    bool post_volume(float value) override
    {
        keep('v', value);
        return true;
    }

    io::InputStream* opened_on = nullptr;

private:
    void keep(char op, float value = 0.0f) { _events->push_back(Event{*_update, _id, op, value}); }

    int _id;
    std::vector<Event>* _events;
    const int* _update;
    bool _open = false;
    bool _playing = false;
};

// A device that only makes music streams; it deletes them and closes their files on release, as
// the music worker does.
class RecordingDevice final : public audio::Device {
public:
    explicit RecordingDevice(const int* update) : _update(update) {}

    audio::MusicStream* create_music_stream() override
    {
        if (refuse_streams)
            return nullptr;
        ++created;
        return new RecordingStream(created - 1, &events, _update);
    }
    bool destroy_music_stream(audio::MusicStream* stream, io::InputStream* in) override
    {
        ++destroyed;
        files_closed += in != nullptr;
        if (in != nullptr)
            io::FileSystem::get(0)->close(in);
        delete stream;
        return true;
    }

    bool init(const da::Node*) override { return true; }
    bool shutdown() override { return true; }
    audio::Buffer* create_buffer(const char*) override { return nullptr; }
    audio::Listener* listener() override { return nullptr; }
    audio::GainSource* create_source() override { return nullptr; }
    bool destroy_source(audio::GainSource*) override { return false; }
    float doppler_factor() override { return 1.0f; }
    bool set_doppler_factor(float) override { return true; }
    float doppler_velocity() override { return 1.0f; }
    bool set_doppler_velocity(float) override { return true; }
    float speed_of_sound() override { return 343.3f; }
    bool set_speed_of_sound(float) override { return true; }
    bool distance_model_enabled() override { return false; }
    bool enable_distance_model(bool) override { return true; }
    u32 distance_model() override { return 0; }
    bool set_distance_model(u32) override { return true; }
    bool process_context() override { return true; }
    bool suspend_context() override { return true; }
    bool is_hardware() const override { return false; }
    u32 sample_rate() const override { return 44100; }
    u32 bitrate() const override { return 16; }
    u32 max_mono_voices() const override { return 0; }
    u32 max_stereo_voices() const override { return 0; }
    u32 max_buffers() const override { return 0; }
    u32 refresh_rate() const override { return 0; }
    u32 listener_count() const override { return 0; }
    float depth_constant() const override { return 0.0f; }

    std::vector<Event> events;
    int created = 0;
    int destroyed = 0;
    int files_closed = 0;
    bool refuse_streams = false;

private:
    const int* _update;
};

struct FragmentText {
    std::string file;
    float duration;
    float blend;
};
struct GroupText {
    std::string semantic;
    float blendin;
    float blendout;
    std::vector<FragmentText> fragments;
};

// The definition's text; a number written as "inf" is written as 1e39, which no float holds.
std::string definition(const std::vector<GroupText>& groups)
{
    auto number = [](float v) { return std::isinf(v) ? std::string("1e39") : std::to_string(v); };
    std::string text = "DynMusic\n{\n";
    for (const GroupText& g : groups) {
        text += "  group\n  {\n";
        if (!g.semantic.empty())
            text += "    semantic:s = \"" + g.semantic + "\"\n";
        text += "    blendin_duration:n = " + number(g.blendin) + "\n";
        text += "    blendout_duration:n = " + number(g.blendout) + "\n";
        for (const FragmentText& f : g.fragments)
            text += "    fragment\n    {\n      file:s = \"" + f.file + "\"\n      duration:n = " + number(f.duration) +
                    "\n      blend_duration:n = " + number(f.blend) + "\n    }\n";
        text += "  }\n";
    }
    return text + "}\n";
}

// Groups of n fragments of 4 s each, files "<semantic>-<i>.ogg".
GroupText group(const std::string& semantic, u32 n, float blend, float blendin, float blendout)
{
    GroupText g{semantic, blendin, blendout, {}};
    for (u32 i = 0; i < n; ++i)
        g.fragments.push_back({semantic + "-" + std::to_string(i) + ".ogg", 4.0f, blend});
    return g;
}

class DynMusicTest : public ::testing::Test {
protected:
    static constexpr float StepMs = 10.0f;

    void SetUp() override
    {
        log::set_verbosity(4);
        RecordingOutput::install();
        log::session_open();
        quarn::DynMusicDef::register_types();
        ASSERT_FALSE(temp.path.empty());
        dir = temp.path;
        RecordingOutput::clear();
    }
    void TearDown() override
    {
        music.release();
        EXPECT_EQ(device.destroyed, device.created) << "every stream goes back to the device";
        for (const Event& e : device.events)
            EXPECT_TRUE(std::isfinite(e.value)) << "stream " << e.stream << " at update " << e.update;
        log::session_close();
    }

    // Writes the definition and a placeholder file for each fragment, then loads it.
    bool load(const std::vector<GroupText>& groups, const std::string& name = "music.tc")
    {
        for (const GroupText& g : groups)
            for (const FragmentText& f : g.fragments)
                if (f.file.find("missing") == std::string::npos)
                    std::ofstream(dir / f.file) << "OggS";
        std::ofstream(dir / name) << definition(groups);
        return music.load((dir / name).string().c_str(), dir.string().c_str());
    }

    void run(int updates)
    {
        for (int i = 0; i < updates; ++i) {
            ++update;
            music.update(StepMs);
        }
    }
    // Runs until the condition holds (at most limit updates); the update it held after.
    template <class F>
    int run_until(F condition, int limit = 2000)
    {
        for (int i = 0; i < limit && !condition(); ++i)
            run(1);
        return condition() ? update : -1;
    }

    // The first update at or after 'from' in which the stream got the operation, or -1.
    int when(int stream, char op, int from = 0) const
    {
        for (const Event& e : device.events)
            if (e.stream == stream && e.op == op && e.update >= from)
                return e.update;
        return -1;
    }
    // The stream's volumes in order, from update 'from' on.
    std::vector<float> volumes(int stream, int from = 0) const
    {
        std::vector<float> out;
        for (const Event& e : device.events)
            if (e.stream == stream && e.op == 'v' && e.update >= from)
                out.push_back(e.value);
        return out;
    }
    // The last volume the stream got at or before the update.
    float volume_at(int stream, int at) const
    {
        float v = -1.0f;
        for (const Event& e : device.events)
            if (e.stream == stream && e.op == 'v' && e.update <= at)
                v = e.value;
        return v;
    }
    int stream_of(const quarn::DynMusic::Fragment* f) const { return f != nullptr ? int(f - &music.fragment(0)) : -1; }
    // The first update n (counted from an open at update 0) at which the player's running time,
    // summed as it sums it, passes the threshold (strictly, or at or after it).
    static int first_update_past(float threshold, bool or_equal)
    {
        const float dt = 0.001f * StepMs;
        float elapsed = 0.0f;
        for (int n = 1; n < 100000; ++n) {
            elapsed += dt;
            if (elapsed > threshold || (or_equal && elapsed >= threshold))
                return n;
        }
        return -1;
    }
    static u32 warnings_with(const std::string& text)
    {
        u32 n = 0;
        for (const LogLine& l : RecordingOutput::lines())
            n += l.level == 'W' && l.channel == quarn::DynMusic::Channel && l.text.find(text) != std::string::npos;
        return n;
    }

    test::TempDir temp{"tarnel-dynmusic"};
    std::filesystem::path dir;
    int update = 0;
    RecordingDevice device{&update};
    quarn::DynMusic music{&device};
};

TEST_F(DynMusicTest, fragments_follow_each_other_on_their_blend_with_smooth_fades)
{
    ASSERT_TRUE(load({group("a", 2, 0.05f, 0.5f, 0.5f)}));
    music.set_group(ShortName("a"));
    music.start_next_fragment();
    ASSERT_EQ(stream_of(music.current_fragment()), 0);
    // Silent before it plays, then opened on its file and played.
    ASSERT_GE(device.events.size(), 3u);
    EXPECT_EQ(device.events[0].op, 'v');
    EXPECT_EQ(device.events[0].value, 0.0f);
    EXPECT_EQ(device.events[1].op, 'o');
    EXPECT_EQ(device.events[2].op, 'p');

    // The group's fade-in of 0.5 s: half-way at 0.25 s, full at its end, rising all the way.
    run(25);
    EXPECT_NEAR(volume_at(0, 25), 0.5f, 0.01f);
    run(30);
    EXPECT_EQ(volume_at(0, 55), 1.0f);
    const std::vector<float> in = volumes(0);
    for (size_t i = 1; i < in.size(); ++i)
        EXPECT_GE(in[i], in[i - 1]);

    // The next fragment opens in the first update after 3.95 s, the playing one is released in the
    // first update at or after 4.0 s; while they cross one falls and the other rises.
    const int opened = first_update_past(4.0f - 0.05f, false);
    const int released = first_update_past(4.0f, true);
    ASSERT_GE(opened, 395);
    ASSERT_LE(released, 401);
    run(opened - 1 - update);
    EXPECT_EQ(when(1, 'o'), -1);
    run(1);
    EXPECT_EQ(when(1, 'o'), opened);
    EXPECT_EQ(stream_of(music.next_fragment()), 1);
    run(released - 1 - update);
    EXPECT_EQ(when(0, 's'), -1);
    for (int u = opened + 1; u < released; ++u) {
        EXPECT_LT(volume_at(0, u), volume_at(0, u - 1)) << u;
        EXPECT_GT(volume_at(1, u), volume_at(1, u - 1)) << u;
    }
    run(1);
    EXPECT_EQ(when(0, 's'), released);
    EXPECT_EQ(when(0, 'c', released), released);
    EXPECT_EQ(volume_at(0, released), 0.0f);
    EXPECT_EQ(stream_of(music.current_fragment()), 1);
    EXPECT_EQ(music.next_fragment(), nullptr);

    // The cycle goes on: back to the first fragment after the second.
    run_until([&] { return music.next_fragment() != nullptr; });
    EXPECT_EQ(stream_of(music.next_fragment()), 0);
    EXPECT_EQ(music.fragment_index(), 0);
}

TEST_F(DynMusicTest, asking_for_the_current_group_again)
{
    ASSERT_TRUE(load({group("a", 2, 0.05f, 0.25f, 0.5f), group("b", 2, 0.05f, 0.25f, 0.5f)}));
    music.set_group(ShortName("a"));
    music.start_next_fragment();
    const quarn::DynMusic::Group* a = music.find_group(ShortName("a"));
    ASSERT_NE(a, nullptr);
    run(50);
    const size_t before = device.events.size();
    music.set_group(ShortName("a"));
    EXPECT_EQ(music.queued_group(), nullptr);
    run(1);
    EXPECT_EQ(device.events.size(), before) << "the playing fragment is not touched";

    // A queued group stays queued when the current one is asked for.
    music.set_group(ShortName("b"));
    music.set_group(ShortName("a"));
    EXPECT_EQ(music.queued_group(), music.find_group(ShortName("b")));

    // set_group_2 queues the current group itself, replacing the queued one; its first fragment
    // is the playing one, which fades out over the blend-out and then starts again over the
    // blend-in, never being the next fragment of itself.
    music.set_group_2(ShortName("a"));
    EXPECT_EQ(music.queued_group(), a);
    const int asked = update;
    const int restarted = run_until([&] { return when(0, 'o', asked + 1) >= 0; });
    ASSERT_GT(restarted, 0);
    EXPECT_EQ(music.next_fragment(), nullptr);
    EXPECT_EQ(music.queued_group(), nullptr);
    EXPECT_EQ(music.current_group(), a);
    EXPECT_NEAR(float(restarted - asked - 1) * 0.01f, 0.5f, 0.015f) << "the fade-out of the blend-out";
    EXPECT_LT(volume_at(0, restarted - 1), 0.05f) << "faded out before it starts again";
    run(12);
    EXPECT_NEAR(volume_at(0, update), 0.5f, 0.05f) << "half-way through the blend-in of 0.25 s";
    // The group goes on with its second fragment.
    run_until([&] { return music.next_fragment() != nullptr; });
    EXPECT_EQ(stream_of(music.next_fragment()), 1);
}

TEST_F(DynMusicTest, a_group_asked_for_during_a_cross_fade_waits_for_its_end)
{
    ASSERT_TRUE(load({group("a", 2, 0.25f, 0.25f, 0.5f), group("b", 2, 0.25f, 0.5f, 1.0f)}));
    music.set_group(ShortName("a"));
    music.start_next_fragment();
    run_until([&] { return music.next_fragment() != nullptr; });
    run(5);
    music.set_group(ShortName("b"));
    // The cross-fade of a's fragments ends with the release of the first; the group is taken in
    // the next update: a's second fragment fades out over a's blend-out of 0.5 s, b's first fragment
    // in over b's blend-in of 0.5 s.
    const int crossed = run_until([&] { return music.next_fragment() == nullptr; });
    EXPECT_EQ(when(0, 's'), crossed);
    EXPECT_EQ(when(2, 'o'), -1);
    run(1);
    EXPECT_EQ(when(2, 'o'), crossed + 1);
    EXPECT_EQ(music.current_group(), music.find_group(ShortName("b")));
    EXPECT_EQ(music.queued_group(), nullptr);
    EXPECT_EQ(stream_of(music.next_fragment()), 2);
    const int released = run_until([&] { return when(1, 's') >= 0; });
    EXPECT_NEAR(float(released - crossed - 1) * 0.01f, 0.5f, 0.015f);
    EXPECT_NEAR(volume_at(2, crossed + 26), 0.5f, 0.05f);
    EXPECT_NEAR(volume_at(1, crossed + 26), 0.5f, 0.05f);
    run(30);
    EXPECT_EQ(volume_at(2, update), 1.0f);
    EXPECT_EQ(stream_of(music.current_fragment()), 2);
}

TEST_F(DynMusicTest, a_fade_out_during_the_fade_in_never_jumps)
{
    ASSERT_TRUE(load({group("a", 2, 0.25f, 1.0f, 0.5f), group("b", 2, 0.25f, 0.5f, 0.5f)}));
    music.set_group(ShortName("a"));
    music.start_next_fragment();
    run(30);
    music.set_group(ShortName("b"));
    const int released = run_until([&] { return when(0, 's') >= 0; });
    EXPECT_NEAR(float(released - 31) * 0.01f, 0.5f, 0.015f);
    const std::vector<float> v = volumes(0);
    ASSERT_GT(v.size(), 10u);
    EXPECT_EQ(v.back(), 0.0f);
    for (size_t i = 1; i < v.size(); ++i)
        EXPECT_LT(std::fabs(v[i] - v[i - 1]), 0.06f) << i;
}

TEST_F(DynMusicTest, nothing_runs_before_the_start_and_everything_while_the_clock_is_frozen)
{
    ASSERT_TRUE(load({group("a", 2, 0.05f, 0.25f, 0.5f), group("b", 2, 0.05f, 0.25f, 0.5f)}));
    const volatile u8 frozen = 1;
    Updatable::set_frozen_flag(&frozen);
    music.set_group(ShortName("b"));
    for (int i = 0; i < 100; ++i)
        Updatable::update_all(StepMs);
    EXPECT_TRUE(device.events.empty());
    EXPECT_EQ(music.current_fragment(), nullptr);

    // The start plays the group asked for before it; the core's walk then updates the player,
    // the frozen clock notwithstanding.
    music.start_next_fragment();
    EXPECT_EQ(music.current_group(), music.find_group(ShortName("b")));
    EXPECT_EQ(stream_of(music.current_fragment()), 2);
    for (int i = 0; i < 30; ++i)
        Updatable::update_all(StepMs);
    Updatable::set_frozen_flag(nullptr);
    EXPECT_EQ(volume_at(2, 0), 1.0f);
    EXPECT_GT(volumes(2).size(), 20u);
}

TEST_F(DynMusicTest, a_group_of_one_fragment_loops_with_a_fade_and_takes_a_queued_group)
{
    ASSERT_TRUE(load({group("solo", 1, 0.25f, 0.5f, 0.5f), group("b", 2, 0.25f, 0.5f, 0.5f)}));
    music.set_group(ShortName("solo"));
    music.start_next_fragment();
    // Three passes: each fades out to silence, then the fragment starts again over its blend.
    int from = 1;
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        const int reopened = run_until([&] {
            EXPECT_TRUE(music.next_fragment() == nullptr || music.next_fragment() != music.current_fragment());
            return when(0, 'o', from) >= 0;
        });
        ASSERT_GT(reopened, 0);
        EXPECT_NEAR(float(reopened - from + 1) * 0.01f, 4.0f, 0.02f);
        EXPECT_LT(volume_at(0, reopened - 1), 0.05f) << "faded out before it starts again";
        EXPECT_EQ(stream_of(music.current_fragment()), 0);
        run(12);
        EXPECT_NEAR(volume_at(0, update), 0.5f, 0.05f);
        from = reopened + 1;
    }
    music.set_group(ShortName("b"));
    run(1);
    EXPECT_EQ(music.current_group(), music.find_group(ShortName("b")));
    EXPECT_EQ(stream_of(music.next_fragment()), 1);
    run(60);
    EXPECT_EQ(stream_of(music.current_fragment()), 1);
    EXPECT_GE(when(0, 's', from), 0);
}

TEST_F(DynMusicTest, an_unknown_semantic_changes_nothing)
{
    ASSERT_TRUE(load({group("a", 2, 0.05f, 0.25f, 0.5f), group("b", 2, 0.05f, 0.25f, 0.5f)}));
    music.set_group(ShortName("nope"));
    EXPECT_EQ(music.current_group(), nullptr);
    music.set_group(ShortName("a"));
    music.start_next_fragment();
    run(10);
    music.set_group(ShortName("b"));
    const size_t before = device.events.size();
    RecordingOutput::clear();
    music.set_group(ShortName("nope"));
    music.set_group_2(ShortName(""));
    ASSERT_EQ(RecordingOutput::lines().size(), 2u);
    EXPECT_EQ(RecordingOutput::lines()[0].level, 'W');
    EXPECT_EQ(RecordingOutput::lines()[0].channel, "DynMusic");
    EXPECT_EQ(RecordingOutput::lines()[0].text, "ignoring unknown group \"nope\"\n");
    EXPECT_EQ(RecordingOutput::lines()[1].text, "ignoring unknown group \"\"\n");
    EXPECT_EQ(music.current_group(), music.find_group(ShortName("a")));
    EXPECT_EQ(music.queued_group(), music.find_group(ShortName("b")));
    EXPECT_EQ(device.events.size(), before);
}

TEST_F(DynMusicTest, groups_share_slots_by_probing_and_the_seventeenth_is_refused)
{
    // Names whose hashes fall on the table's last slot: the second wraps to the first slot.
    std::vector<std::string> last_slot, others;
    for (int i = 0; last_slot.size() < 2 || others.size() < 15; ++i) {
        const std::string name = "g" + std::to_string(i);
        if ((ShortName(name.c_str()).id() & 15u) == 15u) {
            if (last_slot.size() < 2)
                last_slot.push_back(name);
        } else if (others.size() < 15) {
            others.push_back(name);
        }
    }
    std::vector<GroupText> first = {group(last_slot[0], 1, 0.05f, 0.25f, 0.5f),
                                    group(last_slot[1], 1, 0.05f, 0.25f, 0.5f)};
    ASSERT_TRUE(load(first, "first.tc"));
    const quarn::DynMusic::Group* a = music.find_group(ShortName(last_slot[0].c_str()));
    const quarn::DynMusic::Group* b = music.find_group(ShortName(last_slot[1].c_str()));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->first, 1u);
    EXPECT_EQ(b->semantic.id(), ShortName(last_slot[1].c_str()).id());

    // A second load appends: 14 more fill the table, the 17th group is not inserted.
    std::vector<GroupText> more, rest;
    for (int i = 0; i < 14; ++i)
        (i < 8 ? more : rest).push_back(group(others[i], 1, 0.05f, 0.25f, 0.5f));
    rest.push_back(group(others[14], 1, 0.05f, 0.25f, 0.5f));
    ASSERT_TRUE(load(more, "more.tc"));
    RecordingOutput::clear();
    ASSERT_TRUE(load(rest, "rest.tc"));
    EXPECT_EQ(music.fragment_count(), 17u);
    EXPECT_EQ(warnings_with("group table full"), 1u);
    for (int i = 0; i < 14; ++i)
        EXPECT_NE(music.find_group(ShortName(others[i].c_str())), nullptr) << others[i];
    EXPECT_NE(music.find_group(ShortName(last_slot[0].c_str())), nullptr);
    EXPECT_NE(music.find_group(ShortName(last_slot[1].c_str())), nullptr);
    EXPECT_EQ(music.find_group(ShortName(others[14].c_str())), nullptr);
    RecordingOutput::clear();
    music.set_group(ShortName(others[14].c_str()));
    EXPECT_EQ(warnings_with("ignoring unknown group \"" + others[14] + "\""), 1u);
    EXPECT_EQ(music.current_group(), nullptr);
}

TEST_F(DynMusicTest, bad_definitions_are_refused_piece_by_piece)
{
    // An empty semantic, a duration and a blend that are no numbers (the reader keeps their
    // defaults), a file that does not open.
    GroupText odd = group("odd", 0, 0.0f, 0.25f, 0.5f);
    odd.fragments = {{"odd-0.ogg", INFINITY, 0.25f},
                     {"odd-missing.ogg", 4.0f, 0.25f},
                     {"odd-2.ogg", 4.0f, INFINITY},
                     {"odd-3.ogg", 4.0f, 0.25f}};
    ASSERT_TRUE(load({group("", 2, 0.05f, 0.25f, 0.5f), odd, group("gone", 0, 0.05f, 0.25f, 0.5f)}));
    EXPECT_EQ(warnings_with("group without a semantic"), 1u);
    EXPECT_EQ(warnings_with("odd-missing.ogg\" of group \"odd\" cannot be opened"), 1u);
    const quarn::DynMusic::Group* g = music.find_group(ShortName("odd"));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->count, 4u);
    EXPECT_EQ(music.fragment(g->first).duration, 4.0f);
    EXPECT_EQ(music.fragment(g->first + 2).blend_duration, 0.05f);
    EXPECT_FALSE(music.fragment(g->first + 1).playable());
    EXPECT_EQ(device.created, 3) << "only the fragments that can play have a stream";

    // A group without fragments is refused; the other plays its playable fragments in a cycle.
    RecordingOutput::clear();
    music.set_group(ShortName("gone"));
    EXPECT_EQ(warnings_with("group \"gone\" has no playable fragment"), 1u);
    EXPECT_EQ(music.current_group(), nullptr);
    music.set_group(ShortName("odd"));
    music.start_next_fragment();
    std::vector<int> order;
    const quarn::DynMusic::Fragment* last = nullptr;
    for (int i = 0; i < 2500; ++i) {
        run(1);
        if (music.current_fragment() != last) {
            last = music.current_fragment();
            order.push_back(stream_of(last) - int(g->first));
        }
    }
    EXPECT_EQ(order, (std::vector<int>{0, 2, 3, 0, 2, 3, 0}));
    EXPECT_EQ(warnings_with("cannot be opened"), 0u) << "logged once, at load";

    // A file that gives no definition adds nothing.
    std::ofstream(dir / "none.tc") << "Other { }\n";
    EXPECT_FALSE(music.load((dir / "none.tc").string().c_str()));
    EXPECT_EQ(music.fragment_count(), 4u);
    EXPECT_FALSE(music.load((dir / "absent.tc").string().c_str()));
}

TEST_F(DynMusicTest, without_streams_the_player_stays_idle)
{
    // No device at all (the audio system has none, and said so once): nothing more is said. A
    // device that gives no streams is a fault: said once, however often the game asks.
    quarn::DynMusic silent;
    device.refuse_streams = true;
    struct Case {
        quarn::DynMusic* player;
        u32 lines;
    };
    for (const Case& c : {Case{&silent, 0u}, Case{&music, 1u}}) {
        quarn::DynMusic* player = c.player;
        std::ofstream(dir / "a-0.ogg") << "OggS";
        std::ofstream(dir / "music.tc") << definition({group("a", 2, 0.05f, 0.25f, 0.5f)});
        RecordingOutput::clear();
        EXPECT_TRUE(player->load((dir / "music.tc").string().c_str(), dir.string().c_str()));
        EXPECT_EQ(warnings_with("no music stream for"), c.lines) << "said at load, for the file that opens";
        RecordingOutput::clear();
        for (int frame = 0; frame < 3; ++frame)
            player->set_group(ShortName("a"));
        EXPECT_EQ(warnings_with("group \"a\" has no playable fragment"), c.lines);
        player->start_next_fragment();
        EXPECT_EQ(warnings_with("no current group to start"), c.lines);
        player->set_group_2(ShortName("a"));
        EXPECT_EQ(warnings_with("group \"a\" has no playable fragment"), c.lines);
        for (int i = 0; i < 500; ++i)
            player->update(StepMs);
        EXPECT_TRUE(RecordingOutput::of_level('E').empty());
        EXPECT_EQ(RecordingOutput::of_level('W').size(), 2 * c.lines);
        EXPECT_EQ(player->current_fragment(), nullptr);
        EXPECT_FALSE(player->active);
    }
    EXPECT_EQ(device.created, 0);
}

TEST_F(DynMusicTest, release_hands_every_stream_and_file_to_the_device)
{
    ASSERT_TRUE(load({group("a", 3, 0.05f, 0.25f, 0.5f), group("b", 2, 0.05f, 0.25f, 0.5f)}));
    music.set_group(ShortName("a"));
    music.start_next_fragment();
    run(450);
    ASSERT_EQ(device.created, 5);
    // Each stream was opened on its own file and nothing else.
    auto* first = static_cast<RecordingStream*>(music.fragment(0).music);
    EXPECT_EQ(first->opened_on, music.fragment(0).stream);
    music.release();
    EXPECT_EQ(device.destroyed, 5);
    EXPECT_EQ(device.files_closed, 5);
    EXPECT_EQ(music.fragment_count(), 0u);
    EXPECT_EQ(music.find_group(ShortName("a")), nullptr);
    EXPECT_FALSE(music.active);
}

} // namespace dyn_music_test
} // namespace tarnel::test
