// The store platform's start-up with its log and timing lines, the user name cache and the board
// registry.
#include "Vesk/online/_steam.h"

#include "Core/base/CharBuffer.h"
#include "Core/base/HashTab.h"
#include "Core/base/Name.h"
#include "Core/base/OsServices.h"
#include "Core/base/Stopwatch.h"
#include "Core/base/Utf.h"
#include "Core/log/Log.h"
#include "Platform/store/store_Platform.h"

#include <memory>
#include <string>

namespace tarnel::steam {

namespace {

using BoardText = CharBuffer<32>;

struct Services {
    // The platform in use: either the one held by owned or one that belongs to the caller of
    // set_platform.
    store::Platform* platform = nullptr;
    std::unique_ptr<store::Platform> owned;
    // Set once the platform's init has succeeded. A failed start leaves it false, so init can be
    // called again.
    bool inited = false;
    // An empty text means "not known yet"; it is filled by init or by the first user_name call.
    char user[64] = {};
    HashTab<BoardText> boards{64, mem::tmp_mem()};
};

Services& services()
{
    static Services s;
    return s;
}

// The start-up's timing section: each line gives the time since the section began and since the
// line before.
struct Timing {
    // Only the pointer is kept, so the name has to outlive the section; init passes a literal.
    const char* section = "";
    core::Stopwatch watch;
    i32 last_ms = 0;

    void begin(const char* name)
    {
        section = name;
        log::print_local("\nstart \"%s\"\n", name);
        watch.start();
        last_ms = 0;
    }
    // Lines at 12 ms and 30 ms show +12 and +18.
    void line(const char* file, int line_number)
    {
        const i32 now = i32(watch.elapsed_now_ms());
        log::print_local("  %-16s %-5i  +%-5i   %s : %i\n", section, now, now - last_ms, file, line_number);
        last_ms = now;
    }
};

Timing& timing()
{
    static Timing t;
    return t;
}

// A macro, so that the file and line logged are those of the place that uses it.
#define STEAM_TIMING_LINE() timing().line(__FILE__, __LINE__)

} // namespace

void configure(const da::Node* store_config, const char* app_dir)
{
    Services& s = services();
    // A null app_dir stands for the current directory and gives "./store/seed.tc".
    const std::string seed = std::string(app_dir ? app_dir : ".") + "/store/seed.tc";
    // Destroys the platform made by an earlier configure, so the pointer in use is replaced right
    // after.
    s.owned.reset(store::make_platform(store_config, seed.c_str()));
    s.platform = s.owned.get();
}

void set_platform(store::Platform* platform)
{
    Services& s = services();
    // Setting the owned platform again must not destroy it; any other pointer, null included,
    // releases it. The new platform stays the caller's to delete.
    if (platform != s.owned.get())
        s.owned.reset();
    s.platform = platform;
}

store::Platform* platform()
{
    return services().platform;
}

void init()
{
    Services& s = services();
    // A repeated call leaves the started platform alone and adds only a timing line.
    if (s.inited) {
        STEAM_TIMING_LINE();
        return;
    }
    timing().begin("steam-init");
    const bool started = s.platform != nullptr && s.platform->init();
    STEAM_TIMING_LINE();
    if (!started) {
        log::error("steam", "FAILED to init API\n");
        return;
    }
    s.inited = true;
    store::Platform& p = *s.platform;
    log::note("steam", "API inited\n  build     : %i\n  user      : \"%s\"\n  connected : %s\n", p.build_id(),
              p.persona_name(), p.logged_on() ? "yes" : "no");
    STEAM_TIMING_LINE();
    // Copied into the cache, so user_name answers the persona name from here on and does not ask
    // the system.
    core::utf8_copy_cut(p.persona_name(), s.user, sizeof(s.user));
    const u32 n = p.achievement_count();
    log::note("steam", "achievements (%u) :\n", n);
    for (u32 i = 0; i < n; ++i) {
        const char* name = p.achievement_name(i);
        bool unlocked = false;
        p.achievement_state(name, &unlocked);
        log::note("steam", "  %s  (%s)\n", name, unlocked ? "unlocked" : "locked");
    }
    STEAM_TIMING_LINE();
}

// Having no platform counts as success, since there is nothing to write.
bool write_unsaved()
{
    store::Platform* p = platform();
    return p == nullptr || p->write_unsaved();
}

bool is_inited()
{
    return services().inited;
}

// Falls back to the system's account name when init has not stored a persona name, and keeps that
// answer for later calls.
const char* user_name()
{
    Services& s = services();
    // Room for 59 bytes with the terminator: at most 58 bytes of the account name.
    if (s.user[0] == 0)
        os::user_name(s.user, 59);
    return s.user;
}

// The id is the name's hash, so registering a name again gives the same id and adds no entry. 0
// means that the name was refused.
u32 register_board(const char* name)
{
    Services& s = services();
    const u32 id = core::hash_string(name ? name : "");
    if (id == 0)
        return 0;
    if (s.boards.find(id) == nullptr) {
        const BoardText text(name);
        s.boards.insert(id, text);
        log::note_verbose("steam", "registered score-board \"%s\" (%08X)\n", text.c_str(), id);
    }
    return id;
}

// Id 0 is answered with null silently, an unregistered id with a warning. The text returned
// belongs to the registry.
const char* board_name(u32 id)
{
    if (id == 0)
        return nullptr;
    const auto* b = services().boards.find(id);
    if (b == nullptr) {
        log::warning("steam", "name for unknown leaderboard-id %08X requested\n", id);
        return nullptr;
    }
    return b->value.c_str();
}

void reset_for_tests()
{
    Services& s = services();
    // Cleared before owned is released, so the pointer does not outlast the object it may refer
    // to.
    s.platform = nullptr;
    s.owned.reset();
    s.inited = false;
    s.user[0] = 0;
    s.boards.clear_keys();
}

} // namespace tarnel::steam
