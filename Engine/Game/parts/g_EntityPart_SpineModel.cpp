/*
 * Poses a 2D skeleton and turns the pose into textured triangle packets for the scene. init makes
 * the skeleton and animation state, measures the setup pose for the scale and links the node;
 * after that update_part moves the pose, and build_packets, run through before_draw, reads it,
 * writes vertices and fills the single pass. release must run before a record is initialised
 * again, because init overwrites its pointers without freeing what they held. The render states
 * live in one static record shared by the parts, while each part has a transform buffer of its
 * own.
 */
#include "Engine/Game/parts/g_EntityPart_SpineModel.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_SpineData.h"
#include "Engine/Visualization30/v3_Scene3D.h"

#include <bit>
#include <cmath>

namespace tarnel::game {

namespace {

constexpr const char* SpineChannel = "game.SpineModel";
constexpr f32 SpineEpsilon = 1e-6f;
// Large enough to hold any view, small enough that its square stays finite.
constexpr f32 SpineNoCulling = 1e18f;

// One flag covers both warnings in create_render_states, which is called again at each refresh and
// would otherwise repeat its message every frame.
struct SpineRenderStates {
    rhi::Handle pipeline = rhi::InvalidHandle;
    rhi::Handle depth_stencil = rhi::InvalidHandle;
    rhi::Handle sampler = rhi::InvalidHandle;
    bool warned = false;
};

SpineRenderStates& spine_states()
{
    static SpineRenderStates states;
    return states;
}

u32 spine_color(const spSkeleton& skeleton, const spSlot& slot)
{
    return Color::from_floats(skeleton.r * slot.r, skeleton.g * slot.g, skeleton.b * slot.b, skeleton.a * slot.a)
        .to_rgba32();
}

void spine_vertex(SpineModelVertex& v, f32 x, f32 y, f32 u, f32 t, u32 color)
{
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = 0.0f;
    v.uv[0] = u;
    v.uv[1] = t;
    v.color = color;
}

// Compares the bit patterns, so only the exact mark value counts and a y merely close to it is
// measured as usual.
bool spine_is_mark(f32 y)
{
    return std::bit_cast<u32>(y) == std::bit_cast<u32>(SpineModelPart::UnusedVertexMark);
}

} // namespace

void SpineModelPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("rc_name", &Desc::rc_name, "", "Resource", "SpineModel resource name", "rc_class=SpineModel;");
    t.add("height", &Desc::height, 1.0f, "", "desired height, in world-space");
    t.add("priority", &Desc::priority, 0, "", "relative vizualization priority");
}

void SpineModelPart::Desc::register_types()
{
    da::register_types<Desc>();
}

SpineModelPart::SpineModelPart()
{
    _max_visible_distance = SpineNoCulling;
}

// release sets both pointers to null after disposing, so objects it has already freed are not
// freed a second time here.
SpineModelPart::~SpineModelPart()
{
    spAnimationState_dispose(_state);
    spSkeleton_dispose(_skeleton);
}

const HString& SpineModelPart::type_name() const
{
    static const HString name("game.SpineModel");
    return name;
}

// The radius is 1e18, whose square of 1e36 still fits a 32-bit float (limit about 3.4e38), so
// distance tests on squares do not overflow.
void SpineModelPart::bounding_sphere(core::Sphere& out)
{
    out = core::Sphere(world_matrix().get_translation(), SpineNoCulling);
}

// Unlike the sphere, this box is finite: a cube around the node's origin reaching one height each
// way. A height of 2 at the origin gives -2 to 2 on every axis.
void SpineModelPart::bounding_box(AABB& out)
{
    const Vector3 c = world_matrix().get_translation();
    const Vector3 h(_height, _height, _height);
    out.min_pt = c - h;
    out.max_pt = c + h;
}

rhi::Handle SpineModelPart::pipeline_state()
{
    return spine_states().pipeline;
}
rhi::Handle SpineModelPart::depth_stencil_state()
{
    return spine_states().depth_stencil;
}
rhi::Handle SpineModelPart::sampler_state()
{
    return spine_states().sampler;
}

