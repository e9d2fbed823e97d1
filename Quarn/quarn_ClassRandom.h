// quarn::ClassRandom: a class-wide random generator (one per behaviour class, part class or rule,
// not one per object) that the mission start can put back to its first draw.
//
// Contract: a ClassRandom is a Random that enters one registry when it is constructed (the
// function-local statics that hold them construct at their first use) and leaves it when it is
// destroyed. reset_all puts every registered generator back to unseeded, so its next draw seeds
// with Random's fixed default as in a fresh process: two runs started the same way draw the same
// numbers. The registry holds at most MaxGenerators; one more is refused with an assertion and
// simply never reset. Main thread only, as Random is.
#pragma once
#include "Core/base/Types.h"
#include "Core/math/Random.h"

namespace tarnel::quarn {

class ClassRandom : public Random {
public:
    static constexpr u32 MaxGenerators = 32;

    ClassRandom();
    ~ClassRandom();
    ClassRandom(const ClassRandom&) = delete;
    ClassRandom& operator=(const ClassRandom&) = delete;

    // Every registered generator back to unseeded.
    static void reset_all();
    // The registered generators (for tests and the developer's views).
    static u32 count();
    static ClassRandom* at(u32 index);
};

// The class-wide generator number Index of Owner, made at its first use: a class's accessors
// return these rather than each holding a static of its own.
template <typename Owner, u32 Index = 0>
Random& class_random()
{
    static ClassRandom generator;
    return generator;
}

} // namespace tarnel::quarn
