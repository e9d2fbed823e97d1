// The main menu's customize pages: the root, the inventory and chip lists and the ability
// upgrades; the shown form of an ability value and the item kinds.
#include "Vesk/menus/vesk_App_MainMenu.h"

#include "Core/base/CharBuffer.h"
#include "Core/base/Name.h"
#include "Core/base/StringUtil.h"
#include "Core/mem/mem_Allocator.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/menus/vesk_MenuPages.h"
#include "Vesk/tuning/vesk_ParamDB.h"

namespace tarnel::vesk {

using ui::GameUI;

namespace {

constexpr f32 U = MainMenuStage::U;
// Rows of the item lists and the ability list.
constexpr i32 VisibleRows = 8;
// The gap lies between rows only: eight rows have seven gaps.
constexpr f32 RowGap = 0.005f;
constexpr f32 MarkHeight = 0.01025f;
// Row ids are this value plus the row's index, so none of them is 0, the id that row_selected
// rejects.
constexpr u32 FirstRowId = 100;
constexpr f32 ListTop = 0.2f;
constexpr f32 UpgradesTop = 0.12f;

// A price above the profile's energy shows in "error".
const char* cost_style(i64 cost)
{
    // Compared as signed 64-bit values; a cost equal to the energy held still counts as
    // affordable.
    return cost > i64(Common::energy()) ? "error" : "normal";
}

CharBuffer<64> grouped(i64 value)
{
    // The characters are formatted into a local array that ends with this call, so the result is
    // handed back as a CharBuffer by value.
    char buffer[64];
    CharBuffer<64> out(core::StringUtil::format_grouped(value, '\'', buffer));
    return out;
}

// A property's value at an ability level, "---" when the property holds none for it.
ParamValueText value_at(const Param::AbilityParam& param, u32 level)
{
    // The level indexes the table directly: with four entries, levels 0 to 3 have a value and
    // level 4 gives "---". The upgrade panel may therefore ask for level + 1 without checking
    // first.
    if (level >= param.level.count()) {
        ParamValueText none;
        none = "---";
        return none;
    }
    return format_param_value(param.level[level].value, param.is_percent);
}

// The profile's level of the ability, held at its maximum (a save from another parameter file).
u32 shown_level(const Param::PlayerAbility& a, u32 max_level)
{
    const u32 level = Common::ability_level(a.uid);
    // The mark for "no level" is tested before the clamp, so that it reads as locked and is not
    // held to the maximum. A stored level 7 with a maximum of 4 gives 4, which keeps the indexing
    // of the upgrade table in range.
    if (level == Common::InvalidLevel)
        return 0;
    return level > max_level ? max_level : level;
}

void centred_line(const char* text)
{
    GameUI::text(text, 1, Vector2(0.0f, U));
}

} // namespace

// ---- Shared operations

ParamValueText format_param_value(f32 value, bool is_percent)
{
    // The value is cut to a whole number, not rounded: 0.125 as a percentage is 12.5 and shows as
    // "12%". Anything below 1, negative values and NaN leave the 0, and values from 2^32 on are
    // held at the largest u32, because converting them would be undefined.
    const f32 v = is_percent ? value * 100.0f : value;
    u32 whole = 0;
    if (v >= 4294967296.0f)
        whole = 0xFFFFFFFFu;
    else if (v >= 1.0f)
        whole = u32(v);
    ParamValueText text;
    if (is_percent)
        text.format("%u%%", whole);
    else
        text.format("%u", whole);
    return text;
}

MenuItemList::MenuItemList() : items(mem::tmp_mem()) {}

// ---- Root page

void MainMenuStage::draw_customize_page(float step)
{
    (void)step;
    // The chosen page is noted during the layout and opened after the last end_sizer, as on the
    // main page.
    PageFn open = nullptr;
    const f32 aspect = GameUI::screen_aspect();
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.05f * aspect, 0.0f);
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::begin_sel_group(false);
    GameUI::spacer_xy(0.0f, 0.5f);
    const Vector2 row(0.0f, H);
    GameUI::select_next();
    if (GameUI::button("Inventory", row))
        open = &MainMenuStage::draw_inventory_page;
    if (GameUI::button("Chips", row))
        open = &MainMenuStage::draw_chips_page;
    if (GameUI::button("Upgrades", row))
        open = &MainMenuStage::draw_upgrades_page;
    GameUI::end_sel_group();
    GameUI::end_sizer();
    GameUI::spacer_xy(0.6f * aspect, 0.0f);
    GameUI::end_sizer();
    hint_line("$CTRL__OK Select   $CTRL__CANCEL Back", 0.06f, true);
    GameUI::end_sizer();
    // Opening a page wins over a back press in the same update. Going back from here uses plain
    // go_back, since the pages that change something save when they are left themselves.
    if (open != nullptr) {
        open_page(open);
        GameUI::reset(false);
    } else if (GameUI::back_pressed()) {
        go_back();
    }
}

