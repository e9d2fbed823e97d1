// Whether a tracer (a debugger) is attached to the process, as the kernel reports it now.
//
// Contract: reads /proc/self/status on every call (not for signal handlers); false when it
// cannot be read.
#pragma once

namespace tarnel::os {

bool read_tracer_attached();

} // namespace tarnel::os
