// da::ParserTC: the reader of text configuration documents (.tc) into a da::Tree.
//
// Contract: blocks (name { ... }) become nodes and assignments (name = value, name:t = value)
// typed attributes of the current node; "//" and "/* */" comments, "#define NAME VALUE",
// "#include" (resolved through file-system slot 0, or slot 3 with the archive flag, first as
// written and then beside the including file), $(NAME) and $(eval EXPRESSION) inside values.
// A document that ends while a block is still open fails, naming the file and the line of the
// innermost block left open (an included file may leave a block open for its includer to close).
// Every error is formatted as "file(line:column): error: ..." into the front's error text and
// logged on "ParserTC"; the parse then ends with false and keeps what it built. Includes nest at
// most MaxIncludeDepth deep and a file that includes itself (directly or through others) fails;
// blocks nest at most MaxBlockDepth deep. Over-long names, define names, expressions and values
// are refused with a positioned error; an attribute name holds 63 characters before its type
// suffix. A UTF-8 byte-order mark at the start of the document is skipped. A document of a name
// alone, with no '=' or '{' (a word of garbage), fails. A value the reader keeps other than as
// written is logged as a warning naming file and line, and counted: a caller that must refuse it
// asks altered_values(). So are a ':n' value that is no number (kept as no number), empty (0) or
// past the float's range (infinity); a wide text with bytes that are no UTF-8 (each bad sequence
// read as U+FFFD); a NUL byte inside a quoted or verbatim value (read as the escape \x00, which
// the reflected readers cut at; a NUL anywhere else fails); and a last statement the document's
// end cuts off (a name alone, or a value never closed, dropped). One parser per parse, on one
// thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/HashTab.h"
#include "Core/base/Utf.h"
#include "Core/da/da_Config.h"

namespace tarnel::io {
class InputStream;
class FileSystem;
} // namespace tarnel::io
namespace tarnel::mem {
class RegionAlloc;
}

namespace tarnel::da {

class Tree;
class Attribute;

class ParserTC {
public:
    static constexpr u32 NameCapacity = 64;    // 63 characters
    static constexpr u32 ValueCapacity = 4096; // 4095 characters
    static constexpr u32 DefineNameCapacity = 128;
    static constexpr u32 DefineValueCapacity = 256;
    static constexpr u32 ExpressionCapacity = 128;
    static constexpr u32 ExpandCapacity = 1024;
    static constexpr u32 MaxIncludeDepth = 16;
    static constexpr u32 MaxBlockDepth = 256;

    explicit ParserTC(ErrorText* error_text);
    ~ParserTC();
    ParserTC(const ParserTC&) = delete;
    ParserTC& operator=(const ParserTC&) = delete;

    // Non-zero: includes are resolved through slot 3 (the archive).
    void set_flags(u8 archive) { _archive = archive; }
    // A document that holds data only (a save, a state): a directive (#include, #define) or a
    // $(...) reference fails the parse with a positioned error, so nothing beyond its own bytes
    // is read or expanded.
    void set_data_only(bool on) { _data_only = on; }

    // Clears tree, creates its root and reads the whole stream into it; name is used in messages
    // and as the base of relative includes. True when the end was reached without an error.
    bool parse(io::InputStream* in, const char* name, Tree& tree);
    // Blocks still open where the last parse ended (0 when every '{' found its '}').
    u32 open_blocks() const { return _blocks.count() > 1 ? _blocks.count() - 1 : 0; }
    // Values of the last parse that were read other than as written, each logged as a warning
    // ("file(line): warning: ..."): a ':n' value that is no number, empty or past the float's
    // range, a wide text that is no UTF-8, a NUL byte in a text, a statement the document's end
    // cut off. The count and the first warning.
    u32 altered_values() const { return _altered_values; }
    const ErrorText& first_altered_value() const { return _first_altered; }

    struct Source;

private:
    bool parse_lines(io::InputStream* in, const char* name);
    bool run_loop(Source& src);
    bool statement_run(const u8*& cursor, const u8* end);
    bool statement_fast(const u8*& cursor, const u8* end);
    bool next_statement(const u8*& cursor, const u8* end);
    bool open_block();
    bool close_block();
    bool parse_statement(char c);
    bool value_char(char c);
    bool parse_value();
    bool directive(Source& src);
    bool define(const char* line, u32 length, u32& consumed, bool& line_end);
    bool include_file(const char* line, u32& consumed);
    bool expand_value(char* text, u32 capacity);
    bool expand_references(const char* text, u32 length, char* out, u32 capacity, u32& out_length);
    bool store_typed(char type, u32 name_length, char* text, const char* raw);
    bool store_untyped(Attribute* a, char* text, u32 length, bool verbatim);
    const char* store_unescaped(char* text);
    const char* define_value(const char* name, u32 length) const;
    const char* region_copy(const char* text, u32 length);
    bool fail(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void altered(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void store_wide(Attribute* a, const char* text, const utf16_t** wide);
    bool nul_in_text();
    // The name being read without its type suffix ":t", as the attribute will be named.
    u32 untyped_name_length() const
    {
        return _name_length >= 3 && _name[_name_length - 2] == ':' ? _name_length - 2 : _name_length;
    }

    ErrorText* _error;
    Tree* _tree = nullptr;
    io::FileSystem* _fs = nullptr;
    mem::RegionAlloc* _region = nullptr;
    const char* _file = "";
    const char* _dir = "./";
    u32 _line = 1;
    u32 _column = 0;
    u32 _state = 0;
    u32 _name_length = 0;
    u32 _value_length = 0;
    i32 _depth = 0;
    u8 _archive = 0;
    bool _data_only = false;
    bool _reprocess = false;
    // Where a directive started (its messages point at the character before the '#').
    u32 _directive_column = 0;
    u32 _altered_values = 0;
    ErrorText _first_altered;

    // A block being read: its node and where its '{' stands.
    struct OpenBlock {
        u32 id;
        u32 line;
        const char* file;
    };
    Array<OpenBlock> _blocks;
    Array<const char*> _define_names;
    Array<const char*> _open_files; // resolved paths of the files being read, outermost first
    HashTab<const char*> _defines;

    // A name of 63 characters may carry its type suffix ":t" beyond them.
    char _name[NameCapacity + 2];
    char _value[ValueCapacity];
};

} // namespace tarnel::da
