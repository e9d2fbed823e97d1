// The abstract music stream: its volume, its entry in the gain registry's stream list and the
// operations the music player drives it with.
//
// Contract: a stream joins the stream list at construction and leaves it at destruction, on
// whatever thread it lives. set_volume stores the volume (kept as given, 1.0 at construction)
// and hands it to post_volume, which the implementation scales by the music category; a
// volume refresh hands the stored volume to post_volume again. post_volume never blocks (it
// is called under the stream list's mutex). The other operations post a command to the music
// worker and return at once; is_playing and is_open may be read from any thread.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::io {
class InputStream;
}

namespace tarnel::audio {

class MusicStream {
public:
    MusicStream();
    virtual ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    void set_volume(float value);
    float volume() const { return _volume; }

    virtual bool is_playing() = 0;
    virtual bool is_open() = 0;
    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual bool pause() = 0;
    // Opens the stream over in (not owned; the release closes it).
    virtual void open(io::InputStream* in) = 0;
    // The name of what the next open reads (a file's path), for the messages about it; set
    // before open. Longer names keep their first 255 bytes.
    void set_source_name(const char* name);
    const char* source_name() const { return _source_name; }
    virtual void close() = 0;
    virtual void restart() = 0;
    // The stream's own volume operation.
    virtual bool post_volume(float value) = 0;

private:
    float _volume = 1.0f;
    char _source_name[256] = {};
};

} // namespace tarnel::audio
