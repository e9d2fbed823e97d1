// The weapons the game's enemies fire: every weapon that an enemy prototype's own behaviour, an
// encounter or the enemy itself arms it with offers the firing mode it is then told to use, and
// finds the sockets it fires from on that enemy's rig. Read from the shipped prototype, weapon and
// mesh sources, with the arming rules of the drones, guardians and encounters written out here: a
// gun that lacks the mode stops on an assertion at every trigger press, one that lacks its sockets
// logs at every shot and fires from the body's centre.
#include "Vesk/vesk_ContentTestSupport.h"
#include "Vesk/save/vesk_DataTestSupport.h"

#include "Core/da/da_Attribute.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(TARNEL_SOURCE_DIR) / "content";

const char* const BeamGun = "r-gun--beam-p1";
const char* const RapidGun = "r-vulcan--ball-s1";
const char* const Launcher = "r-launcher--rocket-e4";

const char* text_attribute(const da::Node* node, const char* name)
{
    const da::Attribute* a = node != nullptr ? node->find_attribute(name) : nullptr;
    return a != nullptr && a->type() == da::typeString ? a->as_string() : nullptr;
}

std::vector<const da::Node*> children(const da::Node* node, const char* name)
{
    std::vector<const da::Node*> out;
    for (u32 i = 0; node != nullptr && i < node->child_count(); ++i)
        if (std::strcmp(node->child(i)->name(), name) == 0)
            out.push_back(node->child(i));
    return out;
}

// The first part of the class, or null.
const da::Node* part_of(const da::Node* entity, const char* cls)
{
    for (const da::Node* part : children(entity, "part")) {
        const char* type = text_attribute(part, "type");
        if (type != nullptr && std::strcmp(type, cls) == 0)
            return part;
    }
    return nullptr;
}

// An entity variable's text, or the fallback when the entity has none.
std::string var_or(const da::Node* entity, const char* name, const char* fallback)
{
    const char* t = text_attribute(entity->find_child("var"), name);
    return t != nullptr && t[0] != 0 ? t : fallback;
}

std::optional<double> number_var(const da::Node* entity, const char* name)
{
    const da::Node* vars = entity->find_child("var");
    const da::Attribute* a = vars != nullptr ? vars->find_attribute(name) : nullptr;
    if (a == nullptr || a->type() != da::typeNumber)
        return std::nullopt;
    return a->as_number();
}

std::vector<std::string> names_in(const std::string& list)
{
    std::vector<std::string> out;
    std::string name;
    for (char c : list + ",") {
        if (c == ',' || c == ';') {
            if (!name.empty())
                out.push_back(name);
            name.clear();
        } else if (c != ' ') {
            name += c;
        }
    }
    return out;
}

// One arming: the enemy, the weapon (a prototype's name, or the enemy's own weapon part), the mode
// it is told to fire ("" when it keeps the weapon's own) and the sockets (the weapon's own when "").
struct Arming {
    std::string who;
    std::string enemy;
    std::string weapon; // "" for the enemy's own "quarn.Weapon" part
    std::string mode;
    std::string socket;
};

class ContentArming : public GameDataTest {
protected:
    void SetUp() override
    {
        GameDataTest::SetUp();
        for (const char* folder : {"config/entity", "config/part"})
            for (const auto& entry : fs::directory_iterator(kSource / folder)) {
                if (entry.path().extension() != ".tc")
                    continue;
                auto tree = std::make_unique<da::Tree>();
                da::DataParser parser;
                parser.set_flags(1);
                ASSERT_TRUE(parser.parse_file(entry.path().c_str(), *tree)) << entry.path();
                for (const da::Node* e : children(tree->root(), "entity"))
                    if (const char* type = text_attribute(e, "type"))
                        entities[type] = e;
                for (const da::Node* p : children(tree->root(), "part"))
                    if (const char* uid = text_attribute(p, "uid"))
                        weapons[uid] = p;
                trees.push_back(std::move(tree));
            }
        std::istringstream list(content_file_text(kSource / "Game.list"));
        std::string cls, name, path;
        for (std::string line; std::getline(list, line);) {
            std::istringstream words(line);
            if (words >> cls >> name >> path && cls == "SkeletalMesh3")
                skinned[name] = kSource / path;
        }
        ASSERT_FALSE(entities.empty());
        ASSERT_TRUE(weapons.count(RapidGun) && weapons.count(BeamGun) && weapons.count(Launcher));
    }