// This also resets the warned flag, so a missing shader is reported anew for the next device.
void SpineModelPart::forget_render_states()
{
    spine_states() = SpineRenderStates();
}

void SpineModelPart::create_render_states()
{
    // The static record is edited in place, so new handles reach every part at its next refresh.
    SpineRenderStates& s = spine_states();
    // A device that went away took its states along: they are made again for the next one.
    if (rhi::pipeline_state(s.pipeline) != nullptr && rhi::depth_stencil_state(s.depth_stencil) != nullptr &&
        rhi::sampler_state(s.sampler) != nullptr)
        return;
    // The vertex layout comes from the loaded shader, so no pipeline can be described before
    // "vp-spine" is there. Returning early leaves the handles as they were, and a later refresh
    // tries again.
    const rhi::ShaderSet::Shader* vp = rhi::ShaderSet::find_shader("vp-spine");
    if (vp == nullptr) {
        if (!s.warned)
            log::warning(SpineChannel, "shader \"vp-spine\" is not loaded, SpineModel parts draw nothing\n");
        s.warned = true;
        return;
    }
    rhi::PipelineDesc pd;
    pd.vertex_layout = vp->layout;
    pd.vertex_program = "vp-spine";
    pd.fragment_program = "fp-spine";
    rhi::BlendTarget& blend = pd.render_state.target[0];
    blend.set_blend_enabled(true);
    blend.set_color(0, 2, 3); // add, source alpha, one minus source alpha
    rhi::DepthStencilStateDesc dd;
    // Without depth test or write, attachments cover each other purely in the order their packets
    // are drawn, which is the skeleton's draw order.
    dd.depth_test = 0;
    dd.depth_write = 0;
    rhi::SamplerStateDesc sd;
    sd.count = 1;
    sd.slot[0].min_filter = 1;
    sd.slot[0].mag_filter = 1;
    sd.slot[0].mip_filter = 2;
    sd.slot[0].address_u = sd.slot[0].address_v = sd.slot[0].address_w = 1;
    s.pipeline = rhi::create_pipeline_state(pd);
    s.depth_stencil = rhi::create_depth_stencil_state(dd);
    s.sampler = rhi::create_sampler_state(sd);
    if (s.pipeline == rhi::InvalidHandle && !s.warned) {
        log::warning(SpineChannel, "the SpineModel pipeline state cannot be made, SpineModel parts draw nothing\n");
        s.warned = true;
    }
}

void SpineModelPart::init(const Desc& d, viz3::Node3D* entity_node, EntityScene* scene)
{
    _desc = nullptr;
    _warned = 0;
    if (SpineData* data = SpineData::find(d.rc_name.c_str())) {
        // Only the address is kept, and warn_once reads the resource name through it. The
        // description must therefore outlive the part's use, up to release.
        _desc = &d;
        _height = d.height;
        _scale = 0.0f;
        _skeleton = data->make_skeleton();
        TARNEL_ASSERT(_skeleton);
        if (_skeleton != nullptr) {
            // The setup pose and the bones' world transforms have to be in place before
            // update_scale below, since it measures world vertices. The root is put at 0, 0 so
            // that the node alone places the model.
            spSkeleton_setToSetupPose(_skeleton);
            _skeleton->x = 0.0f;
            _skeleton->y = 0.0f;
            spSkeleton_updateWorldTransform(_skeleton);
        }
        _state = data->make_animation_state();
        update_scale();
    }
    reset_local_xform();
    if (entity_node != nullptr)
        entity_node->attach_child(this);
    if (scene != nullptr)
        scene->add_renderable(this);
    // There is exactly one pass. add_packet raises its count and build_packets resets it, and both
    // index entry 0, so it has to exist before the first refresh.
    pass_table().clear();
    viz3::PassRange pass;
    pass.name = ShortName("default");
    pass_table().push_back(pass);
    packets().clear();
    create_render_states();
    // If the pipeline is not available yet, the buffer stays invalid here and build_packets makes
    // it later.
    if (spine_states().pipeline != rhi::InvalidHandle)
        _xform_buffer = rhi::create_vertex_const_buffer(spine_states().pipeline, 0);
    // A priority of -5 gives order 9995 and so comes out below a part with priority 0 at 10000.
    // The sum must not be negative, because it is stored unsigned.
    set_render_order_raw(u32(d.priority + i32(OrderBias)));
}

