// The configuration files the game world reads by wildcard pattern (entity prototypes, motion
// descriptions): from the archive when it holds any that match, else from the disk.
//
// Contract: ParseConfigFiles lists the pattern on file system 3 (the archive; its files are parsed
// with the parser's archive flag) and, only when that lists nothing, on file system 0 (the disk).
// The files are parsed in name order (listings come in no order of their own, and "the later
// file wins" must hold everywhere); each tree that parses goes to visit with the file's name and
// whether it came from the archive, a file that does not parse is skipped (the parser logs it).
// Answers how many files were handed on. Main thread only.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::da {
class Tree;
}

namespace tarnel::game {

using ConfigFileVisit = void (*)(const da::Tree& tree, const char* file, bool from_archive);

u32 ParseConfigFiles(const char* pattern, ConfigFileVisit visit);

} // namespace tarnel::game