    // The socket names of the enemy's rig; none when it has no skeletal mesh (its weapons then
    // fire from the entity itself and need no sockets).
    std::optional<std::set<std::string>> sockets_of(const da::Node* entity)
    {
        const char* rc = text_attribute(part_of(entity, "SkeletalMesh"), "rc_name");
        if (rc == nullptr)
            return std::nullopt;
        std::set<std::string> sockets;
        const auto mesh = skinned.find(rc);
        if (mesh == skinned.end())
            return sockets;
        std::istringstream lines(content_file_text(mesh->second));
        std::string word, rig_name, rig_file;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            if (words >> word >> rig_name >> rig_file && word == "skeleton") {
                std::istringstream rig(content_file_text(mesh->second.parent_path() / rig_file));
                for (std::string l; std::getline(rig, l);) {
                    std::istringstream w(l);
                    std::string socket, name;
                    if (w >> socket >> name && socket == "socket")
                        sockets.insert(name);
                }
            }
        }
        return sockets;
    }

    // What is wrong with one arming ("" when nothing).
    std::string fault(const Arming& a)
    {
        const auto e = entities.find(a.enemy);
        if (e == entities.end())
            return "no enemy prototype \"" + a.enemy + "\"";
        const da::Node* weapon = a.weapon.empty() ? part_of(e->second, "quarn.Weapon") : nullptr;
        if (!a.weapon.empty()) {
            const auto w = weapons.find(a.weapon);
            weapon = w != weapons.end() ? w->second : nullptr;
        }
        if (weapon == nullptr)
            return a.weapon.empty() ? "the enemy has no weapon of its own" : "no weapon prototype \"" + a.weapon + "\"";
        if (!a.mode.empty()) {
            const da::Node* firing = weapon->find_child("firing");
            const da::Node* mode = firing != nullptr ? firing->find_child((a.mode + "_mode").c_str()) : nullptr;
            const da::Attribute* available = mode != nullptr ? mode->find_attribute("available") : nullptr;
            if (available == nullptr || !available->as_bool())
                return "the weapon offers no " + a.mode + " mode";
        }
        std::string socket = a.socket;
        if (socket.empty()) {
            const da::Node* shot = weapon->find_child("shot");
            const char* name = text_attribute(shot != nullptr ? shot->find_child("attach_locator") : nullptr, "name");
            socket = name != nullptr ? name : "";
        }
        const auto sockets = sockets_of(e->second);
        if (!socket.empty() && sockets && !sockets->count(socket))
            return "the rig has no socket \"" + socket + "\"";
        return "";
    }

    // Every arming the shipped prototypes lead to.
    std::vector<Arming> armings()
    {
        std::vector<Arming> out;
        auto enemy = [&](const std::string& type) -> const da::Node* {
            const auto e = entities.find(type);
            return e != entities.end() ? e->second : nullptr;
        };
        // A drone arms the gun its variable names (the beam gun by default) and fires the mode its
        // variable names; the hover and lurk drones without one pick single shots or bursts.
        auto drone = [&](const std::string& who, const std::string& type, const char* fallback_weapon,
                         std::vector<std::string> modes_without) {
            const da::Node* d = enemy(type);
            if (d == nullptr) {
                out.push_back({who, type, fallback_weapon, "", ""});
                return;
            }
            const std::string weapon = var_or(d, "drone_weapon", fallback_weapon);
            std::string mode = var_or(d, "drone_shot_mode", "");
            for (char& c : mode)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (!mode.empty())
                modes_without = {mode};
            for (const std::string& m : modes_without)
                out.push_back({who, type, weapon, m, ""});
        };
        for (const auto& [type, e] : entities) {
            const char* cls = text_attribute(part_of(e, "Behaviour"), "class_id");
            const std::string who = type + " (" + (cls != nullptr ? cls : "") + ")";
            if (cls == nullptr)
                continue;
            const std::string c = cls;
            if (c == "vesk.Drone_Hover" || c == "vesk.Drone_Lurk") {
                drone(who, type, BeamGun, {"single", "burst"});
            } else if (c == "vesk.Drone_Guard") {
                drone(who, type, BeamGun, {""});
            } else if (c == "vesk.Guardian") {
                out.push_back({who, type, var_or(e, "strong_weapon_uid", Launcher), "auto", "shot_strong"});
                out.push_back({who, type, var_or(e, "fast_weapon_uid", RapidGun), "auto", "shot_fast"});
            } else if (c == "vesk.EncounterTest") {
                out.push_back({who, "Squid-1", "", "auto", ""});
            } else if (c == "vesk.EncounterAmbush1") {
                for (const std::string& t : names_in(var_or(e, "enemy_type", "Squid-3")))
                    drone(who, t, RapidGun, {""});
            } else if (c == "vesk.EncounterAmbush3") {
                // One enemy: the rapid gun's streams; two: beam bursts; more: single beams.
                const auto fixed = number_var(e, "enemy_count");
                const double lo = fixed ? *fixed : number_var(e, "encounter_min_count").value_or(1);
                const double hi = fixed ? *fixed : number_var(e, "encounter_max_count").value_or(5);
                for (const char* slot : {"enemy_type_1", "enemy_type_2", "enemy_type_3"}) {
                    const std::string t = var_or(e, slot, "Squid-1");
                    if (lo <= 1)
                        out.push_back({who, t, RapidGun, "auto", ""});
                    if (lo <= 2 && hi >= 2)
                        out.push_back({who, t, BeamGun, "burst", ""});
                    if (hi >= 3)
                        out.push_back({who, t, BeamGun, "single", ""});
                }
            } else if (c == "vesk.EncounterSlide5") {
                for (const char* slot : {"enemy_type_1", "enemy_type_2"})
                    out.push_back({who, var_or(e, slot, "Squid-1"), BeamGun, "burst", ""});
            } else if (c == "vesk.EncounterGuardian") {
                const std::string t = var_or(e, "guardian_type", "Demon19G");
                out.push_back({who, t, Launcher, "single", "shot_strong"});
                out.push_back({who, t, RapidGun, "auto", "shot_fast"});
            }
        }
        return out;
    }

    std::vector<std::unique_ptr<da::Tree>> trees;
    std::map<std::string, const da::Node*> entities;
    std::map<std::string, const da::Node*> weapons;
    std::map<std::string, fs::path> skinned;
};

