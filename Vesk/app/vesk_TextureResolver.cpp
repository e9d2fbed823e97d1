// vesk::TextureResolver (see vesk_TextureResolver.h).
#include "Vesk/app/vesk_TextureResolver.h"

#include "Driver/RHI-Common/rhi_Texture3.h"

namespace tarnel::vesk {

// Gives the material system one process-wide, stateless provider that turns a texture name into a
// loaded texture.
TextureResolver& TextureResolver::instance()
{
    static TextureResolver resolver;
    return resolver;
}

void TextureResolver::install()
{
    viz3::Material::set_texture_provider(&instance());
}

void TextureResolver::uninstall()
{
    viz3::Material::set_texture_provider(nullptr);
}

rhi::Texture3* TextureResolver::acquire(const char* name, bool)
{
    // The null test must come first, since the second test reads the name's first character.
    if (name == nullptr || name[0] == 0)
        return nullptr;
    return rhi::Texture_ref::by_name(name).resolve();
}

} // namespace tarnel::vesk
