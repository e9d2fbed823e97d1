/*
 * Turns WM_INPUT messages into pad states and listener calls. A scan matches the listed devices
 * against the known pads by id, and read_caps gives a new or returning pad its parser data,
 * scalable inputs and profile. From then on on_message routes each report by device handle to
 * decode, which compares it with the stored states and notifies the differences. The pads, the
 * connected ids, the profile table and the hook are module globals without a lock. Reports arrive
 * only once init_profiles has installed the hook and a scan has connected the pad.
 */
#include "Driver/Input/input_GamepadRaw.h"

#include "Core/base/Name.h"
#include "Core/base/WindowMessages.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/Input/input_GamepadRawProfiles.h"
#include "Driver/Input/input_Os.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace tarnel::input {

namespace {

constexpr const char* kRawPadChannel = "GamepadRaw";
constexpr u16 kButtonPage = 9;
// Where the first report's bytes start in a raw-input record. A record shorter than this lacks the
// complete headers, so on_message drops it.
constexpr u32 kHidReportOffset = u32(offsetof(RawInput, hid) + offsetof(RawHid, raw_data));

GamepadRaw::Profile g_profiles[GamepadRaw::ProfileCount] = {};
bool g_profiles_ready = false;
// Owns the pads. The scan appends and only reset removes, so a pad keeps its index and its address
// while its device is unplugged.
std::vector<GamepadRaw*> g_pads;
std::vector<u32> g_connected_ids;

class RawPadHook : public core::MessageListener {
public:
    bool on_window_message(u32 message, u32 wparam, i32 lparam) override
    {
        return GamepadRaw::on_message(message, wparam, lparam);
    }
};
RawPadHook* g_hook = nullptr;

// Spreads each spec over the word layout that Profile's accessors read, so the indices here and
// there must change together. Words without a source stay 0. The table is refilled in place, so a
// pad's _profile pointer stays valid when this runs again.
void fill_profiles()
{
    for (u32 p = 0; p < GamepadRaw::ProfileCount; ++p) {
        GamepadRaw::Profile& out = g_profiles[p];
        std::memset(&out, 0, sizeof(out));
        const RawProfileSpec& s = kRawProfiles[p];
        for (u32 vb = 0; vb < vb_Count; ++vb)
            out.words[vb] = s.buttons[vb];
        out.words[32] = s.lx;
        out.words[33] = s.ly;
        out.words[34] = s.rx;
        out.words[35] = s.ry;
        out.words[36] = s.trigger;
        out.words[37] = s.hat;
        out.words[40] = s.vibration;
        out.words[41] = s.kind;
    }
    g_profiles_ready = true;
}

// The low bits bits of v, sign-extended when is_signed.
i64 extend(u32 v, u16 bits, bool is_signed)
{
    // Shifting a 32-bit value by 32 is undefined, so full width goes around the mask.
    if (bits == 0 || bits >= 32)
        return is_signed ? i64(i32(v)) : i64(v);
    const u32 mask = (u32(1) << bits) - 1;
    v &= mask;
    // The top bit of the field is its sign: 0xFF at 8 bits becomes 255 - 256 = -1, while 0x7F
    // stays 127.
    if (is_signed && (v & (u32(1) << (bits - 1))))
        return i64(v) - (i64(1) << bits);
    return i64(v);
}

// The id of a device: the hash of its name, else its handle; the one rule of scan and read_caps.
u32 device_id(u64 device, char* name, u32 size)
{
    name[0] = 0;
    const i32 n = os().raw_input_device_name(device, name, size);
    // A device with no name, or one too long for the buffer, is known by its handle instead. Such
    // an id finds the old pad again only if the handle is the same, while a name hash does not
    // depend on the handle.
    if (n > 0 && u32(n) <= size) {
        name[size - 1] = 0;
        return core::hash_string(name);
    }
    name[0] = 0;
    return u32(device);
}

// Passes the input system's calls on to the static GamepadRaw functions and holds no state of its
// own.
class RawPadListImpl final : public RawPadList {
public:
    void open() override { GamepadRaw::init_profiles(); }
    void close() override { GamepadRaw::close_hook(); }
    void scan() override { GamepadRaw::scan(); }
    u32 count() const override { return GamepadRaw::count(); }
    // Id -2 selects the first pad of the list, connected or not. Other ids are cast back to
    // unsigned, because listeners receive the hash as an i32 that may be negative.
    Gamepad* find(i32 id) override { return id == -2 ? GamepadRaw::at(0) : GamepadRaw::find(u32(id)); }
    u32 ids(u32* out, u32 capacity) const override
    {
        u32 n = 0;
        for (u32 id : g_connected_ids) {
            if (n >= capacity || out == nullptr)
                break;
            out[n++] = id;
        }
        return n;
    }
};

} // namespace

