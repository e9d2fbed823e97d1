// The developer dashboard: key schemes and the Tab cycle, menu navigation, actions, toggles and
// their shortcuts, the keyboard listener's priority and stop, key names, the capacity limits and
// the panels drawn through the debug drawer.
#include "DbgDrawTestSupport.h"

#include "Core/log/Crash.h"
#include "Core/math/Color.h"
#include "DebugUtility/dbg_Dashboard.h"

#include <set>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using dbg::Dashboard;

// A keyboard without a device. The tests send keys by calling up and down, which walk the base
// class's listener list, while held answers the question whether a key is down right now. The two
// are independent: up('G') leaves held as it is, so a case that wants a modifier down puts its
// code there first.
class FakeKeyboard : public input::Keyboard {
public:
    bool init(u32) override { return true; }
    bool shutdown() override { return true; }
    void set_double_press_time(u32) override {}
    bool device_key_down(u32 key) override { return held.count(key) != 0; }

    // Menu steps, activation and shortcuts are all sent as releases through this method. The cases
    // that call down check who receives the key.
    void up(i32 key)
    {
        _listeners.for_each([key](input::KeyboardListener* l) { l->on_key_up(key); });
    }
    void down(i32 key)
    {
        _listeners.for_each([key](input::KeyboardListener* l) { l->on_key_down(key); });
    }
    std::set<u32> held;
};

// A listener below the dashboard that counts what reaches it.
struct CountingListener : input::KeyboardListener {
    void on_key_down(i32) override { ++downs; }
    void on_key_up(i32) override { ++ups; }
    int downs = 0, ups = 0;
};

// Actions and toggles go into one vector, so a case can check the order across both kinds. The
// state tells them apart: -1 for an action, 0 or 1 for the new state of a toggle.
struct Recorder : Dashboard::Handler {
    struct Call {
        u32 dashboard, entry;
        int state; // -1 for an action
    };
    void on_action(u32 d, u32 e) override { calls.push_back({d, e, -1}); }
    void on_toggle(u32 d, u32 e, bool on) override { calls.push_back({d, e, on ? 1 : 0}); }
    std::vector<Call> calls;
};

// Takes over the process-wide assert handler for as long as it lives. The handler keeps a pointer
// to this object, so the destructor must unset it. It sets null and does not bring back an earlier
// handler, so have one of these at a time.
struct AssertLog {
    AssertLog() { crash::set_assert_handler(&AssertLog::record, this); }
    ~AssertLog() { crash::set_assert_handler(nullptr, nullptr); }
    // Static because the handler is a plain function; the object comes back through the last
    // argument, as it was given to set_assert_handler.
    static bool record(const char* expression, const char*, const char*, int, bool, void* self)
    {
        static_cast<AssertLog*>(self)->seen.push_back(expression);
        return false;
    }
    // Compares the whole text of the expression, so the string in a case must match the asserted
    // source text character for character, spaces included.
    int count(const char* e) const
    {
        int n = 0;
        for (const std::string& s : seen)
            n += s == e ? 1 : 0;
        return n;
    }
    std::vector<std::string> seen;
};

// Entry and menu ids are the hash of the bare name. The "..." that a sub-menu's label shows is not
// part of it: id_of("world") is both the id of the root's entry and that of the menu it opens.
u32 id_of(const char* name)
{
    return core::hash_string(name);
}

// Starts each case with a closed dashboard of six entries, three in the root and three in "world".
// The root's order matters to the cases: fly is 0, world is 1 and god is 2, so one step down from
// the opening selects world. The dashboard is declared last and so destroyed first, while the
// keyboard and the recorder it was given still exist.
class DashboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dash.use_keyboard(&kb);
        dash.set_handler(&rec);
        // <root>: fly, "world..." (the sub-menu), god (toggle); world: a, b, c.
        dash.add_action(nullptr, "fly");
        dash.add_submenu("world");
        dash.add_toggle(nullptr, "god");
        for (const char* n : {"a", "b", "c"})
            dash.add_action("world", n);
    }
    // Closing takes the dashboard out of the keyboard's listener list, also when a case ended
    // early with it open.
    void TearDown() override { dash.set_active(false); }

    FakeKeyboard kb;
    Recorder rec;
    Dashboard dash;
};

