// The button profiles of raw-HID pads and the choice of one by USB vendor and product, shared by
// the raw-pad decoder and the platform layers that make reports for it.
#pragma once
#include "Core/base/Types.h"

#include <cstddef>

namespace tarnel::input {

// Profiles in the order of their tables.
inline constexpr u32 RawProfileX360 = 0;
// These numbers index kRawProfiles and are cast to GamepadRaw::ProfileId, so the constants, the
// table rows and that enum must keep one order.
inline constexpr u32 RawProfileDualShock4 = 1;
inline constexpr u32 RawProfileDualShock3 = 2;
inline constexpr u32 RawProfileC216 = 3;
// Also serves raw_profile_for as the mark for an id found in no list.
inline constexpr u32 RawProfileCount = 4;

// Each key holds the vendor in the upper 16 bits and the product in the lower: 0x045E028E is
// vendor 045E, product 028E. The search is linear, so the order of entries does not matter.
inline constexpr u32 kX360Ids[] = {
    0x045E0202, 0x045E0285, 0x045E0287, 0x045E0288, 0x045E0289, 0x045E028E, 0x045E028F, 0x045E0291, 0x045E0719,
    0x045E02D1, 0x045E02DD, 0x045E02E0, 0x045E02E3, 0x045E02EA, 0x045E02FF, 0x007918D4, 0x044FB326, 0x046DC21D,
    0x046DC21E, 0x046DC21F, 0x046DC242, 0x046DCAA3, 0x056E2004, 0x06A3F51A, 0x07384716, 0x07384718, 0x07384726,
    0x07384728, 0x07384736, 0x07384738, 0x07384740, 0x07384758, 0x07384A01, 0x07389871, 0x0738B726, 0x0738B738,
    0x0738BEEF, 0x0738CB02, 0x0738CB03, 0x0738CB29, 0x0738F738, 0x07FFFFFF, 0x0E6F0105, 0x0E6F0113, 0x0E6F011F,
    0x0E6F0131, 0x0E6F0133, 0x0E6F0139, 0x0E6F013A, 0x0E6F0146, 0x0E6F0147, 0x0E6F015C, 0x0E6F0161, 0x0E6F0162,
    0x0E6F0163, 0x0E6F0164, 0x0E6F0165, 0x0E6F0201, 0x0E6F0213, 0x0E6F021F, 0x0E6F0246, 0x0E6F02A4, 0x0E6F02AB,
    0x0E6F0301, 0x0E6F0346, 0x0E6F0401, 0x0E6F0413, 0x0E6F0501, 0x0E6FF900, 0x0F0D000A, 0x0F0D000C, 0x0F0D000D,
    0x0F0D0016, 0x0F0D001B, 0x0F0D0063, 0x0F0D0067, 0x0F0D0078, 0x11C955F0, 0x12AB0004, 0x12AB0301, 0x12AB0303,
    0x14304748, 0x1430F801, 0x146B0601, 0x15320037, 0x15320A00, 0x15320A03, 0x15E43F00, 0x15E43F0A, 0x15E43F10,
    0x162EBEEF, 0x1689FD00, 0x1689FD01, 0x1689FE00, 0x1BAD0002, 0x1BAD0003, 0x1BAD0130, 0x1BADF016, 0x1BADF018,
    0x1BADF019, 0x1BADF021, 0x1BADF023, 0x1BADF025, 0x1BADF027, 0x1BADF028, 0x1BADF02E, 0x1BADF030, 0x1BADF036,
    0x1BADF038, 0x1BADF039, 0x1BADF03A, 0x1BADF03D, 0x1BADF03E, 0x1BADF03F, 0x1BADF042, 0x1BADF080, 0x1BADF501,
    0x1BADF502, 0x1BADF503, 0x1BADF504, 0x1BADF505, 0x1BADF506, 0x1BADF900, 0x1BADF901, 0x1BADF903, 0x1BADF904,
    0x1BADF906, 0x1BADFA01, 0x1BADFD00, 0x1BADFD01, 0x24C65000, 0x24C65300, 0x24C65303, 0x24C6530A, 0x24C6531A,
    0x24C65397, 0x24C6541A, 0x24C6542A, 0x24C6543A, 0x24C65500, 0x24C65501, 0x24C65502, 0x24C65503, 0x24C65506,
    0x24C6550D, 0x24C6550E, 0x24C6551A, 0x24C6561A, 0x24C65B00, 0x24C65B02, 0x24C65B03, 0x24C65D04, 0x24C6FAFE,
};
inline constexpr u32 kDualShock4Ids[] = {0x054C05C4, 0x054C09CC, 0x054C0BA0};
inline constexpr u32 kDualShock3Ids[] = {0x054C0268};
inline constexpr u32 kC216Ids[] = {0x046DC216};

struct RawProfileSpec {
    // Numbered like the button usages of a report, since decode uses both as indices into the same
    // array.
    u32 buttons[16]; // physical button of each virtual button
    // The first six are compared with the usage of each value input. A trigger of 0 means that no
    // shared trigger axis is read, and vibration selects the output report in set_vibration.
    u32 lx, ly, rx, ry, trigger, hat, vibration, kind;
};
// The second and third rows differ only in vibration, 1 against 0. The fourth differs from the
// third only in buttons 10 and 11, which are 9 and 10 instead of 10 and 14.
inline constexpr RawProfileSpec kRawProfiles[RawProfileCount] = {
    {{1, 3, 4, 2, 5, 6, 21, 22, 23, 24, 7, 8, 11, 12, 9, 10}, 0x30, 0x31, 0x33, 0x34, 0x32, 0x39, 2, 2},
    {{2, 1, 4, 3, 5, 6, 21, 22, 23, 24, 10, 14, 7, 8, 11, 12}, 0x30, 0x31, 0x32, 0x35, 0, 0x39, 1, 1},
    {{2, 1, 4, 3, 5, 6, 21, 22, 23, 24, 10, 14, 7, 8, 11, 12}, 0x30, 0x31, 0x32, 0x35, 0, 0x39, 0, 1},
    {{2, 1, 4, 3, 5, 6, 21, 22, 23, 24, 9, 10, 7, 8, 11, 12}, 0x30, 0x31, 0x32, 0x35, 0, 0x39, 0, 1},
};

template <size_t N>
constexpr bool raw_profile_key_in(const u32 (&ids)[N], u32 key)
{
    for (u32 id : ids)
        if (id == key)
            return true;
    return false;
}

// The profile of a vendor and product; unknown ids take the X360 profile with *known false.
constexpr u32 raw_profile_for(u32 vendor, u32 product, bool* known)
{
    // Only the low 16 bits of each number count, so vendor 0x054C and product 0x09CC give
    // 0x054C09CC, which is in kDualShock4Ids.
    const u32 key = ((vendor & 0xFFFF) << 16) | (product & 0xFFFF);
    u32 id = RawProfileCount;
    // The lists are tested without else, so a key entered in two of them would take the later
    // profile. At present they share no key.
    if (raw_profile_key_in(kX360Ids, key))
        id = RawProfileX360;
    if (raw_profile_key_in(kDualShock4Ids, key))
        id = RawProfileDualShock4;
    if (raw_profile_key_in(kDualShock3Ids, key))
        id = RawProfileDualShock3;
    if (raw_profile_key_in(kC216Ids, key))
        id = RawProfileC216;
    // Callers that do not need to tell a fallback from a real match may pass null.
    if (known)
        *known = id != RawProfileCount;
    return id == RawProfileCount ? RawProfileX360 : id;
}

} // namespace tarnel::input
