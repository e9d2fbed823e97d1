// The configuration front over any bytes (format detection, then the reader it picks), and the
// text writer's promise: a tree it writes reads back as the same tree.
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Writer_TC.h"
#include "Core/io/io_MemStream.h"
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

using namespace tarnel;

namespace {

// Compares two trees node by node, with a as the tree that was written and b as the one read back.
// The arguments can't be swapped: an attribute of type none in a must be a string in b, not the
// reverse. Equal counts are settled first, so one index is valid in both nodes. Attributes and
// children are matched by position, so a changed order counts as a difference.
bool same(const da::Node* a, const da::Node* b)
{
    if (std::strcmp(a->name(), b->name()) != 0 || a->attribute_count() != b->attribute_count() ||
        a->child_count() != b->child_count())
        return false;
    for (u32 i = 0; i < a->attribute_count(); ++i) {
        const da::Attribute* x = a->attribute(i);
        const da::Attribute* y = b->attribute(i);
        if (std::strcmp(x->name_text(), y->name_text()) != 0)
            return false;
        // An attribute without a value is written as the empty text.
        const u32 tx = x->type() == da::typeNone ? u32(da::typeString) : x->type();
        if (tx != y->type())
            return false;
        // Both sides now have the same type, except that a none in a faces a string in b.
        switch (x->type()) {
        case da::typeNone:
            if (std::strcmp(y->value.text, "") != 0)
                return false;
            break;
        case da::typeNumber:
        case da::typeBinaryFloat:
        case da::typeColor:
            // The four bytes are compared, not the numbers: as floats, a NaN would differ from
            // itself and 0.0 would equal -0.0.
            if (std::memcmp(&x->value.number, &y->value.number, 4) != 0)
                return false;
            break;
        case da::typeBool:
            if ((x->value.flag != 0) != (y->value.flag != 0))
                return false;
            break;
        case da::typeString:
            if (std::strcmp(x->value.text, y->value.text) != 0)
                return false;
            break;
        case da::typeUTF16String:
            if (std::u16string(x->value.wide) != std::u16string(y->value.wide))
                return false;
            break;
        default:
            if (x->value.time != y->value.time)
                return false;
            break;
        }
    }
    for (u32 i = 0; i < a->child_count(); ++i)
        if (!same(a->child(i), b->child(i)))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    io::MemInputStream in(data, u32(size));
    da::Tree tree;
    da::DataParser front;
    // Input that doesn't parse, or gives no root, is an ordinary result and ends the run quietly.
    if (!front.parse_stream(&in, "fuzz", tree, da::DataParser::FormatDetect) || tree.root() == nullptr)
        return 0;
    io::MemOutputStream text;
    if (!da::WriterTC::write(tree, &text, nullptr) || text.size() == 0)
        return 0;
    io::MemInputStream again(text.data(), text.size());
    da::Tree back;
    da::DataParser reader;
    // The format is detected again, so the written text must also be recognised by the front. The
    // root is tested before same(), which dereferences both nodes.
    if (!reader.parse_stream(&again, "written", back, da::DataParser::FormatDetect) || back.root() == nullptr ||
        !same(tree.root(), back.root())) {
        // The precision limits the print to the stream's size, so the text needs no terminator.
        std::fprintf(stderr, "the text writer's output does not read back as the same tree:\n%.*s\n", int(text.size()),
                     reinterpret_cast<const char*>(text.data()));
        std::abort();
    }
    return 0;
}
