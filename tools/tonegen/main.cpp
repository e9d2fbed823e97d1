// tonegen: renders a tone description (see ToneScript.h) to a 16-bit PCM WAV file.
//
//   tonegen <description> <out.wav>
//
// Exit code 0 on success, 1 when the description cannot be read or rendered or the output cannot
// be written (the reason on standard error), 2 on a usage error.
#include "tools/ToolSupport.h"
#include "tools/WavFile.h"
#include "tools/tonegen/ToneScript.h"

#include <cstdio>

static const char Usage[] = "usage: tonegen <description> <out.wav>\n"
                            "  renders the tones, sweeps and noise bursts the description lists to a WAV file\n";

int main(int argc, char** argv)
{
    using namespace tarnel;
    if (tool::wants_help(argc, argv))
        return tool::usage(Usage, true);
    if (argc != 3)
        return tool::usage(Usage, false);
    return tool::guarded_main("tonegen", [&] {
        std::string text, why;
        if (!tool::read_whole_file(argv[1], &text, &why)) {
            std::fprintf(stderr, "tonegen: cannot read \"%s\": %s\n", argv[1], why.c_str());
            return int(tool::ExitBadData);
        }
        tool::Wav wav;
        if (!tool::render_tone_script(text, &wav, &why)) {
            std::fprintf(stderr, "tonegen: %s: %s\n", argv[1], why.c_str());
            return int(tool::ExitBadData);
        }
        if (!tool::write_wav(argv[2], wav, &why)) {
            std::fprintf(stderr, "tonegen: %s\n", why.c_str());
            return int(tool::ExitBadData);
        }
        std::printf("%s: %zu frames at %u Hz, %u channel(s)\n", argv[2], wav.samples.size() / wav.channels,
                    wav.sample_rate, wav.channels);
        return int(tool::ExitOk);
    });
}