GamepadRaw::GamepadRaw() = default;

GamepadRaw::~GamepadRaw()
{
    if (_preparsed != nullptr)
        mem::std_mem()->free(_preparsed);
}

const GamepadRaw::Profile& GamepadRaw::profile_table(ProfileId id)
{
    // Lets a profile be chosen before init_profiles has run.
    if (!g_profiles_ready)
        fill_profiles();
    return g_profiles[id < ProfileCount ? id : ProfileX360];
}

const GamepadRaw::Profile& GamepadRaw::choose_profile(u32 vendor, u32 product, bool warn)
{
    bool known = false;
    const u32 id = raw_profile_for(vendor, product, &known);
    if (!known && warn)
        log::warning(kRawPadChannel, "unknown vendor/product : %04X %04X, using X360-profile\n", vendor & 0xFFFF,
                     product & 0xFFFF);
    return profile_table(ProfileId(id));
}

// The subtraction is done in i64, so even full 32-bit limits cannot overflow it. With unsigned
// 8-bit limits of 0 and 255, raw 0 gives -1, 255 gives 1 and 128 gives about 0.004. Nothing is
// clamped: a raw value outside the limits gives a result outside -1 to 1.
float GamepadRaw::to_unit(const ValueInput& in, u32 value)
{
    const bool s = in.is_signed != 0;
    const i64 lo = extend(in.minimum, in.bit_size, s);
    const i64 hi = extend(in.maximum, in.bit_size, s);
    const i64 v = extend(value, in.bit_size, s);
    if (hi == lo)
        return 0.0f;
    return float(2.0 * double(v - lo) / double(hi - lo) - 1.0);
}

// Asks for the size of the parser data first, then fetches it into a buffer the pad owns. The
// early returns do not set _connected, so a pad that was disconnected stays so and the next scan
// tries it again.
void GamepadRaw::read_caps(u64 device)
{
    Os& host = os();
    RawHidDeviceInfo info{};
    if (!host.raw_input_device_info(device, &info))
        return;
    u32 size = 0;
    if (host.raw_input_preparsed_data(device, nullptr, &size) != 0 || size == 0)
        return;
    if (_preparsed != nullptr)
        mem::std_mem()->free(_preparsed);
    _preparsed = static_cast<u8*>(mem::std_mem()->alloc(size));
    _preparsed_size = 0;
    if (_preparsed == nullptr)
        return;
    u32 read = size;
    if (host.raw_input_preparsed_data(device, _preparsed, &read) != i32(size)) {
        mem::std_mem()->free(_preparsed);
        _preparsed = nullptr;
        return;
    }

    // Cleared before the parser calls: if one of them fails, the pad still connects and reads
    // buttons, but has no axes, trigger or hat.
    _value_count = 0;
    HidCaps caps{};
    HidButtonCaps button_caps[MaxButtonCaps];
    HidValueCaps value_caps[MaxValueInputs];
    u32 button_count = MaxButtonCaps;
    u32 value_count = MaxValueInputs;
    if (host.hid_caps(_preparsed, size, &caps) && host.hid_button_caps(_preparsed, size, button_caps, &button_count) &&
        host.hid_value_caps(_preparsed, size, value_caps, &value_count)) {
        if (value_count > MaxValueInputs)
            value_count = MaxValueInputs; // the first records only
        for (u32 i = 0; i < value_count; ++i) {
            const HidValueCaps& c = value_caps[i];
            const u16 bits = c.bit_size > 32 ? 32 : c.bit_size;
            // Cutting the limits to the field's width repairs a maximum that was reported
            // sign-extended: a 16-bit input with minimum 0 and maximum -1 becomes 0 to 65535,
            // unsigned.
            const u32 mask = bits >= 32 ? ~u32(0) : ((u32(1) << bits) - 1);
            ValueInput in{c.usage_page,
                          c.usage,
                          u32(c.logical_min) & mask,
                          u32(c.logical_max) & mask,
                          0,
                          bits,
                          u8(c.logical_min < 0 ? 1 : 0)};
            if (bits == 0 || extend(in.minimum, bits, in.is_signed) == extend(in.maximum, bits, in.is_signed))
                continue; // an input of no width cannot be scaled
            _inputs[_value_count++] = in;
        }
    }

    _preparsed_size = size;
    _profile = &choose_profile(info.vendor_id, info.product_id, true);
    for (u8& b : _button)
        b = 0;
    for (u8& d : _direction)
        d = 0;
    _stick[0][0] = _stick[0][1] = _stick[1][0] = _stick[1][1] = 0.0f;
    // on_message compares this handle with the one in the report header, so reports reach the pad
    // from here on.
    _device = device;
    // Also fills _path, which set_vibration needs to open the device.
    _id = device_id(device, _path, sizeof(_path));
    _connected = 1;
}

