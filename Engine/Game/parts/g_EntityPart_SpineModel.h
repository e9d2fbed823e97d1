// The SpineModel part: a 2D skeletal model ("SpineModel" resource) shown on an entity. The part
// record is itself a scene node hung under the entity's node (identity local transform) and
// listed in the entity scene; it owns a skeleton and an animation state made from the resource
// and keeps them posed (setup pose with the default skin; no animation is played).
//
// Contract: every packet refresh (the node's before_draw, run by the visual world's collect for
// a visible node) writes one alpha-blended triangle list per visible region or mesh attachment,
// in draw order, into the frame's dynamic vertex memory (24 bytes a vertex: x, y, 0, u, v,
// colour = skeleton colour x slot colour packed as RGBA8), all in the pass "default"; the
// transform constant is node world x uniform scale, used by "vp-spine" as the whole transform to
// clip space. So the camera plays no part in where the model appears: the node is never culled
// (its bounding sphere covers everything and its visible distance has no end). The scale makes the
// setup pose's vertical extent the desc's height; an extent that is not positive gives scale 0
// and no packets (a warning). An attachment that cannot be drawn (a mesh over 512 vertices, no
// vertex memory) is skipped with a warning. Each refresh's texture sets are released two
// refreshes later, when no collected packet uses them any more, and at release. A part whose
// resource is missing is attached and listed but draws, poses and frees nothing. Render states
// (one pipeline, one depth-stencil and one sampler state) are shared by every part and made when
// first needed. Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Visualization30/v3_Node3D.h"
#include "Platform/spine/spine_Runtime.h"

namespace tarnel::game {

struct SpineModelVertex {
    f32 position[3];
    f32 uv[2];
    u32 color;
};
static_assert(sizeof(SpineModelVertex) == 24);

struct SpineModelPart final : viz3::Node3D {
    struct Desc : da::Serializable<Desc, PartDesc> {
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_SpineModel", "game.EntityPart.SpineModel.Desc");
        ShortName rc_name; // a "SpineModel" resource
        f32 height;        // in the units of the node's world matrix
        i32 priority;      // render order = priority + 10000

        static void register_types();
    };

    static constexpr u32 TypeCode = SpineModelTypeCode;
    static constexpr const char* ClassName = "SpineModel";
    // Vertices of one mesh go through a buffer of this many floats (x, y pairs).
    static constexpr u32 MeshBufferFloats = 1024;
    // A y of exactly this value ends the measurement of a mesh's vertices.
    static constexpr f32 UnusedVertexMark = 777.0f;
    static constexpr u32 PacketGrowth = 16;

    SpineModelPart();
    ~SpineModelPart() override;

    const HString& type_name() const override;
    void bounding_sphere(core::Sphere& out) override;
    void bounding_box(AABB& out) override;
    void before_draw() override { build_packets(); }

    void init(const Desc& desc, viz3::Node3D* entity_node, EntityScene* scene);
    void release(EntityScene* scene);
    // The part's per-frame update (the scene node's own update hook stays empty).
    void update_part(f32 dt);
    // Completes the height and the scale from each other.
    void update_scale();
    void build_packets();
    static void create_render_states();
    // Forgets the shared states; whoever releases the device's pipeline states calls it first, so
    // that the next device gets its own without asking for the old handles.
    static void forget_render_states();

    const Desc* desc() const { return _desc; }
    spSkeleton* skeleton() const { return _skeleton; }
    spAnimationState* state() const { return _state; }
    f32 height() const { return _height; }
    f32 scale() const { return _scale; }
    rhi::Handle xform_buffer() const { return _xform_buffer; }
    u32 texture_set_count() const { return _sets.count() + _previous_sets.count(); }
    static rhi::Handle pipeline_state();
    static rhi::Handle depth_stencil_state();
    static rhi::Handle sampler_state();

private:
    enum Warned : u8 { WarnedExtent = 1, WarnedMesh = 2, WarnedMemory = 4 };
    void warn_once(u8 bit, const char* fmt, const char* what);
    // Vertices of one attachment in dynamic memory; null (warned) when there is no room.
    SpineModelVertex* alloc_vertices(u32 count, u32* first_vertex, const char* what);
    void add_packet(u32 first_vertex, u32 triangles, const void* atlas_region);
    void release_sets(Array<rhi::Handle>& sets);

    const Desc* _desc = nullptr;
    spSkeleton* _skeleton = nullptr;
    spAnimationState* _state = nullptr;
    f32 _height = 0.0f;
    f32 _scale = 0.0f;
    rhi::Handle _xform_buffer = rhi::InvalidHandle;
    Array<rhi::Handle> _sets;          // acquired by the latest refresh
    Array<rhi::Handle> _previous_sets; // by the one before, still drawn this frame
    u8 _warned = 0;
};

class SpineModelPartClass final : public EntityImpl<SpineModelPart> {
public:
    static SpineModelPartClass& instance();

    // Sets the capacity, registers the "SpineModel" resource class and copies the shader
    // binaries of the package "Game" into the shader cache.
    void set_pool_size(u32 max_count) override;
    void shutdown() override;
    void update(f32 dt) override;
};

using SpineModelPool = SpineModelPartClass::Pool;

// Provides the SpineModel class to the entity system.
void ProvideSpineModelPartClass();

} // namespace tarnel::game