// ---- Item lists

void MainMenuStage::draw_item_list(MenuItemList& list, bool chip_page, const char* hint)
{
    // The items are fetched again on every update, so a change made elsewhere shows without any
    // notification. Only the scroll flags carry over from one run to the next.
    Common::list_items(chip_page ? Common::ListChips : Common::ListChips | Common::ListMaterials, list.items);
    const u32 count = list.items.count();
    const f32 aspect = GameUI::screen_aspect();
    bool back = false;

    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.06f, 0.0f);
    GameUI::begin_sizer(GameUI::Column, Vector2(0.35f * aspect, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.0f, ListTop);
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 0.5f), GameUI::Plain);
    if (chip_page) {
        CharBuffer<64> storage;
        // A negative capacity is shown as 0, since the format prints unsigned values.
        storage.format("Storage Used : %u / %u", Common::equipped_size(),
                       u32(Common::chip_capacity() > 0 ? Common::chip_capacity() : 0));
        GameUI::text(storage.c_str(), 1, Vector2(0.0f, U));
        GameUI::spacer_xy(0.0f, 0.0205f);
    }
    // The upper mark is laid out before the scroll area, so it has to use the flags kept from the
    // previous update. The lower mark comes after the area and uses fresh ones.
    set_style((list.scroll_flags & GameUI::ScrollUp) != 0 ? "scroll-up" : "empty");
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, MarkHeight), GameUI::Framed);
    GameUI::end_sizer();
    GameUI::spacer_xy(0.0f, 0.01f);

    // The content is never shorter than the visible part: 3 items give 8 rows and nothing to
    // scroll, 20 items give 20.
    const i32 rows = i32(count) > VisibleRows ? i32(count) : VisibleRows;
    GameUI::scroll_area(Vector2i(1, VisibleRows), Vector2i(1, rows), RowGap);
    set_style("list-bg");
    // The height fits the visible rows exactly: 8 * 0.041 + 7 * 0.005 = 0.363.
    GameUI::begin_sizer(GameUI::Grid, Vector2(0.0f, f32(VisibleRows) * U + f32(VisibleRows - 1) * RowGap),
                        GameUI::Framed);
    GameUI::begin_psel_group(false);
    for (u32 i = 0; i < count; ++i) {
        const Common::ItemEntry& e = list.items[i];
        const bool equipped = chip_page && Common::is_chip_equipped(e.uid);
        // Marks the first row as the one to select. An empty list never gets here and has no
        // selection.
        if (i == 0)
            GameUI::select_next();
        // The id belongs to the position and not to the item, so when the list changes the focus
        // stays at the same row. The id and the style must both come directly before the
        // begin_sizer that takes them.
        GameUI::set_next_id(FirstRowId + i);
        set_style("item");
        const bool focused = GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Panel);
        if (!chip_page)
            GameUI::spacer_xy(S, 0.0f);
        // On the chip page the icon tells whether the chip is equipped; in the inventory it tells
        // chips from materials.
        if (chip_page)
            set_style(equipped ? "icon-chip" : "icon-chip-ne");
        else
            set_style(Item::is_chip(e.type_id) ? "icon-chip" : "icon-material");
        GameUI::spacer_xy(U, 0.0f);
        GameUI::text(e.name != nullptr ? e.name : "", 0, Vector2(0.0f, 0.0f));
        CharBuffer<32> n;
        // A negative count is shown as 0 and does not turn into a huge unsigned number.
        const u32 shown = e.count > 0 ? u32(e.count) : 0u;
        if (Item::is_chip(e.type_id))
            n.format("(%u)", shown);
        else
            n.format("%u", shown);
        GameUI::text(n.c_str(), 1, Vector2(0.1f, 0.0f));
        GameUI::end_sizer();

        // Runs after the row is laid out, so an equip or unequip shows in the icon and in the
        // storage line from the next update on.
        if (focused && chip_page) {
            if (GameUI::confirm_pressed()) {
                // The state is asked again at each test and not taken from `equipped`, because an
                // earlier key in the same update may have changed it. Confirm toggles the chip,
                // left only unequips and right only equips; can_equip_chip is checked before each
                // equip.
                if (Common::is_chip_equipped(e.uid))
                    Common::unequip_chip(e.uid);
                else if (Common::can_equip_chip(e.uid))
                    Common::equip_chip(e.uid);
            }
            if (GameUI::left_pressed() && Common::is_chip_equipped(e.uid))
                Common::unequip_chip(e.uid);
            if (GameUI::right_pressed() && !Common::is_chip_equipped(e.uid) && Common::can_equip_chip(e.uid))
                Common::equip_chip(e.uid);
        }
    }
    GameUI::end_psel_group();
    GameUI::end_sizer();
    // Read once the area is closed and stored in the list, where the upper mark picks it up in the
    // next update.
    list.scroll_flags = GameUI::scroll_flags();
    set_style((list.scroll_flags & GameUI::ScrollDown) != 0 ? "scroll-down" : "empty");
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, MarkHeight), GameUI::Framed);
    GameUI::end_sizer();
    GameUI::end_sizer(); // the list panel
    GameUI::end_sizer(); // the column
    GameUI::end_sizer(); // the row
    hint_line(hint, 0.06f, true);
    GameUI::end_sizer();

    if (GameUI::back_pressed())
        back = true;
    // Left only after all sizers are closed, because leaving changes the page stack and writes the
    // save.
    if (back)
        leave_customize_page();
}

