// The developer dashboard: a keyboard-driven menu of sub-menus, actions and yes/no toggles drawn
// over the game with the debug drawer, one panel per open menu level from the top-left corner.
//
// Contract: the owner builds the entries while the dashboard is closed (adding while open reports
// "!_is_active" and adds anyway), opens and closes it with set_active, draws it every frame and
// reads toggles with find_entry(...).toggle_state(). While open, its keyboard listener sits at
// priority 100,000 on the keyboard (input::system().keyboard(0) unless use_keyboard names
// another) and stops the walk for every key it sees, so no lower listener receives a key; it acts
// on key releases. Opened from inside a walk of that keyboard's listeners, it takes its priority
// at the next key or draw. The first connected raw gamepad at opening also drives it (face-right back, up
// previous, down next, face-down activate, on release). At most 16 menus are open and a menu
// lists at most 32 items: more is reported ("_size < MaxSize") and refused. An entry returned by
// an add operation stays valid until the next add or begin_menu. Actions and toggles changed
// through the keys reach the handler with the dashboard's id and the entry's id hash (a toggle
// with its new state). Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CArray.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Driver/Input/input_Gamepad.h"
#include "Driver/Input/input_Keyboard.h"

namespace tarnel::dbg {

class Dashboard final : public input::KeyboardListener, public input::GamepadListener {
public:
    static constexpr i32 ListenerPriority = 100000;
    static constexpr u32 MaxDepth = 16;
    static constexpr u32 MaxItems = 32;
    static constexpr u32 TextCapacity = 60; // 59 characters and the terminator
    static constexpr const char* RootMenu = "<root>";
    static constexpr i32 RowHeight = 18;
    static constexpr i32 CharWidth = 7;

    enum Kind : u32 { Placeholder = 0, Action = 2, Toggle = 3, Submenu = 5 };
    enum Role : u32 { Back = 0, Previous = 3, Next = 5, Activate = 7 }; // first slot of the role in keys()
    enum Colour : u32 {
        LowerPanel,
        TopPanel,
        RowColour,
        SelectedRow,
        Separator,
        Outline,
        ShortcutText,
        LabelText,
        OptionText,
        ColourCount
    };

    struct Text {
        char text[TextCapacity] = {};
    };

    class Entry {
    public:
        void set_label(const char* text);
        void set_key(i32 code) { key = code; }
        // A toggle takes state 1 or 0; other kinds stay as they are.
        void set_toggle(bool on);
        bool toggle_state() const { return kind == Toggle && state == 1; }
        // The option text of the current state, "" when it has none.
        const char* option_text() const { return state < options.count() ? options.data()[state].text : ""; }

        u32 kind = Placeholder;
        ShortName id;
        ShortName parent;
        Text label;
        CArray<Text, 2> options;
        u32 state = 0;
        i32 key = 0;
        bool ctrl = false, alt = false, shift = false;
    };

    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void on_action(u32 dashboard_id, u32 entry_id)
        {
            (void)dashboard_id;
            (void)entry_id;
        }
        virtual void on_toggle(u32 dashboard_id, u32 entry_id, bool on)
        {
            (void)dashboard_id;
            (void)entry_id;
            (void)on;
        }
    };

    Dashboard();
    ~Dashboard() override;
    Dashboard(const Dashboard&) = delete;
    Dashboard& operator=(const Dashboard&) = delete;

    // Removes every entry and empties the menu, selection and item lists.
    void begin_menu();
    Entry& add_submenu(const char* name);
    Entry& add_action(const char* menu, const char* name);
    Entry& add_toggle(const char* menu, const char* name);
    // The first entry with that id hash, else the placeholder (whose toggle state reads false).
    const Entry& find_entry(u32 id_hash) const;
    Entry& find_entry(u32 id_hash);

    // Schemes 1 (keypad), 2 (arrows), 3 (letters); any other number changes nothing.
    void set_key_scheme(u32 scheme);
    void set_active(bool on);
    bool is_active() const { return _is_active; }
    void draw();

    void set_handler(Handler* handler) { _handler = handler; }
    // The keyboard the dashboard listens to while open (null: the input system's keyboard 0).
    void use_keyboard(input::Keyboard* keyboard) { _keyboard_override = keyboard; }

    void open_menu(u32 menu_id);
    void back();

    // The shortcut's name ("ctrl+alt+shift+F1"), "" for a code without a name; answers whether it
    // has one. out holds at least 24 bytes.
    static bool key_name(i32 code, bool ctrl, bool alt, bool shift, char* out, u32 size);

    // input::KeyboardListener
    void on_key_down(i32 key) override;
    void on_key_up(i32 key) override;
    // input::GamepadListener
    void on_button_up(i32 button, i32 pad_id) override;

    // What the owner and the tests read.
    u32 id() const { return _id; }
    i32 origin_x() const { return _origin_x; }
    i32 origin_y() const { return _origin_y; }
    const i32* keys() const { return _keys; }
    u32 selected_id() const { return _selected_id; }
    u32 selected_index() const { return _selected_index; }
    u32 menu_depth() const { return _menu_stack.count(); }
    u32 top_menu() const { return _menu_stack.count() ? *_menu_stack.back() : 0; }
    u32 item_count() const { return _items.count(); }
    u32 entry_count() const { return _entries.count(); }
    u32 colour(Colour c) const { return _colours[c]; }
    input::Gamepad* gamepad() const { return _pad; }

private:
    Entry& add_entry(u32 kind, const char* menu, const char* name);
    void rebuild_items(u32 menu_id);
    void select(u32 index);
    void activate(Entry& e);
    // Back, previous, next and activate for one released key or button; false when back closed
    // the dashboard.
    bool run_roles(i32 key);
    input::Keyboard* keyboard() const;
    // Raises the listener to its priority; a listener added during a walk of the keyboard's list
    // joins it only at the walk's end, so the raise is repeated by the draw and every key.
    void raise_listener();

    Handler* _handler = nullptr;
    u32 _id;
    bool _is_active = false;
    i32 _origin_x = 10, _origin_y = 10;
    i32 _keys[10] = {};
    u32 _cycle[3] = {1, 2, 3};
    u32 _cycle_pos = 0;
    Array<Entry> _entries;
    Entry _placeholder;
    CArray<u32, MaxDepth> _menu_stack;
    CArray<u32, MaxDepth> _selection_stack;
    CArray<u32, MaxItems> _items;
    u32 _selected_index = 0;
    u32 _selected_id = 0;
    u32 _colours[ColourCount] = {};
    input::Keyboard* _keyboard_override = nullptr;
    input::Keyboard* _listening = nullptr; // the keyboard the listener was added to
    input::Gamepad* _pad = nullptr;        // the pad the gamepad listener was added to
};

} // namespace tarnel::dbg
