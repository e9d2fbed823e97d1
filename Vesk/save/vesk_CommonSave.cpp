// The save file: where it lives, reading and checking it, setting aside what cannot be used, and
// writing it in one step.
#include "Core/base/OsServices.h"
#include "Core/base/StringUtil.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_ReplaceFile.h"
#include "Core/log/Log.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/save/vesk_CommonState.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
// Why nothing is saved this run (no usable data folder); empty while saving works.
std::string g_save_off;
// Why the last save was not written (a refused or failed write); empty once one is written.
std::string g_write_failed;
// Why the last save was put off: the data folder was not there (moved away by a sync or backup
// tool, a disk remounted) when the game saved; empty while none is owed. The save is tried again
// at the next save and at the quit, and what it owes (state().saved) is written once the folder is
// back.
std::string g_save_pending;
// What kept the folder away at the last save put off: its errno, or a link in its place to a
// folder without the game's lock (os::FolderClaimDetail::elsewhere).
int g_pending_error = 0;
bool g_pending_elsewhere = false;
// The name a damaged save was set aside under this run; empty when none was.
std::string g_set_aside;
// Another game holds the data folder: its files are read and never touched.
bool g_shared_folder = false;

// Why the system gives no data folder.
std::string no_folder_reason()
{
    for (const char* variable : {"XDG_DATA_HOME", "HOME"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] == '/')
            return std::string("the data folder ") + variable + " names cannot be used (" +
                   std::to_string(std::strlen(value)) + " bytes, too long a path)";
    }
    return "there is no data folder (neither XDG_DATA_HOME nor HOME is set)";
}

// Why a claim on the data folder that was not held leaves this game without saving.
std::string claim_refusal(const std::string& dir, os::FolderClaim claim, long holder, const os::FolderClaimDetail& why)
{
    const std::string lock = dir + "/game.lock";
    if (why.released)
        return "the game gave up the data folder \"" + dir + "\" as it quit";
    if (why.lost)
        return "the lock file \"" + lock +
               "\" was removed or replaced while the game ran, so another game may have saved in the data folder "
               "since: start the game again to save";
    if (claim == os::FolderClaim::busy)
        return std::string("another game") +
               (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) + " has the data folder \"" +
               dir + "\" open";
    char reason[256];
    os::errno_text(why.error, reason, sizeof(reason));
    // Made at the start when missing, so only a folder the game cannot open (no read permission)
    // or one gone again at once: the game cannot tell that it is alone there, and a folder that
    // comes back later may hold a save this run did not read.
    if (why.unopened)
        return "the data folder \"" + dir + "\" could not be opened when the game started (" + reason +
               "), so the game cannot take its lock there: start the game again to save";
    if (why.foreign)
        return "the lock file \"" + lock + "\" belongs to another user (user id " + std::to_string(why.owner) +
               "), left by a game run as that user (under sudo): remove it (sudo rm \"" + lock +
               "\") and start the game again";
    if (why.kind[0] != 0 && !why.replaced)
        return "the lock file \"" + lock + "\" is " + why.kind + " that cannot be replaced (" + reason +
               "): remove it and start the game again";
    return "the data folder \"" + dir + "\" cannot be locked (" + (reason[0] != 0 ? reason : "no lock taken") +
           "), so a second game on it would not be noticed";
}

// What kept the data folder away (errno code, or a link in its place to a folder without the
// game's lock) when: "when the game saved", "at the quit".
std::string folder_away(const std::string& dir, int code, bool elsewhere, const char* when)
{
    if (elsewhere) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(dir.c_str(), target, sizeof(target) - 1);
        target[n > 0 ? n : 0] = 0;
        return "the data folder \"" + dir + "\" was a symbolic link to \"" + target +
               "\", a folder without this game's lock, " + when;
    }
    if (code == ENOENT || code == ENOTDIR)
        return "the data folder \"" + dir + "\" was not there " + when;
    char reason[256];
    os::errno_text(code, reason, sizeof(reason));
    return "the data folder \"" + dir + "\" could not be opened " + when + " (" + reason + ")";
}

