// The pipeline's hook slots.
#include "Engine/Visualization30/drp_PipelineHooks.h"

namespace tarnel::drp {
namespace {

// Keeps the static hook table that installing and looking up share. An out-of-range slot gets a
// separate pointer, nulled on each call, so it reads as empty and a write through it never reaches
// the table.
PipelineHook*& pipeline_hook_at(PipelineHook::Slot slot)
{
    static PipelineHook* hooks[PipelineHook::SlotCount] = {};
    static PipelineHook* none = nullptr;
    if (slot >= PipelineHook::SlotCount) {
        none = nullptr;
        return none;
    }
    return hooks[slot];
}

} // namespace

PipelineHook* set_pipeline_hook(PipelineHook::Slot slot, PipelineHook* hook)
{
    PipelineHook*& at = pipeline_hook_at(slot);
    PipelineHook* was = at;
    at = hook;
    return was;
}

PipelineHook* pipeline_hook(PipelineHook::Slot slot)
{
    return pipeline_hook_at(slot);
}

} // namespace tarnel::drp
