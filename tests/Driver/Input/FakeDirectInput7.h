// A DirectInput 7 of the tests: controllers whose objects, properties, state, buffered records,
// capabilities and effects the test sets, and which write down what the devices ask of them.
#pragma once
#include "Driver/Input/input_DirectInput.h"
#include "Driver/Input/input_DeviceDI7.h"
#include "Driver/Input/input_System.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tarnel::test {

// Stands in for DirectInput 7 so that the input code can be driven without hardware. The fake
// object lists the test's devices and hands them out by guid, the devices answer from fields the
// test fills in, and the effects they create record the calls made on them. The scoped installer
// puts the object behind the input system's factory for one test. Releasing a fake only leaves a
// mark, so a test can still inspect it afterwards.
class FakeDiDevice;

class FakeDiEffect final : public input::DirectInputEffect {
public:
    input::Guid guid{};
    // A shallow copy: its pointers still lead to the caller's memory and may be stale once
    // set_parameters has returned.
    input::DiEffect last{};
    // Read out during the call, because the parameter block belongs to the caller.
    i32 last_magnitude = 0;
    u32 last_flags = 0;
    u32 downloads = 0, unloads = 0, starts = 0;
    // Set by release, which frees nothing; the device that created the effect deletes it.
    bool released = false;
    // Set to an error to make download fail. The call is counted in downloads either way.
    input::DiResult download_result = input::DI_OK;

    input::DiResult set_parameters(const input::DiEffect* e, u32 flags) override
    {
        last = *e;
        last_flags = flags;
        // The size of the parameter block tells a constant force from other types, which leave
        // last_magnitude as it was.
        if (e->type_params_size == sizeof(input::DiConstantForce))
            last_magnitude = static_cast<const input::DiConstantForce*>(e->type_params)->magnitude;
        return input::DI_OK;
    }
    input::DiResult download() override
    {
        ++downloads;
        return download_result;
    }
    input::DiResult unload() override
    {
        ++unloads;
        return input::DI_OK;
    }
    input::DiResult start(u32, u32) override
    {
        ++starts;
        return input::DI_OK;
    }
    input::DiResult stop() override { return input::DI_OK; }
    void release() override { released = true; }
};

class FakeDiDevice final : public input::DirectInputDevice7 {
public:
    std::vector<input::DeviceObjectInstance> objects;
    // The last value set for each property, for settings that concern the whole device.
    std::map<u32, u32> props;
    std::map<u32, std::pair<i32, i32>> ranges; // by offset, for the axes the device has
    input::DeviceInstance info{};
    input::DeviceCaps caps{};
    std::vector<input::EffectInfo> effects;
    std::vector<FakeDiEffect*> created;
    input::JoyState state{};
    std::vector<input::DeviceObjectData> buffered;
    // The record count the caller asked for in its latest get_device_data, before it is
    // overwritten with the number returned.
    u32 last_asked = 0;
    // Starts at 1 for the reference that create_device hands out. Reaching zero deletes nothing,
    // so a test can check the balance.
    i32 refs = 1;
    bool acquired = false;
    bool focus = true;         // acquisition succeeds
    bool lose_next = false;    // the next state read answers input lost
    bool empty_ranges = false; // ranges read back with maximum = minimum

    // Effects live exactly as long as their device, so pointers taken from created must not be
    // used after it.
    ~FakeDiDevice() override
    {
        for (FakeDiEffect* e : created)
            delete e;
    }

    // A device with the axes of the given kinds (GUID_XAxis ...), at their joystick offsets.
    void add_axis(const input::Guid& kind, u32 offset, bool actuator = false)
    {
        objects.push_back(
            input::DeviceObjectInstance{kind, offset, input::DIDFT_ABSAXIS, actuator ? input::DIDOI_FFACTUATOR : 0u});
        // The axis exists from here on with the range 0 to 0, until set_range changes it. Offsets
        // without an entry answer not found.
        ranges[offset] = {0, 0};
    }

