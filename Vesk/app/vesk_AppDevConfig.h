// The developer configuration "Vesk-dev.tc": its presence makes a developer build, its node
// "/vesk" sets the start-up options of development.
//
// Contract: read_dev_config applies the keys of "/vesk" over the defaults (default_level,
// default_mode, default_diffivulty, bypass_menu, no_music, ignore_display_settings,
// show_game_stats, rec_mode, each only when present, in that order). A key of the wrong kind is
// reported on "vesk" and keeps its default; a mode outside 0..2 or a difficulty outside 0..3 is
// clamped with a warning (the stages index tables with them); a level name is cut to 251
// characters. Numbers are truncated towards zero. load_dev_config looks for the file on file
// system 0 and parses that very stream (any format the parser knows); a file that exists makes a
// developer build whether or not it parses or has the node. Main thread.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::da {
class Tree;
}
namespace tarnel::io {
class FileSystem;
}

namespace tarnel::vesk {

constexpr const char* kDevConfigFile = "Vesk-dev.tc";
constexpr const char* kDefaultDevLevel = "level/level--tt-1.tc";
constexpr u32 kDevLevelChars = 251;

struct DevConfig {
    bool present = false; // the file exists: a developer build
    bool parsed = false;  // it parsed and has the node "/vesk"
    char default_level[256] = "level/level--tt-1.tc";
    i32 mode = 0;
    i32 difficulty = 1;
    bool bypass_menu = false;
    bool no_music = false;
    bool ignore_display_settings = false;
    bool show_game_stats = false;
    bool rec_mode = false;

    // What the presence of the file decides.
    bool keys_locked() const { return !present; }
    bool upload_logs() const { return !present; }
    bool auto_reload() const { return present; }
    bool text_save() const { return present; }
    u32 first_stage() const { return bypass_menu ? 3u : 2u; }
};

// The keys of the node "/vesk" of tree (null or without the node: the defaults) into out; the
// node's absence is reported by the tree's look-up. Answers whether the node was there.
bool read_dev_config(const da::Tree* tree, DevConfig& out);
// The developer configuration of file system fs (null: slot 0).
DevConfig load_dev_config(io::FileSystem* fs = nullptr, const char* name = kDevConfigFile);

} // namespace tarnel::vesk
