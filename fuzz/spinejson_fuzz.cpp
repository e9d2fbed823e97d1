// JSON skeleton data of the 2D skeletal runtime over the seed atlas; what reads is posed.
#include "Platform/spine/spine_Runtime.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SpineSeeds.h"

#include <cstring>

using namespace tarnel;

namespace {

bool spinejson_page(spAtlasPage* page, const char*)
{
    page->width = 64;
    page->height = 64;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    static spAtlas* atlas = [] {
        _spAtlasPage_createTexture = spinejson_page;
        return spAtlas_create(fuzz::SpineSeedAtlas, int(std::strlen(fuzz::SpineSeedAtlas)), "", nullptr);
    }();
    if (size > 0x7FFFFFFF)
        return 0;
    spSkeletonJson* json = spSkeletonJson_create(atlas);
    spSkeletonData* skeleton = spSkeletonJson_readSkeletonData(json, reinterpret_cast<const char*>(data), int(size));
    spSkeletonJson_dispose(json);
    if (skeleton != nullptr)
        fuzz::pose_spine_data(skeleton);
    spSkeletonData_dispose(skeleton);
    return 0;
}
