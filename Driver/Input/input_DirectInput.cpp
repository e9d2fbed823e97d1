/*
 * Owns the single DirectInput object and two fixed lists of opened controllers, all kept in
 * file-level state. create obtains the object from the installed or the platform factory, then
 * enumerates each list and opens every device it can until that list is full. The lists outlive
 * the object: destroy leaves them alone and release_devices empties them. Because create appends,
 * release_devices has to run between a destroy and the next create, or the old entries remain
 * beside the new ones.
 */
#include "Driver/Input/input_DirectInput.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"


namespace tarnel::input {

namespace {

constexpr const char* kDi7Channel = "Input-DX7";
// Limit per list; once it is reached, further controllers are not opened.
constexpr u32 kDi7ListCapacity = 16;

DirectInput7* g_di7_object = nullptr;
DirectInputFactory g_di7_factory = nullptr;
// Each entry holds the reference that create_device returned, until release_devices drops it.
// Entries at or beyond the list's count are null.
DirectInputDevice7* g_di7_lists[2][kDi7ListCapacity] = {};
u32 g_di7_list_count[2] = {0, 0};
char g_di7_error_buffer[256] = {};

struct Di7ErrorText {
    u32 code;
    const char* text;
};

// Searched from the top by error_text. The codes are unsigned here, while DiResult is signed and
// negative for failures, hence the cast in the lookup.
const Di7ErrorText kDi7ErrorTexts[] = {
    {0x00000000u, "The operation completed successfully."},
    {0x00000001u, "The device buffer overflowed and some input was lost."},
    {0x00000002u, "The device is a polled device. As a result, device buffering will not collect any data and "
                  "event notifications will not be signaled until the device is polled."},
    {0x00000003u, "The parameters of the effect were successfully updated, but the effect could not be downloaded "
                  "because the associated device was not acquired in exclusive mode."},
    {0x00000004u, "The effect was stopped, the parameters were updated, and the effect was restarted."},
    {0x00000008u, "The parameters of the effect were successfully updated, but some of them were beyond the "
                  "capabilities of the device and were truncated to the nearest supported value."},
    {0x0000000Cu, "Equal to DI_EFFECTRESTARTED | DI_TRUNCATED."},
    {0x800700AAu, "The operation cannot be performed while the device is acquired."},
    {0x800704DFu, "This object is already initialized."},
    {0x80070077u, "The object could not be created due to an incompatible driver version or mismatched or "
                  "incomplete driver components."},
    {0x80070481u, "The application was written for an unsupported prerelease version of DirectInput."},
    {0x80040201u, "The device is full."},
    {0x80040154u, "The device or device instance is not registered with DirectInput."},
    {0x80040208u, "The parameters were updated in memory but were not downloaded to the device because the device "
                  "does not support updating an effect while it is still playing."},
    {0x80040204u, "The device cannot be reinitialized because there are still effects attached to it."},
    {0x80004005u, "An undetermined error occurred inside the DirectInput subsystem."},
    {0x80070005u, "The device already has an event notification associated with it."},
    {0x80040206u, "The effect could not be downloaded because essential information is missing."},
    {0x8007001Eu, "Access to the input device has been lost. It must be reacquired."},
    {0x80070057u, "An invalid parameter was passed to the returning function, or the object was not in a state "
                  "that permitted the function to be called."},
    {0x80040202u, "Not all the requested information fit into the buffer."},
    {0x80040110u, "This object does not support aggregation."},
    {0x80004002u, "The specified interface is not supported by the object."},
    {0x8007000Cu, "The operation cannot be performed unless the device is acquired."},
    {0x80040207u, "The device is not buffered. Set the DIPROP_BUFFERSIZE property to enable buffering."},
    {0x80040203u, "The effect is not downloaded."},
    {0x80040205u, "The operation cannot be performed unless the device is acquired in DISCL_EXCLUSIVE mode."},
    {0x80070002u, "The requested object does not exist."},
    {0x80070015u, "This object has not been initialized."},
    {0x8007047Eu, "The application requires a newer version of DirectInput."},
    {0x8007000Eu, "The DirectInput subsystem could not allocate sufficient memory to complete the call."},
    {0x8004020Au, "More information was requested to be sent than can be sent to the device."},
    {0x80040209u, "The operation could not be completed because the device is not plugged in."},
    {0x80004001u, "The function called is not supported at this time."},
    {0x80070006u, "The window handle is not a top-level window of the process."},
    {0x8000000Au, "Data is not yet available."},
};

// Context carried through the enumeration's void pointer: the object that creates the devices and
// the index of the list being filled.
struct Di7ListFill {
    DirectInput7* object;
    u32 list;
};

// Enumeration callback that opens one listed device. Returning true asks for the next one; false
// ends the enumeration.
bool di7_add_listed_device(const DeviceInstance* device, void* ref)
{
    Di7ListFill* fill = static_cast<Di7ListFill*>(ref);
    u32& count = g_di7_list_count[fill->list];
    // A full list stops the enumeration, while a null device is merely skipped.
    if (device == nullptr || count >= kDi7ListCapacity)
        return count < kDi7ListCapacity;
    DirectInputDevice7* created = nullptr;
    const DiResult r = fill->object->create_device(device->guid_instance, &created);
    if (di_failed(r) || created == nullptr) {
        // One device that cannot be opened does not keep the others out. DIERR_GENERIC replaces a
        // success code that came without a device, as the log would otherwise report success.
        log::warning(kDi7Channel, "FAILED to create device \"%s\":\n%s\n", device->product_name,
                     DirectInput::error_text(di_failed(r) ? r : DIERR_GENERIC));
        return true;
    }
    // count refers to the shared counter, so the increment is what makes the new entry visible to
    // device_at.
    g_di7_lists[fill->list][count++] = created;
    return true;
}

// Opens every game controller and simple controller the object lists.
void fill_lists(DirectInput7* object)
{
    // The index serves both as the DI_LIST_* value given to the enumeration and as the row of
    // g_di7_lists. If one enumeration fails, the devices it had already added stay and the other
    // list is still tried.
    for (u32 l = 0; l < 2; ++l) {
        Di7ListFill fill{object, l};
        const DiResult r = object->enum_devices(l, &di7_add_listed_device, &fill);
        if (di_failed(r))
            log::warning(kDi7Channel, "FAILED to enumerate devices:\n%s\n", DirectInput::error_text(r));
    }
}

} // namespace

bool DirectInput::count_axes(const DeviceObjectInstance* object, void* census)
{
    if (census == nullptr)
        return false;
    // Objects other than axes are passed over without ending the enumeration.
    if (object == nullptr || (object->type & DIDFT_AXIS) == 0)
        return true;
    u32* flags = static_cast<u32*>(census);
    // The order here fixes the meaning of the flags: an Rz axis sets flags[5] and a slider
    // flags[6]. Setting a flag instead of counting makes a second axis of the same kind leave the
    // census unchanged.
    const Guid* kinds[7] = {&GUID_XAxis,  &GUID_YAxis,  &GUID_ZAxis, &GUID_RxAxis,
                            &GUID_RyAxis, &GUID_RzAxis, &GUID_Slider};
    for (u32 i = 0; i < 7; ++i) {
        if (guid_equal(object->guid_type, *kinds[i])) {
            flags[i] = 1;
            break;
        }
    }
    return true;
}

bool DirectInput::create()
{
    // An existing object is kept, which also prevents the lists from being filled twice.
    if (g_di7_object != nullptr)
        return true;
    DirectInputFactory factory = g_di7_factory ? g_di7_factory : &platform_direct_input_create;
    DirectInput7* object = nullptr;
    const DiResult r = factory(DIRECTINPUT_VERSION, &object);
    if (di_failed(r) || object == nullptr) {
        log::error(kDi7Channel, "FAILED to create direct input object:\n%s\n",
                   error_text(di_failed(r) ? r : DIERR_GENERIC));
        // A factory may report failure and still hand over an object, which would leak if it were
        // not released here.
        if (object != nullptr)
            object->release();
        return false;
    }
    g_di7_object = object;
    fill_lists(object);
    // The version holds major and minor in separate bytes: 0x0700 is logged as 7.0.
    log::note(kDi7Channel, "DInput7 created, using version %i.%i\n", int(DIRECTINPUT_VERSION >> 8),
              int(DIRECTINPUT_VERSION & 0xFF));
    return true;
}

bool DirectInput::destroy()
{
    // Without an object this does nothing and logs nothing, so repeated calls are harmless.
    if (g_di7_object != nullptr) {
        g_di7_object->release();
        g_di7_object = nullptr;
        log::note(kDi7Channel, "DInput destroyed\n");
    }
    return true;
}

DirectInput7* DirectInput::object()
{
    return g_di7_object;
}

const char* DirectInput::error_text(DiResult code)
{
    for (const Di7ErrorText& e : kDi7ErrorTexts)
        if (e.code == u32(code))
            return e.text;
    // Reached for codes missing from the table; 0x80004003, for instance, ends in "[80004003]".
    core::format_to(g_di7_error_buffer, sizeof(g_di7_error_buffer), "Unrecongnized DInput error [%08X]", u32(code));
    return g_di7_error_buffer;
}

u32 DirectInput::device_count(u32 list)
{
    return list < 2 ? g_di7_list_count[list] : 0;
}

// The pointer is lent: the list keeps its reference. A holder that needs the device beyond
// release_devices takes its own with add_ref, as DeviceDI7::init does.
DirectInputDevice7* DirectInput::device_at(u32 list, u32 index)
{
    if (list >= 2 || index >= g_di7_list_count[list])
        return nullptr;
    return g_di7_lists[list][index];
}

// Drops only the references held by the lists. It does not need the DirectInput object, so it can
// run before or after destroy.
void DirectInput::release_devices()
{
    for (u32 l = 0; l < 2; ++l) {
        for (u32 i = 0; i < g_di7_list_count[l]; ++i) {
            if (g_di7_lists[l][i] != nullptr)
                g_di7_lists[l][i]->release();
            g_di7_lists[l][i] = nullptr;
        }
        g_di7_list_count[l] = 0;
    }
}

void DirectInput::set_factory(DirectInputFactory factory)
{
    // Read only when create has to make an object, so a change has no effect on one that already
    // exists.
    g_di7_factory = factory;
}

} // namespace tarnel::input
