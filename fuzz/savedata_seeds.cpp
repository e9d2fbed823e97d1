// Writes the generated seeds of the save file's fuzz target into the folder given as the only
// argument: save files made by the save file's writer (a first run's, four full profiles with
// hostile names, an older and a newer version). Exit 0 when every seed was written.
#include "Core/io/io_MemStream.h"
#include "Vesk/save/vesk_Common.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace tarnel;
namespace fs = std::filesystem;
namespace Common = vesk::Common;

namespace {

bool put(const fs::path& dir, const char* name, const std::string& bytes)
{
    FILE* f = std::fopen((dir / name).c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!f || std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "fuzz_savedata_seeds: cannot write %s\n", name);
        return false;
    }
    return true;
}

std::string saved()
{
    io::MemOutputStream out;
    Common::write_save_data(&out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_savedata_seeds <folder>\n");
        return 2;
    }
    const fs::path dir = fs::path(argv[1]) / "savedata";
    std::error_code ec;
    fs::create_directories(dir, ec);
    vesk::register_save_data_types();
    bool ok = true;

    Common::reset_state();
    Common::new_profile();
    Common::ensure_world();
    ok = put(dir, "first-run.tc", saved()) && ok;

    Common::reset_state();
    for (u32 k = 0; k < 4; ++k) {
        Common::new_profile();
        Common::save_data().cur_profile_i = i32(k);
        Common::generate_world(i32(k) * 1000 + 1);
        vesk::SaveData::Profile& p = Common::current_profile();
        p.name.assign(u"\"quoted\" ]] name [[");
        p.energy = INT_MAX;
        p.ability.set_count(8);
        for (u32 i = 0; i < 8; ++i)
            p.ability[i].uid = "ability";
        p.item.set_count(64);
        for (u32 i = 0; i < 64; ++i)
            p.item[i] = {2000 + i32(i), i32(i) + 1, 16777217};
        p.item_last_uid = 64;
        p.equipped_chip.set_count(16);
        Common::material_rng(k).next_u32();
    }
    const std::string full = saved();
    ok = put(dir, "four-profiles.tc", full) && ok;
    std::string old = full;
    old.replace(old.find("version:n = 486"), 15, "version:n = 482");
    ok = put(dir, "old-version.tc", old) && ok;
    std::string newer = full;
    newer.replace(newer.find("version:n = 486"), 15, "version:n = 999");
    ok = put(dir, "new-version.tc", newer) && ok;
    return ok ? 0 : 1;
}
