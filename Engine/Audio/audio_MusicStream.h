// The abstract music stream: its volume and its entry in the gain registry's stream list.
//
// Contract: a stream joins the stream list at construction and leaves it at destruction, on
// whatever thread it lives. set_volume stores the volume (kept as given, 1.0 at construction)
// and hands it to post_volume, which the implementation scales by the music category; a
// volume refresh hands the stored volume to post_volume again.
#pragma once
#include "Core/Types.h"

namespace tarnel::audio {

class MusicStream {
public:
    MusicStream();
    virtual ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    void set_volume(float value);
    float volume() const { return _volume; }

    // The stream's own volume operation.
    virtual bool post_volume(float value) = 0;

private:
    float _volume = 1.0f;
};

} // namespace tarnel::audio
