// Texture images: drawable named images, each a list of frames (a rectangle of a texture and the
// texture set that binds it), and the process-wide table of named textures.
//
// Contract: construct builds the frames from a name: "atlas.image" (split at the last '.') takes
// every image of the atlas whose name matches the image part ('*' wildcards), in ascending name
// order; a name without '.' takes the whole texture of that name; an empty atlas part is refused
// with a warning and leaves the image as it was. Every other construct and every set first gives
// up the sets the image held. Each frame holds its own acquisition of its texture set, released
// by release_frames and the destructor; a construct that fails leaves no frame with an
// unacquired set. frame() past the end warns on "rhi::TextureImage" and answers a dummy frame
// with invalid handles. The named-texture table keeps one entry per name hash for the life of the
// process; publishing a name again replaces its texture. An image keeps its first frame in place
// and only the frames past it in a block of their own, so that a one-frame image (a still
// billboard, a glyph, an atlas's own image) reads and allocates no block. Main thread only; no locks.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/ShortName.h"
#include "Core/math/Vector2.h"
#include "Driver/RHI-Common/rhi_Handle.h"

namespace tarnel::rhi {

struct TextureFrame {
    Handle texture = InvalidHandle;
    Handle texture_set = InvalidHandle;
    f32 left = 0.0f;
    f32 top = 0.0f;
    f32 right = 0.0f;
    f32 bottom = 0.0f;
    u8 rotated = 0; // bit 0: stored turned by a quarter in its texture
};

// The frames of an image in order: frame 0 in place, the frames past it in a block. Indexing is
// checked as an Array's ("i < _used" reported, a harmless element answered); clear empties it
// and keeps the block for the next frames (the list gives it back when it goes). Not copyable
// (an image owns its frames' texture sets).
class TextureFrameList {
public:
    explicit TextureFrameList(mem::Allocator* alloc) : _rest(alloc) {}
    TextureFrameList(const TextureFrameList&) = delete;
    TextureFrameList& operator=(const TextureFrameList&) = delete;

    u32 count() const { return _count; }
    bool is_empty() const { return _count == 0; }
    // Frame 0 (value-initialised while the list is empty): read without a check.
    TextureFrame& first() { return _first; }
    const TextureFrame& first() const { return _first; }
    // Frame i of count(), unchecked.
    TextureFrame& item(u32 i) { return i == 0 ? _first : _rest.data()[i - 1]; }
    const TextureFrame& item(u32 i) const { return i == 0 ? _first : _rest.data()[i - 1]; }
    TextureFrame& operator[](u32 i);
    const TextureFrame& operator[](u32 i) const { return const_cast<TextureFrameList&>(*this)[i]; }
    // Appends a copy of frame (past one, into the block grown by step). Its index, or -1 without
    // memory (the list as it was).
    i32 push_back(const TextureFrame& frame, u32 step = 8);
    // No frame (the block stays). The frames' sets are the image's to release.
    void clear();

private:
    u32 _count = 0;
    TextureFrame _first;
    Array<TextureFrame> _rest;
};

class TextureImage {
public:
    TextureImage();
    ~TextureImage();
    TextureImage(const TextureImage&) = delete;
    TextureImage& operator=(const TextureImage&) = delete;

    // Answers the number of frames made (0 when nothing was made).
    u32 construct(const char* name);
    // Exactly one frame of that texture and rectangle.
    void set(Handle texture, f32 left, f32 top, f32 right, f32 bottom, bool rotated);
    void release_frames();
    // Gives every frame its own set: slot 0 "albedo" holding the frame's texture.
    void acquire_sets();

    u32 frame_count() const { return _frames.count(); }
    const TextureFrame& frame(u32 index) const;
    // Pixels a frame covers: its rectangle times its texture's size, width and height exchanged
    // for a frame stored turned; (0, 0) when the texture does not resolve.
    static Vector2 pixel_size(const TextureFrame& frame);

    // The frame list.
    TextureFrameList _frames;
};

struct NamedTexture {
    ShortName name;
    Handle texture = InvalidHandle;
};

// Publishes texture under name (replacing the texture of an entry with the same name hash).
void set_named_texture(const char* name, Handle texture);
// The table's entries; count receives their number.
const NamedTexture* named_textures(u32* count);

} // namespace tarnel::rhi
