// Segment billboards: scene nodes that draw a textured band of a width between two points,
// turned about the segment to face the eye, once or tiled every tile length along it.
//
// Contract: the corners are built in world space from the eye position that
// set_orientation_constants stores per view, so a view's prepare follows that view's call. Each
// quad's side vectors are perpendicular to the ray from the eye to its ends and to the whole
// segment. A tiled band of length L and tile length t has (L + t) / t quads (integer part); each
// maps the frame's u range once, a shorter last one the matching share. A segment of length 0
// draws nothing; a tiled band needs t > 0. The packed colour is every component times the
// opacity. Packets go to the blended list only, through the blend mode's variant of the shared
// material "sbillboard"; without dynamic vertex memory a pass gets no packet. Main thread.
#pragma once
#include "Core/math/Color.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Engine/Visualization30/v3_BillboardShared.h"
#include "Engine/Visualization30/v3_MaterialVariant.h"
#include "Engine/Visualization30/v3_Node3D.h"

namespace tarnel::viz3 {

struct SegmentVertex {
    f32 position[3];
    f32 uv[2];
    u32 color;
};
static_assert(sizeof(SegmentVertex) == 24);

class SegmentBillboard : public Node3D {
public:
    static constexpr u32 QuadVertices = 6;
    // Tiles of one band at most: a longer band is cut there (its end left undrawn).
    static constexpr u32 MaxTiles = 4096;

    SegmentBillboard();
    ~SegmentBillboard() override;

    const HString& type_name() const override;
    void prepare(const ShortName& pass, Array<rhi::Packet>* opaque, Array<rhi::Packet>* blended) override;
    void bounding_sphere(core::Sphere& out) override;
    void bounding_box(AABB& out) override;

    bool set_image(const char* name, float frames_per_second);
    void set_tiling(bool tiled, float tile_length, float spare)
    {
        _tiled = tiled;
        _tile_length = tile_length;
        _tiling_spare = spare;
    }
    void set_blending(u32 mode);
    void set_color(const Color& color);
    void set_opacity(float x);
    void set_segment(float sx, float sy, float sz, float ex, float ey, float ez, float width);
    void set_animation(i32 type, float frames_per_second);
    void clear_animation() { clear_frame_animation(_animation); }
    void play_animation() { _animation.restart(); }
    void stop_animation() { _animation.stop(); }

    static void set_orientation_constants(cam::Camera& camera, GlobalParamSetter setter);
    static Vector3 eye_position();

    // The number of quads the band has now (0 when it draws nothing).
    u32 quad_count();
    // Writes quad_count() quads (6 vertices each) of the current frame.
    void write_vertices(SegmentVertex* out);

    u32 packed_color() const { return _packed_color; }
    rhi::TextureImage& image() { return _image; }
    core::TimedValue& animation() { return _animation; }
    MaterialVariant* material_variant() const { return _variant; }
    static BillboardMaterial& shared_material();

private:
    void update_packed_color()
    {
        const float o = _opacity;
        _packed_color = Color(_color.r() * o, _color.g() * o, _color.b() * o, _color.a() * o).to_rgba32();
    }
    void write_quads(SegmentVertex* out, u32 n, const rhi::TextureFrame& frame);

    Vector3 _start{0.0f, 0.0f, 0.0f};
    Vector3 _end{0.0f, 0.0f, 0.0f};
    float _width = 0.0f;
    rhi::TextureImage _image;
    core::TimedValue _animation;
    Color _color{1.0f, 1.0f, 1.0f, 1.0f};
    float _opacity = 1.0f;
    u32 _packed_color = 0xFFFFFFFFu;
    float _tile_length = 0.0f;
    float _tiling_spare = 0.0f;
    bool _tiled = false;
    MaterialVariant* _variant = nullptr;
    // The last set_blending's mode was one the loaded material could not give.
    bool _variant_refused = false;
    VariantPacketCache _variant_packets;
};

} // namespace tarnel::viz3
