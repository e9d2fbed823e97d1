// The animation data that fuzz_make_seeds writes as seeds of the animation fuzz targets (and the
// animation tests read back): channels of every data type, a set of them, and a two-node clip of
// either layout.
#pragma once
#include "Engine/Animation/ani_ChannelSet.h"
#include "Engine/Animation/ani_Clip.h"

namespace tarnel::fuzz {

struct AnimationSeeds {
    static constexpr u32 ChannelCount = 4;

    AnimationSeeds()
    {
        using ani2::Channel;
        f1.reset(Channel::dataFloat1, Channel::interpLinear);
        f1.add_key(0, 0, 1, 0, 0);
        f1.add_key(1, 10);
        f1.add_key(2, 5, 0.5f, 0.5f, 0.5f);
        f3.reset(Channel::dataFloat3, Channel::interpLinear);
        f3.add_key(0, Vector3(1, 2, 3));
        f3.add_key(1, Vector3(4, 5, 6));
        f4.reset(Channel::dataFloat4, Channel::interpSpherical);
        f4.add_slerp_key(0, Quaternion());
        f4.add_slerp_key(1, Quaternion(0, 1, 0, 0));
        i1.reset(Channel::dataInt1, Channel::interpStep);
        i1.add_step_key(0, 1);
        i1.add_step_key(0.5f, 2);
    }
    AnimationSeeds(const AnimationSeeds&) = delete;
    AnimationSeeds& operator=(const AnimationSeeds&) = delete;

    // Every channel under its name (the sources point into this object).
    ani2::ChannelSetSource euler() const { return ani2::ChannelSetSource{ChannelCount, names, all}; }

    // A clip of layout 1 (the euler set on its root) or 2 (position and rotation); the second
    // node has no channels.
    ani2::ClipSource clip(u32 layout)
    {
        nodes[0] = layout == 1 ? euler() : ani2::ChannelSetSource{2, quat_names, quat};
        nodes[1] = ani2::ChannelSetSource{};
        ani2::ClipSource c;
        c.layout = layout;
        c.node_count = 2;
        c.node_names = node_names;
        c.nodes = nodes;
        c.motive_node = 0;
        return c;
    }

    ani2::Channel f1, f3, f4, i1;
    const ani2::Channel* all[ChannelCount] = {&f1, &f3, &f4, &i1};
    const char* names[ChannelCount] = {"tx", "pos", "rot", "frame"};
    const ani2::Channel* quat[2] = {&f3, &f4};
    const char* quat_names[2] = {"pos", "rot"};
    const char* node_names[2] = {"root", "tip"};
    ani2::ChannelSetSource nodes[2];
};

} // namespace tarnel::fuzz
