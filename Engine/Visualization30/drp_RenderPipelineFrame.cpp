// The deferred render pipeline's frame: ten passes, each one render scene, and the packet sort.
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Engine/Visualization30/drp_PipelineHooks.h"
#include "Engine/Visualization30/drp_RenderClient.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

#include <utility>

namespace tarnel::drp {
namespace {

// Rectangle handed to the packet lists that ignore the caller's viewport: shadow map, blurs,
// shading and post. The G-buffer, decal and lighting lists take the viewport itself, and the AO
// map a scaled copy of it.
const u32 rpf_whole[4] = {0, 0, 0, 0};

// A description with every colour target and the depth entry unused and not cleared.
rhi::PacketListDesc rpf_pass(const char* name)
{
    rhi::PacketListDesc d;
    for (rhi::PacketListDesc::Target& t : d.targets) {
        t.texture = rhi::InvalidHandle;
        t.load_action = 0;
    }
    d.depth.texture = rhi::InvalidHandle;
    d.depth.load_action = 0;
    d.name = name;
    return d;
}

void rpf_target(rhi::PacketListDesc& d, u32 i, rhi::Handle texture, const f32* clear)
{
    // The colour is copied into the description, so the caller's array may change or go out of
    // scope afterwards. A null `clear` leaves the target's load action at 0, which is how a later
    // pass draws over what an earlier one left.
    d.targets[i].texture = texture;
    d.targets[i].load_action = clear != nullptr ? 1 : 0;
    if (clear != nullptr)
        for (u32 k = 0; k < 4; ++k)
            d.targets[i].clear_color[k] = clear[k];
}

// One scene of one list holding the given packets (a pass without a material holds none).
void rpf_one_list(const rhi::PacketListDesc& desc, const u32 rect[4], const rhi::Packet* packets, u32 count)
{
    rhi::Handle scene = rhi::InvalidHandle, list = rhi::InvalidHandle;
    // When the scene is refused nothing is begun, so the begin and end calls below stay paired.
    if (rhi::create_render_scene(&scene, desc, 1, &list) == rhi::InvalidHandle)
        return;
    rhi::begin_render_scene(scene);
    rhi::begin_packet_list(list, rect);
    rhi::submit_packets(list, packets, count);
    rhi::end_packet_list(list);
    rhi::end_render_scene(scene);
}

void rpf_one_pass(const rhi::PacketListDesc& desc, const u32 rect[4], viz3::Renderable& pass)
{
    // A pass that lacks its material or geometry still opens its scene with zero packets, so the
    // clear its description asks for remains part of the frame. The AO map, for example, is still
    // cleared to white.
    if (pass.material_assigned() && pass.geometry_set())
        rpf_one_list(desc, rect, &pass.packet(), 1);
    else
        rpf_one_list(desc, rect, nullptr, 0);
}

void rpf_set_global(const char* name, const Matrix4& m)
{
    RenderPipeline::send_param(nullptr, name, m.m, 16);
}

} // namespace

namespace {

// Runs this short are finished by insertion, which moves each element once rather than swapping.
constexpr i64 SortInsertionRun = 12;

// A packet's key and where the packet stood: 16 bytes to move where a packet has 200.
struct RpfSortEntry {
    // Words 0 and 1 of the packet joined, word 1 high: words {5, 1} give 0x100000005, so word 1
    // decides the order and word 0 only breaks ties.
    u64 key;
    u32 index;
};

// Short runs and the fallback without scratch: an in-place quicksort of the packets, Hoare
// partition around the middle key; recurse into the lower part, loop over the upper.
void rpf_quicksort(rhi::Packet* items, u32 count)
{
    const auto rpf_key = [](const rhi::Packet& p) { return packet_key(p); };
    i64 lo = 0, hi = i64(count) - 1;
    while (hi - lo >= SortInsertionRun) {
        // The pivot is copied as a value because the swaps below may move the packet it came from.
        const u64 pivot = rpf_key(items[lo + (hi - lo) / 2]);
        i64 i = lo, j = hi;
        while (i <= j) {
            // Both scans stop at a key equal to the pivot. That keeps them inside the range
            // without a bounds test, since the pivot's own key halts the first scans and swapped
            // elements halt later ones. It also swaps equal keys, which is why their order is not
            // preserved.
            while (rpf_key(items[i]) < pivot)
                ++i;
            while (rpf_key(items[j]) > pivot)
                --j;
            if (i <= j) {
                if (i != j)
                    std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        }
        // Here j < i: keys in lo..j are at most the pivot and those in i..hi at least the pivot,
        // so the two parts can be finished independently. An element left between them is already
        // in its place.
        if (lo < j)
            rpf_quicksort(items + lo, u32(j - lo + 1));
        lo = i;
    }
    // Only the last upper part reaches this loop, since every lower part was finished by its own
    // recursive call. With zero or one element left the loop does not run.
    for (i64 i = lo + 1; i <= hi; ++i) {
        const u64 key = rpf_key(items[i]);
        // An element already in order is skipped before its packet is copied, so a sorted run
        // costs comparisons only.
        if (rpf_key(items[i - 1]) <= key)
            continue;
        const rhi::Packet moving = items[i];
        i64 j = i;
        for (; j > lo && rpf_key(items[j - 1]) > key; --j)
            items[j] = items[j - 1];
        items[j] = moving;
    }
}

// Ascending by key in 8-bit digits from the lowest (stable, so the order reached for the
// lower digits survives), from `in` through `spare`; answers where the sorted entries ended.
// A digit that every key shares costs no pass: a frame's keys differ little in their high word.
RpfSortEntry* rpf_radix_sort(RpfSortEntry* in, RpfSortEntry* spare, u32 count)
{
    // All eight histograms come from a single read of the keys. They stay valid through every pass
    // because a pass reorders the entries without changing how many hold each digit value.
    u32 counts[8][256] = {};
    for (u32 i = 0; i < count; ++i) {
        const u64 k = in[i].key;
        for (u32 d = 0; d < 8; ++d)
            ++counts[d][(k >> (8 * d)) & 0xFF];
    }
    for (u32 d = 0; d < 8; ++d) {
        u32* c = counts[d];
        // Any entry will do for this test: if the first one's digit value accounts for all `count`
        // entries, every key shares it. Reading in[0] requires count to be at least 1, which
        // sort_packets ensures.
        if (c[(in[0].key >> (8 * d)) & 0xFF] == count)
            continue;
        u32 at = 0;
        for (u32 b = 0; b < 256; ++b) {
            const u32 n = c[b];
            // Counts become starting positions: if two entries have digit 0 and three have digit
            // 1, the starts are 0 and 2, and the next value begins at 5.
            c[b] = at;
            at += n;
        }
        // Reading the entries front to back and advancing the start after each write keeps equal
        // digits in their earlier order. Scanning the other way would undo the work of the lower
        // digits.
        for (u32 i = 0; i < count; ++i)
            spare[c[(in[i].key >> (8 * d)) & 0xFF]++] = in[i];
        // Each executed pass switches the two halves, so the result lies in the original half
        // after an even number of passes and in the spare half after an odd number. Callers must
        // go on with the returned pointer.
        std::swap(in, spare);
    }
    return in;
}

// The keys' scratch, two runs of entries kept between frames (main thread only) so that a
// frame allocates nothing.
Array<RpfSortEntry>& rpf_sort_scratch()
{
    static Array<RpfSortEntry> scratch(mem::tmp_mem());
    return scratch;
}

} // namespace

void sort_packets(rhi::Packet* packets, u32 count)
{
    if (count < 2)
        return;
    Array<RpfSortEntry>& order = rpf_sort_scratch();
    // Twice the packet count is needed because the radix sort uses one half as source and the
    // other as spare. The array is resized only when too small, so a smaller later frame reuses
    // the larger scratch as it is.
    if (count <= u32(SortInsertionRun) || (order.count() < 2 * count && !order.resize(2 * count))) {
        rpf_quicksort(packets, count); // short, or no room for the keys: packets are sorted whole
        return;
    }
    RpfSortEntry* e = order.data();
    for (u32 i = 0; i < count; ++i)
        e[i] = RpfSortEntry{packet_key(packets[i]), i};
    e = rpf_radix_sort(e, e + count, count);
    // Slot p takes the packet that stood at e[p].index: follow each cycle once with one packet
    // held aside, marking every slot filled as its own source.
    for (u32 p = 0; p < count; ++p) {
        if (e[p].index == p)
            continue;
        // Example with indices {2, 0, 1}: packet 0 is held, slot 0 takes packet 2, slot 2 takes
        // packet 1, and slot 1 closes the cycle with the held packet. All three indices then equal
        // their slots, so the outer loop skips slots 1 and 2.
        const rhi::Packet held = packets[p];
        u32 at = p;
        for (;;) {
            const u32 from = e[at].index;
            // The source has been read into `from` first; marking the slot before that would lose
            // the link to the rest of the cycle.
            e[at].index = at;
            if (from == p) {
                packets[at] = held;
                break;
            }
            packets[at] = packets[from];
            at = from;
        }
    }
}

u32 RenderPipeline::client_lists(u32 asked, const char* pass)
{
    // The callers' handle arrays have MaxClientLists + 1 entries, one for the pipeline's own list,
    // so this limit keeps create_render_scene within them. An excessive request yields 0 rather
    // than the maximum, and the client's draw callback is then not called for that pass.
    if (asked <= RenderClient::MaxClientLists)
        return asked;
    log::error(Channel, "render client asks for %u lists in \"%s\", at most %u; its lists are left out\n", asked, pass,
               RenderClient::MaxClientLists);
    return 0;
}

void RenderPipeline::set_pass_view(cam::Camera& camera, bool mirrored)
{
    // `p` is a local copy, so negating its element for a mirrored target leaves the camera
    // untouched. Both constants derive from the same adjusted matrix and therefore agree on the
    // flip.
    Matrix4 p = (_reversed_depth & 1) ? camera.get_reversed_projection() : camera.get_projection_matrix();
    if (mirrored)
        p.m[5] = -p.m[5];
    rpf_set_global("Projection", p);
    rpf_set_global("ViewProjection", Matrix4::multiplied(p, camera.get_view_matrix()));
}

rhi::Handle RenderPipeline::color_lut()
{
    if (_lut == rhi::InvalidHandle || _lut_name.id() != _lighting.color_lut.id()) {
        _lut_name = _lighting.color_lut;
        _lut = find_texture(_lut_name.c_str());
    }
    return _lut;
}

rhi::Handle RenderPipeline::lit_texture()
{
    if (_lit == rhi::InvalidHandle) {
        // Moments far behind anything a shadow map holds: every point reads as lit.
        static const f32 moments[4] = {1e6f, 1e12f, 1e6f, 1e12f};
        rhi::TextureDesc d;
        d.type = rhi::texture2D;
        d.format = rhi::fmtA32B32G32R32F;
        d.width = 1;
        d.height = 1;
        d.init_data[0] = moments;
        d.name = "drp'lit";
        _lit = rhi::create_texture(d);
    }
    return _lit;
}

void RenderPipeline::render(cam::Camera& camera, const u32 viewport[4], RenderClient& client)
{
    // Must come first: the steps below read `_size`, the target handles and the applied qualities,
    // all of which a rebuild may change.
    rebuild_targets();
    set_fog_constants(viewport);
    if (custom_post()) {
        client.update_post_effect(_size, _post_effect);
        client.set_post_effect_params(_size, _post_effect);
    } else {
        set_post_effect_params();
    }
    set_frame_constants(camera, viewport);
    // Called after the pipeline's own frame constants, so a global the client sets under the same
    // name is the later value.
    client.set_render_constants();
    // The applied quality starts at -1 and is 0 when the feature is off, so the test for above 0
    // covers both. The same holds for ambient occlusion below.
    if (_shadows_quality > 0)
        render_shadows();
    render_gbuffer(camera, viewport, client);
    render_light_passes(camera, viewport);
    if (_ssao_quality > 0)
        render_ao(viewport);
    render_shading(camera, client);
    render_post(camera, client);
}

void RenderPipeline::render_shadows()
{
    if (_caster_depth_state == rhi::InvalidHandle) {
        // The shadow projection is not reversed: nearer is less, cleared to 1.
        rhi::DepthStencilStateDesc d;
        d.depth_test = 1;
        d.depth_write = 1;
        d.depth_func = 3;
        const rhi::Handle ds = rhi::create_depth_stencil_state(d);
        TARNEL_ASSERT(ds != rhi::InvalidHandle);
        _caster_depth_state = ds;
    }
    const f32 d = 2.0f * _lighting.shadow.range;
    // Empty texels hold a distance of twice the shadow range and its square: a range of 100 clears
    // to 200 and 40000, beyond any caster within the range.
    const f32 clear[4] = {d, d * d, d, d * d};
    rhi::PacketListDesc map = rpf_pass("shadow-map");
    rpf_target(map, 0, _shadow_buf1, clear);
    map.depth.texture = _shadow_ds;
    map.depth.load_action = 1;
    map.depth.clear_depth = 1.0f;
    static const ShortName shadow_pass("shadow");
    // Casters are the opaque packets only: blended geometry casts no shadow.
    viz3::VisualWorld3D::instance().collect(shadow_pass, _shadow_camera, &_shadow_packets, nullptr);
    // Replaces whatever depth state the collected packets carry, because this pass clears depth to
    // 1 while the main view may use reversed depth.
    for (rhi::Packet& p : _shadow_packets)
        p.depth_stencil_state = _caster_depth_state;
    rpf_one_list(map, rpf_whole, _shadow_packets.data(), _shadow_packets.count());

    rhi::PacketListDesc blur = rpf_pass("shadow-blur-3x3");
    // The blurred result goes to the second buffer, and that is the one render_gbuffer binds as
    // "Shadow"; this pass therefore has to precede the G-buffer.
    rpf_target(blur, 0, _shadow_buf2, nullptr);
    rpf_one_pass(blur, rpf_whole, _shadow_blur);
}

void RenderPipeline::render_gbuffer(cam::Camera& camera, const u32 viewport[4], RenderClient& client)
{
    static const ShortName gbuffer_pass("gbuffer");
    // The G-buffer holds opaque surfaces only; blended ones are drawn by the client's forward pass.
    viz3::VisualWorld3D::instance().collect(gbuffer_pass, camera, &_gbuffer_packets, nullptr);
    sort_packets(_gbuffer_packets.data(), _gbuffer_packets.count());

    const Color far(_lighting.fog.far_plane.color);
    f32 c[4] = {far.r(), far.g(), far.b(), far.a()};
    // The client may change the fog colour here, and it must do so before rpf_target copies the
    // array into the description.
    client.gbuffer_clear_color(c);
    static const f32 zero[4] = {0, 0, 0, 0};
    static const f32 black[4] = {0, 0, 0, 1};
    rhi::PacketListDesc desc = rpf_pass("G-buffers");
    rpf_target(desc, 0, _gbuf[0], c);
    rpf_target(desc, 1, _gbuf[1], zero);
    rpf_target(desc, 2, _gbuf[2], zero);
    rpf_target(desc, 3, _gbuf[3], black);
    desc.depth.texture = _depth;
    desc.depth.load_action = 1;
    desc.depth.clear_depth = rhi::default_depth_clear_value();
    const bool mirrored = rhi::is_flipped_target(desc);
    if (mirrored)
        desc.flags |= rhi::PacketListDesc::flagMirrored;
    // With shadows off buffer 2 is gone: "Shadow" then reads a texture that lights everything.
    static const ShortName shadow_name("Shadow");
    // Rebound every frame and ahead of the scene's creation, so a change of shadow quality or a
    // rebuilt buffer is picked up by the surfaces drawn next.
    rhi::rebind_named_texture(shadow_name.id(), _shadows_quality > 0 ? _shadow_buf2 : lit_texture());

    rhi::Handle scene = rhi::InvalidHandle, list = rhi::InvalidHandle;
    if (rhi::create_render_scene(&scene, desc, 1, &list) == rhi::InvalidHandle)
        return;
    // The projection's flip and the description's mirrored flag come from the same test and must
    // stay in step; changing only one would leave the picture and the flag in disagreement.
    set_pass_view(camera, mirrored);
    rhi::begin_render_scene(scene);
    rhi::begin_packet_list(list, viewport);
    rhi::submit_packets(list, _gbuffer_packets.data(), _gbuffer_packets.count());
    client.render_gbuffer(list, gbuffer_pass);
    rhi::end_packet_list(list);
    rhi::end_render_scene(scene);
}

void RenderPipeline::render_light_passes(cam::Camera& camera, const u32 viewport[4])
{
    const Vector2i view{i32(viewport[2]), i32(viewport[3])};
    for (u32 pass = 0; pass < 2; ++pass) {
        rhi::PacketListDesc desc = rpf_pass(pass == 0 ? "decals" : "lighting");
        // Decals draw onto G-buffer 0 and lights onto G-buffer 3. Neither is cleared here: decals
        // go over the surfaces just drawn, and lights start from the black that render_gbuffer
        // cleared to.
        rpf_target(desc, 0, _gbuf[pass == 0 ? 0 : 3], nullptr);
        const bool mirrored = rhi::is_flipped_target(desc);
        if (mirrored)
            desc.flags |= rhi::PacketListDesc::flagMirrored;
        rhi::Handle scene = rhi::InvalidHandle, list = rhi::InvalidHandle;
        // A refused decal scene skips only the decals; the loop still goes on to lighting.
        if (rhi::create_render_scene(&scene, desc, 1, &list) == rhi::InvalidHandle)
            continue;
        set_pass_view(camera, mirrored);
        rhi::begin_render_scene(scene);
        rhi::begin_packet_list(list, viewport);
        // Every installed hook draws its decals before any hook draws lighting, since the slots
        // are walked once per pass. Empty slots are passed over.
        for (u32 s = 0; s < PipelineHook::SlotCount; ++s)
            if (PipelineHook* hook = pipeline_hook(PipelineHook::Slot(s))) {
                if (pass == 0)
                    hook->render_decals(list, _size, view, camera);
                else
                    hook->render_lighting(list, _size, view, camera);
            }
        rhi::end_packet_list(list);
        rhi::end_render_scene(scene);
    }
}

void RenderPipeline::render_ao(const u32 viewport[4])
{
    // Quality 1 uses entry 0, so this must not run at quality 0 or below; render() checks that.
    const SsaoOption& opt = _ssao_opt[_ssao_quality - 1];
    const f32 s = opt.scale;
    // The list's rectangle is cut to whole pixels while the shader receives the unrounded values:
    // at scale 0.5 a width of 1365 becomes 682 here and 682.5 in "Buffer_Viewport".
    const u32 ao_view[4] = {u32(f32(viewport[0]) * s), u32(f32(viewport[1]) * s), u32(f32(viewport[2]) * s),
                            u32(f32(viewport[3]) * s)};
    const f32 one[2] = {1.0f, 1.0f};
    const f32 size[2] = {s * f32(_size.x), s * f32(_size.y)};
    const f32 view[4] = {s * f32(viewport[0]), s * f32(viewport[1]), s * f32(viewport[2]), s * f32(viewport[3])};
    send_param(&_ssao, "TexcoordScale", one, 2);
    send_param(&_ssao, "Buffer_Size", size, 2);
    send_param(&_ssao, "Buffer_Viewport", view, 4);
    static const f32 white[4] = {1, 1, 1, 1};
    rhi::PacketListDesc map = rpf_pass("AO-map");
    rpf_target(map, 0, _ao_buffer1, white);
    rpf_one_pass(map, ao_view, _ssao);
    if (!opt.blur)
        return;
    rhi::PacketListDesc horz = rpf_pass("AO-blur-horz");
    rpf_target(horz, 0, _ao_buffer2, nullptr);
    rpf_one_pass(horz, rpf_whole, _ssao_blur1);
    // The second blur writes back to the first buffer, so the finished map ends up in
    // `_ao_buffer1` whether or not the option asks for blur.
    rhi::PacketListDesc vert = rpf_pass("AO-blur-vert");
    rpf_target(vert, 0, _ao_buffer1, nullptr);
    rpf_one_pass(vert, rpf_whole, _ssao_blur2);
}

void RenderPipeline::render_shading(cam::Camera& camera, RenderClient& client)
{
    rhi::PacketListDesc desc = rpf_pass("shading / 3D-forward");
    rpf_target(desc, 0, _shaded_buf, nullptr);
    desc.depth.texture = _depth;
    // The depth from the G-buffer pass is kept, so that the client's forward geometry can be
    // tested against the opaque surfaces.
    desc.depth.load_action = 0;
    const bool mirrored = rhi::is_flipped_target(desc);
    if (mirrored)
        desc.flags |= rhi::PacketListDesc::flagMirrored;
    const u32 n = client_lists(client.forward_list_count(), desc.name);
    rhi::Handle lists[RenderClient::MaxClientLists + 1];
    rhi::Handle scene = rhi::InvalidHandle;
    // One list more than the client asked for: list 0 is the pipeline's full-screen shading, and
    // the client receives the array from index 1.
    if (rhi::create_render_scene(&scene, desc, n + 1, lists) == rhi::InvalidHandle)
        return;
    set_pass_view(camera, mirrored);
    rhi::begin_render_scene(scene);
    rhi::begin_packet_list(lists[0], rpf_whole);
    if (_shading.material_assigned() && _shading.geometry_set())
        rhi::submit_packet(lists[0], _shading.packet());
    rhi::end_packet_list(lists[0]);
    if (n >= 1)
        client.render_scene(lists + 1, n);
    rhi::end_render_scene(scene);
}

void RenderPipeline::render_post(cam::Camera& camera, RenderClient& client)
{
    static const f32 black[4] = {0, 0, 0, 1};
    rhi::PacketListDesc desc = rpf_pass("post / 2D / UI");
    rpf_target(desc, 0, rhi::InvalidHandle, black);
    const u32 n = client_lists(client.overlay_list_count(), desc.name);
    rhi::Handle lists[RenderClient::MaxClientLists + 1];
    rhi::Handle scene = rhi::InvalidHandle;
    if (rhi::create_render_scene(&scene, desc, n + 1, lists) == rhi::InvalidHandle)
        return;
    if (custom_post()) {
        client.bind_post_effect_textures(_shaded_buf, _post_effect);
    } else if (_post_effect.material_assigned()) {
        // The order matters: the colour table is texture 0 and the shaded picture texture 1. With
        // a custom material the client does the binding instead, as only it knows that material's
        // inputs.
        const rhi::Handle textures[2] = {color_lut(), _shaded_buf};
        _post_effect.set_textures(2, textures);
    }
    set_pass_view(camera, false);
    rhi::begin_render_scene(scene);
    rhi::begin_packet_list(lists[0], rpf_whole);
    if (_post_effect.material_assigned() && _post_effect.geometry_set())
        rhi::submit_packet(lists[0], _post_effect.packet());
    rhi::end_packet_list(lists[0]);
    // The client's lists lie between the scene's begin and end, after the pipeline's own list has
    // been closed. A client that asked for none, or was refused, is not called.
    if (n >= 1)
        client.render_overlay(lists + 1, n);
    rhi::end_render_scene(scene);
}

} // namespace tarnel::drp
