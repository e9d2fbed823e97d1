// The game's built content beside the build: every level file the game starts loads, names a zone
// whose package holds each record its sections' tiles name, ends (or not) as its mode wants; every
// entity type a level, a tile's spot, a prototype's variable or the rules name has a prototype;
// the sounds the prototypes play and the cues the game plays are in its packages; the images,
// fonts, materials and text keys its code names exist. (That every prototype spawns in the game's
// own world is shown by the executable's content-spawn test.)
#include "Vesk/vesk_ContentTestSupport.h"
#include "Vesk/save/vesk_DataTestSupport.h"
#include "Vesk/save/vesk_Common.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Driver/RHI-Common/TextureTestSupport.h"
#include "Engine/Render2D/r2d_Font.h"
#include "Platform/d3d11/NullDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef TARNEL_CONTENT_DIR
#error "the build names the directory of the built content"
#endif

namespace tarnel::test {
namespace {

namespace fs = std::filesystem;

const fs::path kContent = TARNEL_CONTENT_DIR;

// The (class, name) pairs of a package's records.
std::set<std::pair<std::string, std::string>> package_records(const fs::path& package)
{
    return listed_records(package_listing(kContent / "pkg", package));
}

std::vector<std::string> split_names(const char* list)
{
    std::vector<std::string> names;
    std::string name;
    for (const char* c = list;; ++c) {
        if (*c == ',' || *c == ';' || *c == 0) {
            if (!name.empty())
                names.push_back(name);
            name.clear();
            if (*c == 0)
                break;
        } else if (*c != ' ') {
            name += *c;
        }
    }
    return names;
}

// The entity types of the prototype files.
std::set<std::string> prototype_types()
{
    const std::vector<std::string> types = prototype_types_in(kContent / "config" / "entity");
    return {types.begin(), types.end()};
}

// The game's levels: every "vesk_Level" document of the built level folder (content/level/ as the
// build copies it), by file name; the folder's other documents (the test track's "Level") are
// read by the stages that name them. A new level file is checked here without a list to add it to.
std::vector<std::string> level_files()
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(kContent / "level")) {
        if (entry.path().extension() != ".tc")
            continue;
        // The document's root: its first word outside comments.
        std::istringstream lines(content_file_text(entry.path()));
        std::string line, root;
        while (root.empty() && std::getline(lines, line)) {
            std::istringstream words(line);
            if (words >> root && root.rfind("//", 0) == 0)
                root.clear();
        }
        if (root == "vesk_Level")
            files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool spawns(const quarn::Level::Section& section, const char* type)
{
    for (const auto& spawner : section.entity)
        for (const auto& t : spawner.type)
            if (t.id == ShortName(type))
                return true;
    return false;
}

class ContentTest : public GameDataTest {
protected:
    // The level file beside the build, with the error and warning lines of a refused one.
    ::testing::AssertionResult load(vesk::Level& level, const char* file)
    {
        forget();
        if (vesk::load_level(level, (kContent / "level" / file).c_str()))
            return ::testing::AssertionSuccess();
        std::string lines;
        for (char kind : {'E', 'W'})
            for (const std::string& t : texts(kind))
                lines += t;
        return ::testing::AssertionFailure() << file << " does not load:\n" << lines;
    }
};

// Every zone file the build makes reads whole, and every level names a zone that one of them gives
// (looked up by uid in the zone list, as a start does) with a package the build makes.
TEST_F(ContentTest, every_level_names_a_zone_that_a_zone_file_of_the_build_gives)
{
    struct Listed {
        ~Listed() { vesk::Common::reset_state(); }
    } listed;
    vesk::Common::load_zones(kContent.c_str());
    EXPECT_EQ(vesk::Common::refused_zone_file(), nullptr);
    ASSERT_GT(vesk::Common::zone_count(), 0u);
    const std::vector<std::string> files = level_files();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        auto level = new_game_level();
        ASSERT_TRUE(load(*level, file.c_str()));
        const vesk::Zone* zone = nullptr;
        for (u32 i = 0; i < vesk::Common::zone_count() && zone == nullptr; ++i)
            if (vesk::Common::zone(i)->uid == level->zone)
                zone = vesk::Common::zone(i);
        ASSERT_NE(zone, nullptr) << file << " names the zone \"" << level->zone.c_str()
                                 << "\", which no zone file gives";
        EXPECT_TRUE(fs::is_regular_file(kContent / (std::string(zone->main_package.c_str()) + ".tp2")))
            << zone->main_package.c_str();
    }
}

// Every text document the build makes reads whole: no block left open, no error (an include
// fragment, ".tci", is read through the files that include it).
TEST_F(ContentTest, every_text_document_of_the_content_reads_whole)
{
    std::vector<fs::path> files{kContent / "Vesk-app.tc"};
    for (const char* folder : {"config", "level", "store"})
        for (const auto& e : fs::recursive_directory_iterator(kContent / folder))
            if (e.is_regular_file() && e.path().extension() == ".tc")
                files.push_back(e.path());
    u32 documents = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        forget();
        da::Tree tree;
        da::DataParser parser;
        EXPECT_TRUE(parser.parse_file(file.c_str(), tree)) << parser.error_text().c_str();
        EXPECT_EQ(parser.open_blocks(), 0u) << file;
        EXPECT_EQ(parser.altered_values(), 0u) << parser.first_altered_value().c_str();
        EXPECT_TRUE(texts('E').empty()) << file;
        ++documents;
    }
    EXPECT_GT(documents, 50u);
}

