// game::part_field: a member of a live part's record read by the part's handle, or a fallback when
// the handle names none; the one form of the part classes' getters by handle. The member is a
// field, a const member function without arguments, or (part_desc_field) a field of the
// description the record points to.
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

// The same through a const member function of the record.
template <class PartClass, class Record, class Result, class Value>
Value part_field(Handle part, Result (Record::*read)() const, Value fallback)
{
    const Record* p = PartClass::resolve(part);
    return p != nullptr ? Value((p->*read)()) : fallback;
}

// A member of the record's description (desc names the record's pointer to it); the fallback also
// when the record has none.
template <class PartClass, class Record, class Desc, class Member, class Value>
Value part_desc_field(Handle part, const Desc* Record::*desc, Member Desc::*member, Value fallback)
{
    const Desc* d = part_field<PartClass>(part, desc, static_cast<const Desc*>(nullptr));
    return d != nullptr ? Value(d->*member) : fallback;
}

} // namespace tarnel::game
