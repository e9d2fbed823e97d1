// Fuzz target: XformAnimation, Animation and SkeletalTracker part descriptions in configuration
// text (any format the front detects), each read over its defaults from its own block, then
// written by the text writer and read back. Seeds: descriptions written by that writer.
#include "Core/base/CoreObject.h"
#include "Core/da/da_Reflect.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game/g_EntityPart_Animation.h"
#include "Engine/Game/g_EntityPart_SkeletalTracker.h"
#include "Engine/Game/g_EntityPart_XformAnimation.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

using namespace tarnel;

// A description as the part class makes it: zeroed, constructed, reset.
template <class D>
struct AnimationDescMade {
    alignas(D) unsigned char storage[sizeof(D)];
    D* desc;
    AnimationDescMade()
    {
        std::memset(storage, 0, sizeof(storage));
        desc = new (storage) D();
        desc->set_defaults();
    }
    ~AnimationDescMade() { desc->~D(); }
};

// Reads the description, writes it and reads the text back; what the part uses must survive.
template <class D, class Same>
void animation_desc_round_trip(const uint8_t* data, size_t size, Same same)
{
    AnimationDescMade<D> first;
    io::MemInputStream in(data, u32(size));
    if (!first.desc->load_from_stream(&in))
        return;
    io::MemOutputStream out;
    if (!da::TypeOf<D>::get().write_text(first.desc, &out))
        return;
    AnimationDescMade<D> back;
    io::MemInputStream again(out.data(), u32(out.size()));
    if (!back.desc->load_from_stream(&again) || !same(*first.desc, *back.desc))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    core::Core::register_enums();
    animation_desc_round_trip<game::XformAnimationPart::Desc>(data, size, [](const auto& a, const auto& b) {
        return a.rc_name == b.rc_name && a.looped == b.looped && a.initial_state.play == b.initial_state.play;
    });
    animation_desc_round_trip<game::AnimationPart::Desc>(data, size, [](const auto& a, const auto& b) {
        if (a.target.count() > 16 || a.target.count() != b.target.count())
            return false;
        for (u32 i = 0; i < a.target.count(); ++i)
            if (!(a.target[i].id == b.target[i].id))
                return false;
        return a.rc_name == b.rc_name && a.initial_state.play == b.initial_state.play;
    });
    animation_desc_round_trip<game::SkeletalTrackerPart::Desc>(data, size, [](const auto& a, const auto& b) {
        return a.axis.value() == b.axis.value() && a.target == b.target && a.bone_name == b.bone_name;
    });
    return 0;
}
