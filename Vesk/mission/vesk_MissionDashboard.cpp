// The mission's developer dashboard: the menu tree (game play, items, debug views), the actions
// it runs and the views its toggles switch, and the two developer commands that end a run at once.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/app/g_TimeLine.h"
#include "Core/base/Name.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/save/vesk_Common.h"

namespace tarnel::vesk {

namespace {

constexpr i32 DashboardKeyDelete = 46;

// A row with a null menu becomes a sub-menu and its toggle field is not looked at; the other rows
// give their parent's name in menu.
struct MenuEntry {
    const char* menu; // null: a sub-menu of the root
    const char* name;
    const char* label;
    i32 key;
    bool toggle;
};

// The name column ties the rows to the code: run_command, toggle_view and the find_entry calls
// match its hash, so a renamed row needs the same change there. Labels are free to change. Each
// sub-menu stands before its entries, and keys are unique only within one menu: 'D' serves the
// root, Items and Debug.
constexpr MenuEntry MenuTree[] = {
    {nullptr, "gameplay", "GamePlay", 'G', false},
    {"gameplay", "g-win-mission", "Win Mission", 'W', false},
    {"gameplay", "g-lose-mission", "Lose Mission", 'L', false},
    {nullptr, "items", "Items", 'I', false},
    {"items", "i-dump", "Dump Inventory", 'D', false},
    {"items", "i-clear", "Clear Inventory", DashboardKeyDelete, false},
    {"items", "i-add-rchip", "Add Random Chip", 'C', false},
    {"items", "i-add-rmat", "Add Random Material", 'M', false},
    {"items", "i-add-energy", "Add Energy", 'E', false},
    {nullptr, "debug", "Debug", 'D', false},
    {"debug", "render-stats", "Show Render Stats", 'R', true},
    {"debug", "engine-stats", "Show Engine Stats", 'E', true},
    {"debug", "game-debug", "Show Game-Debug", 'D', true},
    {"debug", "profiler-stats", "Show Profiler Stats", 'P', true},
    {"debug", "game-stats", "Show Game Stats", 'G', true},
    {"debug", "aiming-debug", "Show Aiming-Debug", 'A', true},
};

constexpr i32 ChipTable[] = {1010, 1012};
// An id listed twice, such as 2031, takes two of the 18 slots that run_command draws an index
// from.
constexpr i32 MaterialTable[] = {2010, 2011, 2012, 2025, 2026, 2026, 2020, 2021, 2022,
                                 2023, 2024, 2031, 2032, 2033, 2030, 2031, 2032, 2033};

// Being constexpr, the hash can serve as a case label; two names of one switch with the same hash
// would not compile.
constexpr u32 id_of(const char* name)
{
    return core::hash_string(name);
}

} // namespace

void MissionStage::build_dashboard()
{
    _dashboard.begin_menu();
    for (const MenuEntry& m : MenuTree) {
        dbg::Dashboard::Entry& e = m.menu == nullptr ? _dashboard.add_submenu(m.name)
                                   : m.toggle        ? _dashboard.add_toggle(m.menu, m.name)
                                                     : _dashboard.add_action(m.menu, m.name);
        e.set_label(m.label);
        e.set_key(m.key);
    }
    // The toggles start as the views are.
    _dashboard.find_entry(id_of("render-stats")).set_toggle(_dev.show_render_stats);
    _dashboard.find_entry(id_of("game-debug")).set_toggle(_dev.show_game_debug);
    _dashboard.find_entry(id_of("game-stats")).set_toggle(_dev.show_game_stats);
    _dashboard.find_entry(id_of("aiming-debug")).set_toggle(_dev.show_aiming_debug);
    _dashboard.set_key_scheme(2);
    _dashboard.set_handler(static_cast<dbg::Dashboard::Handler*>(this));
}

void MissionStage::run_command(u32 sender, u32 command)
{
    if (sender != _dashboard.id())
        return;
    switch (command) {
    case id_of("g-win-mission"):
    case id_of("g-lose-mission"):
        // The dashboard closes first, so that the freeze set from its state is lifted, and the
        // flight control is released before the command runs. A loss needs the mission moving
        // again; a win has end_mission suspend the control anew.
        _dashboard.set_active(false);
        core::timeline().set_frozen(_dashboard.is_active());
        FlyCtrlPart::set_suspended(_player_ctrl, false);
        if (command == id_of("g-win-mission"))
            cmd_win_mission();
        else
            cmd_lose_mission();
        break;
    case id_of("i-dump"): Common::dump_inventory(); break;
    case id_of("i-clear"): Common::clear_inventory(); break;
    case id_of("i-add-rchip"):
        _chip_random.ensure_seeded();
        // The count comes from the table's size, so ids can be added without touching this line.
        Common::add_item(ChipTable[_chip_random.next_int(i32(sizeof ChipTable / sizeof ChipTable[0]))]);
        break;
    case id_of("i-add-rmat"):
        _material_random.ensure_seeded();
        Common::add_item(MaterialTable[_material_random.next_int(i32(sizeof MaterialTable / sizeof MaterialTable[0]))]);
        break;
    case id_of("i-add-energy"):
        _energy_random.ensure_seeded();
        Common::add_energy(1000 + _energy_random.next_int(500));
        break;
    default: break;
    }
}

void MissionStage::toggle_view(u32 sender, u32 entry, bool on)
{
    if (sender != _dashboard.id())
        return;
    switch (entry) {
    case id_of("render-stats"): _dev.show_render_stats = on; break;
    case id_of("game-stats"): _dev.show_game_stats = on; break;
    case id_of("game-debug"): _dev.show_game_debug = on; break;
    case id_of("aiming-debug"): _dev.show_aiming_debug = on; break;
    default: break;
    }
}

// end_mission books a run once, so a call after the end changes nothing.
void MissionStage::cmd_win_mission()
{
    end_mission(Result::Success);
}

// No call to end_mission here: 10000 fuel is spent and the loss is left to the rules for an empty
// tank, such as the EvFuelDepleted row of on_event, which in the tutorial shows a hint instead.
void MissionStage::cmd_lose_mission()
{
    resume();
    FlyCtrlPart::spend_fuel(_player_ctrl, 10000.0f);
}

} // namespace tarnel::vesk