TEST_F(ContentTest, every_level_loads_and_its_zone_package_holds_its_tiles)
{
    std::set<std::string> campaign;
    for (i32 column = 0; column < 8; ++column)
        campaign.insert(vesk::Common::level_file_of_column(column));
    for (const std::string& file : level_files()) {
        SCOPED_TRACE(file);
        auto level = new_game_level();
        ASSERT_TRUE(load(*level, file.c_str()));
        EXPECT_EQ(level->lighting_i, 0) << file;
        // The flight's floor lies at the path less y_min, the path 1 above the tiles' floor: the
        // mount (0.25 below its centre, a banked wing tip 0.8) flies clear of the floor, which
        // would hide it.
        EXPECT_GE(level->world_limit.y_min, -0.3f) << file << ": the mount would fly into the floor";
        EXPECT_LT(level->world_limit.y_min, level->world_limit.y_max) << file;
        const size_t key = std::strlen(level->gameplay.key_word.c_str());
        EXPECT_TRUE(key >= 5 && key <= 8) << file << ": " << level->gameplay.key_word.c_str();
        for (const auto& drop : level->material_drop)
            EXPECT_TRUE(drop.type >= 2010 && drop.type <= 2033) << file << ": " << drop.type;

        vesk::Zone zone;
        const fs::path zone_file = kContent / ("zone_" + std::string(level->zone.c_str()) + ".tcb");
        ASSERT_TRUE(vesk::load_zone(zone, zone_file.c_str())) << file << ": " << zone_file;
        const auto records = package_records(kContent / (std::string(zone.main_package.c_str()) + ".tp2"));
        ASSERT_FALSE(records.empty()) << file << ": " << zone.main_package.c_str();

        ASSERT_GT(level->section.count(), 0u) << file;
        for (const auto& section : level->section) {
            ASSERT_GT(section.environment.count(), 0u) << file;
            for (const auto& env : section.environment) {
                const quarn::Level::EnvPrefab* prefab = nullptr;
                for (const auto& p : level->env_prefab)
                    if (p.uid == env.prefab)
                        prefab = &p;
                ASSERT_NE(prefab, nullptr) << file << ": no prefab \"" << env.prefab.c_str() << "\"";
                const std::pair<const char*, std::vector<std::string>> named[] = {
                    {"StaticScene3", split_names(prefab->visual.c_str())},
                    {"MarkerSet2", split_names(prefab->marker_set.c_str())},
                    {"GraphSet2", split_names(prefab->path.c_str())},
                    {"CollisionGeometry2", split_names(prefab->collision_world.c_str())},
                    {"CollisionGeometry2", split_names(prefab->collision_ground.c_str())},
                };
                for (const auto& [cls, names] : named)
                    for (const std::string& name : names)
                        EXPECT_TRUE(records.count({cls, name})) << file << ": " << zone.main_package.c_str()
                                                                << " holds no " << cls << " \"" << name << "\"";
            }
        }

        // A level that ends (a campaign column's level always does) ends in its last section,
        // which spawns the end and the finish; the others (the tutorial, survival) never spawn the end.
        const auto& last = level->section[level->section.count() - 1];
        bool any_end = false;
        for (const auto& section : level->section)
            any_end = any_end || spawns(section, "level-end");
        if (campaign.count("level/" + file)) {
            EXPECT_TRUE(any_end) << file << ": a campaign level without its end";
        }
        if (any_end) {
            EXPECT_TRUE(last.is_last) << file;
            EXPECT_TRUE(spawns(last, "level-end")) << file;
            EXPECT_TRUE(spawns(last, "finish")) << file;
        }
        campaign.erase("level/" + file);
    }
    for (const std::string& missing : campaign)
        ADD_FAILURE() << "the campaign names " << missing << ", which is not a level of the level folder";
}

// A spot of a tile's marker set: its place and the types it takes.
struct MarkerSpot {
    float x = 0, y = 0, z = 0;
    std::vector<std::string> types;
};

// The markers of a group of a marker set's source file: the "Entity" markers ("end" included,
// for the tile's rise) unless another group is asked for; none when the file does not open.
std::vector<std::pair<std::string, MarkerSpot>> marker_spots_in(const fs::path& file,
                                                                const char* group_wanted = "Entity")
{
    std::vector<std::pair<std::string, MarkerSpot>> spots;
    std::istringstream lines(content_file_text(file));
    std::string line;
    bool wanted = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "marker") {
            std::string name, id, group;
            words >> name >> id >> group;
            wanted = group == group_wanted || (std::strcmp(group_wanted, "Entity") == 0 && name == "end");
            if (wanted)
                spots.push_back({name, MarkerSpot()});
        } else if (wanted && key == "pos") {
            words >> spots.back().second.x >> spots.back().second.y >> spots.back().second.z;
        } else if (wanted && key == "var") {
            std::string name, kind, value;
            if (words >> name >> kind >> value && name == "type")
                spots.back().second.types = split_names(value.c_str());
        }
    }
    return spots;
}

// The markers of a group of a marker set of the tiles' sources, by the set's file name.
std::vector<std::pair<std::string, MarkerSpot>> marker_spots(const std::string& set,
                                                             const char* group_wanted = "Entity")
{
    for (const char* folder : {"track", "zone-q1"}) {
        const fs::path file = fs::path(TARNEL_SOURCE_DIR) / "content" / folder / set;
        if (fs::exists(file))
            return marker_spots_in(file, group_wanted);
    }
    return {};
}

// The source of each marker set a package holds, by the set's record name: the "MarkerSet2"
// lines of the package's list (content/<folder>/<package>.list, paths from the list's folder).
std::map<std::string, fs::path> marker_set_sources(const std::string& package)
{
    std::map<std::string, fs::path> sources;
    for (const auto& folder : fs::directory_iterator(fs::path(TARNEL_SOURCE_DIR) / "content")) {
        const fs::path list = folder.path() / (package + ".list");
        std::istringstream lines(content_file_text(list));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string cls, name, path;
            if (words >> cls >> name >> path && cls == "MarkerSet2")
                sources[name] = folder.path() / path;
        }
    }
    return sources;
}

TEST_F(ContentTest, the_world_generator_files_exist_and_the_tutorial_brings_tokens_on_the_centre_line)
{
    for (const char* file :
         {"level--t2-demo-1.tc", "level--t2-demo-2.tc", "level--t2-demo-3.tc", "level--t2-demo-impossible.tc"})
        EXPECT_TRUE(fs::exists(kContent / "level" / file)) << file;

    auto level = new_game_level();
    ASSERT_TRUE(load(*level, "level--q1-tutor.tc"));
    const auto& endless = level->section[level->section.count() - 1];
    EXPECT_GE(endless.length, 100000.0f);
    EXPECT_TRUE(spawns(endless, "token-spawner"));
    for (const auto& section : level->section)
        for (const char* enemy :
             {"drone", "Squid-1", "Drone-Guard", "Drone-Lurk", "Mine-1", "Mine-2", "turret", "Turret-1"})
            EXPECT_FALSE(spawns(section, enemy)) << enemy;

    // The endless section's tiles' spots (the source of the tutorial zone's straight tile) lie
    // within 1 of the centre line, 1 above the floor.
    ASSERT_EQ(endless.environment.count(), 1u);
    EXPECT_EQ(endless.environment[0].prefab, ShortName("straight"));
    u32 spots = 0;
    for (const auto& [name, spot] : marker_spots("line.markers")) {
        if (name == "end")
            continue;
        EXPECT_LE(std::abs(spot.x), 1.0f) << name;
        EXPECT_NEAR(spot.y, 1.0f, 0.5f) << name;
        ++spots;
    }
    EXPECT_GE(spots, 2u);
}

bool is_fuel(const std::string& type)
{
    return type == "FuelSmall" || type == "FuelTiny";
}

// The spots of a tile that take fuel alone, their heights over the tile's floor (which rises along
// the tile to its end's height).
std::vector<MarkerSpot> fuel_spots(const quarn::Level::EnvPrefab& prefab)
{
    float rise = 0.0f, length = 20.0f;
    std::vector<MarkerSpot> spots;
    for (const std::string& set : split_names(prefab.marker_set.c_str()))
        for (const auto& [name, spot] : marker_spots(set)) {
            if (name == "end") {
                rise = spot.y;
                length = spot.z;
            } else if (!spot.types.empty() && std::all_of(spot.types.begin(), spot.types.end(), is_fuel)) {
                spots.push_back(spot);
            }
        }
    for (MarkerSpot& spot : spots)
        spot.y -= rise * spot.z / length;
    return spots;
}

const quarn::Level::EnvPrefab* prefab_named(const quarn::Level& level, const ShortName& uid)
{
    for (const auto& p : level.env_prefab)
        if (p.uid == uid)
            return &p;
    return nullptr;
}

