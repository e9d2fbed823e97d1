/*
 * Maps part classes to fade operations through a small fixed table and applies it across an
 * entity. Rows are filled by class name but looked up by name hash, so a class has to provide its
 * operation before a fade reaches its parts.
 */
#include "Engine/Game/g_PartFade.h"

#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Engine/Game/g_Entity.h"

#include <cstring>

namespace tarnel::game {

namespace {

struct FadeRow {
    const char* name;
    u32 hash;
    PartFadeFunction fade;
};

// Each hash must come from the same string as its name. A count raised without a new row would
// leave a null name for strcmp to read.
FadeRow g_fades[FadingPartClassCount] = {
    {"Billboard", core::hash_string("Billboard"), nullptr},
    {"SegmentBillboard", core::hash_string("SegmentBillboard"), nullptr},
    {"VisualFX", core::hash_string("VisualFX"), nullptr},
};

} // namespace

bool ProvidePartFade(const char* class_name, PartFadeFunction fade)
{
    for (FadeRow& row : g_fades)
        if (class_name != nullptr && fade != nullptr && std::strcmp(row.name, class_name) == 0) {
            row.fade = fade;
            return true;
        }
    log::warning("game.Entity", "no fade row for part class \"%s\", ignoring\n", class_name ? class_name : "");
    return false;
}

PartFadeFunction FindPartFade(u32 class_hash)
{
    for (const FadeRow& row : g_fades)
        if (row.hash == class_hash)
            return row.fade;
    return nullptr;
}

void ClearPartFades()
{
    for (FadeRow& row : g_fades)
        row.fade = nullptr;
}

void FadeEntityParts(Handle entity, f32 factor)
{
    const u32 n = GetPartCount(entity);
    for (u32 i = 0; i < n; ++i) {
        const PartFadeFunction fade = FindPartFade(GetPartClassByIndex(entity, i));
        if (fade == nullptr)
            continue;
        // Preset so that a lookup which leaves the handle unwritten is skipped below.
        Handle part = InvalidHandle;
        GetPartByIndex(&part, entity, i);
        if (part != InvalidHandle)
            fade(part, factor);
    }
}

} // namespace tarnel::game
