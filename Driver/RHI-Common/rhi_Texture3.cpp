/*
 * Turns a packaged texture record into a filled GPU texture and keeps the way back from that
 * texture to its resource. Loading releases the old texture, parses and bounds the header, checks
 * the pixel data against the record, creates the texture, fills its levels and reads the auxiliary
 * block. The texture reaches _gpu and the _Tex table last, so lookups by GPU handle see only
 * completed loads. References go another way, through the registered-object handle, and so keep
 * resolving across a reload of the same resource.
 */
#include "Driver/RHI-Common/rhi_Texture3.h"

#include "Core/log/Assert.h"
#include "Core/base/Lasting.h"
#include "Core/log/Log.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"

#include <cstring>

namespace tarnel::rhi {

namespace {

constexpr const char* Tex3Channel = "rhi.Texture";
// Bytes of the fixed fields behind the record header.
constexpr u32 Tex3FixedBytes = 16;
constexpr u32 Tex3AuxEntryBytes = 12;

// One entry per possible GPU texture index: the resource that made the texture.
Texture3* _Tex[0xFFFFF];

// Answers 0 once the position has passed the end; a plain unsigned subtraction would wrap to a
// huge count and let the size checks in stream_in pass.
u32 tex3_left(const io::InputStream* in)
{
    const u32 size = in->size(), at = in->position();
    return at < size ? size - at : 0;
}

// Must agree with the formats mip_row_pitch measures in blocks, because texture3_level_bytes
// multiplies that pitch by the row count chosen here.
bool tex3_is_block_format(u32 format)
{
    switch (format) {
    case fmtDXT1:
    case fmtDXT3:
    case fmtDXT5:
    case fmtBC6H:
    case fmtBC7:
    case fmtBC4:
    case fmtBC5: return true;
    default: return false;
    }
}

// Halves the larger side until it reaches zero: 256x64 gives 9 levels, 256 down to 1.
u32 tex3_full_chain(u32 width, u32 height)
{
    u32 levels = 0;
    for (u32 extent = width > height ? width : height; extent > 0; extent >>= 1)
        ++levels;
    return levels;
}

void tex3_set_entry(Handle h, Texture3* t)
{
    const u32 ti = handle_index(h);
    TARNEL_ASSERT(ti < (sizeof(_Tex)/sizeof(_Tex[0])));
    if (ti < sizeof(_Tex) / sizeof(_Tex[0]))
        _Tex[ti] = t;
}

rc::ResourcePoolOf<Texture3>& tex3_pool()
{
    return lasting<rc::ResourcePoolOf<Texture3>>();
}

bool tex3_registered = false;

} // namespace

// A 10x10 DXT1 level has 3 blocks of 8 bytes per row and 3 block rows, so 72 bytes.
u64 texture3_level_bytes(u32 format, u32 width, u32 height, u32 level)
{
    const u32 pitch = dx11::mip_row_pitch(format, width, height, level);
    if (pitch == 0)
        return 0;
    // Shifting a 32-bit value by 32 or more is undefined, hence the level test. A height of 0 also
    // counts as one row, so a nonzero result does not prove the dimensions valid; stream_in tests
    // them separately.
    const u32 h = level < 32 && (height >> level) > 0 ? height >> level : 1;
    const u64 rows = tex3_is_block_format(format) ? (h + 3) / 4 : h;
    return u64(pitch) * rows;
}

// ---- Texture_ref

Texture_ref Texture_ref::by_name(const char* name)
{
    static const ShortName class_name(Texture3::ClassName);
    HString key;
    key.refer(name != nullptr ? name : "");
    rc::Resource* r = rc::cache().find_resource(class_name, key);
    return r != nullptr ? static_cast<Texture3*>(r)->make_ref() : Null();
}

Texture3* Texture_ref::resolve() const
{
    void* object = core::HandleTable::resolve(ref);
    // Texture3 has two bases, so the untyped pointer is first taken as HandleObject; the second
    // cast can then adjust it to the whole object.
    return object != nullptr ? static_cast<Texture3*>(static_cast<HandleObject*>(object)) : nullptr;
}

// ---- Texture3

Texture3::Texture3(const char* name_text) : rc::Resource(name_text)
{
    // Points into the resource's own name, not at the constructor argument, which may not outlive
    // the call.
    _desc.name = name.c_str();
}

Texture3::~Texture3()
{
    release_gpu();
}

// Can be called repeatedly, since each part is reset once released. The descriptor is left alone,
// so size() and desc() still answer afterwards.
bool Texture3::release_gpu()
{
    if (_gpu != InvalidHandle) {
        tex3_set_entry(_gpu, nullptr);
        destroy_texture(_gpu);
        _gpu = InvalidHandle;
    }
    if (_aux != nullptr)
        mem::std_mem()->free(_aux);
    _aux = nullptr;
    _aux_count = 0;
    return true;
}

Texture3* Texture3::from_handle(Handle h)
{
    if (h == InvalidHandle)
        return nullptr;
    const u32 ti = handle_index(h);
    TARNEL_ASSERT(ti < (sizeof(_Tex)/sizeof(_Tex[0])));
    if (ti >= sizeof(_Tex) / sizeof(_Tex[0]))
        return nullptr;
    Texture3* t = _Tex[ti];
    // A handle of an earlier texture in the same slot is not this resource's.
    return t != nullptr && t->_gpu == h ? t : nullptr;
}

// After a refusal _desc may already hold values of the refused record, so handle() tells whether a
// texture exists, not size().
bool Texture3::stream_in(io::InputStream* in)
{
    TARNEL_ASSERT_MSG(in != nullptr, "stream");
    release_gpu();
    const char* res = name.c_str();
    if (!rc::read_record_header(in, res, Texture3Version, Tex3Channel))
        return false;
    // One test covers the reads up to the level count: 2 + 1 + 1 + 4 + 2 + 2 + 4 = 16 bytes.
    if (tex3_left(in) < Tex3FixedBytes) {
        log::error(Tex3Channel, "record of \"%s\" ends inside its header, ignoring it\n", res);
        return false;
    }
    _desc = TextureDesc();
    _desc.type = in->StreamBase::read_u16();
    const u8 flags = in->read_u8();
    in->read_u8();
    _desc.flag2 = (flags & texture3Flag2) ? 1 : 0;
    _desc.srgb = (flags & texture3Srgb) ? 1 : 0;
    _desc.format = in->StreamBase::read_u32();
    _desc.width = in->StreamBase::read_u16();
    _desc.height = in->StreamBase::read_u16();
    const u32 level_count = in->StreamBase::read_u32();
    // Holds the count only for the checks below; it becomes the index of the last level once zero
    // is ruled out, as 0 - 1 would wrap.
    _desc.mip_count = level_count;
    _desc.name = res;
    TARNEL_ASSERT(_desc.mip_count);
    if (level_count == 0) {
        log::error(Tex3Channel, "\"%s\" has no levels, ignoring it\n", res);
        _desc.mip_count = 0;
        return false;
    }
    _desc.mip_count = level_count - 1;

    const u32 faces = _desc.type == textureCube ? 6 : 1;
    const u64 level0 = texture3_level_bytes(_desc.format, _desc.width, _desc.height, 0);
    if (level0 == 0) {
        log::error(Tex3Channel, "\"%s\" has format %u, which has no device format, ignoring it\n", res, _desc.format);
        return false;
    }
    if (_desc.width == 0 || _desc.height == 0) {
        log::error(Tex3Channel, "\"%s\" is %ux%u, ignoring it\n", res, _desc.width, _desc.height);
        return false;
    }
    // Sides are read as 16 bits, so a chain has at most 16 levels and a cube at most 96 entries,
    // within the 128 of init_data. The second test matters if either limit changes.
    if (level_count > tex3_full_chain(_desc.width, _desc.height) || u64(level_count) * faces > MaxTextureInitData) {
        log::error(Tex3Channel, "\"%s\" (%ux%u) cannot have %u levels, ignoring it\n", res, _desc.width, _desc.height,
                   level_count);
        return false;
    }
    // Sizes are handled in 32 bits from here on, and level 0 is the largest level. 65535x65535
    // fits at one byte per texel but not at four.
    if (level0 > 0xFFFFFFFFu) {
        log::error(Tex3Channel, "\"%s\" has a level of %llu bytes, ignoring it\n", res, (unsigned long long)level0);
        return false;
    }

    const bool block = (flags & texture3Block) != 0;
    u32 block_size = 0;
    if (block) {
        if (tex3_left(in) < 4) {
            log::error(Tex3Channel, "record of \"%s\" ends before its pixel block, ignoring it\n", res);
            return false;
        }
        block_size = in->StreamBase::read_u32();
        if (block_size > tex3_left(in) || block_size < level0) {
            log::error(Tex3Channel,
                       "pixel block of \"%s\" holds %u bytes, level 0 needs %u and the record holds %u, ignoring it\n",
                       res, block_size, u32(level0), tex3_left(in));
            return false;
        }
        const u8* pixels = in->direct_pointer(block_size);
        if (pixels == nullptr) {
            log::error(Tex3Channel, "pixel block of \"%s\" cannot be read in place, ignoring it\n", res);
            return false;
        }
        // Creation reads the pixels straight from the stream's memory; the position moves past
        // them only afterwards.
        _desc.init_data[0] = pixels;
    }

    // Every level entry is checked against its level and the record before the texture is made:
    // a level brings all of its bytes, so the record's size bounds what is allocated.
    if (!block) {
        // This pass only measures, then returns to start so that the filling pass can read the
        // same entries again.
        const u32 start = in->position();
        bool fits = true;
        for (u32 f = 1; f <= faces && fits; ++f) {
            for (u32 l = 0; l < level_count && fits; ++l) {
                if (tex3_left(in) < 4) {
                    log::error(Tex3Channel, "record of \"%s\" ends before level %u of face %u, ignoring it\n", res, l,
                               f);
                    fits = false;
                    break;
                }
                const u32 size = in->StreamBase::read_u32();
                const u64 need = texture3_level_bytes(_desc.format, _desc.width, _desc.height, l);
                // Entries are padded to 4 bytes, so 10 becomes 12. In 32 bits a size of 0xFFFFFFFD
                // would wrap to 0 here.
                const u64 padded = (u64(size) + 3) & ~u64(3);
                fits = size == need && padded <= tex3_left(in);
                if (!fits)
                    log::error(Tex3Channel,
                               "level %u of face %u of \"%s\" holds %u bytes, the level %u and the record %u, "
                               "ignoring it\n",
                               l, f, res, size, u32(need), tex3_left(in));
                else
                    in->skip(u32(padded));
            }
        }
        in->seek(start);
        if (!fits)
            return false;
    }

    const Handle h = create_texture(_desc);
    // The pointer belongs to the stream and must not stay visible through desc().
    _desc.init_data[0] = nullptr;
    if (h == InvalidHandle) {
        log::error(Tex3Channel, "cannot create the texture of \"%s\"\n", res);
        return false;
    }

    bool ok = true;
    if (block) {
        in->skip(block_size);
    } else {
        for (u32 f = 1; f <= faces; ++f) {
            for (u32 l = 0; l < level_count; ++l) {
                const u32 size = in->StreamBase::read_u32();
                // Cannot wrap in 32 bits, because the first pass has bounded the padded size by
                // the record.
                const u32 padded = (size + 3) & ~3u;
                u32 capacity = 0;
                u8* dst = static_cast<u8*>(map_texture(h, l, f, &capacity));
                if (dst != nullptr && size <= capacity) {
                    in->read(size, dst);
                    if (size < capacity)
                        std::memset(dst + size, 0, capacity - size);
                    unmap_texture(h);
                    in->skip(padded - size);
                } else {
                    if (dst != nullptr)
                        unmap_texture(h);
                    // A level that cannot be mapped does not fail the load; its bytes are stepped
                    // over so the next entry is read from the right place.
                    in->skip(padded);
                }
            }
        }
    }
    if (ok) {
        if (tex3_left(in) < 4) {
            log::error(Tex3Channel, "record of \"%s\" ends before its auxiliary size, ignoring it\n", res);
            ok = false;
        } else {
            // The count is one side of a square: 16 means 256 entries, 3072 bytes. Zero is
            // accepted and leaves no block.
            const u32 n = in->StreamBase::read_u32();
            const u64 bytes = u64(n) * n * Tex3AuxEntryBytes;
            if (bytes > tex3_left(in)) {
                log::error(Tex3Channel, "auxiliary block of \"%s\" (%u) passes the record's end, ignoring it\n", res,
                           n);
                ok = false;
            } else if (n != 0) {
                _aux = static_cast<u8*>(mem::std_mem()->alloc(size_t(bytes)));
                if (_aux == nullptr) {
                    log::error(Tex3Channel, "no memory for the auxiliary block of \"%s\"\n", res);
                    ok = false;
                } else {
                    in->read(u32(bytes), _aux);
                    _aux_count = n;
                }
            }
        }
    }
    if (!ok) {
        // The handle has not been stored in _gpu yet, so release_gpu would not destroy this
        // texture.
        destroy_texture(h);
        release_gpu();
        return false;
    }
    _gpu = h;
    tex3_set_entry(h, this);
    return true;
}

// ---- Class registration

rc::ResourcePool* texture3_pool()
{
    return &tex3_pool();
}

void register_texture3_class()
{
    if (tex3_registered)
        return;
    // Keeps the cache's answer, so a failed registration can be tried again by a later call.
    tex3_registered = rc::cache().register_class(&tex3_pool());
}

void unregister_texture3_class()
{
    if (!tex3_registered)
        return;
    rc::cache().unregister_class(&tex3_pool());
    tex3_registered = false;
}

} // namespace tarnel::rhi
