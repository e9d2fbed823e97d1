/*
 * Keeps one program-wide stopwatch, started by its holder's constructor when static initialisation
 * reaches that object.
 */
#include "Core/base/Stopwatch.h"

namespace tarnel::core {

namespace {
struct ProgramStopwatchHolder {
    ProgramStopwatchHolder() { watch.start(); }
    Stopwatch watch;
};
ProgramStopwatchHolder g_program_stopwatch;
} // namespace

Stopwatch& program_stopwatch()
{
    return g_program_stopwatch.watch;
}

} // namespace tarnel::core