// Slot 2 serves as the mark of a scheme in the single checks, since it differs in all three: 100,
// 37 and 65.
TEST_F(DashboardTest, key_schemes_give_each_role_its_keys_and_tab_cycles_from_the_position)
{
    // The ten slots have fixed roles. A role with two slots repeats its code where a scheme has
    // one key for it: scheme 2 holds 40 twice where scheme 1 holds 101 and 98.
    const struct {
        u32 scheme;
        i32 keys[10];
    } table[] = {
        {1, {27, 8, 100, 104, 104, 101, 98, 13, 107, 102}},
        {2, {27, 8, 37, 38, 38, 40, 40, 13, 39, 13}},
        {3, {27, 8, 65, 87, 87, 83, 83, 13, 68, 13}},
    };
    Dashboard d;
    // Checked before the first set_key_scheme call: a new dashboard already has scheme 1.
    EXPECT_EQ(std::vector<i32>(d.keys(), d.keys() + 10), std::vector<i32>(table[0].keys, table[0].keys + 10));
    for (const auto& row : table) {
        d.set_key_scheme(row.scheme);
        EXPECT_EQ(std::vector<i32>(d.keys(), d.keys() + 10), std::vector<i32>(row.keys, row.keys + 10)) << row.scheme;
    }
    // Scheme 3 is still set from the loop's last turn, so 65 must survive both numbers outside 1
    // to 3.
    d.set_key_scheme(4);
    EXPECT_EQ(d.keys()[2], 65) << "scheme 4 changes nothing";
    d.set_key_scheme(0);
    EXPECT_EQ(d.keys()[2], 65);

    // set_key_scheme does not move the cycle: Tab applies 2, then 3, then 1.
    FakeKeyboard k;
    Dashboard t;
    t.use_keyboard(&k);
    t.add_action(nullptr, "x");
    t.set_key_scheme(2);
    t.set_active(true);
    // Scheme 2 is already set when the first Tab (9) arrives, and that Tab applies 2 again, giving
    // 37. Had set_key_scheme moved the cycle along, the first Tab would give 65.
    const u32 expected[3] = {37, 65, 100};
    for (u32 back_key : expected) {
        k.up(9);
        EXPECT_EQ(t.keys()[2], i32(back_key));
    }
    t.set_active(false);
}

TEST_F(DashboardTest, each_scheme_moves_goes_back_and_activates_with_its_keys)
{
    dash.set_active(true);
    // Scheme 1: keypad 2 and 5 down, 8 up, 6 and plus activate, 4 back.
    kb.up(98);
    EXPECT_EQ(dash.selected_id(), id_of("world"));
    kb.up(102);
    EXPECT_EQ(dash.top_menu(), id_of("world"));
    kb.up(101);
    EXPECT_EQ(dash.selected_id(), id_of("b"));
    kb.up(104);
    EXPECT_EQ(dash.selected_id(), id_of("a"));
    kb.up(107);
    // Opening "world" did not reach the handler; the activation of a is the single call so far.
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].entry, id_of("a"));
    kb.up(100);
    EXPECT_EQ(dash.top_menu(), id_of(Dashboard::RootMenu));

    // Scheme 3: 'S' down, 'D' activates, 'A' back.
    dash.set_key_scheme(3);
    // Going back has selected world (index 1) again, so one step down is god (index 2), not world.
    kb.up('S');
    EXPECT_EQ(dash.selected_id(), id_of("god"));
    kb.up('W');
    EXPECT_EQ(dash.selected_id(), id_of("world"));
    kb.up('D');
    EXPECT_EQ(dash.top_menu(), id_of("world"));
    kb.up('A');
    EXPECT_EQ(dash.top_menu(), id_of(Dashboard::RootMenu));

    // Scheme 2: Right activates, Left goes back; the letters do nothing any more.
    dash.set_key_scheme(2);
    kb.up('S');
    EXPECT_EQ(dash.selected_id(), id_of("world"));
    kb.up(39);
    EXPECT_EQ(dash.top_menu(), id_of("world"));
    kb.up(40);
    EXPECT_EQ(dash.selected_id(), id_of("b"));
    kb.up(37);
    EXPECT_EQ(dash.top_menu(), id_of(Dashboard::RootMenu));
    EXPECT_EQ(dash.selected_id(), id_of("world")) << "back selects the sub-menu's entry again";
}

