/*
 * Keeps a fixed table of open SDL controllers and presents each one as a HID device with a handle,
 * a name, capabilities and input reports. refresh_pads fills the table; device calls then find a
 * pad by its handle, and output goes by name to a table position. pad_report packs SDL's current
 * state into a report, while the pad_hid_ functions describe and unpack that layout from the bytes
 * they are given, without the table. Offsets, usages and ranges in the writer, the capabilities
 * and the readers therefore have to change together.
 */
#include "Platform/sdl/input_SdlGamepads.h"

#include "Core/log/Assert.h"
#include "Driver/Input/input_Gamepad.h"
#include "Driver/Input/input_GamepadRawProfiles.h"

#include <SDL.h>

#include <cstring>

namespace tarnel::input::sdl {

namespace {

constexpr u32 kMaxPads = 16;
constexpr u32 kPreparsedMagic = 0x50504453; // "SDPP"
constexpr u16 kGenericDesktop = 1;
constexpr u16 kButtonPage = 9;
constexpr u16 kHatUsage = 0x39;
// One past the declared range 0..7, which is how a HID hat says that no direction is held. It
// still fits the hat's 4 bits.
constexpr u32 kHatNull = 8;

// The preparsed data of a pad: which profile its report follows.
struct PadPreparsed {
    // Compared by preparsed_of before a HID call answers, so a buffer from another source is
    // refused.
    u32 magic;
    u32 x360; // the trigger axis is LT - RT at 0x32
};

struct Pad {
    SDL_GameController* controller = nullptr;
    // The instance id stays with one connection, while SDL's device index shifts as devices come
    // and go, so handles are built from the id.
    SDL_JoystickID instance = -1;
    u16 vendor = 0, product = 0;
    char name[256] = {};
};
// A slot is free exactly when its controller is null. Open pads are never moved, because pad_open
// hands out slot positions; closing one leaves a gap.
Pad g_pads[kMaxPads];

// A handle is PadDeviceBase plus the instance id, so instance 3 is 0x1003. Smaller handles, such
// as the mouse's 1, are no pads. The pointer is good until the slot is reset by refresh_pads or
// close_pads.
Pad* pad_of(u64 device)
{
    if (device < PadDeviceBase)
        return nullptr;
    for (Pad& p : g_pads)
        if (p.controller != nullptr && u64(p.instance) + PadDeviceBase == device)
            return &p;
    return nullptr;
}

const PadPreparsed* preparsed_of(const void* preparsed, u32 size)
{
    if (preparsed == nullptr || size < sizeof(PadPreparsed))
        return nullptr;
    const PadPreparsed* p = static_cast<const PadPreparsed*>(preparsed);
    return p->magic == kPreparsedMagic ? p : nullptr;
}

// Looked up again from vendor and product on each call, so the report and the preparsed data
// follow the same profile.
const RawProfileSpec& profile_of(const Pad& p)
{
    return kRawProfiles[raw_profile_for(p.vendor, p.product, nullptr)];
}

// Needs p.controller open already, because every part of the name is asked of SDL through it.
void name_pad(Pad& p)
{
    const char* path = SDL_GameControllerPath(p.controller);
    if (path != nullptr && path[0] != 0) {
        core::format_to(p.name, sizeof(p.name), "\\\\?\\SDL#PAD#%s", path);
        return;
    }
    // Room for the GUID's 32 hex digits and the terminator.
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(p.controller)), guid, sizeof(guid));
    const char* serial = SDL_GameControllerGetSerial(p.controller);
    core::format_to(p.name, sizeof(p.name), "\\\\?\\SDL#PAD#%s#%s", guid, serial ? serial : "");
}

// Stick value of SDL (-32768..32767) over 0..65535.
u16 unsigned_axis(i32 v)
{
    // -32768 becomes 0, 0 becomes 32768 and 32767 becomes 65535. The clamp keeps a computed value
    // outside the stick range from wrapping when it is narrowed to u16.
    const i32 u = v + 32768;
    return u16(u < 0 ? 0 : (u > 65535 ? 65535 : u));
}

// Writes the low byte first on any host, so 32768 is stored as 00 80; pad_hid_usage_value joins
// the bytes in the same order.
void put16(u8* at, u16 v)
{
    at[0] = u8(v & 0xFF);
    at[1] = u8(v >> 8);
}

} // namespace