TEST_F(ContentArming, every_weapon_an_enemy_is_armed_with_offers_its_mode_and_finds_its_sockets)
{
    const std::vector<Arming> all = armings();
    std::set<std::string> armers;
    for (const Arming& a : all) {
        armers.insert(a.who.substr(a.who.find('(')));
        EXPECT_EQ(fault(a), "") << a.who << " arms \"" << a.enemy << "\" with "
                                << (a.weapon.empty() ? "its own weapon" : "\"" + a.weapon + "\"") << " in mode \""
                                << a.mode << "\"";
    }
    // Each kind of armer is met in the shipped prototypes.
    for (const char* cls :
         {"(vesk.Drone_Hover)", "(vesk.Drone_Lurk)", "(vesk.Drone_Guard)", "(vesk.Guardian)", "(vesk.EncounterTest)",
          "(vesk.EncounterAmbush1)", "(vesk.EncounterAmbush3)", "(vesk.EncounterSlide5)", "(vesk.EncounterGuardian)"})
        EXPECT_TRUE(armers.count(cls)) << cls;
}

// The drones answer to their plain names as well: "drone-guard" and "drone-lurk" are made of the
// levels' "Drone-Guard" and "Drone-Lurk" parts and settings, "drone-hover" of the same drone with
// the hovering behaviour.
TEST_F(ContentArming, the_drones_come_by_their_plain_names_with_the_levels_drones_parts)
{
    // A prototype's parts (type, id and behaviour class) and variables, in order.
    auto made_of = [&](const char* type) {
        std::vector<std::string> out;
        const auto e = entities.find(type);
        if (e == entities.end())
            return out;
        for (const char* a : {"tags"})
            out.push_back(std::string(a) + "=" + (text_attribute(e->second, a) ? text_attribute(e->second, a) : ""));
        for (const da::Node* vars : children(e->second, "var"))
            for (u32 i = 0; i < vars->attribute_count(); ++i)
                out.push_back(std::string(vars->attribute(i)->name_text()));
        for (const da::Node* part : children(e->second, "part")) {
            std::string line;
            for (const char* a : {"type", "id", "class_id", "rc_name"})
                line += std::string(a) + "=" + (text_attribute(part, a) ? text_attribute(part, a) : "") + " ";
            out.push_back(line);
        }
        return out;
    };
    EXPECT_GE(made_of("Drone-Guard").size(), 8u);
    EXPECT_EQ(made_of("drone-guard"), made_of("Drone-Guard"));
    EXPECT_EQ(made_of("drone-lurk"), made_of("Drone-Lurk"));
    std::vector<std::string> hover = made_of("Drone-Lurk");
    ASSERT_FALSE(hover.empty());
    hover.back() = "type=Behaviour id= class_id=vesk.Drone_Hover rc_name= ";
    EXPECT_EQ(made_of("drone-hover"), hover);
}