// Where the mines of the levels made to be won or lasted in float (the second and third campaign
// levels, survival; the hardcore levels of the later columns are not), their fuel floats over
// them: each tile of a section that spawns mines and fuel has spots that take fuel alone, so high over the tile's floor that a mount
// taking the fuel passes over the highest mine (its hover height and a fifth more) by the 5 units
// under which a mine goes off, and no higher than the flight reaches (the level's top limit lies
// on the path, 1 above the floor, and the flight control keeps 2 off it).
TEST_F(ContentTest, where_mines_float_the_fuel_floats_over_them_within_the_flights_reach)
{
    float mine_top = 0.0f;
    for (const PrototypeBlock& b : prototype_blocks_in(kContent / "config" / "entity")) {
        const size_t at = b.text.find("mine_height:n = ");
        if (b.type.rfind("Mine-", 0) == 0 && at != std::string::npos)
            mine_top = std::max(mine_top, 1.2f * std::strtof(b.text.c_str() + at + 16, nullptr));
    }
    ASSERT_GT(mine_top, 0.0f);
    for (const char* file : {"level--t2-demo-2.tc", "level--t2-demo-3.tc", "level--t2-survival.tc"}) {
        SCOPED_TRACE(file);
        auto level = new_game_level();
        ASSERT_TRUE(load(*level, file));
        u32 tiles = 0;
        for (const auto& section : level->section) {
            if (!(spawns(section, "Mine-1") || spawns(section, "Mine-2")) ||
                !(spawns(section, "FuelSmall") || spawns(section, "FuelTiny")))
                continue;
            for (const auto& env : section.environment) {
                const quarn::Level::EnvPrefab* prefab = prefab_named(*level, env.prefab);
                ASSERT_NE(prefab, nullptr);
                SCOPED_TRACE(prefab->marker_set.c_str());
                const std::vector<MarkerSpot> spots = fuel_spots(*prefab);
                EXPECT_GE(spots.size(), 2u) << "fuel only on the floor, under the mines";
                for (const MarkerSpot& spot : spots) {
                    EXPECT_GE(spot.y, mine_top + 5.0f) << "at z " << spot.z;
                    EXPECT_LE(spot.y, level->world_limit.y_max - 1.0f) << "at z " << spot.z;
                }
                ++tiles;
            }
        }
        EXPECT_GT(tiles, 0u) << "no mines with fuel";
    }
}

// A lightning turret strikes a mount within 5 of its column (the behaviour's sphere), and the
// mount's own 0.6 with it. Where a level places the turret, on every tile that can take it, the
// spots it can stand on leave a band of the corridor at least 3 wide beyond the bolt's reach, so
// that a player who sees the bolt ahead flies round it: on the corridor's middle the bolt reached
// from wall to wall and struck every run that came that far.
TEST_F(ContentTest, every_lightning_turret_spot_leaves_a_clear_band_of_the_corridor)
{
    const float reach = 5.0f + 0.6f;
    const float clear_band = 3.0f;
    u32 checked = 0;
    for (const std::string& file : level_files()) {
        // The Cheat Room's play test shows one of each kind where the tiles' spots put it.
        if (file == "level--t2-test1.tc")
            continue;
        SCOPED_TRACE(file);
        auto level = new_game_level();
        ASSERT_TRUE(load(*level, file.c_str()));
        std::map<std::string, std::vector<std::string>> macros;
        for (const auto& macro : level->entity_type_macro)
            macros[macro.name.c_str()] = split_names(macro.value.c_str());
        // A spot without types takes any; a type named, or a macro that names it.
        const auto takes = [&](const MarkerSpot& spot, const std::string& type) {
            if (spot.types.empty())
                return true;
            for (const std::string& t : spot.types) {
                const auto m = macros.find(t);
                if (t == type || (m != macros.end() && std::count(m->second.begin(), m->second.end(), type) > 0))
                    return true;
            }
            return false;
        };
        for (const auto& section : level->section) {
            if (!spawns(section, "LightningTurret-1"))
                continue;
            for (const auto& env : section.environment) {
                const quarn::Level::EnvPrefab* prefab = nullptr;
                for (const auto& p : level->env_prefab)
                    if (p.uid == env.prefab)
                        prefab = &p;
                ASSERT_NE(prefab, nullptr);
                SCOPED_TRACE(prefab->uid.c_str());
                const float left = level->world_limit.x_min + prefab->world_limit_offset.x_min;
                const float right = level->world_limit.x_max + prefab->world_limit_offset.x_max;
                for (const std::string& set : split_names(prefab->marker_set.c_str()))
                    for (const auto& [name, spot] : marker_spots(set)) {
                        if (name == "end" || !takes(spot, "LightningTurret-1"))
                            continue;
                        const float widest = std::max(spot.x - reach - left, right - (spot.x + reach));
                        EXPECT_GE(widest, clear_band) << set << " " << name << " at x " << spot.x;
                        ++checked;
                    }
            }
        }
    }
    EXPECT_GT(checked, 0u) << "no lightning turret spot found";
}

// The first number after the key in the text from at on (0 when there is none).
float number_after(const std::string& text, const std::string& key, size_t at = 0)
{
    const size_t k = text.find(key, at);
    return k == std::string::npos ? 0.0f : std::strtof(text.c_str() + k + key.size(), nullptr);
}

// The height of a tile's path at its start, from its graph's source (the path "end.path" is the
// graph "end.graph" of the tiles' sources): the first point of its first edge.
float path_start_height(const std::string& path)
{
    const std::string graph = path.substr(0, path.rfind('.')) + ".graph";
    for (const char* folder : {"track", "zone-q1"}) {
        const std::string text = content_file_text(fs::path(TARNEL_SOURCE_DIR) / "content" / folder / graph);
        const size_t at = text.find("linear ");
        if (at == std::string::npos)
            continue;
        float x = 0, y = 0;
        if (std::sscanf(text.c_str() + at, "linear %f %f", &x, &y) == 2)
            return y;
    }
    ADD_FAILURE() << "no graph source for the path " << path;
    return 0.0f;
}

