// Fonts: the package class "Font2" (record version 7), a font list holding a family of bitmap
// fonts that share one name table; each font holds metric words, glyphs on page textures and
// kerning pairs; each glyph draws itself as one transformed image through the 2D renderer.
//
// Contract: a font list is made by its pool (registered with the cache by Render2D's init and
// removed by its shutdown) and read by stream_in, which checks the whole record before it keeps
// anything: version 7, the name table against the record, each font's glyph and kerning counts
// against the bytes left (36 + 34 G + 8 K per font); a record that does not fit is refused with a
// line on "FontList" and no font survives it. Glyph records are read field by field. A glyph whose
// page texture is not loaded is left out of its font with an error. A later glyph of the same code
// replaces (and deletes) the earlier one; a later font of the same name in one list replaces and
// releases the earlier one; a list replacing a list of the same name releases the earlier list's
// fonts, so references to them stop resolving. Fonts are referred to only by their registered-
// object handle (Font_ref), resolved on every use. find_font takes "list.style" ("list" alone
// means "list.normal"); a list name of 64 characters or more is refused. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/base/HashTab.h"
#include "Core/base/NameTable.h"
#include "Core/base/SortedMap.h"
#include "Core/math/Matrix3.h"
#include "Core/math/Vector2.h"
#include "Core/rc/rc_Resource.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"

namespace tarnel::io {
class OutputStream;
}
namespace tarnel::rc {
class ResourcePool;
}

namespace tarnel::r2d {

class Render2D;
class Font;
class FontList;

inline constexpr u32 Font2Version = 7;
// Bytes of a font record without glyphs and kerning, of one glyph and of one kerning record.
inline constexpr u32 FontRecordBytes = 36;
inline constexpr u32 GlyphRecordBytes = 34;
inline constexpr u32 KernRecordBytes = 8;
// Longest list name before the dot (the name buffer holds 64 bytes).
inline constexpr u32 MaxListName = 63;

// Reference to a font: its registered-object handle.
struct Font_ref {
    Handle ref = InvalidHandle;
    static Font_ref Null() { return Font_ref{}; }
    // The font while it lives, else null.
    Font* resolve() const;
    bool is_valid() const { return resolve() != nullptr; }
};

class Glyph {
public:
    Glyph() = default;
    virtual ~Glyph() = default;
    Glyph(const Glyph&) = delete;
    Glyph& operator=(const Glyph&) = delete;

    // Code and page; offsets, advance and UVs zero, no frame.
    void init(u16 code, rhi::Texture_ref tex);
    // The record from its offset field on (28 bytes: offsets, advance, U0 V0 U1 V1), then the frame.
    void read(io::InputStream* in);
    // Frame 0 under the transform, alpha-blended, in _color.
    void draw(const Matrix3& transform, u8 layer, Render2D& renderer) const;

    Vector2 uv0() const { return _uv0; }
    Vector2 uv1() const { return _uv1; }
    const rhi::TextureFrame& frame() const { return _image.frame(0); }

    u16 _code = 0;
    // Stored by the font renderer before each draw.
    mutable u32 _color = 0xFFFFFFFFu;
    i32 _offset_x = 0;
    i32 _offset_y = 0;
    u32 _advance = 0;
    rhi::Texture_ref _tex;
    rhi::TextureImage _image;
    Vector2 _uv0;
    Vector2 _uv1;
};

class Font final : public HandleObject, public rc::Resource {
public:
    struct KernPair {
        u32 first;
        u32 second;
    };

    // names: the owning list's name table (page names), not owned.
    Font(const char* name, const NameTable* names);
    ~Font() override;

    void dump(u32 level) override;
    bool load(io::InputStream* in) override { return init(in); }
    bool unload() override { return release(); }

    // Reads the font record at the stream's position; false (log line on "FontList") when its
    // counts do not fit the bytes left in the stream.
    bool init(io::InputStream* in);
    // Deletes every glyph and empties the kerning; true.
    bool release();