// Puts the save off while the data folder cannot be opened (errno code) or its name leads
// elsewhere: said once, with where.
void put_off_save(const std::string& dir, int code, bool elsewhere, const char* where)
{
    g_pending_error = code;
    g_pending_elsewhere = elsewhere;
    const std::string text = folder_away(dir, code, elsewhere, "when the game saved") +
                             ": the save is tried again at the next save and at the quit";
    if (text == g_save_pending)
        return;
    g_save_pending = text;
    log::warning("vesk", "%s: not saved yet, %s\n", where, text.c_str());
}

// Claims the data folder for this game, and asks again before each write: the process's first
// claim decides for the run (os::claim_folder), and a lock removed or replaced under the game is
// lost for the rest of it. While the folder is not held nothing is written there: another game
// may be saving, or have saved since, and the last to quit would undo the other's progress. The
// store asks the same claim before its writes. The reason is kept in g_save_off and said once,
// with where. A folder that cannot be opened (not there for a while), or whose name is a link to
// a folder without the game's lock, decides nothing: the save is put off (g_save_pending) and the
// next one asks again. At the start the folder was just made when missing: one that cannot be
// opened then leaves saving off for the run (claim_refusal says why).
bool claim_data_folder(const char* where)
{
    const std::string& dir = state().folder;
    long holder = 0;
    os::FolderClaimDetail why;
    const os::FolderClaim claim = os::claim_folder(dir.c_str(), &holder, &why);
    if (why.replaced && std::strcmp(where, "start") == 0)
        log::warning("vesk", "the lock file \"%s/game.lock\" was %s, replaced by a plain file of this game's\n",
                     dir.c_str(), why.kind);
    if (claim == os::FolderClaim::held)
        return true;
    // Nothing of the folder is set aside or removed at the start while it is not held.
    g_shared_folder = true;
    // At the start the save was not read: one written there later would replace it.
    if (why.unopened && std::strcmp(where, "start") != 0) {
        put_off_save(dir, why.error, why.elsewhere, where);
        return false;
    }
    if (g_save_off.empty()) {
        g_save_off = claim_refusal(dir, claim, holder, why);
        if (std::strcmp(where, "start") != 0)
            report_save_off(where);
    }
    return false;
}

// The data folder, made when missing; false (and the reason in g_save_off) when there is none
// the game can write in. The working folder is never used in its place. The folder is claimed
// for the run: while another game holds it, or while no lock can be taken there, this one reads
// the save but writes nothing (the reason in g_save_off, the path kept), or each game would write
// its own start over the other's progress.
bool resolve_path()
{
    std::string& path = state().path;
    path.clear();
    g_save_off.clear();
    g_shared_folder = false;
    char dir[PATH_MAX];
    if (!os::user_data_dir(dir, sizeof(dir)) || dir[0] == '\0') {
        g_save_off = no_folder_reason();
        return false;
    }
    struct stat st {};
    if (os::make_directories(dir) == os::DirResult::failed || ::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        g_save_off = std::string("the data folder \"") + dir + "\" cannot be made";
        return false;
    }
    if (::access(dir, W_OK | X_OK) != 0) {
        g_save_off = std::string("the data folder \"") + dir + "\" cannot be written";
        return false;
    }
    path = std::string(dir) + "/" + save_file_name();
    state().folder = dir;
    claim_data_folder("start");
    return true;
}