void refresh_pads()
{
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
        return;
    // Detached pads go first, so that their slots are free for the controllers opened below.
    for (Pad& p : g_pads) {
        if (p.controller != nullptr && !SDL_GameControllerGetAttached(p.controller)) {
            SDL_GameControllerClose(p.controller);
            p = Pad{};
        }
    }
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!SDL_IsGameController(i))
            continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        // A negative id means the index is no longer valid. A controller already in the table
        // keeps its slot and is not opened a second time.
        if (id < 0 || pad_of(u64(id) + PadDeviceBase) != nullptr)
            continue;
        Pad* slot = nullptr;
        for (Pad& p : g_pads)
            if (p.controller == nullptr && slot == nullptr)
                slot = &p;
        // With the table full, no later device could find a slot either.
        if (slot == nullptr)
            return;
        SDL_GameController* c = SDL_GameControllerOpen(i);
        // The slot has not been touched yet, so after a failed open it stays free for the next
        // device.
        if (c == nullptr)
            continue;
        slot->controller = c;
        slot->instance = id;
        slot->vendor = SDL_GameControllerGetVendor(c);
        slot->product = SDL_GameControllerGetProduct(c);
        // Comes after the controller is stored, since name_pad reads it from the slot.
        name_pad(*slot);
    }
}

void close_pads()
{
    for (Pad& p : g_pads) {
        if (p.controller != nullptr)
            SDL_GameControllerClose(p.controller);
        p = Pad{};
    }
}

u32 pad_count()
{
    u32 n = 0;
    for (const Pad& p : g_pads)
        n += p.controller != nullptr ? 1 : 0;
    return n;
}

// Counts open pads only, skipping gaps: with slots 0 and 2 open, index 1 gives slot 2. An index
// past the last pad gives 0, which is no pad handle. Another refresh_pads can change the
// numbering.
u64 pad_device(u32 index)
{
    for (const Pad& p : g_pads) {
        if (p.controller == nullptr)
            continue;
        if (index-- == 0)
            return u64(p.instance) + PadDeviceBase;
    }
    return 0;
}

// Usage 5 on the generic desktop page is HID's game pad, the same pair that pad_hid_caps reports.
bool pad_device_info(u64 device, RawHidDeviceInfo* out)
{
    const Pad* p = pad_of(device);
    if (p == nullptr || out == nullptr)
        return false;
    *out = RawHidDeviceInfo{p->vendor, p->product, 0, kGenericDesktop, 5};
    return true;
}

i32 pad_device_name(u64 device, char* name, u32 size)
{
    const Pad* p = pad_of(device);
    if (p == nullptr || name == nullptr)
        return -1;
    // The terminator is counted both in the space required and in the returned length; a short
    // buffer is left untouched.
    const u32 n = u32(std::strlen(p->name)) + 1;
    if (size < n)
        return -1;
    std::memcpy(name, p->name, n);
    return i32(n);
}

// Works in two steps: a null buffer stores the needed size and returns 0, then a call with a large
// enough buffer copies the data and returns its byte count.
i32 pad_preparsed_data(u64 device, void* buffer, u32* size)
{
    const Pad* p = pad_of(device);
    if (p == nullptr || size == nullptr)
        return -1;
    if (buffer == nullptr) {
        *size = sizeof(PadPreparsed);
        return 0;
    }
    if (*size < sizeof(PadPreparsed))
        return -1;
    const PadPreparsed pp{kPreparsedMagic, profile_of(*p).trigger != 0 ? 1u : 0u};
    std::memcpy(buffer, &pp, sizeof(pp));
    return i32(sizeof(pp));
}

