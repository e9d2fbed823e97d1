// Audio buffer sets: picks without recent repeats, repeatable states, unknown semantics and
// records that do not hold what they announce.
#include "AudioRecordSupport.h"

#include "Core/RecordedLog.h"
#include "Engine/Audio/audio_BufferSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tarnel::test {
namespace {

using audio::AudioBufferSet;

// Writes one small set of named sounds, loads it back and checks how variants are picked, dumped
// and refused. The entries below pass through the set writer and a record header into a memory
// stream, from which the set is loaded. Picking needs a state made by the loaded set; the state
// carries the history, so several can run side by side on one set. The record test works on bytes
// instead, overwriting single fields of a valid record and expecting an empty set.
const char* const one[] = {"engine-loop"};
const char* const two[] = {"hit-a", "hit-b"};
const char* const four[] = {"step-1", "step-2", "step-3", "step-4"};
// The order matters: "engine" is index 0 in the state and the first entry in the payload, and
// "impact" is dumped as [1]. "silence" has no variants, which the writer and the loader must
// accept.
const audio::BufferSetEntry entries[] = {
    {"engine", one, 1}, {"impact", two, 2}, {"step", four, 4}, {"silence", nullptr, 0}};

std::vector<u8> payload_of_entries()
{
    io::MemOutputStream payload;
    EXPECT_TRUE(audio::write_buffer_set_payload(entries, 4, &payload));
    return bytes_of(payload);
}

bool load(AudioBufferSet* set, const std::vector<u8>& record)
{
    io::MemInputStream in(record.data(), u32(record.size()));
    return set->load(&in);
}

// The state is made after the load and destroyed in TearDown, while the set is still alive. It
// starts as null so that TearDown has a defined value even when the load in SetUp fails.
class BufferSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        open_recorded_log();
        ASSERT_TRUE(load(&set, audio_record(1, payload_of_entries())));
        state = set.create_state();
    }
    void TearDown() override { AudioBufferSet::destroy_state(state); }
    std::string pick(const char* semantic)
    {
        const char* name = set.pick(state, ShortName(semantic));
        // Building a std::string from a null pointer is undefined, so a failed pick becomes a text
        // the tests can compare.
        return name != nullptr ? name : "<null>";
    }

    AudioBufferSet set{"sets/test"};
    AudioBufferSet::State* state = nullptr;
};

TEST_F(BufferSet, one_variant_always_and_two_alternate)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pick("engine"), "engine-loop");
    // A lone variant must keep no history: barring the last pick would leave nothing to choose.
    EXPECT_EQ(state->audio[0].history_count, 0u);
    EXPECT_NE(pick("impact"), pick("impact"));
}

TEST_F(BufferSet, four_variants_never_repeat_the_last_three)
{
    // With three of four variants barred, one is left: after step-2, step-4, step-1 only step-3
    // can follow. The order settles within the first picks and then goes round, and 200 picks
    // would show a history that slips.
    std::vector<std::string> picks;
    for (int i = 0; i < 200; ++i)
        picks.push_back(pick("step"));
    // The first pick fills the history with itself; from then on each pick differs from the
    // three before it.
    for (size_t i = 1; i < picks.size(); ++i)
        for (size_t back = 1; back <= 3 && back <= i; ++back)
            ASSERT_NE(picks[i], picks[i - back]) << i;
}

TEST_F(BufferSet, reset_states_repeat_their_sequence)
{
    AudioBufferSet::State* other = set.create_state();
    set.reset_state(state);
    set.reset_state(other);
    // The two states take turns, so a history kept in the set instead of in the state would make
    // the names differ.
    for (int i = 0; i < 20; ++i) {
        const char* a = set.pick(state, ShortName("step"));
        const char* b = set.pick(other, ShortName("step"));
        ASSERT_STREQ(a, b);
    }
    AudioBufferSet::destroy_state(other);
}

TEST_F(BufferSet, an_unknown_or_empty_semantic_logs_and_gives_null)
{
    EXPECT_EQ(pick("splash"), "<null>");
    // This entry exists but has no variants, and it is reported just like a semantic the set
    // lacks.
    EXPECT_EQ(pick("silence"), "<null>");
    EXPECT_EQ(count_lines('E', "AudioBufferSet", "requesting \"sets/test\" sound of unknown semantic \"splash\""), 1);
    EXPECT_EQ(count_lines('E', "AudioBufferSet", "unknown semantic \"silence\""), 1);
}

TEST_F(BufferSet, dumps_its_entries)
{
    RecordingOutput::clear();
    set.dump(0);
    std::string text;
    // The pieces are joined first because the expected texts run over several lines, which may
    // arrive as separate log entries.
    for (const LogLine& l : RecordingOutput::of_level('p'))
        text += l.text;
    EXPECT_NE(text.find("sets/test:\n  audio (4) :\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("  [1] \"impact\" (0x") +
                        [] {
                            char hex[16];
                            // Eight hex digits and the terminator fit in the 16 bytes. The hash is
                            // computed here, so the expected text follows the engine's hash
                            // function.
                            std::snprintf(hex, sizeof hex, "%08X", core::hash_string("impact"));
                            return std::string(hex);
                        }() +
                        ") \n    \"hit-a\"\n    \"hit-b\"\n"),
              std::string::npos);
}

TEST(BufferSetRecord, refuses_bad_records)
{
    open_recorded_log();
    const std::vector<u8> good = payload_of_entries();
    const std::vector<u8> base = audio_record(1, good);
    // Offsets into the payload: the name table comes first, then the entry count.
    const u32 names_size = *reinterpret_cast<const u32*>(good.data());
    // The offset is into the whole record, hence the header size. The 8 bytes before the name
    // table begin with the table's size.
    const u32 count_at = rc::RecordHeader::Size + 8 + names_size;
    struct Case {
        const char* what;
        u32 at;
        u32 value;
    };
    // The offsets after the count fall in the first entry, "engine": its semantic name at +4, its
    // variant count at +12 and its first variant name at +16. The entry count 0x40000000 times 4
    // is 0 in 32 bits, so a size check done in u32 could let it through.
    const Case cases[] = {
        {"entry count beyond the record", count_at, 0x40000000u},
        {"semantic name outside the table", count_at + 4, 999},
        {"variant count beyond the record", count_at + 12, 0xFFFFFFFFu},
        {"variant name outside the table", count_at + 16, 70000},
    };
    for (const Case& c : cases) {
        std::vector<u8> bad = base;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        AudioBufferSet set("sets/bad");
        EXPECT_FALSE(load(&set, bad)) << c.what;
        // A refused load must not leave entries read before the bad field was met.
        EXPECT_EQ(set.entry_count(), 0u) << c.what;
    }
    AudioBufferSet cut("sets/cut");
    // The header is kept as it was, so it announces four bytes more than the stream holds.
    std::vector<u8> shorter(base.begin(), base.end() - 4);
    EXPECT_FALSE(load(&cut, shorter));
    RecordingOutput::clear();
    AudioBufferSet old("sets/old");
    // The payload is the valid one, so the version is the sole reason to refuse it.
    EXPECT_FALSE(load(&old, audio_record(2, good)));
    EXPECT_EQ(count_lines('E', "AudioBufferSet", "version mismatch in \"sets/old\": need 1, got 2"), 1);
}

} // namespace
} // namespace tarnel::test
