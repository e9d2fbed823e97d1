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
//
// Built from words (a program's arguments as the system hands them over), each word is one token
// taken whole: an option's value is the rest of its word after the ':' or '=', spaces and double
// quotes included, and a plain argument is its whole word; no length is cut. A word "@file" is
// replaced by the file's content, read as a command line text is (blanks split it, double quotes
// group a value), and its last token ends with it.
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
    // count words, none of which the object keeps (it copies them).
    CommandLine(u32 count, const char* const* words);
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
    void parse_words() const;
    // The options and arguments of a text of space-separated tokens (values quoted).
    void scan_text(const char* p, u32 len) const;
    // One word: an option or a plain argument.
    void take_word(const char* w, u32 n) const;
    // Appends the option unless its name is empty.
    void add_option(const char* name, u32 name_length, const Array<char>& value) const;
    i32 find_option(const char* name) const;

    mutable Array<char> _text;
    mutable bool _parsed = false;
    mutable Array<Array<char>> _option_name;
    mutable Array<Array<char>> _option_value;
    mutable Array<Array<char>> _arguments;
    // The words given, for an object built from words.
    Array<Array<char>> _words;
    bool _from_words = false;
};

} // namespace tarnel
