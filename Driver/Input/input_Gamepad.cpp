/*
 * Keeps the state common to all pads, passes their events on to the listeners, rescales sticks
 * around a dead zone and holds the module-wide button map. Pads reach the listeners through the
 * notify methods, while callers read state directly. The map is shared by the whole module and is
 * filled from a configuration node, so it has to be set before a pad that uses it is opened.
 */
#include "Driver/Input/input_Gamepad.h"

#include "Core/da/da_Tree.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace tarnel::input {

namespace {

constexpr const char* kGamepadChannel = "Gamepad";

// Indexed by virtual button, and also the spellings set_button_map accepts in a configuration, so
// renaming an entry changes what configurations can say.
const char* const kVirtualButtonNames[vb_Count] = {
    "vb_FaceDown", "vb_FaceLeft", "vb_FaceUp", "vb_FaceRight", "vb_L1", "vb_R1", "vb_Left", "vb_Right",
    "vb_Up",       "vb_Down",     "vb_Select", "vb_Start",     "vb_L2", "vb_R2", "vb_L3",   "vb_R3",
};

u32 g_button_map[vb_Count] = {};

} // namespace

const char* virtual_button_name(u32 vb)
{
    return vb < vb_Count ? kVirtualButtonNames[vb] : nullptr;
}

Gamepad::Gamepad()
{
    // The state arrays have no initialisers in the class, so they would hold garbage until the
    // first poll without these loops.
    for (u8& b : _button)
        b = 0;
    for (auto& s : _stick)
        s[0] = s[1] = 0.0f;
    for (u8& d : _direction)
        d = 0;
}

Vector2 Gamepad::apply_dead_zone(u32 stick, float dead_zone) const
{
    TARNEL_ASSERT(dead_zone > 0.0f);
    TARNEL_ASSERT(dead_zone < 1.0f);
    Vector2 v(stick_axis(stick, 0), stick_axis(stick, 1));
    float len2 = v.x * v.x + v.y * v.y;
    // A square stick range can reach a length of 1.41 in the corners; scaling back to the unit
    // circle keeps the result within length 1.
    if (len2 > 1.0f) {
        const float len = std::sqrt(len2);
        v = Vector2(v.x / len, v.y / len);
        len2 = v.x * v.x + v.y * v.y;
    }
    const float len = std::sqrt(len2);
    float m = len < dead_zone ? dead_zone : len;
    // Maps the range from dead_zone to 1 onto 0 to 1, so output starts smoothly at the zone's
    // edge. With a zone of 0.2, a stick at (0.6, 0) gives (0.6 - 0.2) / 0.8 = 0.5, and anything
    // inside the zone gives 0.
    m = (m - dead_zone) / (1.0f - dead_zone);
    // A centred stick has no direction, and dividing by its length would yield NaN.
    const Vector2 d = len > 0.000001f ? Vector2(v.x / len, v.y / len) : v;
    return Vector2(m * d.x, m * d.y);
}

void Gamepad::notify_button_down(i32 button, i32 id)
{
    _listeners.for_each([button, id](GamepadListener* l) { l->on_button_down(button, id); });
}
void Gamepad::notify_button_up(i32 button, i32 id)
{
    _listeners.for_each([button, id](GamepadListener* l) { l->on_button_up(button, id); });
}
void Gamepad::notify_stick(i32 stick, const Vector2& change, u32 elapsed, i32 id)
{
    _listeners.for_each([stick, &change, elapsed, id](GamepadListener* l) { l->on_stick(stick, change, elapsed, id); });
}
void Gamepad::notify_direction_down(i32 direction, i32 id)
{
    _listeners.for_each([direction, id](GamepadListener* l) { l->on_direction_down(direction, id); });
}
void Gamepad::notify_direction_up(i32 direction, i32 id)
{
    _listeners.for_each([direction, id](GamepadListener* l) { l->on_direction_up(direction, id); });
}

const u32* configured_button_map()
{
    return g_button_map;
}

void clear_button_map()
{
    for (u32& e : g_button_map)
        e = 0;
}

void set_button_map(const da::Node* node)
{
    // Entries the node doesn't name keep their values, so clear_button_map has to run first for a
    // fresh map. If a virtual button occurs twice, the later child wins.
    if (node == nullptr)
        return;
    for (u32 i = 0; i < node->child_count(); ++i) {
        const da::Node* child = node->child(i);
        if (child == nullptr || child->name() == nullptr || std::strcmp(child->name(), "button") != 0)
            continue;
        const da::Attribute* vb = child->find_attribute("vb");
        const da::Attribute* id = child->find_attribute("id");
        if (vb == nullptr || id == nullptr || vb->type() != da::typeString || vb->as_string() == nullptr ||
            (id->type() != da::typeNumber && id->type() != da::typeBinaryFloat))
            continue;
        const float value = id->as_number();
        // Checked before the cast because converting a float outside the u32 range is undefined;
        // 4294967296 is 2 to the 32nd. A fraction is cut off, so 3.7 becomes 3.
        if (!std::isfinite(value) || value < 0.0f || value >= 4294967296.0f) {
            log::warning(kGamepadChannel, "button map: id of \"%s\" is not a button number, ignoring it\n",
                         vb->as_string());
            continue;
        }
        for (u32 v = 0; v < vb_Count; ++v) {
            if (strcasecmp(kVirtualButtonNames[v], vb->as_string()) == 0) {
                g_button_map[v] = u32(value);
                break;
            }
        }
    }
}

} // namespace tarnel::input