    input::DiResult set_cooperative_level(void*, u32) override { return input::DI_OK; }
    input::DiResult set_data_format(input::DataFormat) override { return input::DI_OK; }
    input::DiResult set_event_notification(mt::Event*) override { return input::DI_OK; }
    input::DiResult set_property(u32 property, u32 how, u32 value) override
    {
        // Properties of a single object are refused; axis ranges go through set_range instead.
        if (how != input::DIPH_DEVICE)
            return input::DIERR_INVALIDPARAM;
        props[property] = value;
        return input::DI_OK;
    }
    input::DiResult get_device_info(input::DeviceInstance* out) override
    {
        *out = info;
        return input::DI_OK;
    }
    input::DiResult acquire() override
    {
        // Without focus the call fails with a negative result and leaves acquired unchanged.
        if (!focus)
            return i32(0x80070005u);
        acquired = true;
        return input::DI_OK;
    }
    input::DiResult unacquire() override
    {
        acquired = false;
        return input::DI_OK;
    }
    input::DiResult get_device_state(u32 size, void* out) override
    {
        // Works once: the flag clears itself and the device drops its acquisition. Reads after
        // that answer not acquired until acquire succeeds again.
        if (lose_next) {
            lose_next = false;
            acquired = false;
            return input::DIERR_INPUTLOST;
        }
        if (!acquired)
            return input::DIERR_NOTACQUIRED;
        // Copies the smaller of the two sizes, so a short buffer is not overrun and the tail of a
        // longer one is left untouched.
        std::memcpy(out, &state, size < sizeof(state) ? size : sizeof(state));
        return input::DI_OK;
    }
    input::DiResult get_device_data(input::DeviceObjectData* out, u32* count) override
    {
        last_asked = *count;
        u32 n = 0;
        // Records that do not fit are lost, because the whole buffer is cleared below. With 5
        // buffered and room for 3, the caller gets the first 3 and the next call finds none.
        for (const input::DeviceObjectData& d : buffered)
            if (n < *count)
                out[n++] = d;
        buffered.clear();
        *count = n;
        return input::DI_OK;
    }
    void release() override { --refs; }
    void add_ref() override { ++refs; }
    input::DiResult enum_objects(input::EnumObjectsCallback cb, void* ref, u32) override
    {
        // A callback that returns zero ends the enumeration early, and the result is still DI_OK.
        for (const input::DeviceObjectInstance& o : objects)
            if (!cb(&o, ref))
                break;
        return input::DI_OK;
    }
    input::DiResult set_range(u32 offset, i32 lo, i32 hi) override
    {
        auto it = ranges.find(offset);
        if (it == ranges.end())
            return input::DIERR_NOTFOUND;
        it->second = {lo, hi};
        return input::DI_OK;
    }
    input::DiResult get_range(u32 offset, i32* lo, i32* hi) override
    {
        // With empty_ranges set, a stored range of -1000 to 1000 reads back as -1000 to -1000,
        // while the stored one stays intact.
        auto it = ranges.find(offset);
        if (it == ranges.end())
            return input::DIERR_NOTFOUND;
        *lo = it->second.first;
        *hi = empty_ranges ? it->second.first : it->second.second;
        return input::DI_OK;
    }
    input::DiResult get_capabilities(input::DeviceCaps* out) override
    {
        *out = caps;
        return input::DI_OK;
    }
    input::DiResult enum_effects(input::EnumEffectsCallback cb, void* ref, u32) override
    {
        for (const input::EffectInfo& e : effects)
            if (!cb(&e, ref))
                break;
        return input::DI_OK;
    }
    // The parameters passed at creation are ignored, so last stays empty until the first
    // set_parameters. The device keeps ownership and the caller gets a plain pointer.
    input::DiResult create_effect(const input::Guid& guid, const input::DiEffect*,
                                  input::DirectInputEffect** out) override
    {
        FakeDiEffect* e = new FakeDiEffect;
        e->guid = guid;
        created.push_back(e);
        *out = e;
        return input::DI_OK;
    }
};

// The object: lists pads (game controllers) and simple controllers; devices stay the test's.
class FakeDirectInput7 final : public input::DirectInput7 {
public:
    // Index 0 holds the pads and index 1 the simple controllers. The pointers are borrowed.
    std::vector<FakeDiDevice*> lists[2];

    input::DiResult create_device(const input::Guid& guid, input::DirectInputDevice7** out) override
    {
        // Reverses the guid that enum_devices builds: data2 picks the list and data1 the place in
        // it. An index past the end is answered as not registered.
        const u32 list = guid.data2, index = guid.data1;
        if (list > 1 || index >= lists[list].size())
            return input::DIERR_DEVICENOTREG;
        *out = lists[list][index];
        return input::DI_OK;
    }
    // Nothing to free, since the object is a static that serves every test.
    void release() override {}
    input::DiResult enum_devices(u32 list, input::EnumDevicesCallback cb, void* ref) override
    {
        // The list number is tested before it is used as an index, so an unknown list enumerates
        // nothing.
        for (u32 i = 0; list < 2 && i < lists[list].size(); ++i) {
            input::DeviceInstance d = lists[list][i]->info;
            // The instance guid is replaced in a copy of info. The second pad, for example, is
            // announced with data1 = 1 and data2 = 0.
            d.guid_instance = input::Guid{i, u16(list), 0, {}};
            if (!cb(&d, ref))
                break;
        }
        return input::DI_OK;
    }

    static FakeDirectInput7& instance()
    {
        static FakeDirectInput7 object;
        return object;
    }
    static input::DiResult factory(u32, input::DirectInput7** out)
    {
        *out = &instance();
        return input::DI_OK;
    }
};

// Installs the fake object with the given controllers for one test.
class ScopedFakeDirectInput {
public:
    // The devices must outlive this object, so declare them before it in the test.
    explicit ScopedFakeDirectInput(std::vector<FakeDiDevice*> pads, std::vector<FakeDiDevice*> simple = {})
    {
        // Any earlier object goes first. The lists and the factory are then in place before create
        // runs, so it already finds the given controllers.
        input::DirectInput::destroy();
        FakeDirectInput7::instance().lists[0] = std::move(pads);
        FakeDirectInput7::instance().lists[1] = std::move(simple);
        input::DirectInput::set_factory(&FakeDirectInput7::factory);
        input::DirectInput::create();
    }
    ~ScopedFakeDirectInput()
    {
        // Devices are released while the DirectInput object still exists, and the factory is reset
        // last so that later tests do not get the fake.
        input::DirectInput::release_devices();
        input::DirectInput::destroy();
        input::DirectInput::set_factory(nullptr);
    }
};

} // namespace tarnel::test
