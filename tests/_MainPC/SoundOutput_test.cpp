// The test scene heard through OpenAL Soft's wave-file output: the real executable runs its
// smoke test with the wave writer as its only output, and the file it leaves holds the humming
// machine (220 Hz, spawned from its prototype to the right of the camera) and the dynamic music
// (the game's "menu" group, on both channels alike). A second run, from a copy of the
// executable's folder with the test's own music definition (its groups each a steady tone of
// their own), hears the console's music-group command hand the music from "menu" to "main".
#include "Core/base/Types.h"
#include "_MainPC/ShellTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif
#ifndef TARNEL_TEST_MUSIC_DIR
#error "the build names the test music's folder"
#endif

namespace tarnel::test {
namespace sound_output_test {

struct Heard {
    int exit_code = -1;
    std::string log;
    std::string output;
    std::string wav; // the bytes of the wave writer's file
};

// OpenAL Soft's configuration in dir: 44.1 kHz 16-bit stereo written to dir/out.wav.
std::string write_wave_config(const std::filesystem::path& dir)
{
    std::ofstream(dir / "alsoft.conf") << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                                          "hrtf = false\n[wave]\nfile = "
                                       << (dir / "out.wav").string() << "\n";
    return (dir / "alsoft.conf").string();
}

// The game plays its music at 0.4 of the player's music volume: a save in dir/data with that volume
// at its top, so the music is heard at 0.4 (in power 0.16 of the stream's own).
constexpr double kMusicPower = 0.4 * 0.4;
void write_loud_music_save(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir / "data" / "hollow-skyline");
    std::ofstream(dir / "data" / "hollow-skyline" / "savedata.tc")
        << "vesk_SaveData\n{\n    version:n = 486\n    settings\n    {\n        language:s = \"EN\"\n"
           "        audio\n        {\n            sfx_volume:n = 1\n            music_volume:n = 1\n        }\n"
           "    }\n}\n";
}

// Runs the smoke test in a fresh folder with OpenAL Soft writing 44.1 kHz 16-bit stereo to a file.
Heard run_with_wave_output()
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("sound-output");
    write_wave_config(dir);
    write_loud_music_save(dir);
    Heard heard;
    heard.exit_code = tarnel::test::run_smoketest_in(
        dir, TARNEL_GAME_EXE, "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + (dir / "alsoft.conf").string() + "'");
    heard.output = read_text(dir / "out.txt");
    heard.wav = read_text(dir / "out.wav");
    heard.log = tarnel::test::game_logs(dir);
    std::filesystem::remove_all(dir);
    return heard;
}

u32 le(const std::string& b, size_t at, u32 bytes)
{
    u32 v = 0;
    for (u32 i = 0; i < bytes; ++i)
        v |= u32(u8(b[at + i])) << (8 * i);
    return v;
}

struct Stereo {
    std::vector<float> left, right;
    u32 rate = 0;
};

// The 16-bit stereo samples of the file's data chunk (to the end of the file when the writer
// did not get to finish the chunk's size); empty channels for anything else.
Stereo decode_wav(const std::string& b)
{
    Stereo out;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return out;
    u32 channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        size_t size = le(b, at + 4, 4);
        if (id == "fmt " && at + 24 <= b.size()) {
            channels = le(b, at + 10, 2);
            out.rate = le(b, at + 12, 4);
            bits = le(b, at + 22, 2);
        }
        if (id == "data") {
            if (channels != 2 || bits != 16)
                return Stereo{};
            size = std::min(size, b.size() - at - 8);
            if (size == 0)
                size = b.size() - at - 8;
            for (size_t i = at + 8; i + 4 <= at + 8 + size; i += 4) {
                out.left.push_back(float(i16(le(b, i, 2))) / 32768.0f);
                out.right.push_back(float(i16(le(b, i + 2, 2))) / 32768.0f);
            }
            return out;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

// The mean power at a frequency, over blocks of 2,048 samples (Goertzel's filter per block).
double power_at(const std::vector<float>& x, double hz, u32 rate)
{
    constexpr size_t Block = 2048;
    const double k = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double sum = 0.0;
    size_t blocks = 0;
    for (size_t from = 0; from + Block <= x.size(); from += Block, ++blocks) {
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = from; i < from + Block; ++i) {
            const double s = x[i] + k * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        sum += (s1 * s1 + s2 * s2 - k * s1 * s2) / double(Block * Block);
    }
    return blocks > 0 ? sum / double(blocks) : 0.0;
}

// The power at a frequency over count samples from 'from' (one Goertzel filter over them all).
double window_power(const std::vector<float>& x, size_t from, size_t count, double hz, u32 rate)
{
    const double k = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < from + count && i < x.size(); ++i) {
        const double s = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(count * count);
}

// The largest power of any of the frequencies over one window, from the loudest window of the
// file; both channels of that window.
struct Loudest {
    double left = 0.0, right = 0.0;
    double hz = 0.0;
};
Loudest loudest_window(const Stereo& s, const std::vector<double>& frequencies, double seconds)
{
    Loudest best;
    const size_t n = size_t(seconds * s.rate);
    for (size_t from = 0; from + n <= s.left.size(); from += n)
        for (double hz : frequencies) {
            const double l = window_power(s.left, from, n, hz, s.rate);
            if (l > best.left)
                best = Loudest{l, window_power(s.right, from, n, hz, s.rate), hz};
        }
    return best;
}

} // namespace sound_output_test

using namespace sound_output_test;

TEST(SoundOutput, the_machine_sounds_on_its_side_and_the_menu_music_on_both)
{
    const Heard heard = run_with_wave_output();
    ASSERT_EQ(heard.exit_code, 0) << heard.output;
    ASSERT_NE(heard.log.find("SMOKETEST passed, exiting"), std::string::npos) << heard.log;
    // With an output to open, not even the audio channels warn.
    EXPECT_EQ(log_problems(heard.log, true), "") << heard.log;

    const Stereo s = decode_wav(heard.wav);
    ASSERT_EQ(s.rate, 44100u) << heard.wav.size() << " bytes of output";
    ASSERT_GT(s.left.size(), 44100u / 2) << "less than half a second of output";

    const double hum_left = power_at(s.left, 220.0, s.rate), hum_right = power_at(s.right, 220.0, s.rate);
    EXPECT_GT(hum_right, 1e-4) << "the machine is silent";
    EXPECT_GT(hum_right, 4.0 * hum_left) << "the machine stands to the right of the camera";

    // The "menu" music fades in once the main loop updates the player: its notes (those well away
    // from the machine's) in the loudest half second; a stereo stream is not placed, so both
    // channels carry it alike.
    const Loudest menu = loudest_window(s, {329.63, 349.23, 392.00, 440.00, 523.25}, 0.5);
    EXPECT_GT(menu.left, 1e-3 * kMusicPower) << "the menu music is silent";
    EXPECT_NEAR(menu.left / std::max(menu.right, 1e-12), 1.0, 0.2) << menu.hz << " Hz";
    EXPECT_NE(heard.log.find("music streams handed back to the audio device"), std::string::npos) << heard.log;
}

namespace sound_output_test {

// Beside a link to (or a copy of) the executable: the packages and configuration it reads from its
// folder, the test's music definition in place of the game's, and the application configuration
// with a lower frame limit, so that the smoke test's 101 frames last about ten seconds.
bool prepare_music_folder(const std::filesystem::path& dir)
{
    namespace fs = std::filesystem;
    const fs::path build = fs::path(TARNEL_GAME_EXE).parent_path();
    std::error_code error;
    fs::create_hard_link(TARNEL_GAME_EXE, dir / "hollow-skyline", error);
    if (error)
        fs::copy_file(TARNEL_GAME_EXE, dir / "hollow-skyline");
    for (const char* file :
         {"DRP.tp2", "CommonMaterials.tp2", "Sound.tp2", "Vesk-Base.tp2", "Vesk-Data.tp2", "Vesk-Character.tp2"})
        fs::copy_file(build / file, dir / file);
    fs::copy(build / "config", dir / "config", fs::copy_options::recursive);
    fs::copy(build / "text", dir / "text", fs::copy_options::recursive);
    fs::copy(build / "store", dir / "store", fs::copy_options::recursive);
    fs::copy_file(fs::path(TARNEL_TEST_MUSIC_DIR) / "music.tc", dir / "config" / "music.tc",
                  fs::copy_options::overwrite_existing);
    fs::create_directories(dir / "music");
    for (const auto& entry : fs::directory_iterator(TARNEL_TEST_MUSIC_DIR))
        if (entry.path().extension() == ".ogg")
            fs::copy_file(entry.path(), dir / "music" / entry.path().filename());
    std::string text = read_text(build / "Vesk-app.tc");
    const std::string from = "visualization_fps_limit = 60";
    const size_t at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), "visualization_fps_limit = 10");
    std::ofstream(dir / "Vesk-app.tc") << text;
    return true;
}

} // namespace sound_output_test

