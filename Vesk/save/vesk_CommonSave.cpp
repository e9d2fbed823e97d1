// The save file: where it lives, reading and checking it, setting aside what cannot be used, and
// writing it in one step.
#include "Core/base/OsServices.h"
#include "Core/base/StringUtil.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_ReplaceFile.h"
#include "Core/log/Log.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/save/vesk_CommonState.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tarnel::vesk::Common {

namespace detail {

State& state()
{
    static State s;
    return s;
}

} // namespace detail

namespace {

using detail::state;

// Far above any save the schema allows; a larger file is not read into memory.
constexpr u32 MaxSaveFileSize = 16u << 20;
// A 28-byte state encodes to 40 characters; a longer text is no state.
constexpr u32 StateTextLength = 40;

// True while a file that could not be used is still under the save file's name: saving would
// destroy it.
bool g_save_blocked = false;

bool file_exists(const std::string& path) { return io::FileSystem::get(0)->exists(path.c_str()); }

void resolve_path()
{
    std::string& path = state().path;
    char dir[1024];
    if (!os::user_data_dir(dir, sizeof(dir)) || dir[0] == '\0') {
        log::warning("vesk", "no data folder, keeping \"%s\" in the working folder\n", save_file_name());
        path = save_file_name();
        return;
    }
    if (os::make_directories(dir) == os::DirResult::failed) {
        log::warning("vesk", "cannot create the data folder \"%s\", keeping \"%s\" in the working folder\n", dir,
                     save_file_name());
        path = save_file_name();
        return;
    }
    path = std::string(dir) + "/" + save_file_name();
}

// Renames the unusable file out of the way: "<path>.bad-YYYYMMDD-HHMMSS", then ".1", ".2"...
void set_aside(const std::string& path)
{
    os::LocalTime t;
    os::local_time(&t);
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), ".bad-%04u%02u%02u-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    const std::string base = path + stamp;
    std::string aside = base;
    for (u32 n = 1; file_exists(aside) && n < 10000; ++n)
        aside = base + "." + std::to_string(n);
    if (file_exists(aside) || std::rename(path.c_str(), aside.c_str()) != 0) {
        log::error("vesk", "cannot set \"%s\" aside, saving is off for this run so that it is kept\n",
                   path.c_str());
        g_save_blocked = true;
        return;
    }
    log::warning("vesk", "\"%s\" cannot be used, set aside as \"%s\"; starting with new save data\n", path.c_str(),
                 aside.c_str());
}

// 0: no file, 1: read into bytes, -1: there but unusable as a file (unreadable or too large).
int read_whole(const std::string& path, std::vector<u8>& bytes)
{
    // A first start has no file: asked before opening so that the file system logs no failure.
    if (!file_exists(path))
        return 0;
    io::FileSystem* fs = io::FileSystem::get(0);
    io::InputStream* in = fs->open_read(path.c_str());
    if (!in) {
        log::warning("vesk", "cannot open \"%s\"\n", path.c_str());
        return -1;
    }
    const u32 size = in->size();
    int result = 1;
    if (size > MaxSaveFileSize) {
        log::warning("vesk", "\"%s\" holds %u bytes, more than the %u a save file may\n", path.c_str(), size,
                     MaxSaveFileSize);
        result = -1;
    } else {
        bytes.resize(size);
        if (size > 0 && in->read(size, bytes.data()) != size) {
            log::warning("vesk", "cannot read \"%s\" whole\n", path.c_str());
            result = -1;
        }
    }
    fs->close(in);
    return result;
}

// Installs the state the text holds, or seeds the generator as a new profile's with a warning.
void install_state(Random& rng, const CharBuffer<64>& text, u32 seed, u32 profile_i, const char* member)
{
    u8 bytes[32] = {};
    u32 n = 0;
    if (text.length() <= StateTextLength)
        n = core::StringUtil::base64_decode(text.c_str(), sizeof(bytes), bytes);
    core::TinyMT32 st;
    static_assert(sizeof(st) <= sizeof(bytes), "the state fits the buffer");
    std::memcpy(&st, bytes, sizeof(st));
    const bool status_set = (st.status[0] | st.status[1] | st.status[2] | st.status[3]) != 0;
    if (n == Random::state_size() && st.mat1 == core::TinyMT32::Mat1 && st.mat2 == core::TinyMT32::Mat2 &&
        st.tmat == core::TinyMT32::TMat && status_set) {
        rng.set_state(bytes);
        return;
    }
    log::warning("vesk", "profile %u: %s is no generator state, seeding the generator afresh\n", profile_i, member);
    rng.seed(seed);
}

void store_state(const Random& rng, CharBuffer<64>& text)
{
    u8 bytes[32];
    static_assert(sizeof(bytes) >= Random::state_size(), "the state fits the buffer");
    rng.get_state(bytes);
    Array<char> encoded;
    core::StringUtil::base64_encode(bytes, Random::state_size(), &encoded);
    text = encoded.c_str();
}

} // namespace

