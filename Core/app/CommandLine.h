// The command line: options (-name, /name, with :value or =value) and plain arguments, with
// response files (@file) expanded in place.
//
// Contract: parsing happens once, on the first question; option names compare ignoring case and
// the first option of a name wins. An option without a value has the value "true". A value runs
// to the first space outside double quotes, the quotes dropped. A token "@file" is replaced by
// the file's content read through mount slot 0 (no separator after it); a file that does not
// open (or holds more than 1 MiB) leaves the token as a plain argument. A token starting with
// '/' whose name holds a further '/' is an absolute path and so a plain argument, not an option.
// Texts and lists live on "StrMem". One owner thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"

namespace tarnel {

// The numbers an option's value may hold: whole numbers only, or decimal fractions too, from min
// to max.
struct NumberRange {
    bool whole = true;
    double min = 0.0;
    double max = 0.0;
};

// Reads all of text as a number of the range: decimal digits with at most a leading '-' and, for
// a range that is not whole, one '.' between digits. Blanks, a '+', units, exponents and "inf"
// are no number; false then (and for a number outside the range), *out untouched. The one reader
// of every numeric option's value.
bool parse_number(const char* text, const NumberRange& range, double* out);

class CommandLine {
public:
    explicit CommandLine(const char* text);
    // Parses the other first; the copy counts as parsed.
    CommandLine(const CommandLine& other);
    CommandLine& operator=(const CommandLine&) = delete;
    ~CommandLine() = default;

    bool has_option(const char* name) const;
    // The value of the first option of that name, or null.
    const char* option_value(const char* name) const;

    // The parsed form, for listings and tests.
    u32 option_count() const;
    const char* option_name(u32 index) const;
    const char* option_value_at(u32 index) const;
    u32 argument_count() const;
    const char* argument(u32 index) const;
    // The expanded text (parses when needed; "" without a text).
    const char* text() const
    {
        parse();
        return _text.c_str();
    }

private:
    void parse() const;
    i32 find_option(const char* name) const;

    mutable Array<char> _text;
    mutable bool _parsed = false;
    mutable Array<Array<char>> _option_name;
    mutable Array<Array<char>> _option_value;
    mutable Array<Array<char>> _arguments;
};

} // namespace tarnel
