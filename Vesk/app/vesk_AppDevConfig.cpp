/*
 * Builds a DevConfig that starts from the struct's defaults and is overwritten key by key, so a
 * failure at any step still leaves usable values. load_dev_config finds, opens and parses the
 * file, then hands the tree to read_dev_config. That looks up the keys through dev_key, which
 * turns a missing or wrongly typed one into null, and passes the two numbers through dev_index.
 * The flags present and parsed record how far the load came.
 */
#include "Vesk/app/vesk_AppDevConfig.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/base/Stream.h"
#include "Core/log/Log.h"

#include <cmath>
#include <cstring>

namespace tarnel::vesk {

namespace {

constexpr const char* kDevChannel = "vesk";

// The attribute of that kind, or null: missing, or reported as being of another kind.
const da::Attribute* dev_key(const da::Node& node, const char* name, u32 kind)
{
    const da::Attribute* a = node.find_attribute(name);
    if (a == nullptr)
        return nullptr;
    // A number can be stored in two kinds and both pass here, which is why dev_index reads it
    // through as_number().
    const bool number = kind == da::typeNumber && (a->type() == da::typeNumber || a->type() == da::typeBinaryFloat);
    if (a->type() == kind || number)
        return a;
    log::warning(kDevChannel, "%s: \"%s\" is not of the expected kind, keeping its default\n", kDevConfigFile, name);
    return nullptr;
}

// A number as an integer (truncated), clamped to lo..hi with a warning; false when not finite.
bool dev_index(const da::Attribute& a, const char* name, i32 lo, i32 hi, i32* out)
{
    const f32 v = a.as_number();
    // Tested before the clamp because NaN fails both comparisons below and would reach the integer
    // conversion, which is undefined for it.
    if (!std::isfinite(v)) {
        log::warning(kDevChannel, "%s: \"%s\" is not a finite number, keeping its default\n", kDevConfigFile, name);
        return false;
    }
    // Truncated before the range test: a mode of 2.9 becomes 2 without a warning, while 3.0 is
    // above 2 and is clamped to 2 with one.
    const f32 t = std::trunc(v);
    // The bounds are compared as floats, so a value too large for i32 is clamped and not
    // converted.
    i32 i = t < f32(lo) ? lo : t > f32(hi) ? hi : i32(t);
    if (t < f32(lo) || t > f32(hi))
        log::warning(kDevChannel, "%s: \"%s\" = %g is outside %d..%d, using %d\n", kDevConfigFile, name, double(v), lo,
                     hi, i);
    *out = i;
    return true;
}

} // namespace

bool read_dev_config(const da::Tree* tree, DevConfig& out)
{
    if (tree == nullptr || tree->is_empty())
        return false;
    const da::Node* node = tree->find_node("/vesk");
    if (node == nullptr)
        return false;
    // Looked up first, then applied in order.
    const da::Attribute* level = dev_key(*node, "default_level", da::typeString);
    const da::Attribute* mode = dev_key(*node, "default_mode", da::typeNumber);
    const da::Attribute* difficulty = dev_key(*node, "default_diffivulty", da::typeNumber);
    const da::Attribute* bypass = dev_key(*node, "bypass_menu", da::typeBool);
    const da::Attribute* no_music = dev_key(*node, "no_music", da::typeBool);
    const da::Attribute* ignore_display = dev_key(*node, "ignore_display_settings", da::typeBool);
    const da::Attribute* stats = dev_key(*node, "show_game_stats", da::typeBool);
    const da::Attribute* rec = dev_key(*node, "rec_mode", da::typeBool);
    if (level != nullptr) {
        const char* text = level->as_string() != nullptr ? level->as_string() : "";
        const size_t n = std::strlen(text);
        // A name of 300 characters keeps 251, with the terminator at index 251 of the 256-byte
        // array.
        const size_t kept = n < kDevLevelChars ? n : kDevLevelChars;
        if (n > kept)
            log::warning(kDevChannel, "%s: \"default_level\" is %zu characters long, keeping %u\n", kDevConfigFile, n,
                         kDevLevelChars);
        std::memcpy(out.default_level, text, kept);
        out.default_level[kept] = 0;
    }
    // The result can be ignored: a refused number leaves out.mode as it was.
    if (mode != nullptr)
        dev_index(*mode, "default_mode", 0, 2, &out.mode);
    if (difficulty != nullptr)
        dev_index(*difficulty, "default_diffivulty", 0, 3, &out.difficulty);
    if (bypass != nullptr)
        out.bypass_menu = bypass->as_bool();
    if (no_music != nullptr)
        out.no_music = no_music->as_bool();
    if (ignore_display != nullptr)
        out.ignore_display_settings = ignore_display->as_bool();
    if (stats != nullptr)
        out.show_game_stats = stats->as_bool();
    if (rec != nullptr)
        out.rec_mode = rec->as_bool();
    return true;
}

DevConfig load_dev_config(io::FileSystem* fs, const char* name)
{
    DevConfig config;
    if (fs == nullptr)
        fs = io::FileSystem::get(0);
    if (fs == nullptr || !fs->exists(name))
        return config;
    // Set before the open, so a file that fails to open or parse still counts as present.
    config.present = true;
    // The very file that was found is parsed (the parser alone would look on the archive slot).
    io::InputStream* in = fs->open_read(name);
    if (in == nullptr) {
        log::warning(kDevChannel, "\"%s\" exists but does not open\n", name);
        return config;
    }
    da::Tree tree;
    da::DataParser parser;
    const bool parsed = parser.parse_stream(in, name, tree, da::DataParser::FormatDetect);
    // Closed before the outcome is looked at, so both branches below have released the stream.
    fs->close(in);
    // A text cut short (a block left open) fails the parse with its line: the defaults stay.
    if (parsed)
        config.parsed = read_dev_config(&tree, config);
    else
        log::warning(kDevChannel, "\"%s\" cannot be read whole, using the defaults\n", name);
    return config;
}

} // namespace tarnel::vesk