// Renames the unusable file out of the way under a name no earlier copy has.
void set_aside(const std::string& path)
{
    std::string aside;
    if (!io::set_aside_file(path.c_str(), aside)) {
        log::error("vesk", "cannot set \"%s\" aside, saving is off for this run so that it is kept\n", path.c_str());
        g_save_blocked = true;
        return;
    }
    log::warning("vesk", "\"%s\" cannot be used, set aside as \"%s\"; starting with new save data\n", path.c_str(),
                 aside.c_str());
    g_set_aside = aside;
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

const char* save_file_name()
{
    return state().text_save ? "savedata.tc" : "savedata.tcb";
}

const char* save_file_path()
{
    if (state().path.empty() && g_save_off.empty())
        resolve_path();
    return state().path.c_str();
}

const char* save_off_reason()
{
    static std::string blocked;
    if (!g_save_off.empty())
        return g_save_off.c_str();
    if (g_save_blocked) {
        blocked = "the damaged save \"" + state().path + "\" could not be set aside and is kept as it is";
        return blocked.c_str();
    }
    return g_write_failed.empty() ? nullptr : g_write_failed.c_str();
}

const char* save_pending_reason()
{
    return g_save_pending.empty() || save_off_reason() != nullptr ? nullptr : g_save_pending.c_str();
}

const char* set_aside_save_name()
{
    return g_set_aside.empty() ? nullptr : g_set_aside.c_str();
}

void report_save_off(const char* where)
{
    if (!g_save_off.empty())
        log::warning("vesk", "%s: playing without saving, %s\n", where, g_save_off.c_str());
}

void set_text_save()
{
    state().text_save = true;
}
bool text_save()
{
    return state().text_save;
}

void enable_cheat_room()
{
    state().cheat_room = true;
    log::note("cheat-room", "enabled\n");
}

bool cheat_room_enabled()
{
    return state().cheat_room;
}

SaveData& save_data()
{
    return state().save;
}

SaveData::Profile& current_profile()
{
    SaveData& save = state().save;
    const i32 i = save.cur_profile_i;
    return save.profile.data()[i >= 0 && u32(i) < save.profile.count() ? u32(i) : 0u];
}

Settings& settings()
{
    return state().save.settings;
}

Random& material_rng(u32 i)
{
    return state().material[i < SaveData::MaxProfiles ? i : 0];
}
Random& chip_rng(u32 i)
{
    return state().chip[i < SaveData::MaxProfiles ? i : 0];
}

void reset_state()
{
    detail::State& s = state();
    s.save.defaults();
    s.saved.defaults();
    for (u32 i = 0; i < SaveData::MaxProfiles; ++i) {
        s.material[i] = Random();
        s.chip[i] = Random();
    }
    s.text_save = true;
    s.cheat_room = false;
    s.path.clear();
    s.folder.clear();
    g_save_blocked = false;
    g_save_off.clear();
    g_write_failed.clear();
    g_save_pending.clear();
    g_pending_error = 0;
    g_pending_elsewhere = false;
    g_set_aside.clear();
    g_shared_folder = false;
    // A new start of the game in the same process claims its data folder anew.
    os::forget_folder_claim();
    detail::reset_zones();
    detail::reset_shared_rng();
}

bool read_save_data(io::InputStream* in, const char* name)
{
    SaveData& save = state().save;
    save.defaults();
    // The save holds data only: a directive or a macro reference (an include would read another
    // file, past the size the save may have) fails it like any other fault of the text.
    if (!in || !save.load_from_stream(in, name, true)) {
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

namespace {

// The version and the generators' states into the save data, as the file takes them.
void stamp_save_data()
{
    SaveData& save = state().save;
    save.version = SaveDataVersion;
    for (u32 i = 0; i < save.profile.count(); ++i) {
        store_state(material_rng(i), save.profile[i].mat_rng_state);
        store_state(chip_rng(i), save.profile[i].chip_rng_state);
    }
}

} // namespace

void write_save_data(io::OutputStream* out)
{
    stamp_save_data();
    da::TypeOf<SaveData>::get().write_text(&state().save, out);
}

bool load_save_data()
{
    state().save.defaults();
    state().saved.defaults();
    g_save_blocked = false;
    g_write_failed.clear();
    g_set_aside.clear();
    if (!resolve_path()) {
        report_save_off("start");
        return false;
    }
    const std::string path = save_file_path();
    // Read, and nothing of the other game's set aside or removed.
    report_save_off("start");

    // A write that never reached its rename: the save file is still the last good one. Removed
    // as what it is (a link is not followed); another game's may still be under way.
    const std::string temp = path + ".tmp";
    struct stat st {};
    if (!g_shared_folder && ::lstat(temp.c_str(), &st) == 0) {
        if (::unlink(temp.c_str()) == 0)
            log::note("vesk", "removed the unfinished save \"%s\"\n", temp.c_str());
        else
            log::warning("vesk", "cannot remove the unfinished save \"%s\"\n", temp.c_str());
    }

    std::string bytes;
    const int got = io::read_data_file(path.c_str(), MaxSaveFileSize, bytes);
    if (got == 0)
        return false;
    if (got < 0) {
        if (!g_shared_folder)
            set_aside(path);
        return false;
    }
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    if (!read_save_data(&in, path.c_str())) {
        if (!g_shared_folder)
            set_aside(path);
        return false;
    }
    state().saved = state().save;
    // A newer program's file: kept once as it was, in case this one drops what it does not know.
    const i32 version = state().save.version;
    if (version > SaveDataVersion && !g_shared_folder) {
        const std::string copy = path + ".v" + std::to_string(version);
        if (::lstat(copy.c_str(), &st) != 0) {
            if (io::replace_file(copy.c_str(), bytes.data(), u32(bytes.size())))
                log::warning("vesk", "save data of the newer version %d, kept a copy as \"%s\"\n", version,
                             copy.c_str());
            else
                log::warning("vesk", "save data of the newer version %d, and no copy could be kept\n", version);
        }
    }
    return true;
}

namespace {

// The path to write to, or nullptr (with the reason logged, once for no data folder) when this
// run does not save.
const char* writable_path()
{
    if (state().cheat_room) {
        log::print("aborting save-data saving due to cheat-room enabled\n");
        return nullptr;
    }
    const char* path = save_file_path();
    // Said at start and on the main menu: no line for each save point.
    if (!g_save_off.empty() || !claim_data_folder("save"))
        return nullptr;
    if (g_save_blocked) {
        log::error("vesk", "\"%s\" could not be set aside, aborting save-data saving so that it is kept\n", path);
        return nullptr;
    }
    return path;
}

// True when the plain file at path holds exactly these bytes.
bool holds_text(const char* path, const io::MemOutputStream& text)
{
    struct stat st {};
    if (::lstat(path, &st) != 0 || !S_ISREG(st.st_mode) || u64(st.st_size) != text.size())
        return false;
    std::string bytes;
    return io::read_data_file(path, text.size(), bytes) == 1 && bytes.size() == text.size() &&
           std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

bool write_text(const char* path, const io::MemOutputStream& text)
{
    // A file that already holds the text is left as it is: writing it again would only wait for
    // the disk (the start of every game saves what it has just read).
    if (!holds_text(path, text) && !io::replace_file(path, text.data(), text.size())) {
        // The folder gone between the claim and the write is a save put off as well.
        struct stat st {};
        const std::string& dir = state().folder;
        if (::stat(dir.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
            put_off_save(dir, errno, false, "save");
            return false;
        }
        log::error("vesk", "cannot save \"%s\", the last saved file is kept\n", path);
        g_write_failed = std::string("the save \"") + path + "\" cannot be written (the log says why)";
        return false;
    }
    g_write_failed.clear();
    if (!g_save_pending.empty()) {
        log::note("vesk", "the data folder \"%s\" is back: the save put off is written\n", state().folder.c_str());
        g_save_pending.clear();
    }
    return true;
}

} // namespace

bool save_save_data()
{
    if (const char* path = writable_path()) {
        io::MemOutputStream text;
        write_save_data(&text);
        if (write_text(path, text)) {
            state().saved = state().save;
            log::note("vesk", "saved \"%s\"\n", path);
            return true;
        }
    }
    // Put off while the data folder is away: the progress is owed, and the settings save that
    // comes first writes it too.
    if (!g_save_pending.empty() && g_save_off.empty() && !state().cheat_room) {
        stamp_save_data();
        state().saved = state().save;
    }
    return false;
}

bool save_at_quit()
{
    if (save_save_data())
        return true;
    if (g_save_pending.empty() || !g_save_off.empty() || state().cheat_room)
        return false;
    // The last try: nothing owed is written after it, and the player is told outside the log too.
    const std::string text = "quit: not saved, " +
                             folder_away(state().folder, g_pending_error, g_pending_elsewhere, "at the quit") +
                             ", so the progress since the last save was not written";
    log::error("vesk", "%s\n", text.c_str());
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
}

bool save_settings()
{
    const char* path = writable_path();
    if (path == nullptr)
        return false;
    // What the file holds with today's settings: a run in progress is not written half-way.
    detail::State& s = state();
    s.saved.settings = s.save.settings;
    s.saved.version = SaveDataVersion;
    io::MemOutputStream text;
    da::TypeOf<SaveData>::get().write_text(&s.saved, &text);
    return write_text(path, text);
}

} // namespace tarnel::vesk::Common