const char* save_file_name() { return state().text_save ? "savedata.tc" : "savedata.tcb"; }

const char* save_file_path()
{
    if (state().path.empty())
        resolve_path();
    return state().path.c_str();
}

void set_text_save() { state().text_save = true; }
bool text_save() { return state().text_save; }

void enable_cheat_room()
{
    state().cheat_room = true;
    log::note("cheat-room", "enabled\n");
}

bool cheat_room_enabled() { return state().cheat_room; }

SaveData& save_data() { return state().save; }

SaveData::Profile& current_profile()
{
    SaveData& save = state().save;
    const i32 i = save.cur_profile_i;
    return save.profile.data()[i >= 0 && u32(i) < save.profile.count() ? u32(i) : 0u];
}

Settings& settings() { return state().save.settings; }

Random& material_rng(u32 i) { return state().material[i < SaveData::MaxProfiles ? i : 0]; }
Random& chip_rng(u32 i) { return state().chip[i < SaveData::MaxProfiles ? i : 0]; }

void reset_state()
{
    detail::State& s = state();
    s.save.defaults();
    for (u32 i = 0; i < SaveData::MaxProfiles; ++i) {
        s.material[i] = Random();
        s.chip[i] = Random();
    }
    s.text_save = true;
    s.cheat_room = false;
    s.path.clear();
    g_save_blocked = false;
    detail::reset_zones();
    detail::reset_shared_rng();
}

bool read_save_data(io::InputStream* in)
{
    SaveData& save = state().save;
    save.defaults();
    if (!in || !save.load_from_stream(in)) {
        save.defaults();
        return false;
    }
    if (save.version < OldestSaveDataVersion) {
        log::warning("vesk", "save data of version %d, older than %d, is not read\n", save.version,
                     OldestSaveDataVersion);
        save.defaults();
        return false;
    }
    detail::check_loaded(save);
    for (u32 i = 0; i < save.profile.count(); ++i) {
        SaveData::Profile& p = save.profile[i];
        install_state(material_rng(i), p.mat_rng_state, MaterialSeed, i, "mat_rng_state");
        install_state(chip_rng(i), p.chip_rng_state, ChipSeed, i, "chip_rng_state");
    }
    return true;
}

void write_save_data(io::OutputStream* out)
{
    SaveData& save = state().save;
    save.version = SaveDataVersion;
    for (u32 i = 0; i < save.profile.count(); ++i) {
        store_state(material_rng(i), save.profile[i].mat_rng_state);
        store_state(chip_rng(i), save.profile[i].chip_rng_state);
    }
    da::TypeOf<SaveData>::get().write_text(&save, out);
}

void load_save_data()
{
    state().save.defaults();
    state().path.clear();
    g_save_blocked = false;
    const std::string path = save_file_path();

    // A write that never reached its rename: the save file is still the last good one.
    const std::string temp = path + ".tmp";
    if (file_exists(temp)) {
        if (std::remove(temp.c_str()) == 0)
            log::note("vesk", "removed the unfinished save \"%s\"\n", temp.c_str());
        else
            log::warning("vesk", "cannot remove the unfinished save \"%s\"\n", temp.c_str());
    }

    std::vector<u8> bytes;
    const int got = read_whole(path, bytes);
    if (got == 0)
        return;
    if (got < 0) {
        set_aside(path);
        return;
    }
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    if (!read_save_data(&in)) {
        set_aside(path);
        return;
    }
    // A newer program's file: kept once as it was, in case this one drops what it does not know.
    const i32 version = state().save.version;
    if (version > SaveDataVersion) {
        const std::string copy = path + ".v" + std::to_string(version);
        if (!file_exists(copy)) {
            if (io::replace_file(copy.c_str(), bytes.data(), u32(bytes.size())))
                log::warning("vesk", "save data of the newer version %d, kept a copy as \"%s\"\n", version,
                             copy.c_str());
            else
                log::warning("vesk", "save data of the newer version %d, and no copy could be kept\n", version);
        }
    }
}

bool save_save_data()
{
    if (state().cheat_room) {
        log::print("aborting save-data saving due to cheat-room enabled\n");
        return false;
    }
    const char* path = save_file_path();
    if (g_save_blocked) {
        log::error("vesk", "\"%s\" could not be set aside, aborting save-data saving so that it is kept\n", path);
        return false;
    }
    io::MemOutputStream text;
    write_save_data(&text);
    if (!io::replace_file(path, text.data(), text.size())) {
        log::error("vesk", "cannot save \"%s\", the last saved file is kept\n", path);
        return false;
    }
    return true;
}

} // namespace tarnel::vesk::Common
