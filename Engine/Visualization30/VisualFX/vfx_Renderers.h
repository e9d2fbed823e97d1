// The "Debug" renderer: a small axis tripod (red X, green Y, blue Z, 0.3 of the effect's axes)
// at every live particle, through the debug-drawing seam, on every render call. Particles of a
// host-space part are placed by the effect's world matrix first.
#pragma once
#include "Engine/Visualization30/VisualFX/vfx_Component.h"

namespace tarnel::vfx {

class DebugRenderer final : public Renderer {
public:
    static constexpr const char* TypeName = "Debug";
    const char* type_name() const override { return TypeName; }
    void register_elements(Data::Layout& layout) override;
    void render(const RecordRange& range, const RenderContext& ctx) override;

    i32 age_at = -1;
    i32 pos_at = -1;
};

} // namespace tarnel::vfx
