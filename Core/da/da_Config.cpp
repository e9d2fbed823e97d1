// The configuration front: opens the document, recognises its format and runs its reader.
#include "Core/da/da_Config.h"

#include "Core/base/Stream.h"
#include "Core/log/Log.h"
#include "Core/da/da_Parser_TC.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"

#if __has_include("Core/da/da_Parser_XML.h")
#include "Core/da/da_Parser_XML.h"
#define TARNEL_CONFIG_HAS_XML 1
#endif
#if __has_include("Core/da/da_Parser_TCB.h")
#include "Core/da/da_Parser_TCB.h"
#define TARNEL_CONFIG_HAS_TCB 1
#endif
#if __has_include("Core/da/da_Parser_JSON.h")
#include "Core/da/da_Parser_JSON.h"
#define TARNEL_CONFIG_HAS_JSON 1
#endif

namespace tarnel::da {

namespace {

// Channel name under which the front logs its own errors.
constexpr const char* kFrontChannel = "DataParser";

// Any non-zero flag picks slot 3, so the argument is a switch and not a slot number.
io::FileSystem* config_file_system(u8 archive)
{
    return io::FileSystem::get(archive ? 3 : 0);
}

// The reader lives for this one call and formats its messages straight into the caller's error
// text, so nothing has to be carried over when it is destroyed.
template <typename Reader>
bool config_run_reader(ErrorText& error, io::InputStream* in, const char* name, Tree& tree)
{
    Reader reader(&error);
    return reader.parse(in, name, tree);
}

// When all three optional readers are built nothing calls this function; the attribute keeps such
// a build free of an unused-function warning.
[[maybe_unused]] bool config_missing_reader(ErrorText& error, const char* format, const char* name)
{
    error.format("%s: no %s reader in this build\n", name, format);
    return false;
}

} // namespace

const char* foreign_byte_order_mark(io::InputStream* in)
{
    if (in == nullptr)
        return nullptr;
    // The position is kept so that the stream can be put back whatever was read.
    const u32 at = in->position();
    u8 b[4] = {};
    // The size is compared first because the subtraction is unsigned and would wrap at or past the
    // end. With 3 bytes left, 3 are asked for, and the four-byte tests below then cannot match.
    const u32 got = in->size() > at ? in->read(in->size() - at < 4 ? in->size() - at : 4, b) : 0;
    in->seek(at);
    // Must come before the UTF-16 test: FF FE 00 00 also begins with FF FE and would be named
    // UTF-16.
    if (got >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0)
        return "UTF-32 (little-endian)";
    if (got >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF)
        return "UTF-32 (big-endian)";
    if (got >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return "UTF-16 (little-endian)";
    if (got >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return "UTF-16 (big-endian)";
    return nullptr;
}

u32 DataParser::detect_format(io::InputStream* in)
{
    if (in == nullptr)
        return FormatText;
    // A byte-order mark and the blanks before the first mark of a JSON or XML document do not
    // make it text; the binary signature stands at the very start.
    const u32 at = in->position();
    // Whether a mark was there is remembered, because a document that has one is not taken for
    // binary below.
    const bool bom = io::skip_utf8_bom(in);
    u8 b[4] = {};
    u32 got = 0;
    u32 lead = 0;
    // Blanks are dropped only until the first other byte is stored: two newlines and then {"a"
    // leave lead at 2 and '{' in b[0]. The limit counts every byte read, so a document opening
    // with 4096 blanks leaves b all zero and counts as text. Bytes missing from a short document
    // stay zero too and match no signature.
    for (u32 seen = 0; got < 4 && !in->eof() && seen < MaxLeadingBlanks; ++seen) {
        const u8 c = in->read_u8();
        if (got == 0 && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            ++lead;
            continue;
        }
        b[got++] = c;
    }
    in->seek(at);
    // The '?' is required: a document that opens directly with an element, such as <root>, goes to
    // the text reader.
    if (b[0] == '<' && b[1] == '?')
        return FormatXML;
    if (b[0] == '{' || b[0] == '[')
        return FormatJSON;
    if (!bom && lead == 0 && b[0] == 'T' && b[1] == 'C' && b[2] == 'B' && b[3] == '3')
        return FormatBinary;
    return FormatText;
}

bool DataParser::parse_file(const char* path, Tree& tree, u32 format)
{
    io::FileSystem* fs = config_file_system(_archive);
    io::InputStream* in = (fs && path) ? fs->open_read(path) : nullptr;
    if (!in) {
        _error.format("failed to open config file \"%s\" for reading\n", path ? path : "(null)");
        log::error(kFrontChannel, "%s", _error.c_str());
        return false;
    }
    const bool ok = parse_stream(in, path, tree, format);
    // The stream was opened here, so it is closed here whether the parse succeeded or not.
    fs->close(in);
    return ok;
}

bool DataParser::parse_stream(io::InputStream* in, Tree& tree, u32 format)
{
    return parse_stream(in, "stream", tree, format);
}

bool DataParser::parse_stream(io::InputStream* in, const char* name, Tree& tree, u32 format)
{
    if (in == nullptr) {
        _error.format("%s: no stream to read\n", name ? name : "stream");
        return false;
    }
    if (name == nullptr)
        name = "stream";
    // The text reader names the mark itself; the other readers would stop at its first byte.
    const char* mark = format == FormatText || format == FormatBinary ? nullptr : foreign_byte_order_mark(in);
    if (mark != nullptr) {
        _error.format("%s: a %s byte-order mark: the document is not UTF-8, not read\n", name, mark);
        log::error(kFrontChannel, "%s", _error.c_str());
        return false;
    }
    if (format == FormatDetect)
        format = detect_format(in);
    // Only the text case below sets these again; clearing them first keeps an XML, JSON or binary
    // parse from showing the counts of an earlier text document.
    _open_blocks = 0;
    _altered_values = 0;
    _first_altered = "";
    // Detection put the stream back in front of the mark, and a format named by the caller never
    // went through detection, so the mark is skipped here for both.
    if (format != FormatBinary)
        io::skip_utf8_bom(in);
    switch (format) {
    case FormatText: {
        ParserTC reader(&_error);
        reader.set_flags(_archive);
        reader.set_data_only(_data_only);
        const bool ok = reader.parse(in, name, tree);
        // Taken over before the reader goes out of scope at the end of this case.
        _open_blocks = reader.open_blocks();
        _altered_values = reader.altered_values();
        _first_altered = reader.first_altered_value().c_str();
        return ok;
    }
    case FormatXML:
#ifdef TARNEL_CONFIG_HAS_XML
        return config_run_reader<ParserXML>(_error, in, name, tree);
#else
        return config_missing_reader(_error, "XML", name);
#endif
    case FormatBinary:
#ifdef TARNEL_CONFIG_HAS_TCB
        return config_run_reader<ParserTCB>(_error, in, name, tree);
#else
        return config_missing_reader(_error, "binary", name);
#endif
    case FormatJSON:
#ifdef TARNEL_CONFIG_HAS_JSON
        return config_run_reader<ParserJSON>(_error, in, name, tree);
#else
        return config_missing_reader(_error, "JSON", name);
#endif
    // Reached by a number outside Format; FormatDetect has been replaced above.
    default: return false;
    }
}

bool parse_stream(io::InputStream* in, Tree& tree)
{
    // The front is local and its error text goes with it; a caller that wants the message uses a
    // DataParser of its own.
    DataParser front;
    return front.parse_stream(in, tree, DataParser::FormatDetect);
}

bool parse_file(const char* path, Tree& tree)
{
    // Opened here and not through DataParser::parse_file, which would log a missing file.
    io::FileSystem* fs = io::FileSystem::get(3);
    io::InputStream* in = (fs && path) ? fs->open_read(path) : nullptr;
    if (!in)
        return false;
    DataParser front;
    // Makes the includes of a text document come from the same slot as the document itself.
    front.set_flags(1);
    const bool ok = front.parse_stream(in, path, tree, DataParser::FormatDetect);
    fs->close(in);
    return ok;
}

} // namespace tarnel::da

#undef TARNEL_CONFIG_HAS_XML
#undef TARNEL_CONFIG_HAS_TCB
#undef TARNEL_CONFIG_HAS_JSON
