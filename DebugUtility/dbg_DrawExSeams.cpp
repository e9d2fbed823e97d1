// The engine's debug views drawn through the debug drawer: the physics world's line batches, the
// effects' lines and spheres, the Debug parts' tables and markers, the application's overlays and
// the 3D sounds' spheres.
#include "DebugUtility/dbg_DrawEx.h"
#include "DebugUtility/dbg_DrawExPrivate.h"

#include "Core/app/app_OverlayDrawer.h"
#include "Core/math/Color.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Engine/Audio/audio_Sound3D.h"
#include "Engine/Game/g_DebugPart.h"
#include "Engine/Physics20/phys_DebugDraw.h"
#include "Engine/Visualization30/VisualFX/vfx_DebugDraw.h"

namespace tarnel::rhi::dd {

namespace {

i32 pixel(f32 v)
{
    return v > -1e9f && v < 1e9f ? i32(v) : 0;
}

class EffectsSink final : public vfx::DebugDraw {
public:
    void line_3d(const Vector3& from, const Vector3& to, u32 color) override
    {
        DbgDraw::line_3d(from.x, from.y, from.z, to.x, to.y, to.z, color);
    }
    void sphere_3d(const Matrix4& world, float radius, u32 color) override { DbgDraw::sphere_3d(world, radius, color); }
};

// The Debug parts' drawer, which also serves the application's overlays.
class PartDrawer final : public game::DebugDrawer {
public:
    void use_small_font() override { DbgDraw::use_small_font(); }
    void text_2d(f32 x, f32 y, u32 colour, const char* text) override
    {
        DbgDraw::text_2d(pixel(x), pixel(y), colour, "%s", text != nullptr ? text : "");
    }
    void fill_rect_2d(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) override
    {
        DbgDraw::fill_rect_2d(pixel(x0), pixel(y0), pixel(x1), pixel(y1), colour);
    }
    void line_3d(const Vector3& from, const Vector3& to, u32 colour) override
    {
        DbgDraw::line_3d(from.x, from.y, from.z, to.x, to.y, to.z, colour);
    }
};

class SoundDrawer final : public audio::SoundDebugDrawer {
public:
    void wire_sphere(const Vector3& centre, float radius, const Vector3& colour) override
    {
        const Matrix4 at = Matrix4::make_translation(centre.x, centre.y, centre.z);
        DbgDraw::sphere_3d(at, radius, Color::from_floats(colour.x, colour.y, colour.z, 1.0f).to_rgba32());
    }
};

EffectsSink g_effects;
PartDrawer g_parts;
SoundDrawer g_sounds;

// One frame's physics lines: the drawer's colour pipeline over the world's vertex memory,
// depth-tested like the drawer's own 3D lines.
void physics_lines(const phys::DebugLineBatch& batch, void*)
{
    if (batch.primitive_count == 0 || batch.vertex_buffer == InvalidHandle)
        return;
    Drawer& d = drawer();
    Packet& packet = d.hook_packet;
    DbgDraw::setup_user_vb(packet, batch.view_projection);
    packet.stream_count = 1;
    packet.streams[0] = batch.vertex_buffer;
    packet.base_vertex = batch.base_vertex;
    packet.depth_stencil_state = d.res[DbgDraw::Depth3D];
    packet.primitive_type = primLineList;
    packet.primitive_count = batch.primitive_count;
    if (packet.pipeline_state != InvalidHandle && packet.vertex_const_buffers[0] != InvalidHandle)
        submit_packet(batch.list, packet);
}

} // namespace

void install_seams()
{
    phys::set_debug_line_hook(physics_lines, nullptr);
    vfx::set_debug_draw(&g_effects);
    game::set_debug_drawer(&g_parts);
    app::set_overlay_drawer(&g_parts);
    audio::set_sound_debug_drawer(&g_sounds);
}

void remove_seams()
{
    phys::set_debug_line_hook(nullptr, nullptr);
    // Another sink installed since is left to its owner.
    if (vfx::debug_draw() == &g_effects)
        vfx::set_debug_draw(nullptr);
    if (game::debug_drawer() == &g_parts)
        game::set_debug_drawer(nullptr);
    if (app::overlay_drawer() == &g_parts)
        app::set_overlay_drawer(nullptr);
    if (audio::sound_debug_drawer() == &g_sounds)
        audio::set_sound_debug_drawer(nullptr);
}

} // namespace tarnel::rhi::dd