// Report: bytes 0-3 the buttons (bit n = HID button n), 4-15 the values of usages 0x30-0x35
// (16 bits each), 16 the hat.
bool pad_report(u64 device, u8 report[PadReportSize])
{
    const Pad* p = pad_of(device);
    if (p == nullptr)
        return false;
    SDL_GameController* c = p->controller;
    const RawProfileSpec& profile = profile_of(*p);
    std::memset(report, 0, PadReportSize);
    u32 bits = 0;
    // Translates a virtual button into the profile's HID number and sets that bit. Numbers from 32
    // up have no bit in the report and are dropped, which also keeps the shift defined.
    auto press = [&bits, &profile](u32 vb) {
        const u32 b = profile.buttons[vb];
        if (b < 32)
            bits |= u32(1) << b;
    };
    struct Binding {
        SDL_GameControllerButton button;
        u32 vb;
    };
    // The direction pad is both these buttons and the hat below, as on a pad that reports HID
    // buttons of the profile's direction numbers: the readers of the virtual buttons (the
    // flight's steering, the weapon modes) see it as the readers of the directions do.
    static const Binding kBindings[] = {
        {SDL_CONTROLLER_BUTTON_A, vb_FaceDown},      {SDL_CONTROLLER_BUTTON_X, vb_FaceLeft},
        {SDL_CONTROLLER_BUTTON_Y, vb_FaceUp},        {SDL_CONTROLLER_BUTTON_B, vb_FaceRight},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, vb_L1}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, vb_R1},
        {SDL_CONTROLLER_BUTTON_BACK, vb_Select},     {SDL_CONTROLLER_BUTTON_START, vb_Start},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, vb_L3},    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, vb_R3},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, vb_Left},  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, vb_Right},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, vb_Up},      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, vb_Down},
    };
    for (const Binding& b : kBindings)
        if (SDL_GameControllerGetButton(c, b.button))
            press(b.vb);
    const i32 lt = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    const i32 rt = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    const bool x360 = profile.trigger != 0;
    // Without a shared trigger axis, a trigger past about half its travel of 0..32767 also counts
    // as a button. With one, the triggers appear only in the axis.
    if (!x360) {
        if (lt > 16384)
            press(vb_L2);
        if (rt > 16384)
            press(vb_R2);
    }
    std::memcpy(report, &bits, 4); // little-endian hosts only, as the layout's reader
    // Usages to which no stick or trigger is assigned keep this middle value and read as centred.
    u16 values[6] = {32768, 32768, 32768, 32768, 32768, 32768};
    const u16 lx = unsigned_axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    const u16 ly = unsigned_axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    const u16 rx = unsigned_axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
    const u16 ry = unsigned_axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    // The profile's usages must lie in 0x30..0x35, because the difference indexes values directly:
    // usage 0x32 is entry 2.
    values[profile.lx - 0x30] = lx;
    values[profile.ly - 0x30] = ly;
    values[profile.rx - 0x30] = rx;
    values[profile.ry - 0x30] = ry;
    if (x360) {
        // Both triggers share one axis. Equal pulls cancel out to 32768, LT alone at full gives
        // 65535 and RT alone at full gives 1.
        values[profile.trigger - 0x30] = unsigned_axis(lt - rt);
    } else {
        // Doubling spreads a trigger's 0..32767 over the whole axis: released gives 0, 16384 gives
        // 32768 and full travel gives 65534.
        values[0x33 - 0x30] = unsigned_axis(lt * 2 - 32768);
        values[0x34 - 0x30] = unsigned_axis(rt * 2 - 32768);
    }
    for (u32 i = 0; i < 6; ++i)
        put16(report + 4 + i * 2, values[i]);
    const bool up = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
    const bool down = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    const bool left = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    const bool right = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    // Directions count clockwise from up in steps of 45 degrees. Diagonals are tested first, since
    // the single tests would match them too. For opposite directions held together the order
    // decides: up with down gives 0.
    u32 hat = kHatNull;
    if (up && right)
        hat = 1;
    else if (right && down)
        hat = 3;
    else if (down && left)
        hat = 5;
    else if (left && up)
        hat = 7;
    else if (up)
        hat = 0;
    else if (right)
        hat = 2;
    else if (down)
        hat = 4;
    else if (left)
        hat = 6;
    report[16] = u8(hat);
    return true;
}

// The closing 1 and 7 are the numbers of button and value entries that the next two functions
// report.
bool pad_hid_caps(const void* preparsed, u32 size, HidCaps* out)
{
    if (preparsed_of(preparsed, size) == nullptr || out == nullptr)
        return false;
    *out = HidCaps{5, kGenericDesktop, u16(PadReportSize), 1, 7};
    return true;
}

bool pad_hid_button_caps(const void* preparsed, u32 size, HidButtonCaps* out, u32* count)
{
    if (preparsed_of(preparsed, size) == nullptr || count == nullptr)
        return false;
    // A single range covers buttons 1 to 31, the bits pad_hid_usages scans. The count is reported
    // even when nothing is written, so a caller can ask for it first.
    if (*count >= 1 && out != nullptr)
        out[0] = HidButtonCaps{kButtonPage, 1, 31};
    *count = 1;
    return true;
}

