// Code writer: appending, indentation and line directives.
#include "Engine/ShaderLang/sl_CodeWriter.h"
#include "Core/log/Assert.h"
#include <cstdarg>
#include <cstring>

namespace tarnel::sl {

// Builds the generated shader text in one character array, either the caller's or the writer's
// own. The writing methods all end up in append, which moves the terminating NUL along so that the
// array can be read as a C string. begin_line and end_line share the current file and line, from
// which they work out when a "#line" directive is due.
CodeWriter::CodeWriter(Array<char>* output) : _buffer(mem::string_mem()), _output(&_buffer)
{
    reset(output);
}

void CodeWriter::reset(Array<char>* output)
{
    _output = output ? output : &_buffer;
    _output->clear();
    char nul = 0;
    _output->append(1, &nul);
}

void CodeWriter::append(const char* text, u32 length)
{
    if (!length)
        return;
    // The caller can empty its own array between writes. Without a NUL put back first, count() - 1
    // below would wrap around.
    if (_output->count() == 0) {
        char nul = 0;
        _output->append(1, &nul);
    }
    // The first character replaces the terminating NUL; a new one follows the text.
    u32 at = _output->count() - 1;
    // With "ab" stored the count is 3 and at is 2. Adding "cd" makes the count 5, overwrites index
    // 2 and puts the new NUL at index 4.
    if (_output->append(length, nullptr) < 0)
        return;
    char* data = _output->data();
    std::memcpy(data + at, text, length);
    data[at + length] = 0;
}

void CodeWriter::write(const char* text)
{
    if (text)
        append(text, u32(std::strlen(text)));
}

int CodeWriter::write_vformat(const char* format, va_list args)
{
    char text[FormatBufferSize];
    const int result = core::vformat_to(text, sizeof(text), format, args);
    write(text);
    return result;
}

void CodeWriter::write_format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_vformat(format, args);
    va_end(args);
}

void CodeWriter::write_indent(i32 indent)
{
    static const char spaces[] = "                                                                ";
    // A negative indent counts as zero, since converting it to u32 would ask for a huge number of
    // spaces.
    u32 count = indent > 0 ? u32(indent) * u32(_spaces_per_indent) : 0;
    while (count) {
        u32 n = count < sizeof(spaces) - 1 ? count : u32(sizeof(spaces) - 1);
        append(spaces, n);
        count -= n;
    }
}

void CodeWriter::begin_line(i32 indent, const char* file_name, i32 line)
{
    if (_write_lines) {
        bool file_changed = false;
        bool line_changed = false;
        if (file_name && file_name != _current_file_name) {
            _current_file_name = file_name;
            file_changed = true;
        }
        if (line != -1 && line != _current_line) {
            _current_line = line;
            line_changed = true;
        }
        if (file_changed || line_changed) {
            write_format("#line %d", _current_line);
            if (file_changed && _write_file_names) {
                write(" \"");
                write(_current_file_name);
                write("\"\n");
            } else {
                write("\n");
            }
        }
    }
    write_indent(indent);
}

void CodeWriter::end_line(const char* text)
{
    write(text);
    write("\n");
    ++_current_line;
}

void CodeWriter::write_line(i32 indent, const char* format, ...)
{
    // No source position is compared here, yet end_line still counts the line, so a later
    // begin_line notices the drift.
    write_indent(indent);
    va_list args;
    va_start(args, format);
    const int result = write_vformat(format, args);
    va_end(args);
    TARNEL_ASSERT(result != -1);
    end_line();
}

void CodeWriter::write_line_at(i32 indent, const char* file_name, i32 line, const char* format, ...)
{
    begin_line(indent, file_name, line);
    va_list args;
    va_start(args, format);
    const int result = write_vformat(format, args);
    va_end(args);
    TARNEL_ASSERT(result != -1);
    end_line();
}

} // namespace tarnel::sl