TEST_F(DashboardTest, back_at_the_root_closes_and_the_next_opening_shows_the_root_first_item)
{
    CountingListener below;
    kb.listeners().add(&below);
    dash.set_active(true);
    kb.up(98);
    EXPECT_EQ(dash.selected_index(), 1u);
    kb.up(27);
    EXPECT_FALSE(dash.is_active());
    // Two keys were sent, 98 and 27. The second closed the dashboard in the middle of the walk and
    // still must not reach the listener below.
    EXPECT_EQ(below.ups, 0) << "the closing key is marked as handled";
    // Back at the root pops the root itself. With an empty stack the next opening starts at the
    // root's item 0, whereas set_active(false) keeps the open menus for the next time.
    EXPECT_EQ(dash.menu_depth(), 0u);
    kb.up(27);
    EXPECT_EQ(below.ups, 1) << "closed, the keys pass";

    dash.set_active(true);
    EXPECT_EQ(dash.top_menu(), id_of(Dashboard::RootMenu));
    EXPECT_EQ(dash.selected_index(), 0u);
    EXPECT_EQ(dash.selected_id(), id_of("fly"));
    // The listener is a local and the keyboard belongs to the fixture, so it has to leave the list
    // before the case returns.
    kb.listeners().remove(&below);
}

TEST_F(DashboardTest, previous_and_next_wrap_around_and_an_empty_menu_is_left_at_once)
{
    dash.set_active(true);
    // The index goes 0 to 2 (wrapped), 2 to 0 (wrapped), then 0 to 2 to 1, which is world.
    kb.up(104);
    EXPECT_EQ(dash.selected_id(), id_of("god"));
    EXPECT_EQ(dash.selected_index(), 2u);
    kb.up(98);
    EXPECT_EQ(dash.selected_id(), id_of("fly"));
    kb.up(104);
    kb.up(104);
    EXPECT_EQ(dash.selected_id(), id_of("world"));

    // A sub-menu without entries: opened and left at once, its entry selected again.
    FakeKeyboard ek;
    Dashboard e;
    e.use_keyboard(&ek);
    e.add_action(nullptr, "x");
    e.add_submenu("empty");
    e.set_active(true);
    ek.up(98);
    EXPECT_EQ(e.selected_id(), id_of("empty"));
    ek.up(13);
    EXPECT_EQ(e.top_menu(), id_of(Dashboard::RootMenu));
    // Depth 1 is the root alone, so the empty menu is not left on the stack.
    EXPECT_EQ(e.menu_depth(), 1u);
    EXPECT_EQ(e.selected_id(), id_of("empty"));
    e.set_active(false);

    // A dashboard without entries opens and closes with the first back key.
    FakeKeyboard k;
    Dashboard bare;
    bare.use_keyboard(&k);
    bare.set_active(true);
    EXPECT_EQ(bare.menu_depth(), 0u);
    EXPECT_EQ(bare.selected_id(), 0u);
    // With nothing on the stack, the step and the activation must do nothing, and the first back
    // key (8) closes.
    k.up(98);
    k.up(13);
    k.up(8);
    EXPECT_FALSE(bare.is_active());
}

