/*
 * Reads font lists from streamed records and finds fonts in them by name. FontList::stream_in
 * reads the name table and lets Font::init read each font, whose glyphs build the image that
 * Glyph::draw later hands to the renderer. Fonts keep a pointer to their list's name table, so the
 * list must outlive them. Each font owns its glyphs, and index_direct must run after its glyphs or
 * kerning pairs change. The pool at the end ties the lists to the resource cache.
 */
#include "Engine/Render2D/r2d_Font.h"

#include "Core/base/HandleCast.h"
#include "Core/base/Name.h"
#include "Core/base/ShortName.h"
#include "Core/base/Stream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Engine/Render2D/r2d_Render2D.h"

#include <cstdio>
#include <cstring>

namespace tarnel::r2d {

namespace {

constexpr const char* FontListChannel = "FontList";
constexpr const char* FontFindChannel = "Font2D";
constexpr const char* FontChannel = "Font";
// Glyph record bytes behind the code and the page index.
constexpr u32 GlyphTailBytes = GlyphRecordBytes - 6;

// A position at or past the end gives 0; the plain unsigned subtraction would wrap to a huge
// remainder and defeat the size tests.
u32 font_left(const io::InputStream* in)
{
    const u32 size = in->size(), at = in->position();
    return at < size ? size - at : 0;
}

} // namespace

Font* Font_ref::resolve() const
{
    return resolve_handle_as<Font>(ref);
}

// ---- Glyph ----------------------------------------------------------------------------------------------

void Glyph::init(u16 code, rhi::Texture_ref tex)
{
    _code = code;
    _tex = tex;
    _offset_x = 0;
    _offset_y = 0;
    _advance = 0;
    _uv0 = Vector2(0.0f, 0.0f);
    _uv1 = Vector2(0.0f, 0.0f);
    // Frames are released while the array still lists them, and only then is the array cleared.
    _image.release_frames();
    _image._frames.clear();
}

void Glyph::read(io::InputStream* in)
{
    // The fields are read in record order, seven of 4 bytes each, with the offsets carrying signed
    // values. GlyphTailBytes, skipped for a glyph that is left out, has to cover exactly these
    // fields.
    _offset_x = i32(in->StreamBase::read_u32());
    _offset_y = i32(in->StreamBase::read_u32());
    _advance = in->StreamBase::read_u32();
    _uv0.x = in->StreamBase::read_f32();
    _uv0.y = in->StreamBase::read_f32();
    _uv1.x = in->StreamBase::read_f32();
    _uv1.y = in->StreamBase::read_f32();
    // Without a resolved page the metrics are still read but the image gets no frame, and draw
    // then returns early.
    if (const rhi::Texture3* page = _tex.resolve())
        _image.set(page->handle(), _uv0.x, _uv0.y, _uv1.x, _uv1.y, false);
}

void Glyph::draw(const Matrix3& transform, u8 layer, Render2D& renderer) const
{
    if (_image.frame_count() == 0)
        return;
    // Frame 0 is there: taken without the checked look-up's second test.
    renderer.draw_image_transformed(_image._frames.first(), transform, layer, _color, blendAlpha);
}

// ---- Font -----------------------------------------------------------------------------------------------

Font::Font(const char* font_name, const NameTable* names)
    : rc::Resource(font_name), _names(names), _glyphs(mem::std_mem()), _kern_pairs(mem::std_mem()),
      _kern_amounts(mem::std_mem())
{}

Font::~Font()
{
    release();
}

bool Font::init(io::InputStream* in)
{
    // Dropping earlier contents first lets the same font be read again without leaking its glyphs.
    release();
    const char* res = name.c_str();
    // Covers the eight 4-byte fields read next. The kerning count comes after the glyphs, and its
    // 4 bytes are part of the glyph test below.
    if (font_left(in) < FontRecordBytes - 4) {
        log::error(FontListChannel, "font \"%s\" ends before its metrics\n", res);
        return false;
    }
    _info0 = in->StreamBase::read_u32();
    _info1 = i32(in->StreamBase::read_u32());
    _info2 = in->StreamBase::read_u32();
    _info3 = in->StreamBase::read_u32();
    _ascent = i32(in->StreamBase::read_u32());
    _descent = i32(in->StreamBase::read_u32());
    _line_gap = in->StreamBase::read_u32();
    const u32 glyph_count = in->StreamBase::read_u32();
    // The product is formed in 64 bits, so a huge claimed count cannot wrap to a small size and
    // pass.
    if (u64(glyph_count) * GlyphRecordBytes + 4 > font_left(in)) {
        log::error(FontListChannel, "font \"%s\" claims %u glyphs, more than its record holds\n", res, glyph_count);
        return false;
    }
    for (u32 i = 0; i < glyph_count; ++i) {
        // The code and page index are the 6 bytes that GlyphTailBytes leaves out.
        const u16 code = in->StreamBase::read_u16();
        const u32 page_index = in->StreamBase::read_u32();
        const char* page = _names != nullptr ? _names->get(page_index) : nullptr;
        const rhi::Texture_ref tp = page != nullptr ? rhi::Texture_ref::by_name(page) : rhi::Texture_ref::Null();
        if (tp.is_null()) {
            log::error(FontListChannel,
                       "glyph U%04X of font \"%s\": page texture \"%s\" (entry %u) is not loaded, "
                       "leaving the glyph out\n",
                       code, res, page != nullptr ? page : "", page_index);
            // The rest of the record must be consumed, or the next glyph's code would be read from
            // the middle of this one. A missing page costs only its glyph, not the font.
            in->skip(GlyphTailBytes);
            continue;
        }
        Glyph* glyph = new Glyph();
        glyph->init(code, tp);
        glyph->read(in);
        // When a code occurs twice the later glyph wins, and the earlier one is deleted here
        // because the map holds plain owning pointers.
        if (SortedMap<Glyph*>::Entry* e = _glyphs.find(code)) {
            delete e->value;
            e->value = glyph;
        } else if (_glyphs.insert(code, glyph) == _glyphs.end()) {
            log::error(FontListChannel, "no memory for the glyphs of \"%s\"\n", res);
            delete glyph;
            return false;
        }
    }
    const u32 kern_count = in->StreamBase::read_u32();
    if (u64(kern_count) * KernRecordBytes > font_left(in)) {
        log::error(FontListChannel, "font \"%s\" claims %u kerning pairs, more than its record holds\n", res,
                   kern_count);
        release();
        return false;
    }
    // The two arrays run in parallel: the amount at index i belongs to the pair at index i, so
    // they must keep the same length.
    if (!_kern_pairs.resize(kern_count) || !_kern_amounts.resize(kern_count)) {
        log::error(FontListChannel, "no memory for the kerning of \"%s\"\n", res);
        release();
        return false;
    }
    for (u32 i = 0; i < kern_count; ++i) {
        _kern_pairs[i].first = in->StreamBase::read_u16();
        _kern_pairs[i].second = in->StreamBase::read_u16();
        _kern_amounts[i] = i32(in->StreamBase::read_u32());
    }
    // Done last, since the shortcut tables point at the glyphs that ended up in the map.
    index_direct();
    return true;
}

// Rebuilds the shortcuts for codes below DirectCodes from scratch. _direct borrows pointers from
// _glyphs, and _kern_first has one bit per code that begins a kerning pair: code 65 sets bit 1 of
// word 1. A clear bit means that no pair starts with that code.
void Font::index_direct()
{
    for (const Glyph*& g : _direct)
        g = nullptr;
    for (u64& bits : _kern_first)
        bits = 0;
    for (const SortedMap<Glyph*>::Entry& e : _glyphs)
        if (e.key < DirectCodes)
            _direct[e.key] = e.value;
    for (const KernPair& k : _kern_pairs)
        if (k.first < DirectCodes)
            _kern_first[k.first / 64] |= u64(1) << (k.first % 64);
}

bool Font::release()
{
    for (SortedMap<Glyph*>::Entry& e : _glyphs)
        delete e.value;
    _glyphs = SortedMap<Glyph*>(mem::std_mem());
    _kern_pairs.clear();
    _kern_amounts.clear();
    // With the map empty this nulls _direct, which would otherwise still point at the deleted
    // glyphs. It also makes a second release harmless, as happens when a released font is
    // destroyed.
    index_direct();
    return true;
}

void Font::dump(u32 level)
{
    (void)level;
    log::print_local("    glyphs (%u) :\n", _glyphs.count());
    for (const SortedMap<Glyph*>::Entry& e : _glyphs)
        log::print_local("      U%04X (%d)\n", e.key, int(e.key));
}

// Searches the full map, so it also serves codes at or above DirectCodes. Null means that the font
// has no such glyph.
const Glyph* Font::find_glyph_sorted(u16 code) const
{
    Glyph* const* g = _glyphs.find_value(code);
    return g != nullptr ? *g : nullptr;
}

// Walks the pairs in record order, so the first of two equal pairs decides. An unlisted pair gives
// 0, the same as a pair listed with amount 0.
i32 Font::kerning_listed(u16 first, u16 second) const
{
    const u32 n = _kern_pairs.count();
    const KernPair* pairs = _kern_pairs.data();
    for (u32 i = 0; i < n; ++i)
        if (pairs[i].first == first && pairs[i].second == second)
            return _kern_amounts[i];
    return 0;
}

// ---- FontList -------------------------------------------------------------------------------------------

FontList::FontList(const char* list_name)
    : rc::Resource(list_name), _names(mem::string_mem()), _fonts(64, mem::tmp_mem())
{}

FontList::~FontList()
{
    release();
}

bool FontList::stream_in(io::InputStream* in)
{
    TARNEL_ASSERT_MSG(in != nullptr, "stream");
    if (in == nullptr)
        return false;
    const char* res = name.c_str();
    rc::RecordHeader header;
    if (!rc::read_record_header(in, res, Font2Version, FontListChannel, &header))
        return false;
    // The name table must come first: fonts refer to their own names and to their texture pages by
    // index into it.
    if (!_names.read(in)) {
        log::error(FontListChannel, "the name table of \"%s\" does not fit its record, ignoring it\n", res);
        return false;
    }
    if (font_left(in) < 4) {
        log::error(FontListChannel, "record of \"%s\" ends before its fonts, ignoring it\n", res);
        return false;
    }
    const u32 font_count = in->StreamBase::read_u32();
    // Each font takes at least 4 bytes for its name index plus FontRecordBytes, so an impossible
    // count is refused before any font is created.
    if (u64(font_count) * (4 + FontRecordBytes) > font_left(in)) {
        log::error(FontListChannel, "\"%s\" claims %u fonts, more than its record holds, ignoring it\n", res,
                   font_count);
        return false;
    }
    // Every font is read before any is entered, so that a bad record leaves the list as it was.
    Array<Font*> made(mem::tmp_mem());
    bool ok = true;
    for (u32 i = 0; i < font_count && ok; ++i) {
        const u32 index = in->StreamBase::read_u32();
        const char* font_name = _names.get(index);
        TARNEL_ASSERT_MSG(font_name != nullptr, "font_name");
        if (font_name == nullptr) {
            log::error(FontListChannel, "font %u of \"%s\" names entry %u of %u names, ignoring the list\n", i, res,
                       index, _names.count());
            ok = false;
            break;
        }
        Font* font = new Font(font_name, &_names);
        // A font that fails to read or cannot be added to made is deleted here, since the clean-up
        // below frees only the fonts that made holds.
        if (!font->init(in) || made.push_back(font) < 0) {
            delete font;
            ok = false;
        }
    }
    if (!ok) {
        for (Font* f : made)
            delete f;
        return false;
    }
    for (Font* font : made) {
        const u32 key = font->id();
        // A font whose key is already present replaces the earlier one, whether that came from a
        // previous load or from the same record.
        if (Font** existing = _fonts.find_value(key)) {
            (*existing)->release();
            delete *existing;
            *existing = font;
        } else if (key == 0 || _fonts.insert(key, font) < 0) {
            // Key 0 is refused just like a failed insertion. Only this font is lost; the list
            // still counts as loaded.
            log::error(FontListChannel, "no room for font \"%s\" of \"%s\"\n", font->name.c_str(), res);
            delete font;
        }
    }
    _size_primary = 0;
    _size_secondary = header.unpacked_size + 64;
    return true;
}

bool FontList::release()
{
    bool all = true;
    for (auto& b : _fonts) {
        if (b.value == nullptr)
            continue;
        // The call stands left of the && so that every font is released even after one has
        // reported failure. The hooks below use the same order.
        all = b.value->release() && all;
        delete b.value;
        // A nulled value is passed over by the test above, so it cannot be deleted twice.
        b.value = nullptr;
    }
    _fonts.clear_keys();
    return all;
}

bool FontList::hook_a()
{
    bool all = true;
    for (auto& b : _fonts)
        all = b.value->hook_a() && all;
    return all;
}

bool FontList::hook_b()
{
    bool all = true;
    for (auto& b : _fonts)
        all = b.value->hook_b() && all;
    return all;
}

void FontList::dump(u32 level)
{
    (void)level;
    log::print_local("%s\n", name.c_str());
    for (auto& b : _fonts) {
        log::print_local("  \"%s\"\n", b.value->name.c_str());
        b.value->dump(0);
    }
}

Font_ref FontList::find(const char* font_name) const
{
    if (font_name == nullptr)
        return Font_ref::Null();
    char full[64];
    // A name without a dot means the normal style: "title" is looked up as "title.normal".
    if (std::strchr(font_name, '.') == nullptr) {
        std::snprintf(full, sizeof(full), "%s.normal", font_name);
        font_name = full;
    }
    Font* const* f = _fonts.find_value(core::hash_string(font_name));
    return f != nullptr ? (*f)->make_ref() : Font_ref::Null();
}

// The part before the first dot names the list, while the whole string is passed on to find.
// "title.bold" searches list "title" for "title.bold", and "title" searches the same list for
// "title.normal". With a leading dot, as in ".bold", the whole string is the list name. Every
// failure gives a null reference and, apart from a valid result, a warning.
Font_ref FontList::find_font(const char* n)
{
    static const ShortName class_name(ClassName);
    if (n == nullptr)
        n = "";
    const char* dot = std::strchr(n, '.');
    const size_t list_length = dot != nullptr && dot != n ? size_t(dot - n) : std::strlen(n);
    if (list_length > MaxListName) {
        log::warning(FontFindChannel, "font-list name of \"%s\" is longer than %u characters\n", n, MaxListName);
        return Font_ref::Null();
    }
    // The zero fill terminates the copied name, since memcpy brings only list_length characters.
    char list_name[64] = {};
    std::memcpy(list_name, n, list_length);
    HString key;
    key.refer(list_name);
    rc::Resource* r = rc::cache().find_resource(class_name, key);
    if (r == nullptr) {
        log::warning(FontFindChannel, "font-list \"%s\" not found\n", n);
        return Font_ref::Null();
    }
    // The cast relies on the look-up by class_name returning only objects of this class.
    const FontList* list = static_cast<const FontList*>(r);
    const Font_ref ref = list->find(n);
    if (!ref.is_valid())
        log::warning(FontChannel, "font-list \"%s\" has no font named \"%s\" (full-name \"%s\")\n", list->name.c_str(),
                     dot != nullptr ? dot + 1 : "normal", n);
    return ref;
}

// ---- The pool -------------------------------------------------------------------------------------------

namespace {

// A list replacing one of the same name releases the earlier list's fonts at once, so that
// references to them stop resolving; the earlier object itself stays until the class goes.
class FontListPool final : public rc::ResourcePoolOf<FontList> {
public:
    bool construct(const char* list_name, const char* package, io::InputStream* in) override
    {
        HString key;
        key.refer(list_name != nullptr ? list_name : "");
        // The earlier object is noted before the base class constructs, because afterwards the
        // entry may already hold the new one.
        const Entry* before = entry(key.id());
        rc::Resource* earlier = before != nullptr ? before->resource : nullptr;
        const bool ok = ResourcePoolOf<FontList>::construct(list_name, package, in);
        const Entry* after = entry(key.id());
        // An unchanged object in the entry was loaded in place, and unloading it would drop the
        // fonts just read. A failed construct leaves the earlier list's fonts alone.
        if (ok && earlier != nullptr && (after == nullptr || after->resource != earlier))
            earlier->unload();
        return ok;
    }
};

// The pool is created on first use, so it does not depend on the initialization order of other
// files' globals. Registration and removal both get this same object.
FontListPool& font_pool()
{
    static FontListPool pool;
    return pool;
}

bool font_pool_registered = false;

} // namespace

rc::ResourcePool* font_list_pool()
{
    return &font_pool();
}

void register_font_list_class()
{
    if (font_pool_registered)
        return;
    // The flag takes the result of the registration, so a failed attempt can be repeated, while a
    // second call after success does nothing.
    font_pool_registered = rc::cache().register_class(&font_pool());
}

void unregister_font_list_class()
{
    if (!font_pool_registered)
        return;
    rc::cache().unregister_class(&font_pool());
    // Clearing the flag allows the class to be registered again later.
    font_pool_registered = false;
}

} // namespace tarnel::r2d
