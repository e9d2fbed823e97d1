// Common part of the HLSL and Cg generators.
//
// Contract: a generator owns one CodeWriter writing into the output array given at construction
// (or the writer's own buffer). tree, entry name and target are set for the duration of one
// generation by begin_generation and cleared by end_generation; between generations they are
// null. A derived generator walks the tree between the two calls and writes through _writer.
// One thread.
#pragma once
#include "Core/Array.h"
#include "Engine/ShaderLang/sl_CodeWriter.h"
#include <cstdio>

namespace tarnel::sl {

class Tree;

enum Target : i32 {
    Target_VertexShader = 0,
    Target_FragmentShader = 1,
};

// Option bits of a generation.
enum GeneratorOption : u32 {
    GeneratorOption_LineDirectives = 0x2, // "#line" directives tie output lines to the source
    GeneratorOption_FileNames = 0x4,      // the directives name the source file when it changes
};

class Generator {
public:
    explicit Generator(Array<char>* output = nullptr) : _writer(output), _output(output) {}
    virtual ~Generator() = default;
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    // The text of the last generation (NUL-terminated).
    const char* get_result() const { return _writer.get_result(); }
    CodeWriter& writer() { return _writer; }

protected:
    // Empties the output and keeps the generation's inputs.
    void begin_generation(const Tree* tree, const char* entry_name, Target target)
    {
        _writer.reset(_output);
        _tree = tree;
        _entry_name = entry_name;
        _target = target;
    }
    void end_generation()
    {
        _tree = nullptr;
        _entry_name = nullptr;
    }

    // The index of a register name of the form <letter><index> ("s3", "b0"); -1 for none, another
    // letter or a negative index.
    static i32 register_index(const char* register_name, char letter)
    {
        if (!register_name || register_name[0] != letter)
            return -1;
        i32 index = -1;
        if (std::sscanf(register_name + 1, "%d", &index) != 1 || index < 0)
            return -1;
        return index;
    }

    CodeWriter _writer;
    Array<char>* _output;
    const Tree* _tree = nullptr;
    const char* _entry_name = nullptr;
    Target _target = Target_VertexShader;
};

} // namespace tarnel::sl
