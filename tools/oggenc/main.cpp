// oggenc: encodes a 16-bit PCM WAV file to stereo OGG Vorbis (mono is doubled) at the file's
// rate, for the game's music.
//
//   oggenc <in.wav> <out.ogg> [quality 0..1, default 0.4]
//   oggenc --help | -h | --version
//
// Exit code 0 on success, 1 when reading, encoding or writing fails (the reason on standard
// error), 2 on a usage error.
#include "tools/OggEncode.h"
#include "tools/OutputFile.h"
#include "tools/ToolSupport.h"
#include "tools/WavFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static const char Usage[] = "usage: oggenc <in.wav> <out.ogg> [quality 0..1, default 0.4]\n"
                            "  encodes a 16-bit PCM WAV file to stereo OGG Vorbis at the file's rate\n";

static int encode(const std::vector<const char*>& argv)
{
    using namespace tarnel;
    // The quality is a number and nothing more: "abc" or "0.5x" is no quality.
    float quality = 0.4f;
    if (argv.size() == 3) {
        char* end = nullptr;
        quality = std::strtof(argv[2], &end);
        if (end == argv[2] || *end != 0)
            quality = -1.0f;
    }
    if (!(quality >= 0.0f && quality <= 1.0f)) {
        std::fprintf(stderr, "oggenc: quality must be a number in 0..1, not \"%s\"\n", argv[2]);
        return tool::usage(Usage, false);
    }
    std::string bytes, why;
    if (!tool::read_whole_file(argv[0], &bytes, &why)) {
        std::fprintf(stderr, "oggenc: cannot read \"%s\": %s\n", argv[0], why.c_str());
        return tool::ExitBadData;
    }
    tool::Wav wav;
    if (!tool::read_wav(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), &wav, &why)) {
        std::fprintf(stderr, "oggenc: \"%s\": %s\n", argv[0], why.c_str());
        return tool::ExitBadData;
    }
    std::vector<i16> stereo;
    if (wav.channels == 1) {
        for (i16 s : wav.samples)
            stereo.insert(stereo.end(), {s, s});
    } else {
        stereo = wav.samples;
    }
    std::vector<u8> ogg;
    if (!tool::encode_ogg(stereo.data(), stereo.size() / 2, 2, wav.sample_rate, quality, &ogg)) {
        std::fprintf(stderr, "oggenc: the encoder refuses %u Hz\n", wav.sample_rate);
        return tool::ExitBadData;
    }
    if (!tool::write_output(argv[1], ogg.data(), ogg.size(), &why)) {
        std::fprintf(stderr, "oggenc: %s\n", why.c_str());
        return tool::ExitBadData;
    }
    std::printf("%s: %zu frames at %u Hz, %zu bytes\n", argv[1], stereo.size() / 2, wav.sample_rate, ogg.size());
    return tool::ExitOk;
}

int main(int argc, char** argv)
{
    using namespace tarnel;
    return tool::guarded_main("oggenc", [&] {
        tool::CommandWords cl;
        const int done = tool::read_command_line(argc, argv, {"oggenc", Usage}, &cl);
        if (done >= 0)
            return done;
        if (cl.words.size() != 2 && cl.words.size() != 3)
            return tool::usage(Usage, false);
        return int(encode(cl.words));
    });
}