// The end's warning and finish are volumes the mount must enter: on every level with an end they
// reach from the floor limit to the ceiling over the landing platform (the world limit follows the
// platform's path), so a mount that comes at any height it can fly there ends the run. The finish
// once reached only 11 above the platform's floor, and a mount high after a fight flew over it.
TEST_F(ContentTest, the_finish_and_its_warning_reach_every_height_the_mount_flies_over_the_landing)
{
    std::map<std::string, std::pair<float, float>> volumes; // type: half height, and its spot's height
    for (const PrototypeBlock& b : prototype_blocks_in(kContent / "config" / "entity"))
        if (b.type == "finish" || b.type == "pre-end")
            volumes[b.type].first = number_after(b.text, "extent { x = 10 y = ");
    ASSERT_EQ(volumes.size(), 2u);
    for (const std::string& file : level_files()) {
        SCOPED_TRACE(file);
        auto level = new_game_level();
        ASSERT_TRUE(load(*level, file.c_str()));
        bool has_end = false;
        for (const auto& section : level->section)
            has_end = has_end || spawns(section, "level-end");
        if (!has_end)
            continue;
        const auto& last = level->section[level->section.count() - 1];
        ASSERT_GT(last.environment.count(), 0u) << file;
        const quarn::Level::EnvPrefab* prefab = nullptr;
        for (const auto& p : level->env_prefab)
            if (p.uid == last.environment[0].prefab)
                prefab = &p;
        ASSERT_NE(prefab, nullptr) << file;
        const float path = path_start_height(prefab->path.c_str());
        const float floor = path + level->world_limit.y_min, ceiling = path + level->world_limit.y_max;
        u32 found = 0;
        for (const std::string& set : split_names(prefab->marker_set.c_str()))
            for (const auto& [name, spot] : marker_spots(set))
                for (const auto& [type, volume] : volumes)
                    if (std::find(spot.types.begin(), spot.types.end(), type) != spot.types.end()) {
                        ++found;
                        EXPECT_LE(spot.y - volume.first, floor) << file << ": " << type << " at " << name;
                        EXPECT_GE(spot.y + volume.first, ceiling) << file << ": " << type << " at " << name;
                    }
        EXPECT_EQ(found, 2u) << file << ": the landing holds one warning and one finish";
    }
}

// Where mines float, the first of them comes into view, and stays in view for a second and more,
// before the mount, at the fastest it flies (the flight control's speed of 20 at the highest
// difficulty's speed scale), comes within the reach of the farthest-reaching mine; and none is
// within that reach in the first 3 s of the run. A mine shows once it is nearer than the fog's
// far end (the level's lighting); the first lies no nearer than its section's start, and the mount
// starts 2 into the first tile. The first mine once went off 2 s into the run.
TEST_F(ContentTest, the_first_mine_of_each_level_is_in_view_a_second_before_it_is_within_reach)
{
    float reach = 0.0f;
    for (const PrototypeBlock& b : prototype_blocks_in(kContent / "config" / "entity"))
        if (b.type.rfind("Mine-", 0) == 0)
            reach = std::max(reach, number_after(b.text, "mine_detonation_range:n = "));
    ASSERT_GT(reach, 0.0f);
    const std::string param = content_file_text(kContent / "config" / "param.tc");
    const float fog_far = number_after(param, "distance:n = ", param.find("far_plane", param.find("fog")));
    float scale = 0.0f;
    for (size_t at = param.find("speed_scale:n = "); at != std::string::npos;
         at = param.find("speed_scale:n = ", at + 1))
        scale = std::max(scale, number_after(param, "speed_scale:n = ", at));
    ASSERT_GT(fog_far, reach);
    ASSERT_GT(scale, 0.0f);
    const float speed = 20.0f * scale, start = 2.0f;
    // In view for a second before the reach, whatever the mine.
    EXPECT_GE((fog_far - reach) / speed, 1.0f) << "fog's far end " << fog_far << ", reach " << reach;
    struct Row {
        const char* level;
        float first_seconds; // none within reach before this much of the run
    };
    for (const Row& r :
         {Row{"level--t2-demo-2.tc", 3.0f}, Row{"level--t2-demo-3.tc", 3.0f}, Row{"level--t2-survival.tc", 3.0f}}) {
        SCOPED_TRACE(r.level);
        auto level = new_game_level();
        ASSERT_TRUE(load(*level, r.level));
        float z = 0.0f;
        bool found = false;
        for (const auto& section : level->section) {
            if (spawns(section, "Mine-1") || spawns(section, "Mine-2")) {
                found = true;
                break;
            }
            z += section.length;
        }
        ASSERT_TRUE(found);
        // Out of view at the start: it comes into view on the way, a full second before its reach.
        EXPECT_GT(z - start, fog_far) << "the first mine's section starts at " << z;
        EXPECT_GE((z - start - reach) / speed, r.first_seconds) << "the first mine's section starts at " << z;
    }
}

// The reach at which the mount takes the smaller fuel drop: the drop's pickup sphere and the
// mount's own ("volume") together; 0 when a prototype lacks one.
float fuel_reach()
{
    float fuel = 0.0f, mount = 0.0f;
    for (const PrototypeBlock& b : prototype_blocks_in(kContent / "config" / "entity")) {
        const size_t pickup = b.text.find("id:s = \"pickup\""), volume = b.text.find("id:s = \"volume\"");
        if (is_fuel(b.type) && pickup != std::string::npos) {
            const float r = number_after(b.text, "extent { x = ", pickup);
            fuel = fuel == 0.0f ? r : std::min(fuel, r);
        }
        if (b.type == "VeskOnDragon" && volume != std::string::npos)
            mount = number_after(b.text, "extent { x = ", volume);
    }
    return fuel > 0.0f && mount > 0.0f ? fuel + mount : 0.0f;
}

// Where mines float, the fuel meets the mount where the level starts and leads it to a band of
// heights over the mines. Every tile of the first section that brings fuel has a spot of fuel
// alone within the reach of a mount that holds its start place (the drops once floated on one
// line 9 over the floor from the first on, and the runs that started on the floor and ran dry had
// taken none or one); on every tile of a section with mines and fuel, a mount on the corridor's
// middle 2 below or above the middle of the fuel's heights there, or at it, still takes a drop,
// where drops on one line were missed whole by a mount a little off it.
TEST_F(ContentTest, the_fuel_meets_the_mount_at_its_start_and_spreads_over_a_band_over_the_mines)
{
    const float reach = fuel_reach();
    ASSERT_GT(reach, 0.0f);
    const auto takes_one = [reach](const std::vector<MarkerSpot>& spots, float x, float y) {
        return std::any_of(spots.begin(), spots.end(),
                           [&](const MarkerSpot& s) { return std::hypot(s.x - x, s.y - y) <= reach; });
    };
    const auto heights = [](const std::vector<MarkerSpot>& spots) {
        std::string text;
        for (const MarkerSpot& s : spots)
            text += " " + std::to_string(s.y);
        return text;
    };
    for (const char* file : {"level--t2-demo-2.tc", "level--t2-demo-3.tc", "level--t2-survival.tc"}) {
        SCOPED_TRACE(file);
        auto level = new_game_level();
        ASSERT_TRUE(load(*level, file));
        ASSERT_GT(level->section.count(), 0u);
        ASSERT_GT(level->section[0].environment.count(), 0u);
        // The mount starts on the first start place of the first tile (whose path starts on the floor).
        const quarn::Level::EnvPrefab* first = prefab_named(*level, level->section[0].environment[0].prefab);
        ASSERT_NE(first, nullptr);
        std::vector<MarkerSpot> starts;
        for (const std::string& set : split_names(first->marker_set.c_str()))
            for (const auto& [name, spot] : marker_spots(set, "locator_start"))
                starts.push_back(spot);
        ASSERT_FALSE(starts.empty()) << first->uid.c_str() << ": no start place";
        const MarkerSpot start = starts[0];
        bool led = false, banded = false;
        for (const auto& section : level->section) {
            const bool fuel = spawns(section, "FuelSmall") || spawns(section, "FuelTiny");
            const bool mines = spawns(section, "Mine-1") || spawns(section, "Mine-2");
            if (!fuel || (led && !mines))
                continue;
            for (const auto& env : section.environment) {
                const quarn::Level::EnvPrefab* prefab = prefab_named(*level, env.prefab);
                ASSERT_NE(prefab, nullptr);
                SCOPED_TRACE(prefab->uid.c_str());
                const std::vector<MarkerSpot> spots = fuel_spots(*prefab);
                if (!led) {
                    EXPECT_TRUE(takes_one(spots, start.x, start.y))
                        << "the first fuel is out of reach of the start at height " << start.y << ":" << heights(spots);
                }
                if (mines && !spots.empty()) {
                    const auto [low, high] = std::minmax_element(
                        spots.begin(), spots.end(), [](const MarkerSpot& a, const MarkerSpot& b) { return a.y < b.y; });
                    const float middle = 0.5f * (low->y + high->y);
                    for (const float off : {-2.0f, 0.0f, 2.0f})
                        EXPECT_TRUE(takes_one(spots, 0.0f, middle + off))
                            << "no fuel within reach " << off << " off the band's middle " << middle << ":"
                            << heights(spots);
                    banded = true;
                }
            }
            led = true;
        }
        EXPECT_TRUE(led) << "no fuel";
        EXPECT_TRUE(banded) << "no mines with fuel";
    }
}

