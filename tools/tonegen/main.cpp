// tonegen: renders a tone description (see ToneScript.h) to a 16-bit PCM WAV file.
//
//   tonegen <description> <out.wav>
//
// Exit code 0 on success, 1 on a usage error, 2 when the description or the output fails.
#include "tools/WavFile.h"
#include "tools/tonegen/ToneScript.h"

#include <cstdio>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    using namespace tarnel;
    if (argc != 3) {
        std::fprintf(stderr, "usage: tonegen <description> <out.wav>\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tonegen: cannot read \"%s\"\n", argv[1]);
        return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tool::Wav wav;
    std::string why;
    if (!tool::render_tone_script(text, &wav, &why)) {
        std::fprintf(stderr, "tonegen: %s: %s\n", argv[1], why.c_str());
        return 2;
    }
    if (!tool::write_wav(argv[2], wav)) {
        std::fprintf(stderr, "tonegen: cannot write \"%s\"\n", argv[2]);
        return 2;
    }
    std::printf("%s: %zu frames at %u Hz, %u channel(s)\n", argv[2], wav.samples.size() / wav.channels,
                wav.sample_rate, wav.channels);
    return 0;
}
