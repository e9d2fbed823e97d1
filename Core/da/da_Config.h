// da::DataParser: the one entry that reads a configuration document into a da::Tree, whatever its
// format (text .tc, binary .tcb, JSON or XML).
//
// Contract: the front opens the file through file-system slot 0 (disk) or, with the archive flag,
// slot 3, recognises the format by its first bytes unless the caller names one (a UTF-8 byte-order
// mark and blanks before a JSON or XML document's first mark are passed over; the mark is then
// skipped for the reader), and runs the reader, which formats its messages into the front's error text (the text and XML readers also
// log them). The front logs only a file that cannot be opened. Every reader clears the tree and
// creates the root before it adds anything; a failure leaves what was built up to the error.
//
// Readers beside the text one are classes of the same shape, found at build time by their
// headers: `ParserXML`, `ParserTCB`, `ParserJSON` in Core/da/da_Parser_XML.h, Core/da/da_Parser_TCB.h
// and Core/da/da_Parser_JSON.h, each constructed as Reader(ErrorText*) and run as
// `bool parse(io::InputStream* in, const char* name, Tree& tree)`. A format whose reader is not
// built fails with a message in the error text. One front per parse, on one thread.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"

namespace tarnel::io {
class InputStream;
}

namespace tarnel::da {

class Tree;

// The message buffer every reader formats into (at most 251 characters).
using ErrorText = CharBuffer<256>;

class DataParser {
public:
    enum Format : u32 {
        FormatDetect = 0,
        FormatXML = 1,
        FormatText = 2,
        FormatBinary = 3,
        FormatJSON = 4,
    };

    DataParser() = default;

    // Non-zero: files (and text includes) come through slot 3, the archive file system.
    void set_flags(u8 archive) { _archive = archive; }
    u8 flags() const { return _archive; }
    // A text document that holds data only: a directive or a $(...) reference fails it (see
    // ParserTC::set_data_only); the other formats have neither.
    void set_data_only(bool on) { _data_only = on; }

    // Blanks looked through for the first mark of a document.
    static constexpr u32 MaxLeadingBlanks = 4096;

    // Opens path, parses it into tree and closes it; the path names the document in messages.
    bool parse_file(const char* path, Tree& tree, u32 format = FormatDetect);
    // The same on a stream the caller keeps open, from its current position; named "stream".
    bool parse_stream(io::InputStream* in, Tree& tree, u32 format = FormatDetect);
    // The same with the name the messages use.
    bool parse_stream(io::InputStream* in, const char* name, Tree& tree, u32 format);

    // The format of the stream's next bytes (the stream is left where it was).
    static u32 detect_format(io::InputStream* in);

    // The last message formatted by the front or its reader.
    const ErrorText& error_text() const { return _error; }
    ErrorText& error_buffer() { return _error; }
    // Blocks of the last text document still open at its end (a '}' missing or the text cut
    // short); the text reader keeps what they held, a caller that needs a whole document refuses it.
    u32 open_blocks() const { return _open_blocks; }
    // Values of the last text document read other than as written (each logged as a warning
    // naming file and line, the document still read: see ParserTC), and the first one's warning.
    u32 altered_values() const { return _altered_values; }
    const ErrorText& first_altered_value() const { return _first_altered; }

private:
    ErrorText _error;
    u32 _open_blocks = 0;
    u32 _altered_values = 0;
    ErrorText _first_altered;
    u8 _archive = 0;
    bool _data_only = false;
};

// The name of the byte-order mark of another encoding than UTF-8 at the stream's position
// ("UTF-16 (little-endian)", "UTF-32 (big-endian)"...), nullptr for none; the stream stays where
// it was. The readers read UTF-8 only and refuse such a document by the mark's name.
const char* foreign_byte_order_mark(io::InputStream* in);

// Parses a stream with format detection (disk includes).
bool parse_stream(io::InputStream* in, Tree& tree);
// Opens path through slot 3 and parses it with format detection; false without a message when
// the file does not open.
bool parse_file(const char* path, Tree& tree);

} // namespace tarnel::da