// The order matters: advance the time, write the animated values into the bones, then derive the
// world transforms. build_packets computes its vertices from those transforms, so skipping the
// last step would show an older pose.
void SpineModelPart::update_part(f32 dt)
{
    if (_skeleton == nullptr || _state == nullptr)
        return;
    spAnimationState_update(_state, dt);
    spAnimationState_apply(_state, _skeleton);
    spSkeleton_updateWorldTransform(_skeleton);
}

// The node leaves its parent and the scene first, so that the scene no longer lists it when its
// buffer, sets and packets go.
void SpineModelPart::release(EntityScene* scene)
{
    detach();
    if (scene != nullptr)
        scene->remove_renderable(this);
    if (_xform_buffer != rhi::InvalidHandle)
        rhi::destroy_const_buffer(_xform_buffer);
    _xform_buffer = rhi::InvalidHandle;
    spAnimationState_dispose(_state);
    _state = nullptr;
    spSkeleton_dispose(_skeleton);
    _skeleton = nullptr;
    release_sets(_sets);
    release_sets(_previous_sets);
    packets().clear();
    // The pass entry itself stays, but its count must not go on covering packets that were just
    // cleared.
    if (pass_table().count() > 0)
        pass_table()[0].count = 0;
    _desc = nullptr;
}

// Each kind of problem has its own bit and is reported once per part until init clears the bits.
// The format gets the resource name first and the detail second.
void SpineModelPart::warn_once(u8 bit, const char* fmt, const char* what)
{
    if (_warned & bit)
        return;
    _warned |= bit;
    log::warning(SpineChannel, fmt, _desc != nullptr ? _desc->rc_name.c_str() : "", what);
}

// Measures the lowest and highest y over the attachments in the current pose. Once scale and
// height are both usable it returns early, so an animated pose does not resize the model; a scale
// of 0 is measured again at the next refresh.
void SpineModelPart::update_scale()
{
    if (_skeleton == nullptr) {
        // A part without a resource has nothing to measure; one whose skeleton failed is reported.
        if (_desc != nullptr)
            TARNEL_ASSERT(_skeleton);
        return;
    }
    if (_scale >= SpineEpsilon && _height >= SpineEpsilon)
        return;
    // The limits start crossed over. With no attachment to measure, the extent is -1000000 -
    // 1000000 = -2000000, which fails the test below and gives scale 0.
    f32 lowest = 1000000.0f, highest = -1000000.0f;
    auto take = [&](f32 y) {
        lowest = y < lowest ? y : lowest;
        highest = y > highest ? y : highest;
    };
    f32 vdata[MeshBufferFloats];
    for (spSlot* slot : _skeleton->drawOrder) {
        const spAttachment* a = slot->attachment;
        if (a == nullptr)
            continue;
        if (a->type == SP_ATTACHMENT_REGION) {
            f32 corners[8];
            spRegionAttachment_computeWorldVertices(static_cast<const spRegionAttachment*>(a), slot->bone, corners);
            for (int i = 0; i < 4; ++i)
                take(corners[2 * i + 1]);
        } else if (a->type == SP_ATTACHMENT_MESH) {
            const auto* mesh = static_cast<const spMeshAttachment*>(a);
            // Each vertex takes two floats, so 1024 floats hold 512 vertices. A larger mesh would
            // not fit the buffer and is left out of the measurement as well as the drawing.
            if (u32(mesh->verticesCount) > MeshBufferFloats / 2) {
                warn_once(WarnedMesh, "\"%s\": mesh \"%s\" has more than 512 vertices, not drawn\n", a->name.c_str());
                continue;
            }
            // The buffer is filled with the mark first, so that the loop below can stop at entries
            // the runtime did not write.
            for (f32& f : vdata)
                f = UnusedVertexMark;
            spMeshAttachment_computeWorldVertices(mesh, slot, vdata, int(MeshBufferFloats));
            for (int i = 0; i < mesh->verticesCount && !spine_is_mark(vdata[2 * i + 1]); ++i)
                take(vdata[2 * i + 1]);
        }
    }
    const f32 extent = highest - lowest;
    if (_height > SpineEpsilon) {
        if (extent > SpineEpsilon && std::isfinite(extent)) {
            // A height of 2 over a setup pose 400 units tall gives a scale of 0.005.
            _scale = _height / extent;
        } else {
            _scale = 0.0f;
            warn_once(WarnedExtent, "\"%s\": the setup pose has no vertical extent%s, not drawn\n", "");
        }
        return;
    }
    TARNEL_ASSERT(_scale > Mathf::Epsilon);
    _height = extent > 0.0f ? _scale * extent : 0.0f;
}