// Without the handle and the parser data, no report can reach or be decoded by the pad. The id
// stays, since the scan uses it to recognise the device when it returns.
void GamepadRaw::disconnect()
{
    if (_preparsed != nullptr) {
        mem::std_mem()->free(_preparsed);
        _preparsed = nullptr;
    }
    _device = InvalidHandle;
    _connected = 0;
}

void GamepadRaw::decode(const u8* report, u32 length)
{
    if (_profile == nullptr || _preparsed == nullptr)
        return;
    Os& host = os();
    const i32 pad_id = i32(_id);
    // Starts as a copy of the stored states, so a report whose button usages cannot be read does
    // not release anything.
    u8 pressed[ButtonCount];
    for (u32 i = 0; i < ButtonCount; ++i)
        pressed[i] = _button[i];

    u16 usages[MaxUsages];
    u32 usage_count = MaxUsages;
    if (host.hid_usages(kButtonPage, _preparsed, _preparsed_size, report, length, usages, &usage_count)) {
        if (usage_count > MaxUsages)
            usage_count = MaxUsages;
        for (u8& p : pressed)
            p = 0;
        // The parser lists only the buttons that are down, which is why all were cleared first. A
        // usage number is used directly as the button index.
        for (u32 i = 0; i < usage_count; ++i)
            if (usages[i] < ButtonCount)
                pressed[usages[i]] = 1;
    }

    // One axis carries both triggers here, so at most one counts as pressed. With limits 0 and
    // 65535, raw 60000 gives t of about 0.83 and presses L2. The axis is read even when its value
    // has not changed, because the usage pass above has just cleared both buttons.
    if (_profile->trigger() != 0) {
        for (u32 i = 0; i < _value_count; ++i) {
            if (_inputs[i].usage != _profile->trigger())
                continue;
            u32 value = 0;
            if (host.hid_usage_value(u16(_inputs[i].usage_page), u16(_inputs[i].usage), _preparsed, _preparsed_size,
                                     report, length, &value)) {
                const float t = to_unit(_inputs[i], value);
                const u32 l2 = _profile->button(vb_L2);
                const u32 r2 = _profile->button(vb_R2);
                if (l2 < ButtonCount)
                    pressed[l2] = t > 0.8f ? 1 : 0;
                if (r2 < ButtonCount)
                    pressed[r2] = t < -0.8f ? 1 : 0;
            }
            break;
        }
    }

    // Read once, so all button changes of a report carry the same time.
    const u32 time = host.message_time();
    for (u32 b = 0; b < ButtonCount; ++b) {
        if (_button[b] != pressed[b])
            _held.change(b, pressed[b] != 0, time);
        if (!_button[b] && pressed[b])
            notify_button_down(i32(b), pad_id);
        else if (_button[b] && !pressed[b])
            notify_button_up(i32(b), pad_id);
        // Stored after the call, so during its own notification a button's entry still holds the
        // old state.
        _button[b] = pressed[b];
    }

    // Axes that this report leaves unchanged keep their stored position.
    float sticks[2][2] = {{_stick[0][0], _stick[0][1]}, {_stick[1][0], _stick[1][1]}};
    for (u32 i = 0; i < _value_count; ++i) {
        ValueInput& in = _inputs[i];
        u32 value = 0;
        if (!host.hid_usage_value(u16(in.usage_page), u16(in.usage), _preparsed, _preparsed_size, report, length,
                                  &value) ||
            value == in.last_raw)
            continue;
        const float t = to_unit(in, value);
        if (in.usage == _profile->left_x())
            sticks[0][0] = t;
        else if (in.usage == _profile->left_y())
            sticks[0][1] = t;
        if (in.usage == _profile->right_x())
            sticks[1][0] = t;
        else if (in.usage == _profile->right_y())
            sticks[1][1] = t;
        if (in.usage == _profile->hat()) {
            u8 now[DirectionCount] = {0, 0, 0, 0};
            const bool s = in.is_signed != 0;
            const i64 lo = extend(in.minimum, in.bit_size, s);
            const i64 hi = extend(in.maximum, in.bit_size, s);
            const i64 v = extend(value, in.bit_size, s);
            if (lo <= v && v <= hi && hi > lo) {
                // Maps the hat's range onto positions 1 to 8, where even numbers are diagonals
                // that set two directions. With limits 0 and 7, value 0 gives 1 (direction 0
                // alone) and 3 gives 4 (directions 1 and 2). A value outside the limits, such as 8
                // here, leaves all four released.
                const i64 h = (7 * (v - lo)) / (hi - lo) + 1;
                now[0] = (h == 1 || h == 2 || h == 8) ? 1 : 0;
                now[1] = (h == 2 || h == 3 || h == 4) ? 1 : 0;
                now[2] = (h == 4 || h == 5 || h == 6) ? 1 : 0;
                now[3] = (h == 6 || h == 7 || h == 8) ? 1 : 0;
            }
            for (u32 d = 0; d < DirectionCount; ++d) {
                if (!_direction[d] && now[d])
                    notify_direction_down(i32(d), pad_id);
                else if (_direction[d] && !now[d])
                    notify_direction_up(i32(d), pad_id);
                _direction[d] = now[d];
            }
        }
        in.last_raw = value;
    }

    for (u32 s = 0; s < 2; ++s) {
        const float dx = sticks[s][0] - _stick[s][0];
        const float dy = sticks[s][1] - _stick[s][1];
        // The distance is measured from the last position notified, so slow movement adds up: from
        // 0.500 a step to 0.506 is silent, and the next to 0.512 is reported as 0.012.
        if (Mathf::abs(dx) > 0.01f || Mathf::abs(dy) > 0.01f) {
            // Stored first: a listener reads the stick where it now is.
            _stick[s][0] = sticks[s][0];
            _stick[s][1] = sticks[s][1];
            notify_stick(i32(s), Vector2(dx, dy), 0, pad_id);
        }
    }
}

