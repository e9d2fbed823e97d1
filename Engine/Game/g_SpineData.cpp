/*
 * Reads 2D skeletal models from package records and writes such records. load parses a record into
 * local objects and swaps them into the resource only once the last field is read, so the
 * accessors and the two make functions see either what was there before or the whole new model.
 * The atlas comes before the skeleton data, whose reader needs it, and the animation-state data is
 * built last on the result. While the atlas is created, the skeletal runtime calls back into this
 * code to bind its pages to loaded textures. The writer emits the fields in the order load takes
 * them.
 */
#include "Engine/Game/g_SpineData.h"

#include "Core/base/Stream.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourceClass.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Engine/Game/g_WorldSegmentRecord.h"

#include <new>

namespace tarnel::game {

namespace {

// Page textures come from the texture cache and stay with it.
bool spine_page_texture(spAtlasPage* page, const char* path)
{
    // The page size is taken from the loaded texture, not from the atlas text. A texture that does
    // not resolve, or has no render handle, returns false before the page is touched.
    rhi::Texture3* texture = rhi::Texture_ref::by_name(path).resolve();
    if (texture == nullptr || texture->handle() == rhi::InvalidHandle)
        return false;
    page->rendererObject = texture->handle();
    page->width = texture->size().x;
    page->height = texture->size().y;
    return true;
}

void spine_page_release(spAtlasPage*) {}

// The bytes of a block of size the stream holds in place, or null (logged).
const u8* spine_block(io::InputStream* in, u32 size, const char* name, const char* what)
{
    // Tested before the pointer is asked for: a size of 4000 with 100 bytes left is logged and
    // never reaches direct_pointer.
    if (rec::bytes_left(in) < size) {
        log::error(SpineData::Channel, "\"%s\": the %s claims %u bytes, more than the record holds, ignoring it\n",
                   name, what, size);
        return nullptr;
    }
    // An empty block answers the address of this static byte, which leaves null to mean failure
    // alone. The stream is not moved past the block here; load skips it afterwards.
    static const u8 nothing = 0;
    const u8* at = size == 0 ? &nothing : in->direct_pointer(size);
    if (at == nullptr)
        log::error(SpineData::Channel, "\"%s\": the %s cannot be read in place, ignoring it\n", name, what);
    return at;
}

} // namespace

// The empty table lets name_table() return a reference before the first load.
SpineData::SpineData(const char* name_text) : rc::Resource(name_text), _name_table(new NameTable(mem::string_mem())) {}

SpineData::~SpineData()
{
    // Users go before what they refer to: the state data is built on the skeleton data, which was
    // read against the atlas.
    spAnimationStateData_dispose(_state_data);
    spSkeletonData_dispose(_data);
    spAtlas_dispose(_atlas);
    delete _name_table;
}

bool SpineData::load(io::InputStream* in)
{
    const char* n = name.c_str();
    if (!rc::read_record_header(in, n, DataVersion, Channel))
        return false;
    NameTable* names = new NameTable(mem::string_mem());
    spAtlas* atlas = nullptr;
    spSkeletonData* data = nullptr;
    // Failures after the header leave through here, which frees the local objects and touches no
    // member. The capture is by reference, so data and atlas count as they stand at the call, null
    // for a step not reached yet.
    auto refuse = [&]() {
        spSkeletonData_dispose(data);
        spAtlas_dispose(atlas);
        delete names;
        return false;
    };
    if (rec::bytes_left(in) < 8) {
        log::error(Channel, "\"%s\": record ends before its name table, ignoring it\n", n);
        return refuse();
    }
    if (!names->read(in)) {
        log::error(Channel, "\"%s\": bad name table, ignoring it\n", n);
        return refuse();
    }
    if (rec::bytes_left(in) < 8) {
        log::error(Channel, "\"%s\": record ends before its atlas, ignoring it\n", n);
        return refuse();
    }
    // The 8 bytes checked above cover both the tag's name index and the atlas length.
    const u32 tag_index = in->StreamBase::read_u32();
    const u32 atlas_size = in->StreamBase::read_u32();
    const u8* atlas_text = spine_block(in, atlas_size, n, "atlas");
    // The runtime takes lengths as int; a size above 0x7FFFFFFF would turn negative in the cast
    // below.
    if (atlas_text == nullptr || atlas_size > 0x7FFFFFFFu)
        return refuse();
    // The hooks belong to the whole runtime, not to this resource, and must be in place before
    // spAtlas_create, which calls the first of them for the pages.
    _spAtlasPage_createTexture = spine_page_texture;
    _spAtlasPage_disposeTexture = spine_page_release;
    atlas = spAtlas_create(reinterpret_cast<const char*>(atlas_text), int(atlas_size), "", nullptr);
    // The text was read in place, so the stream still stands at its start; without this skip,
    // atlas characters would be taken as the skeleton size.
    in->skip(atlas_size);
    if (atlas == nullptr) {
        log::error(Channel, "\"%s\": the atlas does not read, ignoring it\n", n);
        return refuse();
    }
    if (rec::bytes_left(in) < 4) {
        log::error(Channel, "\"%s\": record ends before its skeleton data, ignoring it\n", n);
        return refuse();
    }
    const u32 skeleton_size = in->StreamBase::read_u32();
    const u8* skeleton = spine_block(in, skeleton_size, n, "skeleton data");
    if (skeleton == nullptr || skeleton_size > 0x7FFFFFFFu)
        return refuse();
    // The first byte chooses the reader: '{' opens a JSON object, and anything else, an empty
    // block included, goes to the binary reader.
    if (skeleton_size > 0 && skeleton[0] == '{') {
        spSkeletonJson* reader = spSkeletonJson_create(atlas);
        data = spSkeletonJson_readSkeletonData(reader, reinterpret_cast<const char*>(skeleton), int(skeleton_size));
        spSkeletonJson_dispose(reader);
    } else {
        spSkeletonBinary* reader = spSkeletonBinary_create(atlas);
        data = spSkeletonBinary_readSkeletonData(reader, skeleton, int(skeleton_size));
        spSkeletonBinary_dispose(reader);
    }
    in->skip(skeleton_size);
    if (data == nullptr) {
        log::error(Channel, "\"%s\": the skeleton data does not read, ignoring it\n", n);
        return refuse();
    }
    if (rec::bytes_left(in) < 4) {
        log::error(Channel, "\"%s\": record ends before its value, ignoring it\n", n);
        return refuse();
    }
    const f32 value = in->StreamBase::read_f32();

    // Everything read: the new objects replace the old ones, which live on in what holds them.
    spAnimationStateData_dispose(_state_data);
    spSkeletonData_dispose(_data);
    spAtlas_dispose(_atlas);
    delete _name_table;
    _name_table = names;
    // Looked up in the new table because the old one is gone; the tag is good only as long as
    // _name_table stands.
    _tag = names->get(tag_index);
    _value = value;
    _atlas = atlas;
    _data = data;
    _state_data = spAnimationStateData_create(data);
    return true;
}

spSkeleton* SpineData::make_skeleton() const
{
    spSkeleton* s = spSkeleton_create(_data);
    if (s != nullptr)
        spSkeleton_setSkin(s, _data->defaultSkin);
    return s;
}

spAnimationState* SpineData::make_animation_state() const
{
    return spAnimationState_create(_state_data);
}

SpineData* SpineData::find(const char* resource_name)
{
    static const ShortName class_name(ClassName);
    HString key;
    key.refer(resource_name != nullptr ? resource_name : "");
    // The unchecked cast rests on class_name, which limits the lookup to resources of this class.
    return static_cast<SpineData*>(rc::cache().find_resource(class_name, key));
}

bool SpineData::register_class()
{
    return rc::ResourceClass<SpineData>::register_class();
}

void SpineData::unregister_class()
{
    rc::ResourceClass<SpineData>::unregister_class();
}

bool SpineData::is_registered()
{
    return rc::ResourceClass<SpineData>::is_registered();
}

bool SpineData::write_payload(io::OutputStream* out, const SpineDataSource& source)
{
    if (out == nullptr || (source.atlas_size > 0 && source.atlas == nullptr) ||
        (source.skeleton_size > 0 && source.skeleton == nullptr))
        return false;
    NameTable names(mem::tmp_mem());
    for (u32 i = 0; i < source.name_count; ++i) {
        const char* text = source.names[i] != nullptr ? source.names[i] : "";
        // Each name keeps its place, so that the tag index means what the caller meant.
        if (names.find(text) >= 0 || names.add(text) == NameTable::Full)
            return false;
    }
    names.write(out);
    out->write_u32(source.tag_index);
    out->write_u32(source.atlas_size);
    if (source.atlas_size > 0)
        out->write(source.atlas, source.atlas_size);
    out->write_u32(source.skeleton_size);
    if (source.skeleton_size > 0)
        out->write(source.skeleton, source.skeleton_size);
    out->write_f32(source.value);
    return true;
}

bool SpineData::write_record(io::OutputStream* out, const SpineDataSource& source, u8 version)
{
    // The payload is built in memory first, so a refused source leaves out untouched and the size
    // is known when the record is written.
    io::MemOutputStream payload;
    if (!write_payload(&payload, source))
        return false;
    return rec::write_record(out, ClassName, version, payload.data(), payload.size());
}

} // namespace tarnel::game
