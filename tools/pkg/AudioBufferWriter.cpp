// Record writer of the class "AudioBuffer".
//
// Sources:
//   <file>.wav    uncompressed 16-bit PCM, mono or stereo, at any rate; the record holds its
//                 samples as they stand
//   <file>.tone   a tone description (tools/tonegen/ToneScript.h), rendered as tonegen does
// The samples must make at least 12,288 bytes and less than 4 MiB
// (about 0.14 s to 47 s of 44.1 kHz mono), the sizes a buffer takes.
#include "Core/io/io_MemStream.h"
#include "Engine/Audio/audio_Buffer.h"
#include "tools/WavFile.h"
#include "tools/tonegen/ToneScript.h"
#include "tools/pkg/Writers.h"

#include <cstdio>

namespace tarnel::pkg {

bool build_audio_buffer(const std::string& source, std::vector<u8>* payload)
{
    std::string bytes;
    if (!read_file(source, &bytes)) {
        std::fprintf(stderr, "pkg: cannot read \"%s\"\n", source.c_str());
        return false;
    }
    tool::Wav wav;
    std::string why;
    const bool tone = source.size() > 5 && source.compare(source.size() - 5, 5, ".tone") == 0;
    if (tone ? !tool::render_tone_script(bytes, &wav, &why)
             : !tool::read_wav(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), &wav, &why)) {
        std::fprintf(stderr, "pkg: \"%s\": %s\n", source.c_str(), why.c_str());
        return false;
    }
    const size_t size = wav.samples.size() * 2;
    if (size < audio::BufferMinDataSize || size >= audio::BufferMaxDataSize) {
        std::fprintf(stderr, "pkg: \"%s\" holds %zu bytes of samples; a buffer takes %u up to below %u\n",
                     source.c_str(), size, audio::BufferMinDataSize, audio::BufferMaxDataSize);
        return false;
    }
    io::MemOutputStream out;
    if (!audio::write_buffer_payload(wav.sample_rate, wav.channels, wav.samples.data(), u32(size), &out))
        return false;
    payload->assign(out.data(), out.data() + out.size());
    return true;
}

} // namespace tarnel::pkg