// The check itself: a weapon without the mode, a rig without the socket, an enemy without a gun
// of its own and an unknown gun are each told apart.
TEST_F(ContentArming, a_missing_mode_socket_or_weapon_is_reported)
{
    struct Case {
        Arming arming;
        const char* fault;
    } cases[] = {
        {{"", "Squid-1", Launcher, "burst", ""}, "the weapon offers no burst mode"},
        {{"", "Squid-1", BeamGun, "single", "shot_strong"}, "the rig has no socket \"shot_strong\""},
        {{"", "Squid-2", "", "auto", ""}, "the enemy has no weapon of its own"},
        {{"", "Squid-1", "r-gun--none", "single", ""}, "no weapon prototype \"r-gun--none\""},
        {{"", "Squid-9", BeamGun, "single", ""}, "no enemy prototype \"Squid-9\""},
        {{"", "Squid-3", RapidGun, "burst", ""}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fault(c.arming), c.fault) << c.arming.enemy << " " << c.arming.weapon << " " << c.arming.mode;
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

// The enemies a player meets in the campaign: each of these is placed by the levels named (a
// spawner type of theirs), and none by the first level, whose run and pictures are fixed.
TEST(ContentLevels, the_guardian_turrets_hail_storm_and_boss_are_placed_in_the_campaign)
{
    const fs::path levels = kSource / "level";
    struct Placed {
        const char* enemy;
        std::vector<const char*> in;
    } placed[] = {
        {"Guardian-1", {"level--t2-demo-2.tc", "level--t2-demo-3.tc"}},
        {"LightningTurret-1", {"level--t2-demo-2.tc", "level--t2-demo-3.tc"}},
        {"MultiTurret-1", {"level--t2-demo-2.tc", "level--t2-demo-3.tc"}},
        {"HailStorm-1", {"level--t2-demo-3.tc"}},
        {"Cubex-1", {"level--t2-demo-3.tc"}},
    };
    for (const Placed& p : placed) {
        const std::string line = std::string("id:s = \"") + p.enemy + "\"";
        for (const char* level : p.in)
            EXPECT_NE(content_file_text(levels / level).find(line), std::string::npos) << p.enemy << " in " << level;
        for (const char* fixed : {"level--t2-demo-1.tc", "level--tt-1.tc"})
            EXPECT_EQ(content_file_text(levels / fixed).find(line), std::string::npos) << p.enemy << " in " << fixed;
    }
}

} // namespace
} // namespace tarnel::test