    // The glyph of a code, or null. The codes below DirectCodes are a table read, in line.
    const Glyph* find_glyph(u16 code) const { return code < DirectCodes ? _direct[code] : find_glyph_sorted(code); }
    // The kerning of a pair, 0 for none. A first code below DirectCodes that starts no pair is
    // answered in line.
    i32 kerning(u16 first, u16 second) const
    {
        if (first < DirectCodes && !(_kern_first[first / 64] >> (first % 64) & 1))
            return 0;
        return kerning_listed(first, second);
    }

    u32 info0() const { return _info0; }
    i32 info1() const { return _info1; }
    u32 info2() const { return _info2; }
    u32 info3() const { return _info3; }
    i32 ascent() const { return _ascent; }
    i32 descent() const { return _descent; }
    u32 line_gap() const { return _line_gap; }
    // ascent + descent + line gap, font pixels.
    i32 line_height() const { return _ascent + _descent + i32(_line_gap); }
    u32 glyph_count() const { return _glyphs.count(); }
    u32 kern_count() const { return _kern_pairs.count(); }
    Font_ref make_ref() const { return Font_ref{HandleObject::handle()}; }

private:
    const NameTable* _names;
    SortedMap<Glyph*> _glyphs;
    u32 _info0 = 0;
    i32 _info1 = 0;
    u32 _info2 = 0;
    u32 _info3 = 0;
    i32 _ascent = 0;
    i32 _descent = 0;
    u32 _line_gap = 0;
    Array<KernPair> _kern_pairs;
    Array<i32> _kern_amounts;
    // Made at the end of init: the glyphs of the codes below 128 by code, and which of those
    // codes start a kerning pair, so that a text's common characters cost no search.
    static constexpr u32 DirectCodes = 128;
    const Glyph* _direct[DirectCodes] = {};
    u64 _kern_first[DirectCodes / 64] = {};
    void index_direct();
    const Glyph* find_glyph_sorted(u16 code) const;
    i32 kerning_listed(u16 first, u16 second) const;
};

// A second base of the font list: only a virtual destructor.
class FontListBase {
public:
    virtual ~FontListBase() = default;
};

class FontList final : public rc::Resource, public FontListBase {
public:
    static constexpr const char* ClassName = "Font2";

    explicit FontList(const char* name);
    ~FontList() override;

    void dump(u32 level) override;
    bool load(io::InputStream* in) override { return stream_in(in); }
    bool unload() override { return release(); }
    bool hook_a() override;
    bool hook_b() override;

    bool stream_in(io::InputStream* in);
    // Releases and deletes every font; true when every release did.
    bool release();

    // A font of this list by full name, or by style alone ("normal" style for a name without '.').
    Font_ref find(const char* name) const;
    // The font "list.style" (a name without '.' means "list.normal"), or Null() with a warning.
    static Font_ref find_font(const char* name);

    u32 font_count() const { return _fonts.count(); }
    const NameTable& names() const { return _names; }

private:
    NameTable _names;
    HashTab<Font*> _fonts;
};

// The Font2 pool and its registration with the resource cache (by Render2D's init).
rc::ResourcePool* font_list_pool();
void register_font_list_class();
void unregister_font_list_class();

// ---- Writing Font2 records (package builder, tests, fuzz seeds)

struct GlyphSource {
    u16 code = 0;
    u32 page = 0; // index into the record's name table
    i32 offset_x = 0;
    i32 offset_y = 0;
    u32 advance = 0;
    f32 u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

struct KernSource {
    u16 first = 0;
    u16 second = 0;
    i32 amount = 0;
};

struct FontSource {
    u32 name = 0; // index of the font's full name in the record's name table
    u32 info[4] = {0, 0, 0, 0};
    i32 ascent = 0;
    i32 descent = 0;
    u32 line_gap = 0;
    const GlyphSource* glyphs = nullptr;
    u32 glyph_count = 0;
    const KernSource* kerns = nullptr;
    u32 kern_count = 0;
};

// The payload of a Font2 record (what follows the record header): the name table, then the fonts.
// False (log line) when an index does not name an entry of the table.
bool write_font2_payload(const char* const* names, u32 name_count, const FontSource* fonts, u32 font_count,
                         io::OutputStream* out);

} // namespace tarnel::r2d
