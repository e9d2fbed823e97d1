// Fuzz target: BreakableMesh part descriptions in configuration text (any format the front
// detects), read over their defaults from their own block, then written by the text writer and
// read back; the target's text and the pieces' filter bits must survive. Seeds: descriptions
// written by that writer.
#include "Core/da/da_Reflect.h"
#include "Core/da/da_TagSet.h"
#include "Engine/Game/parts/g_EntityPart_BreakableMesh.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PartDescFuzz.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace tarnel;

// The collision groups the physics world's start registers.
void register_groups()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    da::TagSet::register_type("CollisionGroup");
    for (const char* g : {"static", "debris", "player"})
        da::TagSet::register_tag("CollisionGroup", g);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    register_groups();
    fuzz::desc_round_trip<game::BreakableMeshPart::Desc>(data, size, [](const auto& a, const auto& b) {
        return fuzz::same_text(a.target, b.target) && a.body.group.mask() == b.body.group.mask() &&
               a.body.mask.mask() == b.body.mask.mask();
    });
    return 0;
}
