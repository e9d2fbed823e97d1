// Built-in (intrinsic) functions of the shader language.
//
// Contract: one process-wide table of intrinsic records, built once on first use (or by an
// explicit init_intrinsics at start-up) from compact per-name type lists and read-only after.
// Each record is laid out as a Function node with its parameter records embedded behind it, so a
// call node can point at an intrinsic exactly as at a user function. Parameters carry only their
// type (const); names, semantics and defaults stay empty. Lookups are by name text. Building is
// thread-safe; the records never change afterwards.
#pragma once
#include "Engine/ShaderLang/sl_Tree.h"

namespace tarnel::sl {

struct Intrinsic {
    static constexpr u32 MaxArguments = 4;
    Function function;
    Argument arguments[MaxArguments];
};

// Number of intrinsic records.
inline constexpr u32 IntrinsicCount = 341;

// Builds the table when it is not built yet; cheap afterwards.
void init_intrinsics();

// All records in table order (builds the table on first use).
const Intrinsic* get_intrinsics();

// The records named name, which are contiguous in the table: first and count; false (count 0)
// when no intrinsic has that name.
bool find_intrinsics(const char* name, const Intrinsic*& first, u32& count);

// True when function is one of the intrinsic records (not a user function).
bool is_intrinsic(const Function* function);

} // namespace tarnel::sl
