// Tests that read the log: one log session per test program, recorded by a RecordingOutput.
#pragma once
#include "Core/log/Log.h"
#include "LogRecorder.h"

#include <string>

namespace tarnel::test {

// Installs a recorder unless the log holds one and opens the log session unless it is open (an
// earlier test of the program may have closed it, which deletes every output); then forgets the
// lines kept so far, so each test sees only its own.
inline void open_recorded_log()
{
    RecordingOutput::install_unless_live();
    if (!log::is_session_open())
        log::session_open();
    RecordingOutput::clear();
}

// Recorded lines of a level whose text holds text, on channel (any channel when it is null).
inline int count_lines(char level, const char* channel, const char* text)
{
    int n = 0;
    for (const LogLine& l : RecordingOutput::of_level(level))
        if ((channel == nullptr || l.channel == channel) && l.text.find(text) != std::string::npos)
            ++n;
    return n;
}

} // namespace tarnel::test