// A mine shot down is a kill once: the collision rule's death sequence takes the behaviour and
// the collider of an entity with a vanish effect only, so every mine the levels float carries one
// (without it a mine shot down kept floating, went off on the mount as it came and was scored
// "Mine Sweeper" by every further shot).
TEST_F(ContentTest, every_mine_fades_when_shot_down_so_it_neither_goes_off_nor_scores_again)
{
    u32 mines = 0;
    for (const PrototypeBlock& b : prototype_blocks_in(kContent / "config" / "entity")) {
        if (b.type.rfind("Mine-", 0) != 0)
            continue;
        ++mines;
        EXPECT_NE(b.text.find("type:s = \"drp.VanishFX\""), std::string::npos) << b.type;
    }
    EXPECT_GE(mines, 2u);
}

TEST_F(ContentTest, every_entity_type_named_has_a_prototype)
{
    const std::set<std::string> types = prototype_types();
    const std::set<std::string> by_code = {"FuelSmall",       "FuelTiny",      "PickupMaterial",   "PickupChip",
                                           "level-end",       "pre-end",       "finish",           "gate",
                                           "hardcore",        "target-post",   "player-mount",     "token-spawner",
                                           "key-spawner",     "TokenPickup",   "TokenTarget",      "Key",
                                           "VeskOnDragon",    "P-Plasma-P1",   "ExplosionFuel",    "FlowEnergy",
                                           "FlowMaterial",    "BotExplosion",  "MineExplosion",    "mine-explosion",
                                           "WallHit",         "PickupEnergy",  "FuelDissolve",     "PlasmaHitMetal",
                                           "RocketExplosion", "FuelExplosion", "PlasmaHitStone",   "LaserHitStone",
                                           "LaserHitPlayer",  "NoPower",       "FX-PickupMaterial"};
    // Each name with where it is named first: the game's code, or a level file.
    std::map<std::string, std::string> named;
    for (const std::string& name : by_code)
        named.emplace(name, "the game's code");
    for (const std::string& file : level_files()) {
        auto level = new_game_level();
        ASSERT_TRUE(load(*level, file.c_str()));
        std::set<std::string> macros;
        for (const auto& macro : level->entity_type_macro) {
            macros.insert(macro.name.c_str());
            for (const std::string& t : split_names(macro.value.c_str()))
                named.emplace(t, "level/" + file);
        }
        for (const auto& section : level->section)
            for (const auto& spawner : section.entity)
                for (const auto& t : spawner.type)
                    if (!macros.count(t.id.c_str()))
                        named.emplace(t.id.c_str(), "level/" + file);
    }
    for (const auto& [name, where] : named)
        EXPECT_TRUE(types.count(name)) << where << " names \"" << name << "\": no prototype of it in config/entity/";
}

