#include "Core/da/da_Writer_TC.h"

#include "Core/base/Date.h"
#include "Core/base/StringUtil.h"
#include "Core/base/Timespan.h"
#include "Core/base/Utf.h"
#include "Core/da/da_Parser_TC.h"
#include "Core/da/da_Tree.h"
#include "Core/base/Stream.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace tarnel::da {

namespace {

constexpr u32 TcwMaxName = ParserTC::NameCapacity - 1;
// The reader's value buffer holds the quotes and the text between them.
constexpr size_t TcwMaxValue = ParserTC::ValueCapacity - 1;

class TcTextWriter {
public:
    explicit TcTextWriter(ErrorText* problem) : _problem(problem) {}

    bool write(const Tree& tree, std::string& out)
    {
        const Node* root = tree.root();
        if (root != nullptr && !write_body(root, 0, out))
            return false;
        // The format detection looks at the first bytes past any blanks (an unnamed block is
        // written " {"): a name must not pass for another format, so a comment line comes first.
        const size_t first = out.find_first_not_of(" \t\r\n");
        if (first != std::string::npos && (out[first] == '[' || out[first] == '{' || out.compare(first, 2, "<?") == 0 ||
                                           out.compare(0, 4, "TCB3") == 0))
            out.insert(0, "// text configuration\n");
        return true;
    }

private:
    bool refuse(const char* what, const char* name)
    {
        if (_problem != nullptr)
            _problem->format("%s: %s", what, name);
        return false;
    }

    // Names end at blanks, '{', '=' and '}', and may not open a comment or a directive.
    bool name_ok(const char* name)
    {
        const size_t n = std::strlen(name);
        if (n > TcwMaxName)
            return refuse("name longer than 63 characters", name);
        if (n > 0 && (name[0] == '#' || name[0] == ';'))
            return refuse("name starting with '#' or ';'", name);
        for (size_t i = 0; i < n; ++i) {
            const char c = name[i];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '{' || c == '}' || c == '=')
                return refuse("name holding a blank, '{', '}' or '='", name);
            if ((c == '/' || c == '*') && i + 1 < n && (name[i + 1] == '/' || name[i + 1] == '*'))
                return refuse("name holding a comment mark", name);
        }
        return true;
    }

    // The text between the quotes of a ":s" value, which the reader unescapes back to text.
    bool quoted_text(const char* text, const char* name, std::string& out)
    {
        if (std::strstr(text, "*/") || std::strstr(text, "$("))
            return refuse("text holding \"*/\" or \"$(\"", name);
        // The reader ends a value at a quote right behind the opening one, escaped or not.
        if (text[0] == '"')
            return refuse("text starting with a quote", name);
        std::string q;
        for (const char* p = text; *p; ++p) {
            if (p[0] == '\\' && (p[1] == 'n' || p[1] == 0))
                return refuse("text holding a backslash before 'n' or at its end", name);
            if (p[0] == '\r') {
                // "\n" reads as a carriage return and a line feed; a lone carriage return has no form.
                if (p[1] != '\n')
                    return refuse("text holding a carriage return without a line feed", name);
                q += "\\n";
                ++p;
            } else if (p[0] == '"') {
                q += "\\\"";
            } else {
                q += p[0]; // a line feed stays as it is, and the reader keeps it
            }
        }
        if (q.size() + 2 > TcwMaxValue)
            return refuse("text longer than the reader takes", name);
        out += '"';
        out += q;
        out += '"';
        return true;
    }

    bool write_body(const Node* node, u32 depth, std::string& out)
    {
        for (u32 i = 0; i < node->attribute_count(); ++i) {
            out.append(size_t(depth) * 4, ' ');
            if (!write_attribute(*node->attribute(i), out))
                return false;
        }
        for (u32 i = 0; i < node->child_count(); ++i) {
            const Node* child = node->child(i);
            if (!name_ok(child->name()))
                return false;
            if (depth + 1 > ParserTC::MaxBlockDepth)
                return refuse("blocks nested deeper than the reader takes", child->name());
            out.append(size_t(depth) * 4, ' ');
            out += child->name();
            out += " {\n";
            if (!write_body(child, depth + 1, out))
                return false;
            out.append(size_t(depth) * 4, ' ');
            out += "}\n";
        }
        return true;
    }

