// The visible list: one entry per node that passed a scene's culling, sorted for drawing.
//
// Contract: entries hold the node, the view-space depth of its world position and its stored
// render order. sort orders them in place (quicksort, Hoare partition around the middle entry):
// higher stored orders first, compared unsigned, and within one order the farther entry first;
// entries equal in both end in no particular order. The list the visual world's collects share
// is made on first use and kept until exit; it is emptied, never freed, between collects.
// Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"

namespace tarnel::viz3 {

class Node3D;

struct VisualEntry {
    Node3D* node = nullptr;
    float depth = 0.0f;
    u32 order = 0;
};

class VisualList : public Array<VisualEntry> {
public:
    static constexpr u32 GrowthStep = 8;

    // True when a is drawn before b.
    static bool before(const VisualEntry& a, const VisualEntry& b)
    {
        return a.order > b.order || (a.order == b.order && a.depth > b.depth);
    }
    static void sort(VisualList& list);
    void sort() { sort(*this); }

    // The list every collect fills.
    static VisualList& shared();
};

} // namespace tarnel::viz3
