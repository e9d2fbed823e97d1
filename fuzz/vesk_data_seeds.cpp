// Writes the generated seeds of the game's record fuzz targets (zone, gamelevel, settings) into
// the folder given as the only argument: each record in text and in binary configuration form,
// both read back by the record before they are written. Exit 0 when every seed was written.
#include "Core/da/da_Tree.h"
#include "Core/da/da_Writer_TCB.h"
#include "Core/io/io_MemStream.h"
#include "Vesk/save/vesk_Level.h"
#include "Vesk/save/vesk_Settings.h"
#include "Vesk/save/vesk_Zone.h"
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

using namespace tarnel;
namespace fs = std::filesystem;

namespace {

fs::path g_out;
bool g_ok = true;

void put(const char* target, const char* name, const io::MemOutputStream& bytes)
{
    const fs::path dir = g_out / target;
    std::error_code ec;
    fs::create_directories(dir, ec);
    FILE* f = std::fopen((dir / name).c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!f || std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "fuzz_vesk_data_seeds: cannot write %s/%s\n", target, name);
        g_ok = false;
    }
}

// The record's text block and its binary form (a tree whose root holds the record's block),
// each checked to read back into a copy of the record's kind made by make().
template <class T, class Make>
void put_both(const char* target, const char* name, const T& record, Make make)
{
    io::MemOutputStream text;
    da::TypeOf<T>::get().write_text(&record, &text);
    da::Tree tree;
    tree.create_root();
    const u32 block = tree.add_node(tree.root_id(), da::TypeOf<T>::get().type_name());
    io::MemOutputStream binary;
    const bool made = record.save_to_node(tree.node(block), &tree) && da::WriterTCB::write(tree, &binary, 0);
    for (const io::MemOutputStream* bytes : {&text, &binary}) {
        auto back = make();
        io::MemInputStream in(bytes->data(), bytes->size());
        if (!made || !back->load_from_stream(&in)) {
            std::fprintf(stderr, "fuzz_vesk_data_seeds: %s/%s does not read back\n", target, name);
            g_ok = false;
            return;
        }
    }
    put(target, (std::string(name) + ".tc").c_str(), text);
    put(target, (std::string(name) + ".tcb").c_str(), binary);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_vesk_data_seeds <folder>\n");
        return 2;
    }
    fuzz::quiet();
    g_out = argv[1];

    vesk::Zone zone;
    zone.defaults();
    zone.uid = "alps";
    zone.main_package = "zone-alps";
    put_both("zone", "alps", zone, [] { return std::make_unique<vesk::Zone>(); });

    auto level = std::make_unique<vesk::Level>();
    level->defaults();
    level->zone = "alps";
    level->lighting_i = 2;
    level->env_prefab.set_count(1);
    level->env_prefab[0].uid = "tile-a";
    level->section.set_count(1);
    level->section[0].environment.set_count(1);
    level->section[0].environment[0].prefab = "tile-a";
    level->material_drop.set_count(vesk::Level::MaxMaterialDrops);
    for (u32 i = 0; i < level->material_drop.count(); ++i) {
        level->material_drop[i].type = i32(i);
        level->material_drop[i].weight = 12.5f * f32(i);
    }
    level->gameplay.hardcore_mode = 1;
    put_both("gamelevel", "drops", *level, [] { return std::make_unique<vesk::Level>(); });

    vesk::Settings settings;
    settings.defaults();
    put_both("settings", "defaults", settings, [] { return std::make_unique<vesk::Settings>(); });
    settings.language = "DE";
    settings.video.fullscreen = false;
    settings.video.window_width = 1920;
    settings.audio.music_volume = 0.75f;
    put_both("settings", "changed", settings, [] { return std::make_unique<vesk::Settings>(); });
    return g_ok ? 0 : 1;
}
