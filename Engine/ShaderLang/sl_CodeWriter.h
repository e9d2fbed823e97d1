// Indenting line writer of the shader generators.
//
// Contract: appends text to an output character array that always ends with one NUL (counted in
// its size). The output is the caller's array given at construction or reset, else the writer's
// own ("StrMem"). With line directives on, begin_line writes "#line N" (and the file name when
// the file changed and file names are on) whenever a source position differs from the line the
// next output line corresponds to; end_line advances that line, so consecutive source lines need
// one directive only. File names are compared by pointer (they are interned by the tree).
// Formatted pieces are cut to 2,047 characters. One thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include <cstdarg>

namespace tarnel::sl {

class CodeWriter {
public:
    static constexpr u32 SpacesPerIndent = 4;
    static constexpr u32 FormatBufferSize = 2048;

    // output null: the writer's own buffer.
    explicit CodeWriter(Array<char>* output = nullptr);

    // Selects the output (the given array, or the own one for null) and empties it.
    void reset(Array<char>* output = nullptr);

    void set_write_lines(bool write_lines) { _write_lines = write_lines; }
    void set_write_file_names(bool write_file_names) { _write_file_names = write_file_names; }

    // Appends text (null appends nothing).
    void write(const char* text);
    void write_format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Line directive when file (non-null) or line (not -1) differ from the current ones, then
    // indent levels of spaces.
    void begin_line(i32 indent, const char* file_name = nullptr, i32 line = -1);
    // Appends text when given, a newline, and advances the current line.
    void end_line(const char* text = nullptr);

    // indent, formatted text and end of line; no directive.
    void write_line(i32 indent, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // begin_line at the source position, formatted text, end_line.
    void write_line_at(i32 indent, const char* file_name, i32 line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    // The text written so far (NUL-terminated) and its length without the NUL.
    const char* get_result() const { return _output->data(); }
    u32 get_length() const { return _output->count() ? _output->count() - 1 : 0; }
    Array<char>* get_output() const { return _output; }

    i32 get_current_line() const { return _current_line; }
    const char* get_current_file_name() const { return _current_file_name; }

private:
    void append(const char* text, u32 length);
    void write_indent(i32 indent);
    // Writes the formatted text (cut to FormatBufferSize - 1 characters); the formatter's result.
    int write_vformat(const char* format, va_list args);

    Array<char> _buffer;
    Array<char>* _output;
    i32 _current_line = 1;
    const char* _current_file_name = nullptr;
    i32 _spaces_per_indent = SpacesPerIndent;
    bool _write_lines = true;
    bool _write_file_names = true;
};

} // namespace tarnel::sl
