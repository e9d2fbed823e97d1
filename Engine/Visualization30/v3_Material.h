// Materials: a loaded material definition with the variants built from it, the global material
// table, Global shader parameters for every material at once, the text forms of a signature and
// texture acquisition through an installed provider.
//
// Contract: a signature is one u32 per pin of the definition, in pin order: the name hash of the
// define of the value chosen for that pin. get_variant answers the variant of a signature, built
// on the first request and kept for the material's life at a fixed address (storage for 256
// variants is reserved at creation, so users may keep pointers to variants and their passes). A
// signature whose length is not the pin count, a 257th distinct signature and a failed build
// answer null with a log line on "viz3.Material" (a failed build leaves nothing behind and is
// tried again on the next request; one of a material a package's set made tells the cache that
// the package is damaged, for the game to tell the player). The table is keyed by the hash of the definition's uid; adding
// a material under a taken name answers the new one from find while the earlier one stays alive.
// Materials are never unloaded: the table and every material added to it live until the process
// ends. set_global_param writes a Global-scope parameter into every pass of every variant of every
// material in the table. _messages is the current message list: none except while a preset
// initialises; variant building and texture acquisition add their detailed messages to it.
// Main thread only; nothing is locked.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Engine/Visualization30/v3_MaterialDef.h"

namespace tarnel::core {
class MessageList;
}
namespace tarnel::rhi {
class Texture3;
}

namespace tarnel::viz3 {

class MaterialVariant;

// A signature as {values, count}.
struct Signature {
    const u32* values = nullptr;
    u32 count = 0;
};

// Supplies textures by name to materials and presets.
class TextureProvider {
public:
    virtual ~TextureProvider();
    // The texture resource of that name, or null.
    virtual rhi::Texture3* acquire(const char* name, bool srgb) = 0;
};

// The loaded "Texture3" resource of that name, or null; the resource carries its own colour
// space, so the sRGB flag is not used.
class ResourceTextureProvider final : public TextureProvider {
public:
    rhi::Texture3* acquire(const char* name, bool srgb) override;
};

class Material {
public:
    static constexpr u32 MaxVariants = 256;
    using SignatureText = CharBuffer<256>; // 251 usable characters
    using ProgramName = CharBuffer<512>;   // 507 usable characters

    // A material with an empty definition set to its defaults and room for MaxVariants
    // variants; null when that room cannot be reserved. destroy accepts null.
    static Material* create();
    static void destroy(Material* material);

    MaterialDef& definition() { return _def; }
    const MaterialDef& definition() const { return _def; }
    const char* name() const { return _def.uid.c_str(); }
    // The id of the material set whose record made the material (0: made otherwise).
    u32 origin_set() const { return _origin_set; }
    void set_origin_set(u32 set_id) { _origin_set = set_id; }

    // The variant of a signature, built on first request; null when it cannot be built.
    MaterialVariant* get_variant(const u32* values, u32 count);
    MaterialVariant* get_variant(Signature signature) { return get_variant(signature.values, signature.count); }
    u32 variant_count() const { return _variant_count; }
    MaterialVariant* variant(u32 i);

    // The define texts of the chosen values joined by "-"; a value no pin value matches adds
    // nothing, not even the dash.
    void signature_text(Signature signature, SignatureText& out) const;
    // The stem of path's file name, then "--" for a non-empty signature, then "-" and the define
    // of each matched value in pin order; cut at the buffer's capacity.
    void program_name(const char* path, Signature signature, ProgramName& out) const;
    // The value of pin pin_i whose define hashes to hash, or null.
    const MaterialDef::Value* find_value(u32 pin_i, u32 hash) const;

    // Puts a material into the table under its name hash, replacing an entry of that hash (the
    // earlier material stays alive); false, with a log line, for a material without a name or
    // when the table cannot grow.
    static bool add(Material* material);
    static Material* find(const ShortName& name);
    // Empties the table and destroys every material added to it, for a process whose materials'
    // device goes away while it goes on (a test between cases); no preset, set or renderable may
    // still use one.
    static void destroy_all();
    // Counts the destroy_all calls: a holder of a material pointer beyond any one object's life
    // (the billboards' shared materials) looks its name up again when this changed.
    static u32 generation();
    // Copies the named material's whole definition; false when there is no such material.
    static bool copy_definition(const ShortName& name, MaterialDef& out);
    static bool get_definition(const ShortName& name, MaterialDef& out) { return copy_definition(name, out); }
    // Writes a Global-scope parameter (name: short name; value: the value's 32-bit words, as many
    // as its declared type takes) into every variant of every material; true when at least one
    // variant has it in every pass. Every variant is visited whatever the earlier results.
    static bool set_global_param(const char* name, const void* value);

    // The installed provider's texture, or null with "can't acquire texture" when none is
    // installed (into the current message list when there is one, else on "v3.Material").
    static rhi::Texture3* acquire_texture(const char* name, bool srgb);
    // Installs a provider (the earlier one is not destroyed); null removes it.
    static void set_texture_provider(TextureProvider* provider);

    // The current message list (see the contract above).
    static core::MessageList* _messages;

    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

private:
    Material();
    // The table of every variant's Global properties by name that set_global_param walks.
    static void build_global_targets();

    MaterialDef _def;
    // Room for MaxVariants variants, reserved once so that a variant never moves; the first
    // _variant_count are built, in creation order.
    MaterialVariant* _variant = nullptr;
    u32 _variant_count = 0;
    u32 _origin_set = 0;
};

} // namespace tarnel::viz3