TEST_F(DashboardTest, actions_and_toggles_reach_the_handler_and_missing_ids_read_false)
{
    dash.set_active(true);
    // The path is: activate fly, two steps down to god, then activate god twice, which turns it on
    // and off again. That gives three calls with the states -1, 1 and 0.
    kb.up(13);
    kb.up(98);
    kb.up(98);
    kb.up(13);
    kb.up(13);
    ASSERT_EQ(rec.calls.size(), 3u);
    EXPECT_EQ(rec.calls[0].dashboard, dash.id());
    EXPECT_EQ(rec.calls[0].entry, id_of("fly"));
    EXPECT_EQ(rec.calls[0].state, -1);
    EXPECT_EQ(rec.calls[1].entry, id_of("god"));
    EXPECT_EQ(rec.calls[1].state, 1);
    EXPECT_EQ(rec.calls[2].state, 0);
    EXPECT_FALSE(dash.find_entry(id_of("god")).toggle_state());
    // find_entry returns a reference to the dashboard's own entry, so the change is seen by the
    // next lookup.
    dash.find_entry(id_of("god")).set_toggle(true);
    EXPECT_TRUE(dash.find_entry(id_of("god")).toggle_state());
    EXPECT_STREQ(dash.find_entry(id_of("god")).option_text(), "yes");

    // An unknown id gives an entry of kind Placeholder, not a null, so callers can ask for its
    // state without a check. It reads as switched off.
    const Dashboard::Entry& missing = dash.find_entry(id_of("nothing"));
    EXPECT_EQ(missing.kind, u32(Dashboard::Placeholder));
    EXPECT_FALSE(missing.toggle_state());
    Dashboard::Entry& fly = dash.find_entry(id_of("fly"));
    fly.set_toggle(true);
    EXPECT_EQ(fly.state, 0u) << "set_toggle leaves other kinds alone";
    EXPECT_FALSE(fly.toggle_state());

    // Dashboards count up from one another.
    Dashboard other;
    // Holds because no other dashboard is constructed between the fixture's and this one.
    EXPECT_EQ(other.id(), dash.id() + 1);
}

TEST_F(DashboardTest, a_toggle_shortcut_flips_once_and_only_without_modifiers)
{
    dash.set_active(false);
    dash.find_entry(id_of("god")).set_key('G');
    dash.set_active(true);
    kb.up('G');
    // fly is the selected entry here: a shortcut works without its entry being selected, and it
    // leads to one flip and one handler call.
    EXPECT_TRUE(dash.find_entry(id_of("god")).toggle_state()) << "flipped once, not back again";
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].entry, id_of("god"));
    EXPECT_EQ(rec.calls[0].state, 1);

    // The modifier is read from the keyboard's held keys, not from an earlier key event. The
    // toggle is on from the first press and must stay on for each of the three codes.
    for (u32 modifier : {16u, 17u, 18u}) {
        kb.held = {modifier};
        kb.up('G');
        EXPECT_TRUE(dash.find_entry(id_of("god")).toggle_state()) << modifier;
    }
    kb.held.clear();
    EXPECT_EQ(rec.calls.size(), 1u);
    // The same key works again once held is empty, so it was the modifiers that stopped it before.
    kb.up('G');
    EXPECT_FALSE(dash.find_entry(id_of("god")).toggle_state());
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[1].state, 0);

    // Only the top menu's shortcuts count.
    kb.up(98);
    kb.up(13);
    ASSERT_EQ(dash.top_menu(), id_of("world"));
    // god belongs to the root, which is still on the stack below "world", and its shortcut must
    // not fire from there.
    kb.up('G');
    EXPECT_FALSE(dash.find_entry(id_of("god")).toggle_state());
}

