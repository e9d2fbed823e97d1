// Fuzz target: XformAnimation, Animation and SkeletalTracker part descriptions in configuration
// text (any format the front detects), each read over its defaults from its own block, then
// written by the text writer and read back. Seeds: descriptions written by that writer.
#include "Core/base/CoreObject.h"
#include "Core/da/da_Reflect.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game/parts/g_EntityPart_Animation.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalTracker.h"
#include "Engine/Game/parts/g_EntityPart_XformAnimation.h"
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
    core::Core::register_enums();
    fuzz::desc_round_trip<game::XformAnimationPart::Desc>(data, size, [](const auto& a, const auto& b) {
        return fuzz::same_text(a.rc_name, b.rc_name) && a.looped == b.looped &&
               a.initial_state.play == b.initial_state.play;
    });
    fuzz::desc_round_trip<game::AnimationPart::Desc>(data, size, [](const auto& a, const auto& b) {
        if (a.target.count() > 16 || a.target.count() != b.target.count())
            return false;
        for (u32 i = 0; i < a.target.count(); ++i)
            if (!fuzz::same_text(a.target[i].id, b.target[i].id))
                return false;
        return fuzz::same_text(a.rc_name, b.rc_name) && a.initial_state.play == b.initial_state.play;
    });
    fuzz::desc_round_trip<game::SkeletalTrackerPart::Desc>(data, size, [](const auto& a, const auto& b) {
        return a.axis.value() == b.axis.value() && fuzz::same_text(a.target, b.target) &&
               fuzz::same_text(a.bone_name, b.bone_name);
    });
    return 0;
}
