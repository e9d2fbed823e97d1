// Buffers: the fill limits and the "AudioBuffer" record, written by our writer and read back.
#include "AudioRecordSupport.h"
#include "AudioTestSupport.h"

#include "Core/io/io_MemStream.h"
#include "Core/mem/mem_Allocator.h"
#include "support/OwnProcess.h"

#include <cstring>

namespace tarnel::test {
namespace {

// Feeds an AL buffer raw samples and whole records and checks what it accepts, what it logs and
// what state it is left in. A payload comes from the engine's own writer, may have one field
// falsified by the poke helpers, gets a record header in front and reaches the buffer through a
// memory stream. Results are read from the buffer's getters, from OpenAL itself and from the
// recorded log. The tests share one device but have a buffer each, and the case loops clear the
// log so that a count covers one case.
std::vector<u8> record(u8 version, const std::vector<u8>& payload)
{
    return audio_record(version, payload);
}

std::vector<u8> payload_of(u32 rate, u32 channels, const std::vector<i16>& samples)
{
    io::MemOutputStream out;
    // The size goes in as bytes, two per sample: 6144 samples announce 12288. EXPECT is used
    // because ASSERT returns without a value and cannot stand in a function that returns one.
    EXPECT_TRUE(audio::write_buffer_payload(rate, channels, samples.data(), u32(samples.size() * 2), &out));
    return std::vector<u8>(out.data(), out.data() + out.size());
}

// Payload field offsets: rate 4, bits 12, channels 14, data size 16, samples 36.
void poke16(std::vector<u8>* payload, u32 at, u16 v)
{
    std::memcpy(payload->data() + at, &v, 2);
}
// Overwrites four bytes in place, so at + 4 must not pass the end of the payload. Offset 0 is the
// format tag that the "not pcm" case changes.
void poke32(std::vector<u8>* payload, u32 at, u32 v)
{
    std::memcpy(payload->data() + at, &v, 4);
}

bool load(audio::BufferAL* buffer, const std::vector<u8>& bytes)
{
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    return buffer->load(&in);
}

// The device outlives the tests of the suite, while the unique_ptr frees each test's buffer with
// its fixture, before the device is shut down.
class BufferOnNullOutput : public NullOutputSuite {
protected:
    void SetUp() override
    {
        open_recorded_log();
        buffer.reset(static_cast<audio::BufferAL*>(device->create_buffer("sfx/beep")));
    }