// "menu" is a steady 880 Hz (then 987.77 Hz), "main" 329.63 Hz (then 369.99 Hz); the switch fades
// "menu" out over its blend-out of 0.5 s while "main" fades in over its blend-in of 0.5 s. The
// sound is captured by the game's own clock (each frame renders its time of sound), so what is
// heard is the game's time whatever the machine's load.
TEST(SoundOutput, music_group_main_takes_over_from_menu_within_its_fades)
{
    const std::filesystem::path dir = tarnel::test::make_temp_folder("sound-switch");
    ASSERT_TRUE(prepare_music_folder(dir));
    write_loud_music_save(dir);
    const std::filesystem::path capture = dir / "capture.wav";
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(in[1]);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        tarnel::test::use_folders_in(dir);
        const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in[0], 0);
        dup2(out, 1);
        dup2(out, 2);
        const std::string exe = (dir / "hollow-skyline").string();
        const std::string capture_option = "--sound_capture=" + capture.string();
        execl(exe.c_str(), exe.c_str(), "--smoketest", "--test_scene", capture_option.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    // Polls (a tenth of a second apart, two minutes at most) until done answers true.
    auto wait_until = [&](const auto& done) {
        for (int i = 0; i < 1200; ++i) {
            if (done())
                return true;
            usleep(100000);
        }
        return false;
    };
    auto logged = [&](const std::string& text) {
        return [&dir, text] { return tarnel::test::game_logs(dir).find(text) != std::string::npos; };
    };
    EXPECT_TRUE(wait_until(logged("entering main loop")));
    // The menu music plays for two and a half seconds of the game's time before the command.
    const std::uintmax_t menu_bytes = 44 + std::uintmax_t(2.5 * 44100) * 4;
    EXPECT_TRUE(wait_until([&] {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(capture, error);
        return !error && size >= menu_bytes;
    }));
    const std::string command = "music-group \"main\"\n";
    EXPECT_EQ(write(in[1], command.data(), command.size()), ssize_t(command.size()));
    EXPECT_TRUE(wait_until(logged("asking for group \"main\"")));
    int status = 0;
    waitpid(pid, &status, 0);
    close(in[1]);
    const std::string log = tarnel::test::game_logs(dir);
    const Stereo s = decode_wav(read_text(capture));
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << log;
    ASSERT_NE(log.find("SMOKETEST passed, exiting"), std::string::npos) << log;
    EXPECT_EQ(log_problems(log, true), "") << log;
    EXPECT_NE(log.find("4 music streams handed back to the audio device"), std::string::npos) << log;
    ASSERT_EQ(s.rate, 44100u);

    // Each quarter second is "menu", "main", both (while they cross) or neither (before the main
    // loop fades the music in).
    const size_t n = s.rate / 4;
    std::vector<char> heard;
    for (size_t from = 0; from + n <= s.left.size(); from += n) {
        double menu = 0.0, main = 0.0;
        for (double hz : {880.0, 987.77})
            menu += window_power(s.left, from, n, hz, s.rate) + window_power(s.right, from, n, hz, s.rate);
        for (double hz : {329.63, 369.99})
            main += window_power(s.left, from, n, hz, s.rate) + window_power(s.right, from, n, hz, s.rate);
        const double loud = 1e-3 * kMusicPower;
        heard.push_back(menu > loud && menu > 10.0 * main   ? 'm'
                        : main > loud && main > 10.0 * menu ? 'M'
                        : menu > loud || main > loud        ? 'x'
                                                            : '.');
    }
    const std::string trace(heard.begin(), heard.end());
    const size_t last_menu = trace.rfind('m');
    const size_t first_main = trace.find('M');
    ASSERT_NE(last_menu, std::string::npos) << "the menu music is silent: " << trace;
    ASSERT_NE(first_main, std::string::npos) << "the main music is never heard: " << trace;
    EXPECT_LT(last_menu, first_main) << trace;
    EXPECT_GE(std::count(trace.begin(), trace.end(), 'm'), 4) << trace;
    // Within the blend-out and the blend-in (a quarter second each side for the windows).
    EXPECT_LE(double(first_main - last_menu - 1) * 0.25, 0.5 + 0.5) << trace;
    // "main" holds to the end, for a second at least, alone: "menu" never comes back.
    EXPECT_GE(std::count(trace.begin() + long(first_main), trace.end(), 'M'), 4) << trace;
    EXPECT_EQ(trace.find_first_of("mx", first_main), std::string::npos) << trace;
}

} // namespace tarnel::test
