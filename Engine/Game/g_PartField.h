// game::part_field: a member of a live part's record read by the part's handle, or a fallback when
// the handle names none; the one form of the part classes' getters by handle.
#pragma once
#include "Engine/Game/g_Handle.h"

namespace tarnel::game {

// PartClass is the part's class (its resolve answers the record, null for a handle that does not
// resolve); the member is read and converted to the fallback's type.
template <class PartClass, class Record, class Member, class Value>
Value part_field(Handle part, Member Record::*member, Value fallback)
{
    const Record* p = PartClass::resolve(part);
    return p != nullptr ? Value(p->*member) : fallback;
}

} // namespace tarnel::game
