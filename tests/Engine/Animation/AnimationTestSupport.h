// Shared by the animation tests: a recorded log with assertions, configuration text parsed into a
// tree, channel chunks built byte by byte, and channels made from key lists.
#pragma once
#include "Core/RecordedLog.h"
#include "Core/io_TestSupport.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Animation/ani_Channel.h"

#include <cstring>
#include <string>
#include <vector>

namespace tarnel::test {

using ani2::Channel;
using Key = Channel::Key;

// A configuration tree from text; the first child of the root is the node tests read.
struct TextTree {
    explicit TextTree(const std::string& text)
    {
        io::MemInputStream in(text.data(), u32(text.size()));
        da::DataParser parser;
        ok = parser.parse_stream(&in, "test", tree, da::DataParser::FormatText);
    }
    const da::Node* first() const { return tree.root() ? tree.root()->child(0) : nullptr; }
    da::Tree tree;
    bool ok = false;
};

inline Key make_key(u32 type, f32 time, f32 a = 0, f32 b = 0, f32 c = 0, f32 d = 0)
{
    Key k;
    k.type = type;
    k.time = time;
    k.v[0] = a, k.v[1] = b, k.v[2] = c, k.v[3] = d;
    return k;
}

inline void put_u32(std::string& s, u32 v)
{
    s.append(reinterpret_cast<const char*>(&v), 4);
}
inline void put_u16(std::string& s, u16 v)
{
    s.append(reinterpret_cast<const char*>(&v), 2);
}

// An "A2CH" chunk as bytes, with every header field given.
inline std::string channel_chunk(u32 dtype, const std::vector<Key>& keys, u16 pre = 1, u16 post = 1, u32 stride = 24,
                                 i64 size = -1, u32 interp = 1)
{
    std::string s = "A2CH";
    put_u32(s, dtype);
    put_u32(s, interp);
    put_u16(s, pre);
    put_u16(s, post);
    put_u32(s, stride);
    put_u32(s, size < 0 ? u32(keys.size() * 24) : u32(size));
    for (const Key& k : keys)
        s.append(reinterpret_cast<const char*>(&k), sizeof(Key));
    return s;
}

// Reads a channel from chunk bytes.
inline bool read_channel(const std::string& bytes, Channel* c)
{
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    return c->read(&in);
}

inline std::string stream_bytes(const io::MemOutputStream& out)
{
    return out.size() ? std::string(reinterpret_cast<const char*>(out.data()), out.size()) : std::string();
}

// A float1 linear channel through (time, value) pairs.
inline void linear_channel(Channel* c, const std::vector<std::pair<f32, f32>>& keys)
{
    c->reset(Channel::dataFloat1, Channel::interpLinear);
    for (const auto& k : keys)
        c->add_key(k.first, k.second);
}

} // namespace tarnel::test
