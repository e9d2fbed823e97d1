// The dynamic music definition (block "DynMusic", read from "config/music.tc"): up to 8 groups,
// each the music of one situation of the game known by its semantic ("menu", "main", ...) with
// its fade-in and fade-out times, and up to 32 fragments a group, each a music stream file with
// its play time and the cross-fade into the next fragment.
//
// Contract: plain reflected records, one member list each (in the .cpp); the arrays are known by
// their element types' names, "group" and "fragment" (matched in full and with case). Reading
// replaces each array's count: every element taken is first given its declared defaults (a group
// 0.25 and 0.25 without fragments, a fragment 4 and 0.05), further blocks past the capacity are
// ignored with a warning. The definition checks no value: durations, files and semantics are
// stored as read. A definition is large (about 68 KB): keep it off the stack. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::quarn {

struct DynMusicDef : da::Serializable<DynMusicDef> {
    static constexpr u32 MaxGroups = 8;
    static constexpr u32 MaxFragments = 32;

    struct Fragment : da::Serializable<Fragment> {
        TARNEL_REFLECT(Fragment, "fragment", "fragment");
        CharBuffer<256> file;
        f32 duration;
        f32 blend_duration;
    };
    struct Group : da::Serializable<Group> {
        TARNEL_REFLECT(Group, "group", "group");
        ShortName semantic;
        f32 blendin_duration;
        f32 blendout_duration;
        CArray<Fragment, MaxFragments> fragments;
    };

    TARNEL_REFLECT(DynMusicDef, "DynMusic", "DynMusic");
    CArray<Group, MaxGroups> groups;

    // The definition from the first root block "DynMusic" of a configuration file; false (with a
    // warning on "DynMusic" naming the file) when there is none, the definition then unchanged.
    bool load_file(const char* path) { return load_from_file(path); }
    // The definition from a "DynMusic" node; false for a null node.
    bool load_node(const da::Node* node) { return read_from_node(node); }

    // The create functions of the three records, the definition first.
    static void register_types();
};

} // namespace tarnel::quarn