TEST_F(DashboardTest, the_open_dashboard_listens_once_above_everything_and_swallows_keys)
{
    CountingListener below;
    kb.listeners().add(&below);
    dash.set_active(true);
    dash.set_active(true);
    ASSERT_EQ(kb.listeners().count(), 2u) << "opening twice adds the listener once";
    // The dashboard was added after the other listener and still stands first: the list is ordered
    // by priority, not by time of adding.
    EXPECT_EQ(kb.listeners().listener_at(0), static_cast<input::KeyboardListener*>(&dash));
    EXPECT_EQ(kb.listeners().priority_at(0), Dashboard::ListenerPriority);
    kb.down('Q');
    kb.up('Q');
    kb.down(13);
    // 'Q' (81) has no role in any of the three schemes and is swallowed all the same, on press and
    // on release.
    EXPECT_EQ(below.ups + below.downs, 0);
    dash.set_active(false);
    dash.set_active(false);
    // The second closing must not take out anything more; the one listener left is the other one.
    EXPECT_EQ(kb.listeners().count(), 1u);
    kb.down('Q');
    kb.up('Q');
    EXPECT_EQ(below.downs, 1);
    EXPECT_EQ(below.ups, 1);
    kb.listeners().remove(&below);

    // Closed and opened again, the menus are where they were left.
    dash.set_active(true);
    kb.up(98);
    kb.up(13);
    dash.set_active(false);
    dash.set_active(true);
    EXPECT_EQ(dash.top_menu(), id_of("world"));
}

TEST_F(DashboardTest, key_names_and_modifier_prefixes)
{
    // Several codes sit right at the edge of a range: 47 is one below "0", 91 one above "Z" and
    // 121 one above "F9".
    const struct {
        i32 code;
        const char* name; // null: none
    } table[] = {{49, "1"}, {57, "9"},      {48, "0"},    {112, "F1"},   {120, "F9"},   {32, "Space"}, {65, "A"},
                 {90, "Z"}, {121, nullptr}, {0, nullptr}, {47, nullptr}, {91, nullptr}, {192, nullptr}};
    char out[32];
    for (const auto& row : table) {
        EXPECT_EQ(Dashboard::key_name(row.code, false, false, false, out, sizeof(out)), row.name != nullptr)
            << row.code;
        // A code without a name must also empty the buffer. It is reused for every row, so after
        // 90 a stale "Z" would still be there for 121.
        EXPECT_STREQ(out, row.name != nullptr ? row.name : "") << row.code;
    }
    EXPECT_TRUE(Dashboard::key_name(112, true, true, true, out, sizeof(out)));
    EXPECT_STREQ(out, "ctrl+alt+shift+F1");
    // The second flag alone gives "alt+", which shows that the flags come in the order of the
    // prefixes: ctrl, alt, shift.
    EXPECT_TRUE(Dashboard::key_name('K', false, true, false, out, sizeof(out)));
    EXPECT_STREQ(out, "alt+K");
}

TEST(DashboardLimits, deep_menus_and_long_menus_are_refused_at_their_capacity)
{
    AssertLog asserts;
    FakeKeyboard kb;
    Dashboard d;
    d.use_keyboard(&kb);
    for (u32 i = 0; i < 40; ++i) {
        char name[8];
        std::snprintf(name, sizeof(name), "e%u", i);
        d.add_action(nullptr, name);
    }
    d.set_active(true);
    EXPECT_EQ(d.item_count(), Dashboard::MaxItems);
    // Forty entries are added but the open menu takes 32, e0 to e31. One report for eight surplus
    // entries means that the filling stops at the first refusal. One step back from item 0 wraps
    // to the last one kept.
    EXPECT_EQ(asserts.count("_size < MaxSize"), 1);
    kb.up(104);
    EXPECT_EQ(d.selected_id(), id_of("e31"));

    // Sub-menus only from the root: a menu opened by id deeper than 16 levels is refused.
    for (u32 i = 1; i < Dashboard::MaxDepth; ++i)
        d.open_menu(id_of(Dashboard::RootMenu));
    // The loop starts at 1 because set_active has already pushed the root: 15 more openings make
    // 16 levels. The same menu may be on the stack many times.
    EXPECT_EQ(d.menu_depth(), Dashboard::MaxDepth);
    // The item list and the menu stack report a full container with the same expression text. The
    // earlier reports are dropped, and the next check asks for at least one, since both may report
    // in one call.
    asserts.seen.clear();
    d.open_menu(id_of(Dashboard::RootMenu));
    EXPECT_EQ(d.menu_depth(), Dashboard::MaxDepth);
    EXPECT_GE(asserts.count("_size < MaxSize"), 1);
    for (u32 i = 0; i < Dashboard::MaxDepth; ++i)
        d.back();
    EXPECT_EQ(d.menu_depth(), 0u);
    d.set_active(false);

    // Adding while open is reported and still adds.
    asserts.seen.clear();
    d.set_active(true);
    d.add_action(nullptr, "late");
    EXPECT_EQ(asserts.count("!_is_active"), 1);
    // 40 from the loop and "late" make 41: the limit of 32 applies to the items of an open menu,
    // not to the entries stored.
    EXPECT_EQ(d.entry_count(), 41u);
    d.set_active(false);
    // Starts the menu over: the entries and the stack of open menus are both gone afterwards.
    d.begin_menu();
    EXPECT_EQ(d.entry_count(), 0u);
    EXPECT_EQ(d.menu_depth(), 0u);
}

