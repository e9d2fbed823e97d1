// The decal: an entity part that projects an image straight down onto the surfaces below its
// entity. Part class "drp.Decal", object type code 102, description "drp.EntityPart.Decal.Desc".
//
// Contract: the decal belongs to no scene; the render pipeline's "decals" pass draws every live
// decal (drp::Decal::render) into gbuf0's RGB as one box of the material "DRP-decal" (pin
// "BLENDING": BLENDING_ALPHA, or BLENDING_SUBTRACTIVE for is_subtractive), reading the image
// ("Aldedo") and the G-buffer's depth ("Depth"). The box is axis-aligned whatever the entity's
// rotation: width along world x, height along world z, thickness downward from offset below the
// entity's position (the class update recomputes it from the node's position each frame). Only
// the image's first frame is used; an empty image name takes the texture "stone_white" whole.
// "UV_Proj_K" is set once a frame through the first live decal's variant; the rest per decal in
// pool-slot order; zombies are skipped. The depth texture is a static (InvalidHandle until the
// pipeline hands it over); set_depth_texture rebinds every live decal, so none samples a
// destroyed target after a resize. Release detaches the node. Image, blending and colours are
// fixed at creation; a reload changes size and offset from the next update. Main thread only.
#pragma once
#include "Core/math/Color.h"
#include "Core/math/Vector2.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Visualization30/v3_NullNode.h"
#include "Engine/Visualization30/v3_Renderable.h"

namespace tarnel::cam {
class Camera;
}
namespace tarnel::rhi {
class TextureImage;
}

namespace tarnel::drp {

struct DecalDesc : da::Serializable<DecalDesc, game::PartDesc> {
    TARNEL_REFLECT_EXTENDS(DecalDesc, game::PartDesc, "drp_EntityPart_Decal", "drp.EntityPart.Decal.Desc");
    f32 width;
    f32 height;
    f32 thickness;
    f32 offset;
    ShortName image;
    u32 fill_color;    // packed RGBA, byte 0 red
    u32 contour_color; // packed RGBA
    bool is_subtractive;

    static void register_types();
};

struct Decal {
    using Desc = DecalDesc;
    static constexpr u32 TypeCode = 102;
    static constexpr const char* ClassName = "drp.Decal";
    static constexpr const char* DefaultImage = "stone_white";

    Decal() : _renderable("") {}

    // The part-class hooks.
    void init(const Desc& desc, viz3::Node3D* entity_node, game::EntityScene* scene);
    void release(game::EntityScene* scene);
    void update(f32 dt);
    void dump(u32 indent);

    void set_image(const ShortName& name);
    void bind_image(const rhi::TextureImage& image);
    // The texture set of the image texture and the current depth texture.
    void bind_textures();

    static void set_depth_texture(rhi::Handle depth);
    static rhi::Handle depth_texture();
    // Records every live decal into the "decals" pass's list.
    static void render(rhi::Handle list, const Vector2i& gbuffer_size, const Vector2i& view_size, cam::Camera& camera);

    const Desc* _desc = nullptr;
    viz3::Renderable _renderable;
    viz3::NullNode _node;
    Vector3 _direction{0.0f, 0.0f, 0.0f};
    Matrix4 _box;
    f32 _image_rect[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // u origin, u extent, v origin, v extent
    f32 _image_blur_offset = 0.0f;
    Color _fill_color{0.0f, 0.0f, 0.0f, 1.0f};
    Color _contour_color{0.0f, 0.0f, 0.0f, 1.0f};
    rhi::Handle _image_texture = rhi::InvalidHandle;
};

class DecalClass final : public game::EntityImpl<Decal> {
public:
    static DecalClass& instance();
};

using DecalPool = DecalClass::Pool;

} // namespace tarnel::drp
