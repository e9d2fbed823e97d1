// vesk::TextureResolver: the game's source of the textures its materials name: a texture is looked
// up by name among the resources the cache has loaded.
//
// Contract: one instance for the process (instance()); install() makes it the materials' texture
// provider, uninstall() removes it again (the application does both, around the time its packages
// are loaded). acquire answers the loaded "Texture3" resource of that name, or null for a name
// no loaded package holds (null names too); the colour space is the resource's own, so the sRGB
// flag is not used. Main thread only.
#pragma once
#include "Engine/Visualization30/v3_Material.h"

namespace tarnel::vesk {

class TextureResolver final : public viz3::TextureProvider {
public:
    static TextureResolver& instance();
    static void install();
    static void uninstall();

    rhi::Texture3* acquire(const char* name, bool srgb) override;
};

} // namespace tarnel::vesk
