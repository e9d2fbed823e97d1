// tcconv: reads a configuration document in any format the configuration front knows (text,
// binary, JSON, XML) and writes it as text configuration (.tc) or, for an output name ending in
// ".tcb", as binary configuration.
//
//   tcconv <input> [<output>]     output "-" or none: the text goes to standard output
//   tcconv --help | -h
//
// Exit codes: 0 done; 1 the input could not be read, the tree holds something the output format
// cannot carry, or the output could not be written (the reason on standard error); 2 a usage
// error.
#include "Core/base/Date.h"
#include "Core/base/StringUtil.h"
#include "Core/base/Timespan.h"
#include "Core/base/Utf.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "tools/ToolSupport.h"

#if __has_include("Core/da/da_Writer_TCB.h")
#include "Core/da/da_Writer_TCB.h"
#define TCCONV_HAS_TCB_WRITER 1
#endif

#include <cstdio>
#include <cstring>
#include <string>

using namespace tarnel;

namespace {

// The text form of a tree, refusing what the reader would read back differently.
class TcWriter {
public:
    bool write(const da::Tree& tree, std::string& out)
    {
        const da::Node* root = tree.root();
        return root == nullptr || write_body(root, 0, out);
    }
    std::string problem;

private:
    bool refuse(const std::string& what)
    {
        problem = what;
        return false;
    }

    // Names end at blanks, '{', '=' and '}', and may not open a comment or a directive.
    bool name_ok(const char* name, bool node)
    {
        const size_t n = std::strlen(name);
        if (n > 63)
            return refuse(std::string("name longer than 63 characters: ") + name);
        if (n > 0 && (name[0] == '#' || name[0] == ';'))
            return refuse(std::string("name starting with '#' or ';': ") + name);
        for (size_t i = 0; i < n; ++i) {
            const char c = name[i];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '{' || c == '}' || c == '=')
                return refuse(std::string("name holding a blank, '{', '}' or '=': ") + name);
            if ((c == '/' || c == '*') && i + 1 < n && (name[i + 1] == '/' || name[i + 1] == '*'))
                return refuse(std::string("name holding a comment mark: ") + name);
        }
        (void)node;
        return true;
    }

    // Text inside double quotes: no "*/", no reference, no closing backslash.
    bool quotable(const char* text, const char* name)
    {
        if (std::strstr(text, "*/") || std::strstr(text, "$("))
            return refuse(std::string("text of ") + name + " holds \"*/\" or \"$(\"");
        const size_t n = std::strlen(text);
        if (n > 0 && text[n - 1] == '\\')
            return refuse(std::string("text of ") + name + " ends in a backslash");
        return true;
    }

    static void indent(u32 depth, std::string& out) { out.append(size_t(depth) * 4, ' '); }

    bool write_body(const da::Node* node, u32 depth, std::string& out)
    {
        for (u32 i = 0; i < node->attribute_count(); ++i) {
            indent(depth, out);
            if (!write_attribute(*node->attribute(i), out))
                return false;
        }
        for (u32 i = 0; i < node->child_count(); ++i) {
            const da::Node* child = node->child(i);
            if (!name_ok(child->name(), true))
                return false;
            indent(depth, out);
            out += child->name();
            out += " {\n";
            if (!write_body(child, depth + 1, out))
                return false;
            indent(depth, out);
            out += "}\n";
        }
        return true;
    }

