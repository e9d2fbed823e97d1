// tonegen: renders a tone description (see ToneScript.h) to a 16-bit PCM WAV file.
//
//   tonegen <description> <out.wav>
//   tonegen --help | -h | --version
//
// Exit code 0 on success, 1 when the description cannot be read or rendered or the output cannot
// be written (the reason on standard error), 2 on a usage error.
#include "tools/ToolSupport.h"
#include "tools/WavFile.h"
#include "tools/tonegen/ToneScript.h"

#include <cstdio>
#include <string>
#include <vector>

static const char Usage[] = "usage: tonegen <description> <out.wav>\n"
                            "  renders the tones, sweeps and noise bursts the description lists to a WAV file\n";

int main(int argc, char** argv)
{
    using namespace tarnel;
    return tool::guarded_main("tonegen", [&] {
        tool::CommandWords cl;
        const int done = tool::read_command_line(argc, argv, {"tonegen", Usage}, &cl);
        if (done >= 0)
            return done;
        if (cl.words.size() != 2)
            return tool::usage(Usage, false);
        const std::vector<const char*>& args = cl.words;
        std::string text, why;
        if (!tool::read_whole_file(args[0], &text, &why)) {
            std::fprintf(stderr, "tonegen: cannot read \"%s\": %s\n", args[0], why.c_str());
            return int(tool::ExitBadData);
        }
        tool::Wav wav;
        if (!tool::render_tone_script(text, &wav, &why)) {
            std::fprintf(stderr, "tonegen: %s: %s\n", args[0], why.c_str());
            return int(tool::ExitBadData);
        }
        if (!tool::write_wav(args[1], wav, &why)) {
            std::fprintf(stderr, "tonegen: %s\n", why.c_str());
            return int(tool::ExitBadData);
        }
        std::printf("%s: %zu frames at %u Hz, %u channel(s)\n", args[1], wav.samples.size() / wav.channels,
                    wav.sample_rate, wav.channels);
        return int(tool::ExitOk);
    });
}
