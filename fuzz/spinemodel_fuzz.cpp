// SpineModel records over any payload, on the null device, with the seed model's page texture
// loaded first; a model that loads is posed.
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureRecords.h"
#include "Engine/Game/g_SpineData.h"
#include "fuzz/RecordFuzz.h"
#include "fuzz/SpineSeeds.h"

#include <vector>

using namespace tarnel;

namespace {

// Builds an 8 x 8 texture record in memory, 8 * 8 * 4 = 256 bytes all 0xFF, and constructs it in
// the texture pool under the seed atlas's page name.
void spinemodel_page_texture()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work, so the texture is made at most once per process, however many inputs
    // run.
    done = true;
    rhi::register_texture3_class();
    std::vector<u8> texels(8 * 8 * 4, 0xFF);
    // Parallel arrays with one entry per level; they only point at texels, which must stay alive
    // until the payload is written.
    const void* levels[1] = {texels.data()};
    const u32 sizes[1] = {u32(texels.size())};
    rhi::Texture3Source src;
    src.width = 8;
    src.height = 8;
    src.levels = levels;
    src.sizes = sizes;
    io::MemOutputStream payload;
    rhi::write_texture3_payload(src, &payload);
    const std::string record =
        fuzz::record(rhi::Texture3::ClassName, u8(rhi::Texture3Version), payload.data(), payload.size());
    io::MemInputStream in(record.data(), u32(record.size()));
    rhi::texture3_pool()->construct(fuzz::SpinePageName, "fuzz", &in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    fuzz::null_device();
    spinemodel_page_texture();
    // The input is the payload alone; class name and version are put around it here, so mutations
    // are not spent on the header.
    const std::string bytes =
        fuzz::versioned_record(game::SpineData::ClassName, game::SpineData::DataVersion, data, size);
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    game::SpineData model("fuzz");
    if (model.load(&in)) {
        spSkeleton* s = model.make_skeleton();
        spAnimationState* state = model.make_animation_state();
        spAnimationState_update(state, 0.016f);
        // Applying writes the state's pose into the skeleton, so both must still exist here; they
        // borrow the model's shared data and go before it.
        spAnimationState_apply(state, s);
        spAnimationState_dispose(state);
        spSkeleton_dispose(s);
        fuzz::pose_spine_data(model.skeleton_data());
    }
    return 0;
}