    std::unique_ptr<audio::BufferAL> buffer;
};

TEST_F(BufferOnNullOutput, fills_from_12288_bytes_up_to_below_4_mib)
{
    struct Case {
        u32 size;
        bool ok;
        const char* message;
    };
    // The lower limit is inclusive and the upper one exclusive. 4194302 is the largest accepted
    // size made of whole 16-bit mono samples. The array below is as long as the largest case, so
    // every announced size is really there to read.
    const Case cases[] = {
        {12287, false, "pcm wave data too small (12287 < 12288)\n"},
        {12288, true, nullptr},
        {4194302, true, nullptr},
        {4194304, false, "pcm wave data too large (4194304 > 4194304)\n"},
    };
    // Not on the engine heap, whose peak another test reads.
    static u8 bytes[4194304];
    for (const Case& c : cases) {
        std::unique_ptr<audio::BufferAL> b(static_cast<audio::BufferAL*>(device->create_buffer("fill")));
        // Creation has to succeed for the refused sizes too, which shows that the limits are
        // enforced by fill.
        ASSERT_TRUE(b->create_empty(22050, 16, 1, c.size));
        RecordingOutput::clear();
        EXPECT_EQ(b->fill(bytes, c.size), c.ok) << c.size;
        if (c.message) {
            EXPECT_EQ(count_lines('E', "AudioBufferAL", c.message), 1) << c.size;
        }
    }
    EXPECT_FALSE(buffer->create_empty(0, 16, 1, 12288));
    EXPECT_EQ(count_lines('E', "AudioBufferAL", "zero samplerate.\n"), 1);
}

TEST_F(BufferOnNullOutput, reads_back_the_record_our_writer_made)
{
    std::vector<i16> samples(8000);
    // The last value, 7999 * 7 = 55993, wraps to -9543 as an i16. That does no harm, as the test
    // compares sizes and formats, not sample values.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = i16(i * 7);
    // 8000 samples are 16000 bytes whatever the channel count, so both this stereo load and the
    // later mono one stay above the 12288-byte minimum.
    ASSERT_TRUE(load(buffer.get(), record(2, payload_of(22050, 2, samples))));
    EXPECT_EQ(buffer->sample_rate(), 22050u);
    EXPECT_EQ(buffer->channels(), 2u);
    EXPECT_EQ(buffer->bitrate(), 16u);
    EXPECT_EQ(buffer->data_size(), 16000u);
    EXPECT_EQ(buffer->memory_size(0), 16000u);
    ALint size = 0, channels = 0;
    alGetBufferi(buffer->al_name(), AL_SIZE, &size);
    alGetBufferi(buffer->al_name(), AL_CHANNELS, &channels);
    EXPECT_EQ(size, 16000);
    EXPECT_EQ(channels, 2);

    // A rebuild replaces the AL buffer.
    const u32 first = buffer->al_name();
    ASSERT_TRUE(load(buffer.get(), record(2, payload_of(44100, 1, samples))));
    // OpenAL may hand out a deleted name again, so the old name may still be valid if it is now
    // the new buffer's name. Only an old buffer living beside the new one is a failure.
    EXPECT_FALSE(alIsBuffer(first) && first != buffer->al_name());
    EXPECT_EQ(buffer->channels(), 1u);
    EXPECT_TRUE(buffer->unload());
    EXPECT_EQ(buffer->al_name(), 0u);
}

TEST_F(BufferOnNullOutput, refuses_bad_records_before_allocating)
{
    // 6144 mono samples make exactly the minimum of 12288 bytes, so the payload is acceptable
    // until a case changes it.
    const std::vector<u8> good = payload_of(44100, 1, std::vector<i16>(6144, 1));
    struct Case {
        const char* what;
        u8 version;
        void (*edit)(std::vector<u8>*);
        const char* message;
    };
    // Each case breaks one thing. "short data" announces 4194000 bytes, which lies within both
    // size limits, so the refusal has to come from comparing it with the 12288 bytes present.
    // "short format" cuts the payload to 30 bytes, inside the 36 that precede the samples.
    const Case cases[] = {
        {"version 1", 1, [](std::vector<u8>*) {},
         "version mismatch in \"sfx/beep\": need 2, got 1; package must be rebuilt\n"},
        {"8-bit", 2, [](std::vector<u8>* p) { poke16(p, 12, 8); }, "Incompatible bitrate. Must be 16.\n"},
        {"no rate", 2, [](std::vector<u8>* p) { poke32(p, 4, 0); }, "zero samplerate.\n"},
        {"3 channels", 2, [](std::vector<u8>* p) { poke16(p, 14, 3); }, "Incompatible channel amount.\n"},
        {"too small", 2, [](std::vector<u8>* p) { poke32(p, 16, 12287); }, "pcm wave data too small"},
        {"too large", 2, [](std::vector<u8>* p) { poke32(p, 16, 0xFFFFFFF0u); }, "pcm wave data too large"},
        {"short data", 2, [](std::vector<u8>* p) { poke32(p, 16, 4194000); },
         "holds 12288 bytes of pcm data, 4194000 announced"},
        {"not pcm", 2, [](std::vector<u8>* p) { poke32(p, 0, 2); }, "not pcm"},
        {"short format", 2, [](std::vector<u8>* p) { p->resize(30); }, "ends inside its format block"},
    };
    // A data block allocated before the checks would lift the heap's peak by megabytes. The peak
    // is the process's: cases run before this one may have lifted it already.
    run_in_own_process([&] {
        const u32 peak_before = u32(mem::tmp_mem()->statistics().peak);
        ASSERT_LT(peak_before, 3000000u);
        for (const Case& c : cases) {
            std::vector<u8> payload = good;
            c.edit(&payload);
            RecordingOutput::clear();
            // The record header is built after the edit and counts the edited payload's real
            // length, so header and stream agree and the fault lies in the payload or the version
            // alone.
            EXPECT_FALSE(load(buffer.get(), record(c.version, payload))) << c.what;
            EXPECT_EQ(count_lines('E', "AudioBufferAL", c.message), 1) << c.what;
            EXPECT_FALSE(buffer->is_generated()) << c.what;
        }
        EXPECT_LT(u32(mem::tmp_mem()->statistics().peak), peak_before + 4000000u);
    });
}

} // namespace
} // namespace tarnel::test