// ---- the panels through the debug drawer

class DashboardDrawTest : public DbgDrawTest {
protected:
    // The base class sets 320 by 200 itself, so the larger client size has to come after it. The
    // packet list stays open during the case, which reads the queued vertices straight from the
    // batches before a flush takes them.
    void SetUp() override
    {
        DbgDrawTest::SetUp();
        set_client_size(640, 480);
        dash.use_keyboard(&kb);
        open_list();
    }
    void TearDown() override
    {
        // The flush takes what the case queued, so the next one counts from zero. It needs the
        // list still open, so it comes before close_list.
        dash.set_active(false);
        DbgDraw::flush(list, Matrix4(), Matrix4());
        close_list();
        DbgDrawTest::TearDown();
    }
    // The cursor stands just behind the last vertex written, so going back by count gives the
    // batch's first vertex. Fetch it again after more draws and do not use it after a flush.
    static const DbgDraw::VertexPC* verts(u32 b)
    {
        return reinterpret_cast<const DbgDraw::VertexPC*>(batch(b).cursor) - batch(b).count;
    }
    static const DbgDraw::VertexPTC* text()
    {
        return reinterpret_cast<const DbgDraw::VertexPTC*>(batch(DbgDraw::TextNormal).cursor) -
               batch(DbgDraw::TextNormal).count;
    }
    // A filled rectangle of the triangle batch: left, top, right, bottom in pixels.
    static std::vector<i32> rect(u32 index)
    {
        // Each rectangle is six vertices with y negated. Vertex 1 is the top left corner, vertex 4
        // gives the right edge and vertex 0 the bottom.
        const DbgDraw::VertexPC* v = verts(DbgDraw::Tris2D) + index * 6;
        return {i32(v[1].x), i32(-v[1].y), i32(v[4].x), i32(-v[0].y)};
    }

    FakeKeyboard kb;
    Dashboard dash;
};

TEST_F(DashboardDrawTest, a_closed_dashboard_draws_nothing)
{
    // With an entry present, the empty batches can only come from the dashboard being closed.
    dash.add_action(nullptr, "x");
    dash.draw();
    EXPECT_EQ(batch(DbgDraw::Tris2D).count, 0u);
    EXPECT_EQ(batch(DbgDraw::TextNormal).count, 0u);
}

