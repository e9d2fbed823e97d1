// The "Ribbon" renderer: the particles of a part as one camera-facing triangle strip along a
// spline from the effect's position through the live records in block order (at most 127 of
// them), sampled at equal distances into a fixed number of segments: 2 x segments + 2 white
// vertices, 2 x segments triangles, whatever the particle count.
//
// Contract: a record is drawn towards its predecessor by its age (weight 1 - age^5), so a dying
// particle lies on the point before it and a new one on its own position. The strip's flip-book
// frame follows the first record. Coincident points give a zero side vector, never a NaN: that
// stretch of the strip degenerates. segment_count, the frame columns and the rows are at least 1
// whatever a file says. The ribbon's material set is always "vfx"; its samplers other than
// "Albedo" take the named textures (rhi::set_named_texture) as the billboard's do. reset keeps the
// blending value but selects no preset: a reset ribbon draws nothing until a load. The render
// camera must be set ("_RenderCamera"). Members are public for the editing panels. Main thread.
#pragma once
#include "Engine/Visualization30/VisualFX/vfx_Component.h"
#include "Engine/Visualization30/VisualFX/vfx_RendererShared.h"

namespace tarnel::vfx {

class RibbonRenderer final : public Renderer {
public:
    static constexpr const char* TypeName = "Ribbon";
    static constexpr u32 MaxPoints = 128;

    RibbonRenderer();
    ~RibbonRenderer() override = default;

    const char* type_name() const override { return TypeName; }
    void reset() override;
    bool load(const da::Node* node) override;
    bool save(da::Tree* tree, u32 node_id) const override;
    void register_elements(Data::Layout& layout) override;
    void render(const RecordRange& range, const RenderContext& ctx) override;
    TARNEL_VFX_EDIT

    void set_blending(i32 value);
    void load_image() { frames.load_image(); }

    // The strip's points for these records (at most MaxPoints); their number.
    u32 collect_points(const RecordRange& range, const RenderContext& ctx, Vector3* points) const;
    // The 2 x segments + 2 vertices of the strip through the points.
    void write_vertices(const Vector3* points, u32 point_count, const RecordRange& range, const Vector3& view_dir,
                        ParticleVertex* out) const;
    u32 vertex_count() const { return 2 * u32(segment_count) + 2; }

    i32 age_at = -1;
    i32 life_at = -1;
    i32 pos_at = -1;
    i32 seed_at = -1;
    i32 segment_count = 4;
    float ribbon_width = 0.1f;
    i32 blending = BlendAlpha;
    ImageFrames frames;
    PresetBinding binding;
};

} // namespace tarnel::vfx
