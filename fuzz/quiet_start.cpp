// Linked into every fuzz program (each libFuzzer target and the replay program): failed assertions
// print no call stack there, from before the first input on. Hostile input fails them on purpose;
// each is a refusal the target expects, and symbolising a stack in programs this large costs
// seconds, far more than the input itself.
#include "Core/log/Crash.h"

namespace {

[[maybe_unused]] const bool g_assertion_stacks_off = (tarnel::crash::set_assertion_stacks(false), true);

} // namespace
