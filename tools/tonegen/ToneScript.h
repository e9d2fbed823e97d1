// Tone descriptions: the text form of the game's simple sounds, rendered to 16-bit samples.
//
// A description holds one item a line ('#' starts a comment); the parts play one after another
// and sound alike on every channel:
//   rate <hz>                 samples a second (8000..192000, default 44100)
//   channels <1|2>            default 1
//   tone <seconds> <hz> [to=<hz>] [wave=sine|square|saw|triangle] [amp=<0..1>] [attack=<s>] [release=<s>]
//                             a tone, swept linearly to the `to` frequency when given
//   noise <seconds> [amp=<0..1>] [attack=<s>] [release=<s>] [seed=<n>]
//                             white noise, the same for the same seed
//   silence <seconds>
// amp defaults to 0.5; attack and release are linear ramps at the part's ends (0 by default).
// A description plays at most 60 seconds. Parsing answers false with "line N: reason".
#pragma once
#include "tools/WavFile.h"

#include <string>

namespace tarnel::tool {

bool render_tone_script(const std::string& text, Wav* out, std::string* why);

} // namespace tarnel::tool
