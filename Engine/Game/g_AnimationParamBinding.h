// The protocol through which an Animation part drives float parameters of other parts of its
// entity: the parameter records a target offers, and the three queries that bind them.
//
// Contract: a target answers "GetAnimationParamBindingCount" with the number of its records (as
// the query's integer answer), "GetAnimationParamBindings" by writing that many records into the
// array the event's user-data property "binding" points at (nothing without it), and
// "SetAnimationData" by taking the event's user-data property "data" as the address of its
// parameter block, laid out by the records' offsets. Null or a missing "data" means the block is
// gone: the target stops reading at once and keeps the values it last applied. The block
// belongs to the Animation part, which sends "SetAnimationData" with null to every target it
// bound before it goes away. Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Engine/Game/g_PropSet.h"

#include <cstdint>

namespace tarnel::game {

struct AnimationParamBinding {
    const char* name; // parameter name
    u32 offset;       // index of the first float in the target's block
    u32 count;        // number of float components (at most 4)
    f32 defaults[4];  // initial values; only the first count mean anything
};

inline const ShortName& QueryBindingCountName()
{
    static const ShortName name("GetAnimationParamBindingCount");
    return name;
}
inline const ShortName& QueryBindingsName()
{
    static const ShortName name("GetAnimationParamBindings");
    return name;
}
inline const ShortName& QueryAnimationDataName()
{
    static const ShortName name("SetAnimationData");
    return name;
}
// The user-data properties of the two queries that carry a pointer.
inline u32 BindingPropId()
{
    static const u32 id = ShortName("binding").id();
    return id;
}
inline u32 AnimationDataPropId()
{
    static const u32 id = ShortName("data").id();
    return id;
}

// A query's integer answer in the pointer a part class answers, and back.
inline void* QueryIntAnswer(u32 value)
{
    return reinterpret_cast<void*>(uintptr_t(value));
}
inline u32 QueryIntValue(const void* answer)
{
    return u32(reinterpret_cast<uintptr_t>(answer));
}

} // namespace tarnel::game