void SpineModelPart::release_sets(Array<rhi::Handle>& sets)
{
    for (rhi::Handle h : sets)
        rhi::release_texture_set(h);
    sets.clear();
}

SpineModelVertex* SpineModelPart::alloc_vertices(u32 count, u32* first_vertex, const char* what)
{
    rhi::DynamicData& dd = rhi::dynamic_data();
    // A negative offset means there is no room. The result is handed on in vertices, not bytes:
    // with 24 bytes a vertex, offset 240 becomes first vertex 10.
    const i32 offset = dd.alloc_vertices(count * u32(sizeof(SpineModelVertex)), sizeof(SpineModelVertex));
    u8* base = offset >= 0 ? dd.vertex_base() : nullptr;
    if (base == nullptr) {
        warn_once(WarnedMemory, "\"%s\": no vertex memory for \"%s\", skipped\n", what);
        return nullptr;
    }
    *first_vertex = u32(offset) / u32(sizeof(SpineModelVertex));
    return reinterpret_cast<SpineModelVertex*>(base + offset);
}

// Appends one packet and counts it in the pass; build_packets must have reset that count and made
// the transform buffer before. A region without a page gets an invalid texture handle, yet the
// packet is still added.
void SpineModelPart::add_packet(u32 first_vertex, u32 triangles, const void* atlas_region)
{
    const SpineRenderStates& s = spine_states();
    const auto* region = static_cast<const spAtlasRegion*>(atlas_region);
    rhi::TextureSetDesc td;
    td.count = 1;
    td.texture[0] =
        region != nullptr && region->page != nullptr ? rhi::Handle(region->page->rendererObject) : rhi::InvalidHandle;
    rhi::Packet p;
    p.stream_count = 1;
    p.streams[0] = rhi::dynamic_data().vertex_buffer();
    p.base_vertex = first_vertex;
    p.primitive_type = rhi::primTriangleList;
    p.primitive_count = triangles;
    p.pipeline_state = s.pipeline;
    p.depth_stencil_state = s.depth_stencil;
    p.sampler_state = s.sampler;
    p.vertex_const_buffer_count = 1;
    p.vertex_const_buffers[0] = _xform_buffer;
    p.texture_set = rhi::acquire_texture_set(td);
    p.cull_mode = 0;
    // Only sets that were really acquired are remembered, so release_sets gives back each one
    // once.
    if (p.texture_set != rhi::InvalidHandle)
        _sets.push_back(p.texture_set, PacketGrowth);
    packets().push_back(p, PacketGrowth);
    pass_table()[0].count += 1;
}

