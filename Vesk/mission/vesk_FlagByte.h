// vesk::FlagByte: a byte of named single-bit flags, the form of the mission stage's and its parts'
// flag words (the run's flags, the rules', the boss fight's, the overlay's menu).
#pragma once
#include "Core/base/Types.h"

namespace tarnel::vesk {

// A byte of named single-bit flags: Flag is a scoped enumeration whose enumerators are its bits
// (with an operator| for masks of several). bits is the raw byte that tests read.
template <typename Flag>
struct FlagByte {
    u8 bits = 0;

    // Any of the flags of mask set.
    bool any(Flag mask) const { return (bits & u8(mask)) != 0; }
    // Every flag of mask set.
    bool all(Flag mask) const { return (bits & u8(mask)) == u8(mask); }
    void set(Flag mask) { bits = u8(bits | u8(mask)); }
    void clear(Flag mask) { bits = u8(bits & ~u8(mask)); }
    void assign(Flag mask, bool on) { on ? set(mask) : clear(mask); }
    void reset() { bits = 0; }
};

} // namespace tarnel::vesk