TEST_F(DashboardDrawTest, two_levels_are_drawn_side_by_side_from_the_origin)
{
    // <root>: "go" (action, shortcut F2), "more..." (sub-menu); more: "sound" toggle, "hi" action.
    dash.add_action(nullptr, "go").set_key(113);
    dash.add_submenu("more");
    dash.add_toggle("more", "sound");
    dash.add_action("more", "hi").set_label("hello");
    dash.set_active(true);
    // The first key selects "more" and the second opens it, so the root stays drawn as the lower
    // level.
    kb.up(98);
    kb.up(13);
    ASSERT_EQ(dash.menu_depth(), 2u);
    DbgDraw::small_font(); // the draw switches to the normal font itself
    DbgDraw::use_small_font();
    dash.draw();
    EXPECT_FALSE(DbgDraw::small_font());

    // Root: shortcut 2 ("F2"), label 7 ("more" + "..."), no option: w = 9 * 7 + 20 = 83.
    const i32 w0 = (2 + 7) * 7 + 20;
    // Sub-menu: no shortcut, label 5 ("hello"), option 2 ("no"): w = 7 * 7 + 20 + 10 = 79.
    const i32 w1 = (0 + 5 + 2) * 7 + 20 + 10;
    // Triangles: root panel, 2 rows, sub panel, 2 rows.
    ASSERT_EQ(batch(DbgDraw::Tris2D).count, 6u * 6u);
    // A panel reaches 6 pixels beyond its rows at the left, right and bottom and 10 at the top.
    // Two rows 18 apart take 36, so with w0 = 83 the root panel is (4, 0) to (99, 52).
    EXPECT_EQ(rect(0), (std::vector<i32>{10 - 6, 10 - 10, 10 + w0 + 6, 10 + 36 + 6}));
    // A row is 16 high and the next starts 18 further down, which leaves 2 pixels between them: 10
    // to 26, then 28 to 44.
    EXPECT_EQ(rect(1), (std::vector<i32>{10, 10, 10 + w0, 10 + 16}));
    EXPECT_EQ(rect(2), (std::vector<i32>{10, 28, 10 + w0, 28 + 16}));
    // x1 is 10 + 83 + 12 = 105. The opening entry is the root's second row, whose text is at y 29,
    // so the sub-menu's first row starts at 28, level with it.
    const i32 x1 = 10 + w0 + 12, y1 = 29 - 1; // the second panel at the opening row's y - 1
    EXPECT_EQ(rect(3), (std::vector<i32>{x1 - 6, y1 - 10, x1 + w1 + 6, y1 + 36 + 6}));
    EXPECT_EQ(rect(4), (std::vector<i32>{x1, y1, x1 + w1, y1 + 16}));
    EXPECT_EQ(rect(5), (std::vector<i32>{x1, y1 + 18, x1 + w1, y1 + 18 + 16}));
    const DbgDraw::VertexPC* tri = verts(DbgDraw::Tris2D);
    // Six vertices per rectangle: the root panel starts at 0, its rows at 6 and 12, the second
    // panel at 18 and its rows at 24 and 30.
    EXPECT_EQ(tri[0].color, dash.colour(Dashboard::LowerPanel));
    EXPECT_EQ(tri[18].color, dash.colour(Dashboard::TopPanel)) << "the last panel has the top level's colour";
    EXPECT_EQ(tri[6].color, dash.colour(Dashboard::RowColour));
    EXPECT_EQ(tri[12].color, dash.colour(Dashboard::RowColour)) << "only the top menu shows a selection";
    EXPECT_EQ(tri[24].color, dash.colour(Dashboard::SelectedRow));
    EXPECT_EQ(tri[30].color, dash.colour(Dashboard::RowColour));
    EXPECT_EQ(dash.colour(Dashboard::TopPanel), Color(0.1f, 0.1f, 0.2f, 0.5f).to_rgba32());

    // Lines: root rows one separator each; sub rows the outline (first row) and two separators.
    ASSERT_EQ(batch(DbgDraw::Lines2D).count, 2u * 2u + 8u + 2u * 2u * 2u);
    // The 20 vertices are the root's separators (0 to 3), the outline (4 to 11) and the sub-menu's
    // separators (12 to 19). The root has no option column and so one separator per row.
    const DbgDraw::VertexPC* l = verts(DbgDraw::Lines2D);
    // 10 + 1 + 14 + 10 = 35: the text starts one pixel inside the row, the shortcut column is two
    // characters wide and a gap of 10 follows. The separator stands in the middle of that gap, at
    // 30.
    const i32 label0 = 10 + 1 + 2 * 7 + 10;
    EXPECT_EQ(l[0].x, f32(label0 - 5));
    EXPECT_EQ(l[0].y, -11.0f);
    EXPECT_EQ(l[1].y, -26.0f);
    EXPECT_EQ(l[2].y, -29.0f) << "rows 18 apart";
    // The outline of the selected row, from (x - 1, row - 2) to (x + w, row + 15).
    EXPECT_EQ(l[4].x, f32(x1 - 1));
    EXPECT_EQ(l[4].y, -f32(y1 + 1 - 2));
    EXPECT_EQ(l[4 + 3].x, f32(x1 + w1));
    EXPECT_EQ(l[4 + 3].y, -f32(y1 + 1 + 15));
    EXPECT_EQ(l[4].color, dash.colour(Dashboard::Outline));
    // The gap of 10 stays even though the shortcut column is empty: label1 is 116 and option1 is
    // 116 + 35 + 10 = 161, with the separators at 111 and 156.
    const i32 label1 = x1 + 1 + 0 + 10, option1 = label1 + 5 * 7 + 10;
    EXPECT_EQ(l[12].x, f32(label1 - 5));
    EXPECT_EQ(l[14].x, f32(option1 - 5));
    EXPECT_EQ(l[14].color, dash.colour(Dashboard::Separator));

    // Texts: "F2", "go", "more...", then "sound", "no", "hello" and an empty option ("hi" has none).
    ASSERT_EQ(batch(DbgDraw::TextNormal).count, 6u * (2 + 2 + 7 + 5 + 2 + 5));
    // Six vertices per character: "F2" fills 0 to 11, "go" 12 to 23, and "more..." starts at 24.
    // Vertex 1 of a character is its top left corner, so its y is the text's own y, negated.
    const DbgDraw::VertexPTC* t = text();
    EXPECT_EQ(t[0].x, 11.0f);
    EXPECT_EQ(t[0].color, dash.colour(Dashboard::ShortcutText));
    EXPECT_EQ(t[12 + 1].x, f32(label0));
    EXPECT_EQ(t[12 + 1].y, -11.0f);
    EXPECT_EQ(t[12].color, dash.colour(Dashboard::LabelText));
    EXPECT_EQ(t[24 + 1].y, -29.0f);
    const u32 sub = 6 * (2 + 2 + 7);
    EXPECT_EQ(t[sub + 1].x, f32(label1));
    EXPECT_EQ(t[sub + 1].y, -f32(y1 + 1));
    EXPECT_EQ(t[sub + 6 * 5 + 1].x, f32(option1));
    EXPECT_EQ(t[sub + 6 * 5].color, dash.colour(Dashboard::OptionText));
}

