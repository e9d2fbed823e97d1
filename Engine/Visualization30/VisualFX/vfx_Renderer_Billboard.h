// The "Billboard" renderer: every live particle of a part as a textured quad of two triangles
// (six 24-byte vertices, no index buffer) in the frame's dynamic vertex memory, drawn by one
// packet per pass of the blending mode's material preset and appended to the blended list.
//
// Contract: orientations Camera (0 and every unknown value), Horizontal (1), Vertical (2),
// Velocity (3, the quad stretched along the velocity) and Velocity Perp (4, the quad facing along
// it); a per-particle angle (the Angle element, and a random one from the Seed), a per-particle
// scale (the Scale element, and a random extra), a flip-book over col x row frames of the image.
// Zero vectors stay zero: a particle without velocity degenerates its Velocity quad onto its
// position and takes the effect's z axis as the Velocity Perp normal, never a NaN. Frame counts
// are at least 1 whatever a file says. Nothing is drawn without
// particles, without a preset, for a pass the preset lacks, or without dynamic vertex memory
// (logged). The render camera (vfx::set_render_camera) must be set: rendering without one asserts
// "_RenderCamera" and draws nothing. Members are public for the editing panels. Main thread.
#pragma once
#include "Core/math/Vector3.h"
#include "Engine/Visualization30/VisualFX/vfx_Component.h"
#include "Engine/Visualization30/VisualFX/vfx_RendererShared.h"

namespace tarnel::vfx {

enum Orientation : i32 {
    OrientCamera = 0,
    OrientHorizontal = 1,
    OrientVertical = 2,
    OrientVelocity = 3,
    OrientVelocityPerp = 4,
};

class BillboardRenderer final : public Renderer {
public:
    static constexpr const char* TypeName = "Billboard";
    static constexpr u32 VerticesPerParticle = 6;
    static constexpr u32 BytesPerParticle = VerticesPerParticle * sizeof(ParticleVertex);

    BillboardRenderer();
    ~BillboardRenderer() override = default;

    const char* type_name() const override { return TypeName; }
    void reset() override;
    bool load(const da::Node* node) override;
    bool save(da::Tree* tree, u32 node_id) const override;
    void register_elements(Data::Layout& layout) override;
    void activate(const Data::Layout& layout) override;
    void render(const RecordRange& range, const RenderContext& ctx) override;
    TARNEL_VFX_EDIT

    // 0 "opaque", 1 "alpha", 2 "additive" of the billboard material set; others assert "preset"
    // and find no preset.
    void set_blending(i32 value);
    // A new preset's packets get "DepthRange" and "Color0" as they are now.
    void set_preset(const ShortName& set, const ShortName& name);
    // "Color0" on every pass's packet now.
    void apply_color0();
    void load_image() { frames.load_image(); }

    // The vertices of count records (what render writes); the axes come from the camera.
    void write_vertices(const RecordRange& range, const RenderContext& ctx, const cam::Camera& camera,
                        ParticleVertex* out) const;

    PresetBinding binding;

    i32 age_at = -1;
    i32 life_at = -1;
    i32 pos_at = -1;
    i32 color_at = -1;
    i32 seed_at = -1;
    i32 velocity_at = -1;
    i32 angle_at = -1;
    i32 scale_at = -1;

    float particle_width = 0.1f;
    float particle_height = 0.1f;
    float particle_offset = 0.0f;
    float depth_range = 2.5f;
    float color0[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    i32 blending = BlendAlpha;
    i32 orientation = OrientCamera;
    ImageFrames frames;
    float random_scale_variation = 0.0f;
    bool random_angle = false;
    bool random_scale = false;
};

} // namespace tarnel::vfx
