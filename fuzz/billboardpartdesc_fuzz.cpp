// Fuzz target: Billboard and SegmentBillboard part descriptions in configuration text (any format
// the front detects), each read over its defaults from its own block, then written by the text
// writer and read back. Seeds: descriptions written by that writer.
#include "Core/da/da_Reflect.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game/parts/g_EntityPart_Billboard.h"
#include "Engine/Game/parts/g_EntityPart_SegmentBillboard.h"
#include "Engine/Visualization30/v3_ShadingEnums.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PartDescFuzz.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    viz3::register_shading_enums();
    fuzz::desc_round_trip<game::BillboardPart::Desc>(data, size, [](const auto& a, const auto& b) {
        if (a.material.prop.count() > 4 || a.material.prop.count() != b.material.prop.count())
            return false;
        for (u32 i = 0; i < a.material.prop.count(); ++i)
            if (std::strcmp(a.material.prop[i].value.c_str(), b.material.prop[i].value.c_str()) != 0)
                return false;
        return a.blending.value() == b.blending.value() && a.color == b.color && fuzz::same_text(a.image, b.image) &&
               a.animation.play_once == b.animation.play_once;
    });
    fuzz::desc_round_trip<game::SegmentBillboardPart::Desc>(data, size, [](const auto& a, const auto& b) {
        return a.blending.value() == b.blending.value() && a.color == b.color && a.priority == b.priority &&
               std::strcmp(a.attach.locator.c_str(), b.attach.locator.c_str()) == 0;
    });
    return 0;
}