void SpineModelPart::build_packets()
{
    // The packets collected this frame were built by the previous refresh and use its sets.
    release_sets(_previous_sets);
    for (rhi::Handle h : _sets)
        _previous_sets.push_back(h, PacketGrowth);
    _sets.clear();
    // Old packets go before the checks below. A part that can no longer draw thus shows nothing
    // instead of its last image.
    packets().clear();
    if (pass_table().count() == 0)
        return;
    pass_table()[0].count = 0;
    if (_skeleton == nullptr)
        return;
    // States come before the scale and the buffer, since the transform buffer is created from the
    // pipeline.
    create_render_states();
    update_scale();
    // Written as a negated comparison, the test also turns away a scale that is not a number.
    if (spine_states().pipeline == rhi::InvalidHandle || !(_scale > 0.0f))
        return;
    if (_xform_buffer == rhi::InvalidHandle)
        _xform_buffer = rhi::create_vertex_const_buffer(spine_states().pipeline, 0);
    if (_xform_buffer == rhi::InvalidHandle)
        return;
    // The scale goes into the transform, so vertices are written in skeleton units and one buffer
    // update resizes the whole model.
    const Matrix4 xform = Matrix4::multiplied(world_matrix(), Matrix4::scaling(_scale, _scale, _scale));
    rhi::update_const_buffer(_xform_buffer, 0, 4, xform.m);

    f32 vdata[MeshBufferFloats];
    for (spSlot* slot : _skeleton->drawOrder) {
        const spAttachment* a = slot->attachment;
        if (a == nullptr)
            continue;
        const u32 color = spine_color(*_skeleton, *slot);
        u32 first = 0;
        if (a->type == SP_ATTACHMENT_REGION) {
            const auto* region = static_cast<const spRegionAttachment*>(a);
            SpineModelVertex* v = alloc_vertices(6, &first, a->name.c_str());
            if (v == nullptr)
                continue;
            f32 c[8];
            spRegionAttachment_computeWorldVertices(region, slot->bone, c);
            const f32* uv = region->uvs;
            // Two triangles share the diagonal from corner 0 to corner 2. The last entry, k = 3,
            // reads its position from c[6] and c[7] and its texture coordinates from the same
            // places in uv.
            static const int corner[6] = {0, 1, 2, 0, 2, 3};
            for (int i = 0; i < 6; ++i) {
                const int k = corner[i];
                spine_vertex(v[i], c[2 * k], c[2 * k + 1], uv[2 * k], uv[2 * k + 1], color);
            }
            add_packet(first, 2, region->rendererObject);
        } else if (a->type == SP_ATTACHMENT_MESH) {
            const auto* mesh = static_cast<const spMeshAttachment*>(a);
            if (u32(mesh->verticesCount) > MeshBufferFloats / 2) {
                warn_once(WarnedMesh, "\"%s\": mesh \"%s\" has more than 512 vertices, not drawn\n", a->name.c_str());
                continue;
            }
            const u32 n = u32(mesh->trianglesCount);
            if (n == 0)
                continue;
            // The mesh is written out without an index buffer, so memory is needed per index, not
            // per vertex. A quad with 4 vertices and 6 indices takes 6 vertices and becomes 6 / 3
            // = 2 triangles.
            SpineModelVertex* v = alloc_vertices(n, &first, a->name.c_str());
            if (v == nullptr)
                continue;
            spMeshAttachment_computeWorldVertices(mesh, slot, vdata, int(MeshBufferFloats));
            for (u32 i = 0; i < n; ++i) {
                // The same index picks position and texture coordinates, so the two arrays must
                // run in parallel. A vertex shared by several triangles is copied for each of
                // them.
                const u32 k = mesh->triangles[i];
                spine_vertex(v[i], vdata[2 * k], vdata[2 * k + 1], mesh->uvs[2 * k], mesh->uvs[2 * k + 1], color);
            }
            add_packet(first, n / 3, mesh->rendererObject);
        }
    }
}

SpineModelPartClass& SpineModelPartClass::instance()
{
    static SpineModelPartClass part_class;
    return part_class;
}

void SpineModelPartClass::set_pool_size(u32 max_count)
{
    EntityImpl<SpineModelPart>::set_pool_size(max_count);
    // init finds its data through SpineData, so this class has to be registered before the first
    // part is made; shutdown takes the registration back.
    SpineData::register_class();
    rhi::ShaderSet::update_cache_from_package("Game");
}

void SpineModelPartClass::shutdown()
{
    SpineData::unregister_class();
}

void SpineModelPartClass::update(f32 dt)
{
    // Only occupied slots are visited. Parts without a skeleton or animation state are passed over
    // inside update_part.
    for (SpineModelPart& part : Pool::active())
        part.update_part(dt);
}

void ProvideSpineModelPartClass()
{
    // The description type is registered before the part class is handed to the entity system
    // under its name.
    SpineModelPart::Desc::register_types();
    ProvidePartClass("SpineModel", SpineModelPartClass::instance());
}

} // namespace tarnel::game
