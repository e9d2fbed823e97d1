// The visible list: one entry per node that passed a scene's culling, sorted for drawing.
//
// Contract: entries hold the node, the view-space depth of its world position and its stored
// render order. sort orders them in place (quicksort, Hoare partition around the middle entry):
// higher stored orders first, compared unsigned, and within one order the farther entry first;
// entries equal in both end in no particular order. The list the visual world's collects share
// is made on first use and kept until exit; it is emptied, never freed, between collects.
// Long lists are ordered by the bytes of their keys through a scratch block the list keeps (grown
// in steps, never freed): when no two entries share a key, that is the one order the quicksort
// can give; when some do, the quicksort runs on the list as it was, so equal entries end where
// it puts them, and the next few sorts of that list go to the quicksort at once. A list of those
// lengths whose entries are, bit for bit, those of one of the last few lists sorted gets that
// sort's result again, copied (the collects of a frame and the frames of a scene at rest sort
// the same lists). Main thread only.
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
    // Lists from this many entries on are ordered by their key bytes.
    static constexpr u32 DigitSortMin = 192;
    static constexpr u32 ScratchGrowthStep = 1024;
    // Sorts that go straight to the quicksort after one that met equal keys.
    static constexpr u32 QuicksortRunAfterTies = 8;
    // How many sorts are remembered, and up to how many entries.
    static constexpr u32 RememberedSorts = 4;
    static constexpr u32 RememberMax = 8192;

    static void sort(VisualList& list);
    void sort() { sort(*this); }

    // The list every collect fills.
    static VisualList& shared();

private:
    // Orders the list by key bytes; false (the list untouched) when two entries share a key or
    // the scratch block cannot grow.
    bool sort_by_key_bytes();
    // The quicksort's order, on keys made once (in the scratch block).
    void quicksort();
    // The scratch block grown to at least this many entries; false when it cannot grow.
    bool scratch_room(u32 entries);
    // The sort by length as before the remembered results.
    void sort_entries();
    // The result of a remembered sort of these very entries copied in; false when there is none.
    bool recall();

    // A sort's entries as given and as sorted.
    struct Remembered {
        Array<VisualEntry> given;
        Array<VisualEntry> sorted;
    };

    Array<VisualEntry> _scratch;
    u32 _quicksort_run = 0;
    Remembered _remembered[RememberedSorts];
    u32 _next_remembered = 0;
};

} // namespace tarnel::viz3
