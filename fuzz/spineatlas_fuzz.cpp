// Atlas texts of the 2D skeletal runtime, every page given a texture of its listed size (or 1 x 1).
#include "Platform/spine/spine_Runtime.h"
#include "fuzz/FuzzSupport.h"

using namespace tarnel;

namespace {

bool spineatlas_page(spAtlasPage* page, const char*)
{
    page->width = page->width > 0 ? page->width : 1;
    page->height = page->height > 0 ? page->height : 1;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    _spAtlasPage_createTexture = spineatlas_page;
    if (size > 0x7FFFFFFF)
        return 0;
    spAtlas_dispose(spAtlas_create(reinterpret_cast<const char*>(data), int(size), "", nullptr));
    return 0;
}
