// Texture atlases: the package class "TextureAtlas3" (record version 6), named images packed
// into pages that are Texture3 resources.
//
// Contract: stream_in resets the atlas and reads a record: a version other than 6 gives
// "version mismatch in ..." on "rhi.TextureAtlas", a wrong signature or name table answers false
// silently, and counts that pass the record, name indices outside the name table and page
// indices outside the page list are refused with a log line (the atlas is left empty). Pages
// whose texture is not loaded keep a null reference. Each image is a single-frame TextureImage
// owned by the atlas; a later image with the name of an earlier one replaces it (the earlier one
// is destroyed). find_images copies frame 0 of every image whose name matches a '*' pattern into
// a frame list, in ascending name order. by_name answers the atlas's registered-object handle.
// Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/base/NameTable.h"
#include "Core/base/SortedMap.h"
#include "Core/rc/rc_Resource.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"

namespace tarnel::rhi {

inline constexpr u32 TextureAtlas3Version = 6;
inline constexpr u32 TextureAtlasSignature = 0x53474D49; // "IMGS"
// Bytes of one image entry in the record.
inline constexpr u32 TextureAtlasImageBytes = 28;

class TextureAtlas final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "TextureAtlas3";

    explicit TextureAtlas(const char* name);
    ~TextureAtlas() override;

    void dump(u32 level) override;
    bool load(io::InputStream* in) override { return stream_in(in); }
    // The pages belong to their texture resources: nothing to release.
    bool unload() override { return true; }

    bool stream_in(io::InputStream* in);
    // Replaces frames by frame 0 of every matching image, in name order; answers the number of
    // matching names (0 leaves frames as they were).
    u32 find_images(const char* pattern, Array<TextureFrame>* frames);
    // Index of the page whose texture is the GPU texture tex (reported when none is).
    u32 page_index(Handle tex) const;

    u32 page_count() const { return _pages.count(); }
    Texture_ref page(u32 i) const { return _pages[i]; }
    u32 image_count() const { return _images.count(); }
    // The image of that name, or null.
    const TextureImage* image(const char* name) const;

    // The registered-object handle of the loaded atlas of that name, or InvalidHandle.
    static tarnel::Handle by_name(const char* name);
    // The atlas of a registered-object handle, or null.
    static TextureAtlas* resolve(tarnel::Handle ref);

private:
    void reset();

    NameTable _names;
    SortedMap<TextureImage*> _images;    // name hash -> image (owned)
    SortedMap<const char*> _image_names; // name hash -> name text in _names
    Array<u32> _page_names;              // per page: index into _names
    Array<Texture_ref> _pages;
};

// Creates the pool on first use and registers it with the resource cache; the unregister call
// removes it and deletes the pool with its atlases.
void register_atlas_class();
void unregister_atlas_class();

} // namespace tarnel::rhi
