// Record writer of the class "Animation2" (skeletal clips).
//
// Source: a configuration file (text, binary, JSON or XML) with the root node "clip":
//   clip {
//       layout = "euler"               "euler" (channels tx ty tz, then three angles in
//                                      radians) or "quaternion" (a float3 and a float4 channel)
//       motive_node = "root"           optional: the node whose motion moves the object
//       motive_offset { x = 0  y = 0  z = 0 }   optional
//       node {
//           name = "root"
//           channel { ... }            the node's channels in the form of animation files:
//                                      name, data_type, interp_type and key children
//       }
//   }
// Nodes and channels keep their order.
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Animation/ani_Clip.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

namespace tarnel::pkg {

namespace {

const char* animw_text(const da::Node* node, const char* name)
{
    const da::Attribute* a = node->find_attribute(name);
    return a != nullptr && a->type() == da::typeString ? a->as_string() : nullptr;
}

struct AnimNode {
    const char* name = nullptr;
    std::vector<std::unique_ptr<ani2::Channel>> channels;
    std::vector<const char*> channel_names;
    std::vector<const ani2::Channel*> pointers;
};

bool animw_fail(const std::string& source, const char* what)
{
    std::fprintf(stderr, "pkg: \"%s\": %s\n", source.c_str(), what);
    return false;
}

} // namespace

bool build_animation2(const std::string& source, std::vector<u8>* payload)
{
    da::DataParser parser;
    da::Tree tree;
    if (!parser.parse_file(source.c_str(), tree))
        return animw_fail(source, parser.error_text().c_str());
    const da::Node* clip = tree.root() != nullptr ? tree.root()->find_child("clip") : nullptr;
    if (clip == nullptr)
        return animw_fail(source, "no \"clip\" root node");
    ani2::ClipSource out;
    const char* layout = animw_text(clip, "layout");
    if (layout != nullptr && strcasecmp(layout, "quaternion") == 0)
        out.layout = ani2::Clip::layoutQuaternion;
    else if (layout == nullptr || strcasecmp(layout, "euler") == 0)
        out.layout = ani2::Clip::layoutEuler;
    else
        return animw_fail(source, "layout is neither \"euler\" nor \"quaternion\"");

    std::vector<AnimNode> nodes;
    for (u32 i = 0; i < clip->child_count(); ++i) {
        const da::Node* n = clip->child(i);
        if (std::strcmp(n->name(), "node") != 0)
            continue;
        AnimNode node;
        node.name = animw_text(n, "name");
        if (node.name == nullptr)
            return animw_fail(source, "a node without \"name\"");
        for (u32 c = 0; c < n->child_count(); ++c) {
            const da::Node* cn = n->child(c);
            if (std::strcmp(cn->name(), "channel") != 0)
                continue;
            const char* channel_name = animw_text(cn, "name");
            node.channels.push_back(std::make_unique<ani2::Channel>());
            if (channel_name == nullptr || !node.channels.back()->parse(cn)) {
                std::fprintf(stderr, "pkg: \"%s\": channel [%u] of node \"%s\" does not read\n", source.c_str(), c,
                             node.name);
                return false;
            }
            node.channel_names.push_back(channel_name);
            node.pointers.push_back(node.channels.back().get());
        }
        nodes.push_back(std::move(node));
    }
    std::vector<const char*> names;
    std::vector<ani2::ChannelSetSource> sets;
    for (const AnimNode& n : nodes) {
        names.push_back(n.name);
        sets.push_back(ani2::ChannelSetSource{u32(n.pointers.size()), n.channel_names.data(), n.pointers.data()});
    }
    out.node_count = u32(nodes.size());
    out.node_names = names.data();
    out.nodes = sets.data();
    if (const char* motive = animw_text(clip, "motive_node")) {
        for (size_t i = 0; i < names.size() && out.motive_node < 0; ++i)
            if (std::strcmp(names[i], motive) == 0)
                out.motive_node = i32(i);
        if (out.motive_node < 0)
            return animw_fail(source, "the motive node is not one of the nodes");
    }
    da::Utility::get_vector3(clip, "motive_offset", &out.motive_offset);
    io::MemOutputStream bytes;
    if (!ani2::Clip::write_payload(&bytes, out))
        return animw_fail(source, "the clip cannot be written");
    payload->assign(bytes.data(), bytes.data() + bytes.size());
    return true;
}

} // namespace tarnel::pkg
