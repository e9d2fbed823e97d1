// The scratch pad: "scratchpad.txt" beside the executable, re-read when it changes.
#include "Core/base/CoreObject.h"
#include "Core/base/Date.h"
#include "Core/log/Log.h"
#include "Core/base/SimpleConfig.h"
#include "Core/base/StringUtil.h"
#include "Core/io/io_FileSystem.h"

#include <cstdio>

namespace tarnel::core {
namespace {

// Keeps one process-wide configuration filled from a text file and polls that file for changes.
// load creates the configuration on its first call and afterwards returns the same object; update
// calls load when needed, so either may come first. Both work on one static state without a lock.
constexpr const char* ScratchPadFile = "scratchpad.txt";
// One less than 4096, which leaves room for the terminating zero in the read buffer.
constexpr u32 ScratchPadMaxBytes = 4095;

struct ScratchPadState {
    da::Date file_time; // last-write time at the last examination; now at start-up
    SimpleConfig* config = nullptr;
    f32 countdown = 0.0f;
};

ScratchPadState& scratch_state()
{
    static ScratchPadState state;
    return state;
}

// "<executable folder>/scratchpad.txt", or the bare name when the folder is unknown.
void scratch_path(char* out, u32 size)
{
    Array<char> dir;
    StringUtil::split_path(core().executable_path(), &dir, nullptr);
    // snprintf answers the length it needed, so a result of size or more means the path was cut.
    if (dir.length() == 0)
        std::snprintf(out, size, "%s", ScratchPadFile);
    else if (std::snprintf(out, size, "%s/%s", dir.c_str(), ScratchPadFile) >= int(size))
        log::warning("ScratchPad", "executable folder too long, scratch-pad path cut to \"%s\"\n", out);
}

// Reads at most 4095 bytes of the file into config; false when it does not open.
bool scratch_read(io::FileSystem* fs, const char* path, SimpleConfig* config)
{
    io::InputStream* in = fs->open_read(path);
    if (!in)
        return false;
    static char text[ScratchPadMaxBytes + 1];
    const u32 size = in->size();
    const u32 got = in->read(size < ScratchPadMaxBytes ? size : ScratchPadMaxBytes, text);
    // The clamp keeps the terminator inside the buffer even if read answers more than was asked
    // for.
    text[got <= ScratchPadMaxBytes ? got : ScratchPadMaxBytes] = 0;
    fs->close(in);
    config->parse(text);
    return true;
}

} // namespace

SimpleConfig* ScratchPad::load()
{
    ScratchPadState& s = scratch_state();
    if (s.config)
        return s.config;
    char path[1100];
    scratch_path(path, sizeof(path));
    // Created before anything can fail, so callers get an object, possibly without content, even
    // when there is no file system or file.
    s.config = new SimpleConfig();
    io::FileSystem* fs = io::FileSystem::get(0);
    if (!fs) {
        log::error("SimpleConfig", "no file system, scratchpad not loaded\n");
        s.countdown = 1.0f;
        return s.config;
    }
    // The time is taken before the content, so a save during the read that carries a later time is
    // still noticed by update.
    fs->file_time(s.file_time, path, 2);
    if (fs->file_exists(path) && scratch_read(fs, path, s.config))
        log::note_verbose("SimpleConfig", "scratchpas loaded from \"%s\"\n", path);
    else
        log::note_verbose("SimpleConfig", "file \"%s\" not exists, scratchpad not loaded\n", path);
    s.countdown = 1.0f;
    return s.config;
}

SimpleConfig* ScratchPad::update(f32 seconds)
{
    ScratchPadState& s = scratch_state();
    // Counted down before load, which sets it back to 1, so the call that loads does not examine
    // the file a second time.
    s.countdown -= seconds;
    if (!s.config)
        load();
    // With 1.0 left and steps of 0.5 the countdown goes 0.5, 0.0, -0.5, so the third call examines
    // the file.
    if (!(s.countdown < 0.0f))
        return s.config;
    char path[1100];
    scratch_path(path, sizeof(path));
    io::FileSystem* fs = io::FileSystem::get(0);
    if (fs && fs->file_exists(path)) {
        da::Date now_time(0);
        fs->file_time(now_time, path, 2);
        // Only a later time triggers a read; replacing the file with an older one goes unnoticed.
        if (i64(now_time.value()) > i64(s.file_time.value())) {
            if (scratch_read(fs, path, s.config))
                log::note_verbose("ScratchPad", "re-loaded from \"%s\"\n", path);
            // Stored even when the file did not open, so that read is not tried again until the
            // file time advances.
            s.file_time = now_time;
        }
    }
    s.countdown = 1.0f;
    return s.config;
}

} // namespace tarnel::core