void MainMenuStage::draw_inventory_page(float step)
{
    (void)step;
    // The inventory and the chip page each have a list of their own, so the scroll state of one
    // does not affect the other.
    draw_item_list(_inventory, false, "$CTRL__SELECT Select   $CTRL__OK Disintegrate   $CTRL__CANCEL Back");
}

void MainMenuStage::draw_chips_page(float step)
{
    (void)step;
    draw_item_list(_chips, true, "$CTRL__SELECT Select   $CTRL__OK Equip/Unequip   $CTRL__CANCEL Back");
}

// ---- Upgrades

void MainMenuStage::draw_upgrades_page(float step)
{
    (void)step;
    const auto& abilities = ParamDB.gameplay.player_ability;
    const f32 aspect = GameUI::screen_aspect();
    const f32 column = 0.35f * aspect;

    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.06f, 0.0f);

    // Left: the energy and the abilities.
    GameUI::begin_sizer(GameUI::Column, Vector2(column, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.0f, UpgradesTop);
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, U), GameUI::Plain);
    set_style("icon-energy");
    GameUI::spacer_xy(U, U);
    GameUI::text(grouped(Common::energy()).c_str(), 0, Vector2(3.0f * U, U));
    GameUI::end_sizer();
    GameUI::spacer_xy(0.0f, 0.01f);
    set_style("list-bg");
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, f32(VisibleRows) * U), GameUI::Framed);
    GameUI::begin_psel_group(false);
    for (u32 i = 0; i < abilities.count(); ++i) {
        const Param::PlayerAbility& a = abilities[i];
        // Level 0 is locked and unlocking gives level 1, so each upgrade entry adds one level on
        // top: three entries make a maximum of 4. The entry upgrade[level - 1] leads from level to
        // level + 1.
        const u32 max_level = a.upgrade.count() + 1;
        if (i == 0)
            GameUI::select_next();
        GameUI::set_next_id(FirstRowId + i);
        set_style("item");
        const bool focused = GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, U), GameUI::Panel);
        u32 level = shown_level(a, max_level);
        if (focused) {
            // The focused row is remembered in a member because the right column is laid out later
            // and needs it. It also keeps showing the last ability in an update where no row has
            // the focus.
            _upgrade.ability = i32(i);
            _upgrade.level = level;
            _upgrade.at_max = level == max_level;
            if (GameUI::confirm_pressed()) {
                if (Common::can_upgrade_ability(a.uid)) {
                    if (Common::upgrade_ability(a.uid))
                        menu_ops.play_sound(_app, core::hash_string("success"));
                } else {
                    menu_ops.play_sound(_app, core::hash_string("fail"));
                }
                // Read again so that this row shows its new level and the next price at once. The
                // remembered level was stored before the purchase, so the right column follows in
                // the next update.
                level = shown_level(a, max_level);
            }
        }
        CharBuffer<32> level_text;
        CharBuffer<64> cost_text;
        const char* style = "normal";
        // Three cases: a locked ability shows its unlock price, one below the maximum the price of
        // its next step, and one at the maximum no price. The middle test also keeps the index in
        // range: at level 3 of 4 the last of three entries, index 2, is read.
        if (level == 0) {
            level_text = "locked";
            cost_text = grouped(a.unlock.energy_cost);
            style = cost_style(a.unlock.energy_cost);
        } else if (level < max_level) {
            level_text.format("lev.%u", level);
            cost_text = grouped(a.upgrade[level - 1].energy_cost);
            style = cost_style(a.upgrade[level - 1].energy_cost);
        } else {
            level_text = "MAX";
            cost_text = "---";
        }
        GameUI::spacer_xy(S, 0.0f);
        GameUI::text(a.display_name.c_str(), 0, Vector2(0.0f, 0.0f));
        // A style is used up by one element, so it is set again for the price text.
        set_style(style);
        GameUI::text(level_text.c_str(), 1, Vector2(4.0f * U, 0.0f));
        set_style(style);
        GameUI::text(cost_text.c_str(), 1, Vector2(3.0f * U, 0.0f));
        GameUI::end_sizer();
    }
    GameUI::end_psel_group();
    GameUI::end_sizer();
    GameUI::end_sizer(); // the left column
    GameUI::spacer_xy(0.06f, 0.0f);

    // Right: the remembered ability's levels and the materials of its next step.
    const bool known = _upgrade.ability >= 0 && u32(_upgrade.ability) < abilities.count();
    const Param::PlayerAbility* a = known ? &abilities[u32(_upgrade.ability)] : nullptr;
    const u32 level = _upgrade.level;
    GameUI::begin_sizer(GameUI::Column, Vector2(column, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.0f, UpgradesTop);
    set_style("list-bg");
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, f32(VisibleRows) * U), GameUI::Framed);
    if (a != nullptr) {
        CharBuffer<64> line;
        if (level == 0) {
            centred_line("LOCKED");
            GameUI::spacer_xy(0.0f, U);
            centred_line("Make Available");
        } else if (!_upgrade.at_max) {
            line.format("Lev.%u $ARROW_RIGHT Lev.%u", level, level + 1);
            centred_line(line.c_str());
            GameUI::spacer_xy(0.0f, U);
            // One line for each property, with its value now and after the next step. A property
            // whose table ends at the present level shows "---" after the arrow.
            for (const Param::AbilityParam& p : a->param) {
                line.format("%s %s $ARROW_RIGHT %s", p.display_name.c_str(), value_at(p, level).c_str(),
                            value_at(p, level + 1).c_str());
                centred_line(line.c_str());
            }
        } else {
            line.format("Lev.%u", level);
            centred_line(line.c_str());
            GameUI::spacer_xy(0.0f, U);
            for (const Param::AbilityParam& p : a->param) {
                line.format("%s %s", p.display_name.c_str(), value_at(p, level).c_str());
                centred_line(line.c_str());
            }
        }
    }
    GameUI::end_sizer();
    centred_line("Required Materials");
    GameUI::spacer_xy(0.0f, 0.01f);
    set_style("list-bg");
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, f32(VisibleRows) * U), GameUI::Framed);
    // Materials are listed for an upgrade step only: locked abilities and those at the maximum
    // leave the panel empty. The level >= 1 test must come before level - 1, which would wrap
    // round at 0.
    if (a != nullptr && level >= 1 && !_upgrade.at_max && level - 1 < a->upgrade.count()) {
        for (const Param::MaterialCost& m : a->upgrade[level - 1].material_cost) {
            const u32 held = Common::material_count(m.type);
            const u32 needed = m.quantity > 0 ? u32(m.quantity) : 0u;
            // Holding exactly the needed number is enough. A negative quantity counts as 0 and so
            // never shows as an error.
            const char* style = held < needed ? "error" : "normal";
            CharBuffer<32> held_text, needed_text;
            held_text.format("%u", held);
            needed_text.format("%u", needed);
            GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, U), GameUI::Plain);
            GameUI::spacer_xy(S, 0.0f);
            set_style(style);
            GameUI::text(Common::item_name(m.type), 0, Vector2(0.0f, 0.0f));
            set_style(style);
            GameUI::text(held_text.c_str(), 1, Vector2(H, 0.0f));
            set_style(style);
            GameUI::text("/", 1, Vector2(0.35f * U, 0.0f));
            set_style(style);
            GameUI::text(needed_text.c_str(), 1, Vector2(H, 0.0f));
            GameUI::end_sizer();
        }
    }
    GameUI::end_sizer();
    GameUI::end_sizer(); // the right column
    GameUI::end_sizer(); // the row
    hint_line("$CTRL__SELECT Select   $CTRL__OK Upgrade   $CTRL__CANCEL Back", 0.06f, true);
    GameUI::end_sizer();

    if (GameUI::back_pressed())
        leave_customize_page();
}

// What the page changed (an unlock, an upgrade, a chip) reaches the disk as the player leaves it,
// through the same one-step writer as the settings pages': a kill at the menu afterwards loses
// nothing that was bought.
void MainMenuStage::leave_customize_page()
{
    // The stack and the selection are restored first and the save is written afterwards. It is
    // written on every exit from these pages, whether or not something changed.
    go_back();
    Common::save_save_data();
}

} // namespace tarnel::vesk