void GamepadRaw::set_vibration(float left, float right)
{
    if (_profile == nullptr || _path[0] == 0)
        return;
    const u32 layout = _profile->vibration();
    Os& host = os();
    const i64 file = host.device_path_open(_path, layout == 1);
    if (file < 0)
        return;
    u8 report[32] = {};
    // Clamped first, because converting a float outside the range of u8 is undefined. A level of
    // 0.5 becomes 127.
    const u8 l = u8(Mathf::clamp(left, 0.0f, 1.0f) * 255.0f);
    const u8 r = u8(Mathf::clamp(right, 0.0f, 1.0f) * 255.0f);
    u32 size = sizeof(report);
    if (layout == 1) {
        report[0] = 0x05;
        report[1] = 0x01;
        report[4] = l;
        report[5] = r;
    } else if (layout == 2) {
        size = 8;
        report[1] = 0x08;
        report[3] = l;
        report[4] = r;
    }
    u32 written = 0;
    if (!host.device_path_write(file, report, size, &written)) {
        const char* text = core::last_error_text();
        log::print("%s(%p) \"%s\"\n", "Win32LastErrorText() = ", static_cast<const void*>(text), text);
        log::print("%s%lu\n", "written = ", static_cast<unsigned long>(written));
    }
    host.device_path_close(file);
}

void GamepadRaw::init_profiles()
{
    // Calling this again adds no second hook, and a failed allocation is retried on the next call.
    if (g_hook == nullptr) {
        g_hook = new (std::nothrow) RawPadHook;
        if (g_hook != nullptr)
            core::add_window_hook(g_hook);
    }
    fill_profiles();
}

void GamepadRaw::close_hook()
{
    if (g_hook != nullptr) {
        // Taken out of the hook list before the delete, so that no message is sent to a freed
        // object.
        core::remove_window_hook(g_hook);
        delete g_hook;
        g_hook = nullptr;
    }
}