    bool write_attribute(const Attribute& a, std::string& out)
    {
        const char* name = a.name_text();
        if (!name_ok(name))
            return false;
        const size_t n = std::strlen(name);
        if (n == 0)
            return refuse("attribute without a name", "");
        // A name that looks typed gets its type written, so that the suffix stays in the name.
        const bool looks_typed = n >= 3 && name[n - 2] == ':';
        char buf[4200];
        out += name;
        switch (a.type()) {
        case typeNumber: {
            if (a.number_form == Attribute::NotANumber)
                return refuse("value that is no number", name);
            if (a.number_form == Attribute::NumberWhole) {
                // The integer as written, which a 32-bit member reads exactly.
                std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(a.whole));
            } else {
                // The shortest text that reads back as the same float ("0.1", "1e+20", "inf").
                const auto r = std::to_chars(buf, buf + sizeof(buf) - 1, a.value.number);
                *r.ptr = 0;
                const f32 back = f32(core::StringUtil::to_float(buf));
                if (std::isnan(a.value.number) || std::memcmp(&back, &a.value.number, 4) != 0)
                    return refuse("number whose text reads back as another", name);
            }
            bool plain = true;
            for (const char* p = buf; *p; ++p)
                plain = plain && (core::is_digit(*p) || *p == '-' || *p == '.');
            // An untyped value with an exponent or a word reads as a text: those are typed.
            out += plain && !looks_typed ? " = " : ":n = ";
            out += buf;
            break;
        }
        case typeBool:
            out += looks_typed ? ":b = " : " = ";
            out += a.value.flag ? "true" : "false";
            break;
        case typeString:
            out += ":s = ";
            if (!quoted_text(a.value.text ? a.value.text : "", name, out))
                return false;
            break;
        case typeColor:
            std::snprintf(buf, sizeof(buf), "#%02X%02X%02X%02X", a.value.color & 0xFF, (a.value.color >> 8) & 0xFF,
                          (a.value.color >> 16) & 0xFF, a.value.color >> 24);
            out += ":c = ";
            out += buf;
            break;
        case typeUTF16String: {
            const utf16_t* wide = a.value.wide ? a.value.wide : u"";
            u32 bytes = 0;
            core::Utf16Faults faults;
            const u32 units = core::utf16_to_utf8_checked(wide, sizeof(buf), buf, &bytes, &faults);
            if (std::strchr(buf, '"') || std::strchr(buf, '\\') || std::strchr(buf, '\r') || std::strstr(buf, "*/") ||
                std::strstr(buf, "$("))
                return refuse("wide text holding a quote, a backslash, a carriage return, \"*/\" or \"$(\"", name);
            // A lone surrogate has no UTF-8 form; a text cut by the buffer is not the tree's.
            if (faults.count > 0 || units != core::utf16_length(wide) || bytes + 2 > TcwMaxValue)
                return refuse("wide text that UTF-8 does not carry", name);
            out += ":w = \"";
            out += buf;
            out += '"';
            break;
        }
        case typeDate: {
            const Date d(a.value.time);
            const u32 length = d.to_string(buf, sizeof(buf));
            if (a.value.time % 1000 != 0)
                std::snprintf(buf + length, sizeof(buf) - length, ".%03u", u32(a.value.time % 1000));
            Date back(0);
            if (!back.parse(buf) || back.value() != a.value.time)
                return refuse("date beyond the calendar of the text form", name);
            out += ":d = \"";
            out += buf;
            out += '"';
            break;
        }
        case typeTimespan: {
            const Timespan t(i64(a.value.time));
            t.format(buf, sizeof(buf));
            buf[std::strcspn(buf, "\r\n")] = 0;
            const size_t length = std::strlen(buf);
            if (t.value() % 1000 != 0)
                std::snprintf(buf + length, sizeof(buf) - length, ".%03u", u32(t.value() % 1000));
            Timespan back;
            if (!back.parse(buf) || back.value() != t.value())
                return refuse("time span that the text form cannot carry", name);
            out += ":t = \"";
            out += buf;
            out += '"';
            break;
        }
        case typeBinaryFloat: {
            u32 bits;
            std::memcpy(&bits, &a.value.number, 4);
            std::snprintf(buf, sizeof(buf), "0x%08X", bits);
            out += ":f = ";
            out += buf;
            break;
        }
        default:
            // An attribute without a value reads back as the empty text.
            out += ":s = \"\"";
            break;
        }
        out += '\n';
        return true;
    }

    ErrorText* _problem;
};

} // namespace

bool WriterTC::write(const Tree& tree, io::OutputStream* out, ErrorText* problem)
{
    std::string text;
    TcTextWriter writer(problem);
    if (!writer.write(tree, text))
        return false;
    return out == nullptr || text.empty() || out->write(text.data(), u32(text.size())) == text.size();
}

} // namespace tarnel::da
