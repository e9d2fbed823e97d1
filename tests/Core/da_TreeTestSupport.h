// Shared by the configuration tree tests: a compact text form of a tree and a parse helper.
#pragma once
#include "Core/base/Utf.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Parser_TC.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"

#include <cstdio>
#include <string>

namespace tarnel::test {

// One attribute as type letter and value: n5, b1, s"text", c800000FF, w"text", d123, t45, f3F800000.
inline std::string describe(const da::Attribute& a)
{
    char buf[64];
    switch (a.type()) {
    case da::typeNumber: std::snprintf(buf, sizeof(buf), "n%g", double(a.value.number)); return buf;
    case da::typeBool: return a.value.flag ? "b1" : "b0";
    case da::typeString: return std::string("s\"") + (a.value.text ? a.value.text : "(null)") + "\"";
    case da::typeColor: std::snprintf(buf, sizeof(buf), "c%08X", a.value.color); return buf;
    case da::typeUTF16String: {
        char utf8[1024];
        core::utf16_to_utf8(a.value.wide, sizeof(utf8), utf8);
        return std::string("w\"") + utf8 + "\"";
    }
    case da::typeDate:
    case da::typeTimespan:
        std::snprintf(buf, sizeof(buf), "%c%llu", a.type() == da::typeDate ? 'd' : 't',
                      (unsigned long long)a.value.time);
        return buf;
    case da::typeBinaryFloat: {
        u32 bits;
        std::memcpy(&bits, &a.value.number, 4);
        std::snprintf(buf, sizeof(buf), "f%08X", bits);
        return buf;
    }
    default: return "?";
    }
}

// The node's attributes as "name=value;" and its children as "name{...}", in order.
inline std::string dump(const da::Node* node)
{
    std::string out;
    for (u32 i = 0; i < node->attribute_count(); ++i) {
        const da::Attribute* a = node->attribute(i);
        out += std::string(a->name_text()) + "=" + describe(*a) + ";";
    }
    for (u32 i = 0; i < node->child_count(); ++i)
        out += std::string(node->child(i)->name()) + "{" + dump(node->child(i)) + "}";
    return out;
}

inline std::string dump(const da::Tree& tree)
{
    return tree.root() ? dump(tree.root()) : "(empty)";
}

// Parses text (as "stream") with the text reader; the result and the front's message.
struct TcResult {
    bool ok = false;
    std::string error;
};

inline TcResult parse_tc(const std::string& text, da::Tree& tree)
{
    da::ErrorText error;
    io::MemInputStream in(text.data(), u32(text.size()));
    da::ParserTC parser(&error);
    TcResult r;
    r.ok = parser.parse(&in, "stream", tree);
    r.error = error.c_str();
    return r;
}

} // namespace tarnel::test
