// Skeleton data of the 2D skeletal runtime over the seed atlas, to the JSON reader when it starts
// with '{' and to the binary one otherwise, as a model's load picks; what reads is posed.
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
    spSkeletonData* skeleton = nullptr;
    if (size > 0 && data[0] == '{') {
        spSkeletonJson* json = spSkeletonJson_create(atlas);
        skeleton = spSkeletonJson_readSkeletonData(json, reinterpret_cast<const char*>(data), int(size));
        spSkeletonJson_dispose(json);
    } else {
        spSkeletonBinary* binary = spSkeletonBinary_create(atlas);
        skeleton = spSkeletonBinary_readSkeletonData(binary, data, int(size));
        spSkeletonBinary_dispose(binary);
    }
    if (skeleton != nullptr)
        fuzz::pose_spine_data(skeleton);
    spSkeletonData_dispose(skeleton);
    return 0;
}