// Opened by a listener during the keyboard's walk (the stage's back quote), the dashboard joins
// the list at the walk's end and takes its priority with its first draw.
TEST_F(DashboardDrawTest, opened_inside_a_key_walk_it_rises_above_the_others_at_its_draw)
{
    // Opens or closes the dashboard from within the walk that up makes, so the listener list
    // changes while it is being gone through.
    struct Opener : input::KeyboardListener {
        void on_key_up(i32 key) override
        {
            if (key == 192)
                dash->set_active(!dash->is_active());
        }
        Dashboard* dash = nullptr;
    } opener;
    opener.dash = &dash;
    CountingListener other;
    kb.listeners().add(&other);
    kb.listeners().add(&opener);
    dash.add_action(nullptr, "x");
    kb.up(192);
    ASSERT_TRUE(dash.is_active());
    ASSERT_EQ(kb.listeners().count(), 3u);
    dash.draw();
    EXPECT_EQ(kb.listeners().listener_at(0), static_cast<input::KeyboardListener*>(&dash));
    EXPECT_EQ(kb.listeners().priority_at(0), Dashboard::ListenerPriority);
    // This time the dashboard stands first and swallows the key, so the opener does not see it and
    // cannot close the dashboard.
    kb.up(192);
    kb.up('Q');
    EXPECT_TRUE(dash.is_active()) << "the open dashboard takes the back quote itself";
    EXPECT_EQ(other.ups, 1) << "only the opening key passed";
    kb.up(27);
    EXPECT_FALSE(dash.is_active());
    // Both listeners are locals and the keyboard outlives them. The dashboard has already left the
    // list by closing.
    kb.listeners().remove(&opener);
    kb.listeners().remove(&other);
}

} // namespace
} // namespace tarnel::test
