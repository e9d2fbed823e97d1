// Audio buffer sets: semantic names of sounds (an impact, an engine) mapped to lists of sound
// names, a resource of the class "AudioBufferSet" (record version 1).
//
// Contract: every user keeps its own picker state (create_state, reset_state, destroy_state;
// a state is destroyed before its set) and asks pick for the sound of a semantic: one of its
// variants at random, never one of the last picks while another can be drawn (two remembered
// with two variants, three with more). A semantic without an entry or without variants gives
// null and an error line. The record reader checks every count against the bytes the record
// still holds and every name index against the name table before it allocates. The 3D audio
// world registers the class at its start and unregisters it at its stop. Main thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/base/NameTable.h"
#include "Core/base/ShortName.h"
#include "Core/math/Random.h"
#include "Core/rc/rc_Resource.h"

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::audio {

inline constexpr u32 BufferSetRecordVersion = 1;

class AudioBufferSet final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "AudioBufferSet";
    static constexpr const char* Channel = "AudioBufferSet";
    static constexpr u32 ResetSeed = 0xABABABABu;

    struct Pick {
        Random random;
        i32 history[4] = {};
        u32 history_count = 0;
    };
    struct State {
        Array<Pick> audio;
    };

    explicit AudioBufferSet(const char* name);
    ~AudioBufferSet() override;

    bool load(io::InputStream* in) override;
    bool unload() override;
    void dump(u32 level) override;

    static void register_class();
    static void unregister_class();
    static Handle find(const char* name);
    static AudioBufferSet* resolve(Handle ref);

    State* create_state() const;
    void reset_state(State* state) const;
    static void destroy_state(State* state);
    // The name of a sound of the semantic, or null.
    const char* pick(State* state, const ShortName& semantic) const;

    u32 entry_count() const { return _audio.count(); }

private:
    struct Entry {
        const char* semantic;
        u32 hash;
        u32 variant_count;
        const char** variants; // "StdMem", one per variant
    };
    NameTable _names;
    Array<Entry> _audio;
};

// One semantic of a set and the names of its sounds, for the writer.
struct BufferSetEntry {
    const char* semantic;
    const char* const* variants;
    u32 variant_count;
};

// Writes the payload of an "AudioBufferSet" record (everything after the record header);
// false when a name does not fit the name table.
bool write_buffer_set_payload(const BufferSetEntry* entries, u32 count, io::OutputStream* out);

} // namespace tarnel::audio
