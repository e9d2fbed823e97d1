// The XML configuration reader over any bytes.
#include "Core/da_Parser_XML.h"
#include "Core/da_Tree.h"
#include "Core/io_MemStream.h"
#include "fuzz/FuzzSupport.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    io::MemInputStream in(data, u32(size));
    da::Tree tree;
    da::ErrorText error;
    da::ParserXML parser(&error);
    // Nothing is checked after the parse: a text the reader turns down is a normal outcome, and a
    // crash is the finding.
    parser.parse(&in, "fuzz", tree);
    return 0;
}