void GamepadRaw::scan()
{
    Os& host = os();
    RawInputDeviceEntry list[MaxDevices];
    u32 listed = 0;
    u32 count = 0;
    if (host.raw_input_device_list(nullptr, &count) == 0) {
        count = MaxDevices;
        const i32 n = host.raw_input_device_list(list, &count);
        if (n < 0 || u32(n) > MaxDevices)
            log::error(kRawPadChannel, "failed to get raw-input device count :\n%s\n", core::last_error_text());
        else
            listed = u32(n);
    }

    u64 found_device[MaxDevices];
    u32 found_id[MaxDevices];
    u32 found = 0;
    char name[256];
    for (u32 i = 0; i < listed; ++i) {
        if (list[i].type != RIM_TYPEHID)
            continue;
        RawHidDeviceInfo info{};
        if (!host.raw_input_device_info(list[i].device, &info) || info.usage_page != 1 ||
            (info.usage != 5 && info.usage != 4))
            continue;
        // Cannot overrun the arrays, as listed never exceeds MaxDevices.
        found_device[found] = list[i].device;
        found_id[found] = device_id(list[i].device, name, sizeof(name));
        ++found;
    }

    for (GamepadRaw* pad : g_pads) {
        bool seen = false;
        for (u32 f = 0; f < found && !seen; ++f)
            seen = found_id[f] == pad->_id;
        if (!seen && pad->is_connected()) {
            log::note(kRawPadChannel, "disconnected gamepad {%08X}\n", pad->_id);
            pad->disconnect();
        }
    }
    for (u32 f = 0; f < found; ++f) {
        if (GamepadRaw* pad = find(found_id[f])) {
            if (!pad->is_connected()) {
                pad->read_caps(found_device[f]);
                log::note(kRawPadChannel, "re-connected gamepad {%08X}\n", pad->_id);
            }
            continue;
        }
        GamepadRaw* pad = new (std::nothrow) GamepadRaw;
        if (pad == nullptr)
            continue;
        // Set before read_caps, so that even if reading fails the next scan finds this pad by id
        // and retries instead of making another.
        pad->_id = found_id[f];
        pad->read_caps(found_device[f]);
        g_pads.push_back(pad);
        log::note(kRawPadChannel, "connected gamepad {%08X}\n", pad->_id);
    }

    g_connected_ids.clear();
    for (GamepadRaw* pad : g_pads)
        if (pad->is_connected())
            g_connected_ids.push_back(pad->_id);
}

// Includes disconnected pads, so it can be larger than the number of connected ids.
u32 GamepadRaw::count()
{
    return u32(g_pads.size());
}

// The pointer goes into the module's own vector and holds only until the next scan or reset.
void GamepadRaw::connected_ids(const u32** ids, u32* count)
{
    if (ids)
        *ids = g_connected_ids.data();
    if (count)
        *count = u32(g_connected_ids.size());
}

GamepadRaw* GamepadRaw::find(u32 id)
{
    for (GamepadRaw* pad : g_pads)
        if (pad->_id == id)
            return pad;
    return nullptr;
}

GamepadRaw* GamepadRaw::at(u32 index)
{
    return index < g_pads.size() ? g_pads[index] : nullptr;
}

bool GamepadRaw::on_message(u32 message, u32 wparam, i32 lparam)
{
    (void)wparam;
    if (message != WM_INPUT)
        return true;
    Os& host = os();
    // Going through u32 keeps a negative lparam from being sign-extended into the upper half of
    // the handle.
    const u64 handle = u64(u32(lparam));
    u32 size = 0;
    if (host.raw_input_data(handle, RID_INPUT, nullptr, &size) != 0 || size >= MaxInputSize)
        return true;
    alignas(8) u8 data[MaxInputSize];
    u32 read = size;
    if (size < kHidReportOffset || host.raw_input_data(handle, RID_INPUT, data, &read) != i32(size))
        return true;
    RawInputHeader header;
    std::memcpy(&header, data, sizeof(header));
    if (header.type != RIM_TYPEHID)
        return true;
    u32 size_hid = 0, reports = 0;
    std::memcpy(&size_hid, data + offsetof(RawInput, hid) + offsetof(RawHid, size_hid), sizeof(u32));
    std::memcpy(&reports, data + offsetof(RawInput, hid) + offsetof(RawHid, count), sizeof(u32));
    // Cannot wrap below zero, since shorter records were dropped above.
    const u32 room = size - kHidReportOffset;
    // Only the first report of the record is read; it must lie inside the data.
    if (size_hid == 0 || reports == 0 || size_hid > room)
        return true;
    // Listeners run inside this loop, so they must not call scan or reset: either can invalidate
    // the iteration over g_pads.
    for (GamepadRaw* pad : g_pads)
        if (pad->_device == header.device)
            pad->decode(data + kHidReportOffset, size_hid);
    return true;
}

RawPadList& GamepadRaw::pad_list()
{
    static RawPadListImpl list;
    return list;
}

// Pointers obtained from find or at dangle after this. The hook and the profile table stay in
// place.
void GamepadRaw::reset()
{
    for (GamepadRaw* pad : g_pads)
        delete pad;
    g_pads.clear();
    g_connected_ids.clear();
}

} // namespace tarnel::input