// A spawner at spots (every spawn-once one too) spawns a type only at a spot of its section's
// tiles whose marker takes it: one whose "type" names it, or a macro of the level standing for
// it, or that names no type. A type no spot takes never comes, so every type of such a spawner
// has a spot in the marker sets of the section's tiles, as the zone's package holds them.
TEST_F(ContentTest, every_type_a_spawner_spawns_at_spots_has_a_spot_of_its_sections_tiles)
{
    u32 checked = 0;
    for (const std::string& file : level_files()) {
        SCOPED_TRACE(file);
        auto level = new_game_level();
        ASSERT_TRUE(load(*level, file.c_str()));
        vesk::Zone zone;
        ASSERT_TRUE(vesk::load_zone(zone, (kContent / ("zone_" + std::string(level->zone.c_str()) + ".tcb")).c_str()));
        const std::map<std::string, fs::path> sources = marker_set_sources(zone.main_package.c_str());
        ASSERT_FALSE(sources.empty()) << zone.main_package.c_str();
        std::map<std::string, std::vector<std::string>> macros;
        for (const auto& macro : level->entity_type_macro)
            macros[macro.name.c_str()] = split_names(macro.value.c_str());
        for (u32 si = 0; si < level->section.count(); ++si) {
            const auto& section = level->section[si];
            std::vector<MarkerSpot> spots;
            for (const auto& env : section.environment)
                for (const auto& prefab : level->env_prefab)
                    if (prefab.uid == env.prefab)
                        for (const std::string& set : split_names(prefab.marker_set.c_str())) {
                            const auto source = sources.find(set);
                            ASSERT_NE(source, sources.end()) << zone.main_package.c_str() << " holds no " << set;
                            for (const auto& [name, spot] : marker_spots_in(source->second))
                                if (name != "end")
                                    spots.push_back(spot);
                        }
            const auto takes = [&](const MarkerSpot& spot, const std::string& type) {
                if (spot.types.empty())
                    return true;
                for (const std::string& t : spot.types) {
                    const auto macro = macros.find(t);
                    const std::vector<std::string> one{t};
                    const std::vector<std::string>& types = macro != macros.end() ? macro->second : one;
                    if (std::find(types.begin(), types.end(), type) != types.end())
                        return true;
                }
                return false;
            };
            for (u32 sj = 0; sj < section.entity.count(); ++sj) {
                const auto& spawner = section.entity[sj];
                if (spawner.spotless_spawn.enabled && !spawner.spawn_once)
                    continue;
                for (const auto& t : spawner.type) {
                    const std::string type = t.id.c_str();
                    const bool taken =
                        std::any_of(spots.begin(), spots.end(), [&](const MarkerSpot& m) { return takes(m, type); });
                    EXPECT_TRUE(taken) << "level/" << file << ": section " << si << ", spawner " << sj << " spawns \""
                                       << type << "\" at spots, and no marker of its tiles takes it (\"var type string "
                                       << type << "\")";
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 10u);
}

// The prototypes' variables sit in the block their loading reads ("var"): a "vars" block is read
// only when a prototype file is reloaded, so a fuel pickup written with it gives no fuel.
TEST_F(ContentTest, every_prototype_keeps_its_variables_where_loading_reads_them)
{
    for (const auto& entry : fs::directory_iterator(kContent / "config" / "entity")) {
        if (entry.path().extension() != ".tc")
            continue;
        std::istringstream lines(content_file_text(entry.path()));
        std::string line;
        for (int n = 1; std::getline(lines, line); ++n) {
            const size_t at = line.find_first_not_of(" \t");
            EXPECT_FALSE(at != std::string::npos && line.compare(at, 5, "vars ") == 0)
                << entry.path().filename().string() << "(" << n << "): a \"vars\" block, which loading skips";
        }
    }
}

// The entity types and clips the prototypes' variables name: what a dying drone leaves
// ("death_fx"), what a shattered destructible turns into ("vanish_type") and the clip that
// animates the pieces ("fracture_anim", in the game's package).
TEST_F(ContentTest, the_types_and_clips_the_prototypes_variables_name_exist)
{
    const std::set<std::string> types = prototype_types();
    const auto game = package_records(kContent / "Game.tp2");
    ASSERT_FALSE(game.empty());
    struct Var {
        const char* key;
        bool clip;
    };
    std::set<std::string> seen;
    for (const auto& entry : fs::directory_iterator(kContent / "config" / "entity")) {
        if (entry.path().extension() != ".tc")
            continue;
        const std::string text = content_file_text(entry.path());
        for (const Var& v :
             {Var{"death_fx:s = \"", false}, Var{"vanish_type:s = \"", false}, Var{"break_fx:s = \"", false},
              Var{"guardian_type:s = \"", false}, Var{"fracture_anim:s = \"", true}}) {
            const size_t n = std::strlen(v.key);
            for (size_t at = text.find(v.key); at != std::string::npos; at = text.find(v.key, at + 1)) {
                const std::string name = text.substr(at + n, text.find('"', at + n) - at - n);
                seen.insert(v.key);
                if (v.clip)
                    EXPECT_TRUE(game.count({"Animation2", name}))
                        << entry.path().filename() << ": no clip \"" << name << "\"";
                else
                    EXPECT_TRUE(types.count(name)) << entry.path().filename() << ": no prototype \"" << name << "\"";
            }
        }
    }
    // The later levels' drones and stone stacks carry them.
    for (const char* key : {"death_fx:s = \"", "vanish_type:s = \"", "fracture_anim:s = \""})
        EXPECT_TRUE(seen.count(key)) << key;
}

TEST_F(ContentTest, the_game_sound_cues_are_in_their_packages)
{
    // The menus' cues come with the base package (the menus play before any level data loads),
    // the flight's and the keys' with the data package.
    const auto base = package_records(kContent / "Vesk-Base.tp2");
    for (const char* cue :
         {"ui--sel-change", "ui--activate", "ui--activate-back", "ui--activate-select", "ui--success", "ui--fail"})
        EXPECT_TRUE(base.count({"AudioBuffer", cue})) << cue;
    const auto data = package_records(kContent / "Vesk-Data.tp2");
    for (const char* cue :
         {"fuel-warning", "limit-warning", "key-pickup", "key-unlock", "key-unlock-portal", "plasma-shot-overload"})
        EXPECT_TRUE(data.count({"AudioBuffer", cue})) << cue;
}

// The sounds the prototypes' Sound3D parts play are in the packages every run has loaded (the
// test scene's humming machine takes its own from the scene's package).
TEST_F(ContentTest, every_sound_a_prototype_plays_is_in_the_games_packages)
{
    std::set<std::pair<std::string, std::string>> loaded;
    for (const char* package : {"Vesk-Base.tp2", "Vesk-Data.tp2", "Vesk-Character.tp2", "Game.tp2"})
        for (const auto& record : package_records(kContent / package))
            loaded.insert(record);
    u32 sounds = 0;
    for (const auto& entry : fs::directory_iterator(kContent / "config" / "entity")) {
        if (entry.path().extension() != ".tc" || entry.path().filename() == "hum-machine.tc")
            continue;
        const std::string text = content_file_text(entry.path());
        for (size_t at = text.find("type:s = \"Sound3D\""); at != std::string::npos;
             at = text.find("type:s = \"Sound3D\"", at + 1)) {
            const size_t name_at = text.find("rc_name:s = \"", at);
            ASSERT_NE(name_at, std::string::npos) << entry.path().filename();
            ASSERT_LT(name_at, text.find('}', at)) << entry.path().filename() << ": a Sound3D part without a sound";
            const std::string name = text.substr(name_at + 13, text.find('"', name_at + 13) - name_at - 13);
            EXPECT_TRUE(loaded.count({"AudioBuffer", name}))
                << entry.path().filename() << ": no sound \"" << name << "\"";
            ++sounds;
        }
    }
    EXPECT_GT(sounds, 0u);
}

// The mount the game flies: its parts by their IDs, the rider's additive shot clip (in the game's
// package), the socket "flow" of its rig, the four firing modes of its weapon and its tags.
TEST_F(ContentTest, the_mount_carries_its_control_motions_weapon_and_tags)
{
    const std::string text = content_file_text(kContent / "config" / "entity" / "VeskOnDragon.tc");
    ASSERT_NE(text.find("type:s = \"VeskOnDragon\""), std::string::npos);
    for (const char* line : {"id:s = \"ctrl\"", "type:s = \"vesk.FlyCtrl\"", "id:s = \"motion.add\"",
                             "default_motion:s = \"vesk-on-dragon'shot\"", "id:s = \"weapon\"",
                             "type:s = \"quarn.Weapon\"", "projectile_type:s = \"P-Plasma-P1\"", "HumanControlled"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Modes 1-4: single, burst, auto, blast, each available.
    for (const char* mode : {"single_mode {", "burst_mode {", "auto_mode {", "blast_mode {"}) {
        const size_t at = text.find(mode);
        ASSERT_NE(at, std::string::npos) << mode;
        EXPECT_EQ(text.compare(at + std::strlen(mode), 20, " available:b = true "), 0) << mode;
    }
    const std::string rig = content_file_text(fs::path(TARNEL_SOURCE_DIR) / "content" / "mesh" / "mount.skel");
    EXPECT_NE(rig.find("\nsocket flow "), std::string::npos);
    EXPECT_NE(rig.find("\nsocket shot "), std::string::npos);
    const auto records = package_records(kContent / "Game.tp2");
    EXPECT_TRUE(records.count({"Animation2", "vesk-on-dragon'shot"}));
    EXPECT_TRUE(records.count({"MeshSkeleton", "mount"}));
    EXPECT_TRUE(prototype_types().count("P-Plasma-P1"));
    EXPECT_NE(content_file_text(kContent / "config" / "entity" / "p-plasma-p1.tc")
                  .find("contact_event:s = \"quarn.BulletHit\""),
              std::string::npos);
}

// Every effect a prototype shows is an effect of config/fx/; the fuel blast's camera jolt exists.
TEST_F(ContentTest, every_effect_a_prototype_names_exists)
{
    std::set<std::string> effects;
    for (const auto& entry : fs::directory_iterator(kContent / "config" / "fx")) {
        const std::string text = content_file_text(entry.path());
        for (size_t at = text.find("uid = \""); at != std::string::npos; at = text.find("uid = \"", at + 1)) {
            const size_t end = text.find('"', at + 7);
            effects.insert(text.substr(at + 7, end - at - 7));
        }
    }
    ASSERT_FALSE(effects.empty());
    for (const auto& entry : fs::directory_iterator(kContent / "config" / "entity")) {
        if (entry.path().extension() != ".tc")
            continue;
        const std::string text = content_file_text(entry.path());
        for (size_t at = text.find("vfx_type:s = \""); at != std::string::npos;
             at = text.find("vfx_type:s = \"", at + 1)) {
            const size_t end = text.find('"', at + 14);
            const std::string name = text.substr(at + 14, end - at - 14);
            EXPECT_TRUE(effects.count(name)) << entry.path().filename() << ": no effect \"" << name << "\"";
        }
    }
    EXPECT_NE(content_file_text(kContent / "config" / "camera" / "explosion.fuel.tcs").find("uid = \"explosion.fuel\""),
              std::string::npos);
}

// The quoted values after each `key` in a text ("key" includes its " = \"").
std::vector<std::string> quoted_after(const std::string& text, const std::string& key)
{
    std::vector<std::string> out;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t end = text.find('"', at + key.size());
        out.push_back(text.substr(at + key.size(), end - at - key.size()));
    }
    return out;
}

// The images the game's effects and billboards draw are in its packages, and none is the
// numbered test flip-book "vfx-flipbook" (squares with digits, for the renderers' tests): an
// effect's image is a texture, a billboard's a texture or an atlas image ("atlas.image"). The
// player's shot is a soft additive glow.
TEST_F(ContentTest, the_effects_and_billboards_draw_images_of_the_games_packages_not_the_test_flip_book)
{
    std::set<std::pair<std::string, std::string>> records;
    for (const char* package : {"Game.tp2", "Vesk-Base.tp2", "Vesk-Data.tp2"})
        for (const auto& record : package_records(kContent / package))
            records.insert(record);
    auto check = [&](const fs::path& file, const std::string& image) {
        EXPECT_NE(image, "vfx-flipbook") << file.filename();
        const size_t dot = image.rfind('.');
        if (dot == std::string::npos)
            EXPECT_TRUE(records.count({"Texture3", image})) << file.filename() << ": no texture \"" << image << "\"";
        else
            EXPECT_TRUE(records.count({"TextureAtlas3", image.substr(0, dot)}))
                << file.filename() << ": no atlas of \"" << image << "\"";
    };
    size_t images = 0;
    for (const char* folder : {"fx", "entity"}) {
        for (const auto& entry : fs::directory_iterator(kContent / "config" / folder)) {
            const std::string text = content_file_text(entry.path());
            for (const std::string& image :
                 quoted_after(text, folder[0] == 'f' ? "image_rc_name = \"" : "image:s = \"")) {
                check(entry.path(), image);
                ++images;
            }
        }
    }
    EXPECT_GT(images, 10u);
    const std::string shot = content_file_text(kContent / "config" / "entity" / "p-plasma-p1.tc");
    EXPECT_NE(shot.find("blending:s = \"Additive\""), std::string::npos);
    EXPECT_EQ(quoted_after(shot, "image:s = \""), std::vector<std::string>{"vfx-flash"});
}

// The test images no level draws: the particle presets' 1 x 1 white stand-in "vfx-blank", the
// numbered test flip-book "vfx-flipbook", and the test scene's sign frames of flat colour (atlas
// "sparks") and gradient square "bb-glow", which in a level read as bare coloured rectangles.
const char* const kTestImages[] = {"vfx-blank", "vfx-flipbook", "sparks.", "bb-glow"};

// A prototype's text with its included part lists ("#include "<file>.tci"") written in.
std::string with_includes(const std::string& text, int depth = 0)
{
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("#include \"");
        if (at != std::string::npos && depth < 4) {
            const size_t end = line.find('"', at + 10);
            out += with_includes(
                content_file_text(kContent / "config" / "entity" / line.substr(at + 10, end - at - 10)), depth + 1);
        } else {
            out += line;
        }
        out += '\n';
    }
    return out;
}

// Every prototype a level brings into a run (its sections' and macros' types, the types the tiles'
// spots name, the spawners' letters and tokens, the mount, the shots all of them fire) draws as a
// thing of its own: what the
// player meets (a pickup, an enemy, an obstacle) has a mesh, a billboard or an effect, and no
// billboard draws a test image.
TEST_F(ContentTest, every_prototype_a_level_brings_draws_a_shape_of_its_own_not_a_test_image)
{
    std::set<std::string> macros;
    std::set<std::string> brought = {"Key", "TokenPickup", "TokenTarget", "VeskOnDragon"};
    for (const std::string& file : level_files()) {
        auto level = new_game_level();
        ASSERT_TRUE(load(*level, file.c_str()));
        for (const auto& macro : level->entity_type_macro) {
            macros.insert(macro.name.c_str());
            for (const std::string& t : split_names(macro.value.c_str()))
                brought.insert(t);
        }
        for (const auto& section : level->section)
            for (const auto& spawner : section.entity)
                for (const auto& t : spawner.type)
                    brought.insert(t.id.c_str());
    }
    // The tiles' spots: "var type string <type>" in the markers of the zones' tiles.
    size_t spots = 0;
    for (const char* folder : {"track", "zone-q1"})
        for (const auto& entry : fs::directory_iterator(fs::path(TARNEL_SOURCE_DIR) / "content" / folder)) {
            if (entry.path().extension() != ".markers")
                continue;
            std::istringstream lines(content_file_text(entry.path()));
            std::string line;
            while (std::getline(lines, line)) {
                std::istringstream words(line);
                std::string var, key, kind, value;
                if (words >> var >> key >> kind >> value && var == "var" && key == "type" && kind == "string") {
                    for (const std::string& t : split_names(value.c_str()))
                        brought.insert(t);
                    ++spots;
                }
            }
        }
    EXPECT_GT(spots, 0u);
    EXPECT_TRUE(brought.count("track-beacon")) << "the tiles' beacons";
    // What those fire: the weapon presets' projectiles (the encounters arm their enemies with
    // them), the prototypes' own weapons' projectiles, and what those fire in turn.
    for (const auto& entry : fs::directory_iterator(kContent / "config" / "part"))
        for (const std::string& shot : quoted_after(content_file_text(entry.path()), "projectile_type:s = \""))
            brought.insert(shot);
    const std::vector<PrototypeBlock> blocks = prototype_blocks_in(kContent / "config" / "entity");
    for (size_t added = 1; added != 0;) {
        added = 0;
        for (const PrototypeBlock& block : blocks)
            if (brought.count(block.type))
                for (const std::string& shot : quoted_after(with_includes(block.text), "projectile_type:s = \""))
                    added += brought.insert(shot).second ? 1 : 0;
    }
    EXPECT_TRUE(brought.count("beam-p1")) << "the encounters' bolt";
    EXPECT_TRUE(brought.count("ball-s1")) << "the squids' ball";

    size_t checked = 0;
    for (const PrototypeBlock& block : blocks) {
        if (!brought.count(block.type) || macros.count(block.type))
            continue;
        SCOPED_TRACE(block.type);
        const std::string text = with_includes(block.text);
        for (const std::string& image : quoted_after(text, "image:s = \""))
            for (const char* test_image : kTestImages)
                EXPECT_NE(image.rfind(test_image, 0), 0u) << "draws the test image \"" << image << "\"";
        bool met = false;
        for (const char* group : {"group:s = \"pickup\"", "group:s = \"enemy\"", "group:s = \"obstacle\""})
            met = met || text.find(group) != std::string::npos;
        bool drawn = false;
        for (const char* part : {"\"StaticMesh\"", "\"SkeletalMesh\"", "\"Billboard\"", "\"VisualFX\""})
            drawn = drawn || text.find(std::string("type:s = ") + part) != std::string::npos;
        if (met) {
            EXPECT_TRUE(drawn) << "the player meets it, yet it draws nothing";
        }
        ++checked;
    }
    EXPECT_GT(checked, 20u);
}

// The names the game's code draws with, as it spells them: the images of its atlases
// ("atlas.image"), its fonts ("list.style"), the materials it sets by name and the text keys
// ("$KEY") its pages show. A later piece of code that names another adds it here.
const char* const kCodeImages[] = {
    "ui.arrow-scroll-down", "ui.arrow-scroll-up", "ui.btn-face-down", "ui.hex-cell",      "ui.hex-cell-fill",
    "ui.icon-chip",         "ui.icon-chip-ne",    "ui.icon-energy",   "ui.icon-material", "ui.loading-bg",
    "ui.menu-bg",           "ui.splash-bg",       "ui.upgrade-point", "ui.world-bg",
};
const char* const kCodeTextures[] = {"grain", "lut32-neutral", "bb-glow"};
const char* const kCodeFonts[] = {"ui.eu", "ui.zhs", "ui.ja", "hud.eu", "hud.zhs", "hud.ja"};
const char* const kCodeMaterials[] = {"vesk.post-effect", "soft-particle", "DRP-shading", "mesh", "shield"};
const char* const kCodeTextKeys[] = {
    "$MENU_LANGUAGE_NAME",
    "$MENU__BACK",
    "$MENU__DIFFICULTY_EASY",
    "$MENU__DIFFICULTY_HARD",
    "$MENU__DIFFICULTY_NORMAL",
    "$MENU__PLAY_CAMPAIGN",
    "$MENU__PLAY_SURVIVAL",
    "$MENU__QUIT_TO_OS",
    "$MENU__SETTINGS",
    "$MENU__TUTORIAL",
    "$OPT__AUDIO",
    "$OPT__BEST",
    "$OPT__DISPLAY",
    "$OPT__FULLSCREEN",
    "$OPT__GAMEPLAY",
    "$OPT__GENERAL",
    "$OPT__GOOD",
    "$OPT__GRAPHICS",
    "$OPT__HUD_OPACITY",
    "$OPT__INPUT",
    "$OPT__INVERT_Y",
    "$OPT__LANGUAGE",
    "$OPT__LOW",
    "$OPT__MBLUR_QUALITY",
    "$OPT__MEDIUM",
    "$OPT__MUSIC_VOLUME",
    "$OPT__NO",
    "$OPT__OFF",
    "$OPT__RESOLUTION",
    "$OPT__SFX_VOLUME",
    "$OPT__SHADOWS_QUALITY",
    "$OPT__SOFTWARE_RENDERER",
    "$OPT__SSAO_QUALITY",
    "$OPT__SWAP_STICKS",
    "$OPT__VIDEO",
    "$OPT__VOICE_VOLUME",
    "$OPT__VOLUME",
    "$OPT__YES",
};
// The controls' keys, in every buttons table (keyboard and the pads).
const char* const kCodeControlKeys[] = {"$CTRL__OK", "$CTRL__CANCEL", "$CTRL__SELECT", "$CTRL__PAUSE", "$CTRL__INVERT"};

// The keys of a text table ("KEY "text"" lines after its header).
std::set<std::string> table_keys(const fs::path& table)
{
    std::set<std::string> keys;
    std::istringstream lines(content_file_text(table));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t space = line.find(" \"");
        if (space != std::string::npos && space > 0 && line[0] != '[')
            keys.insert(line.substr(0, space));
    }
    return keys;
}

// The base, data and game packages loaded as the game loads them, on the null device.
class ContentNamesTest : public ContentTest {
protected:
    void SetUp() override
    {
        ContentTest::SetUp();
        rhi::dx11::set_device(&device);
        rhi::register_texture3_class();
        rhi::register_atlas_class();
        r2d::register_font_list_class();
        for (const char* package : {"Game", "Vesk-Base", "Vesk-Data"})
            ASSERT_TRUE(rc::cache().load_package((kContent / package).c_str())) << package;
    }
    void TearDown() override
    {
        rc::cache().unload_all_packages();
        r2d::unregister_font_list_class();
        rhi::unregister_atlas_class();
        rhi::unregister_texture3_class();
        rhi::dx11::set_device(nullptr);
        ContentTest::TearDown();
    }
    d3d::NullDevice device;
};

TEST_F(ContentNamesTest, every_image_font_material_and_text_key_the_code_names_exists)
{
    for (const char* name : kCodeImages) {
        const std::string full = name;
        const size_t dot = full.rfind('.');
        rhi::TextureAtlas* atlas = rhi::TextureAtlas::resolve(rhi::TextureAtlas::by_name(full.substr(0, dot).c_str()));
        ASSERT_NE(atlas, nullptr) << "no atlas of " << name;
        EXPECT_NE(atlas->image(full.substr(dot + 1).c_str()), nullptr) << "no image " << name;
    }
    std::set<std::pair<std::string, std::string>> records;
    for (const char* package : {"Game.tp2", "Vesk-Base.tp2", "Vesk-Data.tp2", "DRP.tp2", "CommonMaterials.tp2"})
        for (const auto& record : package_records(kContent / package))
            records.insert(record);
    for (const char* name : kCodeTextures)
        EXPECT_TRUE(records.count({"Texture3", name})) << "no texture " << name;
    for (const char* name : kCodeMaterials)
        EXPECT_TRUE(records.count({"ShaderSet", name}) || records.count({"MaterialSet3", name}))
            << "no material " << name;
    for (const char* name : kCodeFonts)
        EXPECT_TRUE(r2d::FontList::find_font(name).is_valid()) << "no font " << name;

    const std::set<std::string> en = table_keys(kContent / "text" / "GUI-EN.inf");
    ASSERT_FALSE(en.empty());
    for (const char* key : kCodeTextKeys)
        EXPECT_TRUE(en.count(key + 1)) << "GUI-EN.inf has no " << key;
    for (const char* table : {"GUI-buttons-keyboard.inf", "GUI-buttons-X360.inf", "GUI-buttons-DualShock.inf"}) {
        const std::set<std::string> keys = table_keys(kContent / "text" / table);
        for (const char* key : kCodeControlKeys)
            EXPECT_TRUE(keys.count(key + 1)) << table << " has no " << key;
    }
}

} // namespace
} // namespace tarnel::test