bool pad_hid_value_caps(const void* preparsed, u32 size, HidValueCaps* out, u32* count)
{
    if (preparsed_of(preparsed, size) == nullptr || count == nullptr)
        return false;
    // Only entries that fit are written, yet the count always becomes 7: a caller with room for 3
    // gets 3 entries and learns the full number.
    const u32 room = out != nullptr ? *count : 0;
    for (u32 i = 0; i < 7 && i < room; ++i) {
        if (i < 6)
            out[i] = HidValueCaps{kGenericDesktop, u16(0x30 + i), 16, 1, 0, 65535};
        else
            out[i] = HidValueCaps{kGenericDesktop, kHatUsage, 4, 1, 0, 7};
    }
    *count = 7;
    return true;
}

bool pad_hid_usages(u16 page, const void* preparsed, u32 size, const u8* report, u32 length, u16* out, u32* count)
{
    if (preparsed_of(preparsed, size) == nullptr || report == nullptr || length < PadReportSize || count == nullptr ||
        page != kButtonPage)
        return false;
    u32 bits = 0;
    std::memcpy(&bits, report, 4);
    u32 n = 0;
    // Bit 0 is left out because HID button usages start at 1. Bits 0x12 give usages 1 and 4.
    for (u32 b = 1; b < 32; ++b) {
        if ((bits & (u32(1) << b)) == 0)
            continue;
        if (n < *count && out != nullptr)
            out[n] = u16(b);
        ++n;
    }
    // With too little room the first usages are already written; the count then tells how many are
    // needed and the call fails.
    if (n > *count) {
        *count = n;
        return false;
    }
    *count = n;
    return true;
}

bool pad_hid_usage_value(u16 page, u16 usage, const void* preparsed, u32 size, const u8* report, u32 length, u32* value)
{
    if (preparsed_of(preparsed, size) == nullptr || report == nullptr || length < PadReportSize || value == nullptr ||
        page != kGenericDesktop)
        return false;
    if (usage >= 0x30 && usage <= 0x35) {
        // Each axis takes two bytes after the four button bytes, so usage 0x32 is read from bytes
        // 8 and 9.
        const u8* at = report + 4 + (usage - 0x30) * 2;
        *value = u32(at[0]) | (u32(at[1]) << 8);
        return true;
    }
    if (usage == kHatUsage) {
        *value = report[16] & 0x0F;
        return true;
    }
    return false;
}

// Only looks up a pad that refresh_pads has already opened. Slot 0 becomes file 1, so 0 is never a
// valid file.
i64 pad_open(const char* path)
{
    if (path == nullptr)
        return -1;
    for (u32 i = 0; i < kMaxPads; ++i)
        if (g_pads[i].controller != nullptr && std::strcmp(g_pads[i].name, path) == 0)
            return i64(i) + 1;
    return -1;
}

bool pad_write(i64 file, const void* data, u32 size, u32* written)
{
    // Cleared before the checks, so every failure reports nothing written.
    if (written)
        *written = 0;
    if (file < 1 || file > i64(kMaxPads) || data == nullptr)
        return false;
    Pad& p = g_pads[file - 1];
    // The pad may have been dropped since pad_open returned this position.
    if (p.controller == nullptr)
        return false;
    const u8* r = static_cast<const u8*>(data);
    u8 left = 0, right = 0;
    // The size checks cover the highest byte read: byte 5 here, byte 4 in the other format.
    if (size >= 6 && r[0] == 0x05) {
        left = r[4];
        right = r[5];
    } else if (size >= 5 && r[0] == 0x00 && r[1] == 0x08) {
        left = r[3];
        right = r[4];
    } else {
        return false;
    }
    // Multiplying by 257 maps 0..255 exactly onto 0..65535 (255 * 257 = 65535). The duration is in
    // milliseconds, so a rumble ends after about 65 seconds unless another report replaces it.
    if (SDL_GameControllerRumble(p.controller, u16(left * 257), u16(right * 257), 0xFFFF) != 0)
        return false;
    if (written)
        *written = size;
    return true;
}

} // namespace tarnel::input::sdl
