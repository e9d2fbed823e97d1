// Audio scenes: packaged, named lists of ambient-sound and music-stream records, a resource of
// the class "AudioScene" (record version 2). Loaded, kept and dumped; nothing here plays them.
//
// Contract: each ambient record takes 36 bytes and each music record 52, the first word a name
// index into the scene's name table that becomes the name's text once loaded; the other bytes
// are kept as they stand. The reader checks both counts against the bytes the record holds and
// every name index against the table before it allocates. Main thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/NameTable.h"
#include "Core/rc/rc_Resource.h"

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::audio {

inline constexpr u32 SceneRecordVersion = 2;

class AudioScene final : public rc::Resource {
public:
    static constexpr const char* ClassName = "AudioScene";
    static constexpr const char* Channel = "AudioScene";
    static constexpr u32 AmbientSize = 36;
    static constexpr u32 MusicSize = 52;

    // A record as loaded: its name, then the bytes behind the name word.
    struct Ambient {
        const char* name;
        u8 rest[AmbientSize - 4];
    };
    struct Music {
        const char* name;
        u8 rest[MusicSize - 4];
    };

    explicit AudioScene(const char* name);
    ~AudioScene() override;

    bool load(io::InputStream* in) override;
    bool unload() override;
    void dump(u32 level) override;

    static void register_class();
    static void unregister_class();

    const Array<Ambient>& ambient() const { return _ambient; }
    const Array<Music>& music() const { return _music; }

private:
    NameTable _names;
    Array<Ambient> _ambient;
    Array<Music> _music;
};

// Writes the payload of an "AudioScene" record: the named records with their other bytes zero.
bool write_scene_payload(const char* const* ambient, u32 ambient_count, const char* const* music, u32 music_count,
                         io::OutputStream* out);

} // namespace tarnel::audio