    bool write_attribute(const da::Attribute& a, std::string& out)
    {
        const char* name = a.name_text();
        if (!name_ok(name, false))
            return false;
        const size_t n = std::strlen(name);
        // A name that looks typed gets its type written, so that the suffix stays in the name.
        const bool looks_typed = n >= 3 && name[n - 2] == ':';
        char buf[4200];
        switch (a.type()) {
        case da::typeNumber: {
            std::snprintf(buf, sizeof(buf), "%.9g", double(a.value.number));
            bool plain = true;
            for (const char* p = buf; *p; ++p)
                plain = plain && (core::is_digit(*p) || *p == '-' || *p == '.');
            // Exponents, signs and the infinities are not plain characters: those go quoted.
            out += name;
            out += plain ? (looks_typed ? ":n = " : " = ") : ":n = \"";
            out += buf;
            if (!plain)
                out += '"';
            break;
        }
        case da::typeBool:
            out += name;
            out += looks_typed ? ":b = " : " = ";
            out += a.value.flag ? "true" : "false";
            break;
        case da::typeString: {
            const char* text = a.value.text ? a.value.text : "";
            if (!quotable(text, name))
                return false;
            if (std::strlen(text) * 2 + 2 > sizeof(buf))
                return refuse(std::string("text of ") + name + " too long");
            core::StringUtil::escape_quoted(text, sizeof(buf), buf);
            out += name;
            out += ":s = \"";
            out += buf;
            out += '"';
            break;
        }
        case da::typeColor:
            std::snprintf(buf, sizeof(buf), "#%02X%02X%02X%02X", a.value.color & 0xFF, (a.value.color >> 8) & 0xFF,
                          (a.value.color >> 16) & 0xFF, a.value.color >> 24);
            out += name;
            out += ":c = ";
            out += buf;
            break;
        case da::typeUTF16String: {
            core::utf16_to_utf8(a.value.wide, sizeof(buf), buf);
            if (std::strchr(buf, '"') || !quotable(buf, name) || std::strchr(buf, '\\'))
                return refuse(std::string("wide text of ") + name + " holds a quote, a backslash, \"*/\" or \"$(\"");
            out += name;
            out += ":w = \"";
            out += buf;
            out += '"';
            break;
        }
        case da::typeDate: {
            da::Date d(a.value.time);
            d.to_string(buf, sizeof(buf));
            out += name;
            out += ":d = \"";
            out += buf;
            out += '"';
            break;
        }
        case da::typeTimespan: {
            da::Timespan t(i64(a.value.time));
            t.format(buf, sizeof(buf));
            buf[std::strcspn(buf, "\r\n")] = 0;
            out += name;
            out += ":t = \"";
            out += buf;
            out += '"';
            break;
        }
        case da::typeBinaryFloat: {
            u32 bits;
            std::memcpy(&bits, &a.value.number, 4);
            std::snprintf(buf, sizeof(buf), "0x%08X", bits);
            out += name;
            out += ":f = ";
            out += buf;
            break;
        }
        default:
            // An attribute without a value reads back as the empty text.
            out += name;
            out += ":s = \"\"";
            break;
        }
        out += '\n';
        return true;
    }
};

bool ends_with(const char* text, const char* tail)
{
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

bool write_bytes(const char* path, const void* data, size_t size)
{
    const bool to_stdout = path == nullptr || std::strcmp(path, "-") == 0;
    std::FILE* f = to_stdout ? stdout : std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return (to_stdout ? std::fflush(f) == 0 : std::fclose(f) == 0) && ok;
}

constexpr const char* kUsage = "usage: tcconv <input> [<output>.tc|<output>.tcb|-]\n";

int convert(int argc, char** argv)
{
    if (tool::wants_help(argc, argv))
        return tool::usage(kUsage, true);
    if (argc < 2 || argc > 3 || argv[1][0] == 0 || (argv[1][0] == '-' && argv[1][1] != 0))
        return tool::usage(kUsage, false);
    const char* input = argv[1];
    const char* output = argc == 3 ? argv[2] : nullptr;

    da::Tree tree;
    da::DataParser front;
    if (!front.parse_file(input, tree)) {
        const char* message = front.error_text().c_str();
        std::fprintf(stderr, "%s", message[0] ? message : "tcconv: the document could not be read\n");
        return tool::ExitBadData;
    }

    if (output && ends_with(output, ".tcb")) {
#ifdef TCCONV_HAS_TCB_WRITER
        io::MemOutputStream out;
        if (!da::WriterTCB::write(tree, &out, 0)) {
            std::fprintf(stderr, "tcconv: the tree cannot be written as binary configuration\n");
            return tool::ExitBadData;
        }
        if (!write_bytes(output, out.data(), out.size())) {
            std::fprintf(stderr, "tcconv: cannot write %s\n", output);
            return tool::ExitBadData;
        }
        return 0;
#else
        std::fprintf(stderr, "tcconv: no binary configuration writer in this build\n");
        return tool::ExitBadData;
#endif
    }

    TcWriter writer;
    std::string text;
    if (!writer.write(tree, text)) {
        std::fprintf(stderr, "tcconv: %s\n", writer.problem.c_str());
        return tool::ExitBadData;
    }
    if (!write_bytes(output, text.data(), text.size())) {
        std::fprintf(stderr, "tcconv: cannot write %s\n", output ? output : "standard output");
        return tool::ExitBadData;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return tool::guarded_main("tcconv", [&] { return convert(argc, argv); });
}
