// Aiming and what the player sees of a run: the target picker and the lock-on over time, the
// reticle choice, the HUD sprite placement, the HUD drawn through a recording canvas, the
// "OVERLOAD" look, the boss fight's hold and release, and the heat and fuel of each shot.
#include "Vesk/mission/vesk_MissionAimTestSupport.h"

#include "Core/LogRecorder.h"
#include "Core/log/Log.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Platform/d3d11/NullDevice.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_Shaker.h"
#include "Vesk/save/vesk_Common.h"

#include <cmath>

namespace tarnel::test {
namespace {

using vesk::FlyCtrlPart;

// Counts the recorded lines of one level that contain the text. The store is static and keeps
// growing, so a test that wants an exact count clears it just before the step it watches.
int aim_logged(const char* text, char level)
{
    int n = 0;
    for (const LogLine& l : RecordingOutput::lines())
        if (l.level == level && l.text.find(text) != std::string::npos)
            ++n;
    return n;
}

// Compares channel by channel with a tolerance, because the expected colours come from divisions
// by 255 and from blends that need not match to the last bit. The difference must stay strictly
// below eps.
bool same_hud_color(const Color& a, const Color& b, f32 eps = 1e-4f)
{
    return std::fabs(a.r() - b.r()) < eps && std::fabs(a.g() - b.g()) < eps && std::fabs(a.b() - b.b()) < eps &&
           std::fabs(a.a() - b.a()) < eps;
}

// Takes channels in 0..255 and gives an opaque colour: 110 becomes about 0.431.
Color hud_rgb(f32 r, f32 g, f32 b)
{
    return Color(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
}

// Inside these tests the plain name MissionAim means this fixture, so the class under test is
// written vesk::MissionAim. The helpers are public because the table lambdas call them through a
// MissionAim&, which protected access from a derived test class would not allow.
class MissionAim : public MissionAimTest {
protected:
    void SetUp() override
    {
        MissionAimTest::SetUp();
        // Runs after the base set-up, so lines logged while the stage was built do not count in a
        // test.
        RecordingOutput::clear();
    }

public:
    void set_mode(vesk::GameMode mode) { app->set_mode(mode); }
    // Kills every entity but the player and empties the target list.
    void clear_world()
    {
        kill_spawned();
        // Without this, entries selected in an earlier table row would still be in the list when
        // the next row counts it.
        parts->aim.targets().resize(0);
        // Takes the wall out of the way. wall_groups keeps its last value, so a test that raises a
        // wall sets both fields.
        AimScript::get().wall_z = 0.0f;
        app->set_mode(vesk::GameMode::Campaign);
        reticle = Vector2(Width / 2.0f, Height / 2.0f);
    }
    // The selected entry after one selection.
    const vesk::MissionAim::Target* select()
    {
        // The pointer returned points into the picker's own list, not to a copy, so it shows
        // whatever that entry holds when it is read.
        parts->aim.update_targets(aim_input());
        for (const vesk::MissionAim::Target& t : parts->aim.targets())
            if (t.selected())
                return &t;
        return nullptr;
    }
    // The aim point after a selection.
    Vector3 aim()
    {
        // Selects again before reading, so the point belongs to the reticle and wall set just
        // before the call.
        parts->aim.update_targets(aim_input());
        Vector3 p;
        parts->aim.aim_point(&p);
        return p;
    }
    // The world point that shows at the pixel, at that depth along the view ray.
    Vector3 at_pixel(f32 x, f32 y, f32 distance)
    {
        Vector3 p;
        // The reverse of project_to_screen. It lets a test put an entity exactly under a chosen
        // pixel instead of working out the world position by hand.
        parts->camera.unproject(Vector2(x, y), Vector2i(Width, Height), distance, &p);
        return p;
    }
};

// ---- Target selection

TEST_F(MissionAim, the_picker_takes_what_lies_ahead_near_the_reticle_and_visible)
{
    const u32 world = da::TagSet::parse("CollisionGroup", "world");
    using Kind = vesk::MissionAim::Target::Kind;
    struct Row {
        const char* name;
        // Takes the fixture as an argument so that the table can be built once and each set-up
        // runs only after clear_world.
        std::function<Handle(MissionAim&)> setup; // answers the entity expected, or InvalidHandle
        Kind kind;
    };
    const Row rows[] = {
        {"ahead on the reticle", [](MissionAim& t) { return t.spawn_at(proximity(true), Vector3(0, 0, 50), "Enemy"); },
         Kind::Primary},
        {"behind the player",
         [](MissionAim& t) {
             // The entity does exist; the row answers InvalidHandle because a free-aim entry is
             // expected to carry no entity.
             t.spawn_at(proximity(true), Vector3(0, 0, -50), "Enemy");
             return game::InvalidHandle;
         },
         Kind::FreeAim},
        {"screen y at max_y x H",
         [](MissionAim& t) {
             // The reticle moves to the same pixel as the enemy, so only the height on screen can
             // rule the enemy out. The bound itself is already outside: y = 0.7 x Height is
             // refused.
             const f32 y = 0.7f * Height;
             t.reticle = Vector2(Width / 2.0f, y);
             t.spawn_at(proximity(true), t.at_pixel(Width / 2.0f, y, 50.0f), "Enemy");
             return game::InvalidHandle;
         },
         Kind::FreeAim},
        {"just above max_y x H",
         [](MissionAim& t) {
             // Two pixels higher than the row before and otherwise the same, which pins the bound
             // from the other side.
             const f32 y = 0.7f * Height - 2.0f;
             t.reticle = Vector2(Width / 2.0f, y);
             return t.spawn_at(proximity(true), t.at_pixel(Width / 2.0f, y, 50.0f), "Enemy");
         },
         Kind::Primary},
        {"vanishing",
         [](MissionAim& t) {
             // Same place and part as the first row; the extra tag alone turns the hit into free
             // aim.
             t.spawn_at(proximity(true), Vector3(0, 0, 50), "Enemy,Vanishing");
             return game::InvalidHandle;
         },
         Kind::FreeAim},
        {"primary behind a wall",
         [world](MissionAim& t) {
             // The wall at z 30 stands between the player and the enemy at z 50.
             AimScript::get().wall_z = 30.0f;
             AimScript::get().wall_groups = world;
             t.spawn_at(proximity(true), Vector3(0, 0, 50), "Enemy");
             return game::InvalidHandle;
         },
         Kind::FreeAim},
        {"secondary behind a wall",
         [world](MissionAim& t) {
             // The same wall as in the row before, but a secondary target is still picked through
             // it.
             AimScript::get().wall_z = 30.0f;
             AimScript::get().wall_groups = world;
             return t.spawn_at(proximity(false), Vector3(0, 0, 50));
         },
         Kind::Secondary},
        {"secondary in the tutorial",
         [](MissionAim& t) {
             // The secondary has no wall in front of it here, so the mode alone drops it.
             t.set_mode(vesk::GameMode::Tutorial);
             t.spawn_at(proximity(false), Vector3(0, 0, 50));
             return game::InvalidHandle;
         },
         Kind::FreeAim},
        {"primary without a target tag",
         [](MissionAim& t) {
             // A primary part is not enough by itself: with no "Enemy" or "Target" tag the entity
             // is passed over, while the secondary rows need no tag.
             t.spawn_at(proximity(true), Vector3(0, 0, 50));
             return game::InvalidHandle;
         },
         Kind::FreeAim},
        {"the nearer of two on screen",
         [](MissionAim& t) {
             // The farther one is spawned first, so taking the first candidate found would fail.
             // The winner carries "Target", which shows that this tag counts as well as "Enemy".
             t.spawn_at(proximity(true), Vector3(2.0f, 0, 50), "Enemy");
             return t.spawn_at(proximity(true), Vector3(0.5f, 0, 50), "Target");
         },
         Kind::Primary},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clear_world();
        const Handle expected = row.setup(*this);
        const vesk::MissionAim::Target* t = select();
        // Holds for the free-aim rows too: with nothing to lock on, the picker still selects an
        // entry of its own.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind, row.kind);
        EXPECT_EQ(t->entity, expected);
        // One entry even with two candidates on screen: the loser is not kept in the list.
        EXPECT_EQ(parts->aim.targets().count(), 1u);
        if (row.kind != Kind::FreeAim) {
            // A live target is aimed at where it is now; the stored point lies hit_radius short of
            // it, towards the player.
            Vector3 p;
            game::GetEntityPosition(&p, expected);
            // The live point comes from aim_point, not from the entry's stored aim, which the next
            // check finds one unit away.
            EXPECT_NEAR((aim() - p).length(), 0.0f, 1e-3f);
            EXPECT_NEAR((t->aim - p).length(), 1.0f, 1e-3f);
            // Length alone would also accept a point one unit beyond the target. For an entity at
            // z 50 the stored point lies near z 49.
            EXPECT_LT(t->aim.z, p.z);
        }
    }
}

TEST_F(MissionAim, free_aim_goes_along_the_reticle_ray_to_the_range_or_the_first_surface)
{
    clear_world();
    const Vector3 far = aim();
    // With no surface in the way the point lies at the full range of 300.
    EXPECT_NEAR(far.length(), 300.0f, 1e-2f);
    EXPECT_NEAR(far.x, 0.0f, 1e-3f);
    EXPECT_GT(far.z, 299.0f);
    // Off centre the point follows the pixel.
    clear_world();
    // A pixel off centre on both axes, so a swapped or mirrored axis would show.
    reticle = Vector2(480.0f, 120.0f);
    const Vector3 off = aim();
    Vector2 s;
    // Projecting the point back must land on the reticle's pixel again, whatever the camera's
    // field of view.
    parts->camera.project_to_screen(off, s);
    EXPECT_NEAR(s.x, 480.0f, 0.05f);
    EXPECT_NEAR(s.y, 120.0f, 0.05f);
    // A surface of one of the listed groups stops it.
    clear_world();
    AimScript::get().wall_z = 100.0f;
    // "destructible" is one of the groups the free-aim ray stops at, so the point moves from z 300
    // to the wall at z 100.
    AimScript::get().wall_groups = da::TagSet::parse("CollisionGroup", "destructible");
    EXPECT_NEAR(aim().z, 100.0f, 1e-3f);
    // One not listed does not.
    clear_world();
    AimScript::get().wall_z = 100.0f;
    // Same wall, but in the group "player": the ray passes through and reaches the full range.
    AimScript::get().wall_groups = da::TagSet::parse("CollisionGroup", "player");
    EXPECT_NEAR(aim().z, 300.0f, 1e-2f);
}

TEST_F(MissionAim, the_aim_stays_on_a_left_target_for_the_lock_on_time_and_a_dead_target_drops)
{
    clear_world();
    const Handle e = spawn_at(proximity(true), Vector3(0, 0, 50), "Enemy");
    // Two updates with the reticle on the enemy establish the lock before the reticle moves away.
    update_aim(0.033f);
    update_aim(0.033f);
    Vector3 p;
    EXPECT_TRUE(parts->aim.aim_point(&p));
    EXPECT_NEAR(p.z, 50.0f, 1e-3f);
    // The reticle leaves it: 15 updates (0.495 s) still on it, the 16th on the free-aim point.
    reticle = Vector2(40.0f, 40.0f);
    // The hold must end between 15 x 0.033 = 0.495 s and 16 x 0.033 = 0.528 s. Another step length
    // would need another count here.
    for (int i = 0; i < 15; ++i) {
        update_aim(0.033f);
        parts->aim.aim_point(&p);
        ASSERT_NEAR(p.z, 50.0f, 1e-3f) << "update " << i;
    }
    update_aim(0.033f);
    parts->aim.aim_point(&p);
    // The free-aim point lies far out along the ray, so any z above 100 tells it apart from the
    // enemy at 50.
    EXPECT_GT(p.z, 100.0f);
    // The entry itself must be gone from the list, not merely be unselected.
    for (const vesk::MissionAim::Target& t : parts->aim.targets())
        EXPECT_NE(t.entity, e);
    // Back on it, then it dies: the next selection has no entry of it.
    reticle = Vector2(Width / 2.0f, Height / 2.0f);
    update_aim(0.033f);
    // The last entry is the newest one, so the enemy was picked up again in a single update.
    ASSERT_EQ(parts->aim.targets().back()->entity, e);
    game::KillEntity(e);
    // Runs the entity system once between the kill and the next selection, with no time passing.
    game::UpdateEntities(0.0f);
    update_aim(0.033f);
    for (const vesk::MissionAim::Target& t : parts->aim.targets())
        EXPECT_EQ(t.kind, vesk::MissionAim::Target::Kind::FreeAim);
    // Covers the whole test, since the log was last cleared in SetUp: dropping a left or dead
    // target must not raise errors that name these expressions.
    EXPECT_EQ(aim_logged("has_target", 'E') + aim_logged("_target.count()", 'E'), 0);
}

TEST_F(MissionAim, reticles_by_name)
{
    parts->aim.set_reticle("mode-burst");
    ASSERT_NE(parts->aim.current_reticle(), nullptr);
    // "mode-burst" has no picture of its own here; it shows the default passive one, unlike
    // "mode-blast" below.
    EXPECT_STREQ(parts->aim.current_reticle()->image, "hud.reticle--default-passive");
    parts->aim.set_reticle("mode-blast");
    ASSERT_NE(parts->aim.current_reticle(), nullptr);
    EXPECT_STREQ(parts->aim.current_reticle()->image, "hud.reticle--mode-blast");
    RecordingOutput::clear();
    // An unknown name clears the reticle instead of keeping the previous one, and logs one error
    // that quotes the name.
    parts->aim.set_reticle("x");
    EXPECT_EQ(parts->aim.current_reticle(), nullptr);
    EXPECT_EQ(aim_logged("unknown reticle-type \"x\"\n", 'E'), 1);
    // No reticle, no crosshair.
    RecordingHudCanvas c = canvas();
    parts->hud.draw_hud(c, hud_input());
    // rfind with position 0 matches only at the start of the text, so npos means the call is not a
    // reticle.
    for (const HudCall& call : c.calls)
        EXPECT_EQ(call.what.rfind("reticle:", 0), std::string::npos);
}

// ---- Sprite placement

TEST(MissionSprite, an_image_maps_to_the_square_of_its_half_size)
{
    d3d::NullDevice device;
    // The device must be set before the texture is created, because the texture is made through
    // it.
    rhi::dx11::set_device(&device);
    rhi::TextureDesc d;
    d.format = rhi::fmtA8R8G8B8;
    // Twice as wide as high, so a mix-up of width and height would give a wrong corner.
    d.width = 64;
    d.height = 32;
    const rhi::Handle tex = rhi::create_texture(d);
    ASSERT_NE(tex, rhi::InvalidHandle);
    {
        // The inner block ends the image's life before the texture it refers to is destroyed.
        rhi::TextureImage image;
        image.set(tex, 0.0f, 0.0f, 1.0f, 1.0f, false);
        Matrix3 m;
        // The matrix takes texture pixels to screen pixels. With half size 8 around (100, 50),
        // pixel (0, 0) goes to (92, 42) and (64, 32) to (108, 58): the 64 x 32 image is squeezed
        // into a 16 x 16 square.
        vesk::MissionHud::sprite_matrix(m, image, Vector2(8.0f, 8.0f), Vector2(100.0f, 50.0f));
        const Vector2 a = vesk::hud_apply(m, Vector2(0.0f, 0.0f));
        const Vector2 b = vesk::hud_apply(m, Vector2(64.0f, 32.0f));
        EXPECT_FLOAT_EQ(a.x, 92.0f);
        EXPECT_FLOAT_EQ(a.y, 42.0f);
        EXPECT_FLOAT_EQ(b.x, 108.0f);
        EXPECT_FLOAT_EQ(b.y, 58.0f);
        // Inside a parent: the same quad, then the parent's turn and move.
        const Matrix3 parent =
            Matrix3::multiplied(vesk::hud_translation(10.0f, 20.0f), vesk::hud_rotation(Mathf::HalfPi));
        vesk::MissionHud::sprite_matrix_in(m, image, Vector2(8.0f, 8.0f), parent);
        // Without the parent this corner is (8, 8). The quarter turn makes it (-8, 8), then the
        // move by (10, 20) gives (2, 28). Moving before turning would give another point.
        const Vector2 c = vesk::hud_apply(m, Vector2(64.0f, 32.0f));
        EXPECT_NEAR(c.x, 2.0f, 1e-4f);
        EXPECT_NEAR(c.y, 28.0f, 1e-4f);
    }
    // The texture goes while the device is still set; then the device is unset, because it is a
    // local object that ends with this test.
    rhi::destroy_texture(tex);
    rhi::dx11::set_device(nullptr);
}

// ---- HUD

TEST(MissionOverload, alpha_and_scale_over_the_flash)
{
    struct Row {
        f32 e, alpha, scale;
    };
    // The alphas fit 1 - e²: 0.15 gives 1 - 0.0225 = 0.9775. The scale is 1 at both ends and 1.2
    // at 0.15.
    for (const Row& r : {Row{0.0f, 1.0f, 1.0f}, Row{0.15f, 0.9775f, 1.2f}, Row{1.0f, 0.0f, 1.0f}}) {
        // Starts at -1, a value no row expects, so an output left unwritten fails.
        f32 alpha = -1.0f, scale = -1.0f;
        vesk::MissionHud::overload_look(r.e, &alpha, &scale);
        EXPECT_NEAR(alpha, r.alpha, 1e-5f) << r.e;
        EXPECT_NEAR(scale, r.scale, 1e-5f) << r.e;
    }
}

// Builds on the aiming fixture and adds a drawn HUD. The opacity is a shared setting, so it is
// saved, forced to 1 for known alphas, and put back in TearDown.
class MissionHud : public MissionAim {
protected:
    void SetUp() override
    {
        MissionAim::SetUp();
        _opacity = Common::settings().video.hud_opacity;
        Common::settings().video.hud_opacity = 1.0f;
        clear_world();
    }
    void TearDown() override
    {
        Common::settings().video.hud_opacity = _opacity;
        MissionAim::TearDown();
    }
    // The HUD drawn from the stage's record with the world's limits the test sets.
    RecordingHudCanvas draw()
    {
        vesk::MissionHud::Input in = hud_input();
        for (u32 i = 0; i < 2; ++i) {
            in.world_limit_x[i] = limit_x[i];
            in.world_limit_y[i] = limit_y[i];
        }
        in.pre_end = pre_end;
        RecordingHudCanvas c = canvas();
        parts->hud.draw_hud(c, in);
        // Read after draw_hud, so it is the centre of this very drawing. segments() and the arrow
        // test compare positions with it and therefore need a draw() first.
        centre = parts->hud.reticle_screen_pos();
        return c;
    }
    // The gauge segments on one side of the centre (right: fuel, left: heat).
    std::vector<HudCall> segments(const RecordingHudCanvas& c, bool right) const
    {
        std::vector<HudCall> out;
        // Sorts by side of the reticle centre; a segment exactly on the centre line would count as
        // left.
        for (const HudCall& s : c.of("ui.guage-bar"))
            if ((s.at.x > centre.x) == right)
                out.push_back(s);
        return out;
    }
    static int count_color(const std::vector<HudCall>& calls, const Color& color)
    {
        // Uses the default tolerance of same_hud_color, so two shades must differ by at least 1e-4
        // in some channel to be counted apart.
        int n = 0;
        for (const HudCall& c : calls)
            n += same_hud_color(c.color, color) ? 1 : 0;
        return n;
    }
    Vector2 centre;
    // Well inside the limits; the run's end not near.
    f32 limit_x[2] = {-100.0f, 100.0f};
    f32 limit_y[2] = {-100.0f, 100.0f};
    bool pre_end = false;
    f32 _opacity = 1.0f;
};

TEST_F(MissionHud, gauges_by_fuel_and_heat)
{
    const Handle ctrl = stage->probe().player_ctrl();
    const Color fuel_lit = hud_rgb(110, 188, 255), unlit = hud_rgb(69, 69, 69);
    // Far more than the tank needs, so the test starts full whatever the stage left in it.
    FlyCtrlPart::add_fuel(ctrl, 100000.0f);
    RecordingHudCanvas c = draw();
    ASSERT_EQ(segments(c, true).size(), 50u);
    // A full tank lights 49 of the 50 segments, so one stays in the unlit colour. The warning
    // check below finds that same single segment again.
    EXPECT_EQ(count_color(segments(c, true), fuel_lit), 49);
    ASSERT_EQ(segments(c, false).size(), 50u);
    EXPECT_EQ(count_color(segments(c, false), unlit), 50);
    // Asserted so that the index 0 in the next checks is valid.
    ASSERT_EQ(c.of("ui.icon-heat").size(), 1u);
    EXPECT_TRUE(same_hud_color(c.of("ui.icon-heat")[0].color, unlit));
    EXPECT_TRUE(same_hud_color(c.of("ui.icon-fuel")[0].color, fuel_lit));
    // The centre: 100 ahead of the camera, lifted by 0.12 H without steering.
    EXPECT_NEAR(centre.x, Width / 2.0f, 1e-3f);
    // Screen y grows downwards, so the lift is subtracted.
    EXPECT_NEAR(centre.y, Height / 2.0f - 0.12f * Height, 1e-3f);

    // Half the heat: half the segments lit in the blended colour, the icon lit too.
    FlyCtrlPart::add_charge(ctrl, i32(FlyCtrlPart::max_charge(ctrl) / 2.0f));
    c = draw();
    const Color half_heat(1.0f, 159.5f / 255.0f, 110.0f / 255.0f, 1.0f);
    EXPECT_TRUE(same_hud_color(c.of("ui.icon-heat")[0].color, half_heat));
    // Half of 49 is 24.5, and 24 segments come out lit.
    EXPECT_EQ(count_color(segments(c, false), half_heat), 24);

    // The low-fuel warning pulses both fuel colours in reds: at the beep half bright, dim while
    // the pulse is off.
    vesk::WarningPulse& warning = parts->hud.fuel_warning();
    // Arms the pulse and then sets flag and time by hand, so the drawing shows a fixed moment of
    // it instead of depending on updates.
    warning.arm(0.0f, 0.0f, 250.0f);
    warning.flags |= vesk::WarningPulse::On;
    warning.on_time = 0.0f;
    c = draw();
    EXPECT_EQ(count_color(segments(c, true), Color(0.8f, 0.2f, 0.2f, 0.5f)), 49);
    // The segment that is unlit at full fuel turns red too, in its own darker shade.
    EXPECT_EQ(count_color(segments(c, true), Color(0.4f, 0.2f, 0.2f, 0.5f)), 1);
    // ~ promotes to int, hence the cast back to u8. With the flag off the warning stays armed: the
    // reds remain and only the alpha drops from 0.5 to 0.3.
    warning.flags &= u8(~vesk::WarningPulse::On);
    c = draw();
    EXPECT_EQ(count_color(segments(c, true), Color(0.8f, 0.2f, 0.2f, 0.3f)), 49);
    // Needed before the next part, which counts the plain unlit colour; an armed warning would
    // paint the segments red.
    warning.disarm();

    // A maximum of 0 lights nothing.
    FlyCtrlPart::set_max_fuel(ctrl, 0.0f);
    c = draw();
    EXPECT_EQ(count_color(segments(c, true), unlit), 50);
}

TEST_F(MissionHud, limit_arrows_by_the_player_position)
{
    struct Row {
        const char* name;
        Vector3 at;
        int right, left, up;
        f32 level;
    };
    // The limits are at ±100 on both axes. A distance of 10 gives level 2/3, which fits 1 - 10/30.
    // There is no arrow for the lower limit, even when the player is 20 beyond it.
    const Row rows[] = {
        {"10 from the right limit", Vector3(90, 0, 0), 1, 0, 0, 2.0f / 3.0f},
        {"10 from the left limit", Vector3(-90, 0, 0), 0, 1, 0, 2.0f / 3.0f},
        {"10 below the top", Vector3(0, 90, 0), 0, 0, 1, 2.0f / 3.0f},
        {"below the lower limit", Vector3(0, -120, 0), 0, 0, 0, 0.0f},
        {"far from every limit", Vector3(0, 0, 0), 0, 0, 0, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        game::SetEntityXform(stage->probe().player(), Matrix4::make_translation(row.at.x, row.at.y, row.at.z));
        const RecordingHudCanvas c = draw();
        int right = 0, left = 0, up = 0;
        for (const HudCall& a : c.of("ui.hud-tri-stop")) {
            // The height is tested first: an arrow well above the centre is the upper one whatever
            // its x. Only the others are split into right and left.
            if (a.at.y < centre.y - 0.1f * Height)
                ++up;
            else if (a.at.x > centre.x)
                ++right;
            else
                ++left;
        }
        EXPECT_EQ(right, row.right);
        EXPECT_EQ(left, row.left);
        EXPECT_EQ(up, row.up);
        // One stop sign goes with each arrow.
        EXPECT_EQ(c.of("ui.hud-stop").size(), size_t(row.right + row.left + row.up));
        EXPECT_EQ(parts->hud.limit_warning().shown, row.level > 0.0f);
        EXPECT_NEAR(parts->hud.limit_warning().level, row.level, 1e-5f);
    }
}

TEST_F(MissionHud, what_shows_by_state)
{
    const Handle boss =
        spawn_at("part { type:s = \"quarn.Health\" id:s = \"hp\" max_hp = 10 }", Vector3(0, 0, 200), "Boss");
    // Has no health part at all, so its bar has nothing to fill.
    const Handle bare_boss = spawn_at("", Vector3(0, 0, 220), "Boss");
    spawn_at(proximity(true), Vector3(0, 0, 50), "Enemy");
    parts->aim.update_targets(aim_input());
    parts->bosses.add_boss(boss);
    parts->bosses.add_boss(bare_boss);
    parts->bosses.mark(vesk::MissionBossFight::Flag::BossAppeared);
    // Index 0 of an entry is the boss entity and index 1 its health part. 5 of 10 points gone
    // gives the half bar checked below.
    quarn::HealthPart::damage(parts->bosses.boss(0, 1), 5);
    // An overloaded shot flashes "OVERLOAD"; the heat, fuel and shake it leaves are taken back.
    const Handle ctrl = stage->probe().player_ctrl();
    // With the heat at its maximum, the next shot counts as overloaded.
    FlyCtrlPart::add_charge(ctrl, i32(FlyCtrlPart::max_charge(ctrl)));
    parts->aim.on_player_shot(aim_input(), game::Event{});
    ASSERT_FLOAT_EQ(parts->aim.overload_flash(), 1.1f);
    FlyCtrlPart::spend_charge(ctrl, 100000);
    FlyCtrlPart::add_fuel(ctrl, 100000.0f);
    // The shot also started the shake, which is cleared so that it cannot affect the drawing.
    parts->hit_shaker.reset();
    // The player stands 10 from this limit, so an arrow is drawn; the opacity check below needs
    // one.
    limit_x[1] = 10.0f;

    RecordingHudCanvas c = draw();
    // Score panel: the score and the multiplier, the bar's three layers.
    EXPECT_EQ(c.of("0").size(), 1u);
    ASSERT_EQ(c.of("x1").size(), 1u);
    EXPECT_EQ(c.of("x1")[0].layer, 9u);
    EXPECT_EQ(c.of("outline").size(), 1u);
    // The markers: six, at full lock-on alpha in the selected colour.
    ASSERT_EQ(c.of("ui.hud-t1").size(), 6u);
    EXPECT_FLOAT_EQ(c.of("ui.hud-t1")[0].color.a(), 1.0f);
    // OVERLOAD on layer 5, the boss bars: half a bar, then an empty one.
    ASSERT_EQ(c.of("OVERLOAD").size(), 1u);
    EXPECT_EQ(c.of("OVERLOAD")[0].layer, 5u);
    std::vector<HudCall> bars;
    // Other parts of the HUD draw rectangles too; the boss bars are told apart by layer 11.
    for (const HudCall& r : c.of("rect"))
        if (r.layer == 11)
            bars.push_back(r);
    // Background and fill for the first boss, but only a background for the second, whose empty
    // bar gets no fill.
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_NEAR(bars[1].size.x, 0.5f * bars[0].size.x, 1e-3f);
    EXPECT_TRUE(same_hud_color(bars[1].color, hud_rgb(200, 41, 11)));
    // The second bar sits 0.015 H below the first.
    EXPECT_NEAR(bars[2].at.y - bars[0].at.y, 0.015f * Height, 1e-3f);
    EXPECT_EQ(c.of("reticle:default").size(), 1u);

    // HUD opacity 0: gauges, arrows and crosshair vanish; markers, texts, bars, OVERLOAD stay.
    Common::settings().video.hud_opacity = 0.0f;
    c = draw();
    for (const char* faded : {"ui.guage-bar", "ui.icon-fuel", "ui.icon-heat", "ui.hud-tri-stop", "reticle:default"}) {
        // At opacity 0 these are still drawn, with alpha 0. Without this check an empty list would
        // let the inner loop pass without testing anything.
        ASSERT_FALSE(c.of(faded).empty()) << faded;
        for (const HudCall& call : c.of(faded))
            EXPECT_EQ(call.color.a(), 0.0f) << faded;
    }
    for (const char* kept : {"ui.hud-t1", "0", "x1", "OVERLOAD"})
        for (const HudCall& call : c.of(kept))
            EXPECT_GT(call.color.a(), 0.9f) << kept;
    for (const HudCall& r : c.of("rect"))
        EXPECT_GT(r.color.a(), 0.1f);
    Common::settings().video.hud_opacity = 1.0f;

    // The multiplier bar's fill covers it all at the top level.
    parts->score.set_multiplier_for_test(f32(vesk::ParamDB.gameplay.score_calc.multiplier.max_value));
    c = draw();
    const HudCall outline = c.of("outline").at(0);
    bool full = false;
    // The fill is the rectangle on layer 10; at the top level it must be as wide as the outline.
    for (const HudCall& r : c.of("rect"))
        full = full || (r.layer == 10 && std::fabs(r.size.x - outline.size.x) < 1e-3f);
    EXPECT_TRUE(full);

    // Tutorial: no score panel; the crosshair from step 22.
    app->set_mode(vesk::GameMode::Tutorial);
    // Step 21 is the last one without a crosshair, so the pair of steps pins the exact change.
    tutorial_to_step(parts->tutorial, stage->probe().tutorial_input(), 21);
    c = draw();
    EXPECT_TRUE(c.of("x1").empty());
    EXPECT_TRUE(c.of("outline").empty());
    EXPECT_TRUE(c.of("reticle:default").empty());
    tutorial_to_step(parts->tutorial, stage->probe().tutorial_input(), 22);
    c = draw();
    EXPECT_EQ(c.of("reticle:default").size(), 1u);
    app->set_mode(vesk::GameMode::Campaign);

    // The end sequence draws nothing.
    pre_end = true;
    c = draw();
    EXPECT_TRUE(c.calls.empty());
}

TEST_F(MissionHud, missing_images_warn_once_each)
{
    // A warning comes once per image, so this only works if nothing was drawn before the clear; an
    // earlier draw would have used the warnings up.
    RecordingOutput::clear();
    draw();
    draw();
    for (const char* name : {"ui.guage-bar", "ui.circle", "ui.icon-fuel", "ui.icon-heat", "ui.hud-t1",
                             "ui.hud-tri-stop", "ui.hud-stop", "hud.reticle--default-passive",
                             "hud.reticle--mode-single", "hud.reticle--mode-auto", "hud.reticle--mode-blast"})
        EXPECT_EQ(aim_logged((std::string("\"") + name + "\" is missing").c_str(), 'W'), 1) << name;
}

// ---- Boss fight

class MissionBoss : public MissionAim {
protected:
    void SetUp() override
    {
        MissionAim::SetUp();
        clear_world();
        vesk::ParamDB.gameplay.difficulty_level.set_count(4);
        // Entry 1 is the one whose speed scale the factors below are expected to show.
        vesk::ParamDB.gameplay.difficulty_level[1].speed_scale = K;
    }
    Handle boss_at(f32 z)
    {
        return spawn_at("part { type:s = \"quarn.Health\" id:s = \"hp\" max_hp = 10 }", Vector3(0, 0, z), "Boss");
    }
    void player_z(f32 z) { game::SetEntityXform(stage->probe().player(), Matrix4::make_translation(0, 0, z)); }
    f32 forward() { return vesk::FlyCtrlPool::get(stage->probe().player_ctrl())->_forward_factor; }
    f32 lateral() { return vesk::FlyCtrlPool::get(stage->probe().player_ctrl())->_lateral_factor; }
    // Moves the player, runs one short boss update and reads the factor it left. The factor
    // changes only through that update, so moving alone would show the old value.
    f32 forward_at(f32 z)
    {
        player_z(z);
        parts->bosses.update_boss_fight(stage->probe().boss_input(), 1.0f / 64.0f);
        return forward();
    }
    // Differs from 1 so that the scaled speed can be told from the plain factor that a release
    // sets.
    static constexpr f32 K = 1.5f;
};

TEST_F(MissionBoss, the_mount_slows_within_the_range_and_the_list_keeps_one_entry_a_boss)
{
    const Handle b = boss_at(200.0f);
    parts->bosses.add_boss(b);
    // The second call with the same boss must be ignored; a double entry would keep the hold alive
    // after its death.
    parts->bosses.add_boss(b);
    EXPECT_EQ(parts->bosses.boss_count(), 1u);
    // The boss has no "bossfight_range" variable, so the default of 70 applies, and the same
    // number is handed to the behaviours.
    EXPECT_FLOAT_EQ(parts->bosses.bossfight_range(), 70.0f);
    EXPECT_FLOAT_EQ(vesk::Behaviours::range(), 70.0f);
    EXPECT_TRUE(parts->bosses.state().any(vesk::MissionBossFight::Flag::BossFight));
    struct Row {
        f32 distance, factor;
    };
    // The mount slows between 1.5 x 70 = 105 and 70. At 87.5 it is halfway: (87.5 - 70) / 35 =
    // 0.5, so the factor is K / 2. Closer than 70 it stays at 0 and does not turn negative.
    for (const Row& r : {Row{150.0f, K}, Row{105.0f, K}, Row{87.5f, K / 2.0f}, Row{70.0f, 0.0f}, Row{10.0f, 0.0f}}) {
        EXPECT_NEAR(forward_at(200.0f - r.distance), r.factor, 1e-5f) << r.distance;
        // Only the forward motion is held; the player can still dodge sideways.
        EXPECT_FLOAT_EQ(lateral(), 1.0f);
    }
    // A death of a "Boss" never registered changes nothing.
    const u8 state = parts->bosses.state().bits;
    // This boss is spawned but never passed to add_boss, so its removal must not end the running
    // fight.
    parts->bosses.remove_boss(stage->probe().boss_input(), boss_at(300.0f));
    EXPECT_EQ(parts->bosses.state().bits, state);
    EXPECT_EQ(parts->bosses.boss_count(), 1u);
    EXPECT_NEAR(forward_at(200.0f - 87.5f), K / 2.0f, 1e-5f);
}

// The first boss's death moves the hold to the one still alive, with its range: held in front of
// the dead one's place, the mount would never come within reach of the second.
TEST_F(MissionBoss, two_bosses_hold_until_both_die_then_the_speed_ramps_back_with_fuel)
{
    const Handle ctrl = stage->probe().player_ctrl();
    const Handle first = boss_at(200.0f), second = boss_at(400.0f);
    // Two different ranges, so each check shows which boss currently sets the hold.
    game::SetEntityVarNumber(first, core::hash_string("bossfight_range"), 50.0f);
    game::SetEntityVarNumber(second, core::hash_string("bossfight_range"), 90.0f);
    parts->bosses.add_boss(first);
    parts->bosses.add_boss(second);
    EXPECT_EQ(parts->bosses.boss_count(), 2u);
    // The first boss registered sets the range and place; adding the second does not change them.
    EXPECT_FLOAT_EQ(parts->bosses.bossfight_range(), 50.0f);
    EXPECT_FLOAT_EQ(parts->bosses.position().z, 200.0f);
    EXPECT_NEAR(forward_at(150.0f), 0.0f, 1e-5f);
    parts->bosses.remove_boss(stage->probe().boss_input(), first);
    EXPECT_TRUE(parts->bosses.state().any(vesk::MissionBossFight::Flag::BossFight));
    EXPECT_FLOAT_EQ(parts->bosses.bossfight_range(), 90.0f);
    EXPECT_FLOAT_EQ(vesk::Behaviours::range(), 90.0f);
    EXPECT_FLOAT_EQ(parts->bosses.position().z, 400.0f);
    // The same place that stopped the mount before is now 250 from the second boss, beyond 1.5 x
    // 90 = 135, so it flies at full speed again.
    EXPECT_NEAR(forward_at(150.0f), K, 1e-5f);
    // 400 - 310 = 90, exactly the second boss's range.
    EXPECT_NEAR(forward_at(310.0f), 0.0f, 1e-5f);
    // Emptied first, so the fuel read after the last death is exactly the refill: half the tank.
    FlyCtrlPart::spend_fuel(ctrl, 100000.0f);
    parts->bosses.remove_boss(stage->probe().boss_input(), second);
    // The release itself sets the plain factor 1; the ramp starts with the next update.
    EXPECT_FLOAT_EQ(forward(), 1.0f);
    EXPECT_FLOAT_EQ(lateral(), 1.0f);
    EXPECT_EQ(parts->bosses.boss_count(), 0u);
    EXPECT_FALSE(parts->bosses.state().any(vesk::MissionBossFight::Flag::BossFight));
    EXPECT_TRUE(parts->bosses.state().any(vesk::MissionBossFight::Flag::BossReleased));
    EXPECT_FLOAT_EQ(fuel(), 0.5f * FlyCtrlPart::max_fuel(ctrl));
    // The ramp: k x t / 1.5, released cleared at 1.5 s.
    parts->bosses.update_boss_fight(stage->probe().boss_input(), 0.75f);
    // Halfway through the 1.5 s: 1.5 x 0.5 = 0.75.
    EXPECT_NEAR(forward(), K * 0.75f / 1.5f, 1e-5f);
    EXPECT_TRUE(parts->bosses.state().any(vesk::MissionBossFight::Flag::BossReleased));
    // The two steps of 0.75 add up to exactly 1.5 in binary, so the ramp ends on this update and
    // not one later.
    parts->bosses.update_boss_fight(stage->probe().boss_input(), 0.75f);
    EXPECT_NEAR(forward(), K, 1e-5f);
    EXPECT_FALSE(parts->bosses.state().any(vesk::MissionBossFight::Flag::BossReleased));
}

TEST_F(MissionBoss, no_fuel_in_hardcore_or_without_a_player)
{
    const Handle ctrl = stage->probe().player_ctrl();
    FlyCtrlPart::spend_fuel(ctrl, 100000.0f);
    // A copy of the stage's input, so the flag applies to this one call only.
    vesk::MissionBossFight::Input hardcore = stage->probe().boss_input();
    hardcore.hardcore = true;
    Handle b = boss_at(200.0f);
    parts->bosses.add_boss(b);
    parts->bosses.remove_boss(hardcore, b);
    // Still empty: the refill is left out in hardcore.
    EXPECT_FLOAT_EQ(fuel(), 0.0f);
    vesk::MissionBossFight::Input no_player = stage->probe().boss_input();
    // Both handles are cleared, so the release has to work without touching a player.
    no_player.player = no_player.player_ctrl = game::InvalidHandle;
    b = boss_at(200.0f);
    parts->bosses.add_boss(b);
    parts->bosses.remove_boss(no_player, b);
    // fuel() still reads the stage's real player, so a refill that reached it anyway would be
    // noticed.
    EXPECT_FLOAT_EQ(fuel(), 0.0f);
    EXPECT_TRUE(parts->bosses.state().any(vesk::MissionBossFight::Flag::BossReleased));
}

TEST_F(MissionBoss, a_ninth_boss_takes_a_dead_entry_or_fights_without_a_bar)
{
    Handle bosses[8];
    // Taken by reference, so the array keeps the handles for the later removal.
    for (Handle& b : bosses) {
        b = boss_at(200.0f);
        parts->bosses.add_boss(b);
    }
    EXPECT_EQ(parts->bosses.boss_count(), 8u);
    RecordingOutput::clear();
    const Handle ninth = boss_at(210.0f);
    parts->bosses.add_boss(ninth);
    EXPECT_EQ(parts->bosses.boss_count(), 8u);
    // The list holds eight; one more is refused with a warning and overwrites nobody.
    EXPECT_EQ(aim_logged("boss not registered", 'W'), 1);
    for (u32 i = 0; i < 8; ++i)
        EXPECT_NE(parts->bosses.boss(i, 0), ninth);
    // With one dead, the ninth takes its entry.
    parts->bosses.remove_boss(stage->probe().boss_input(), bosses[3]);
    parts->bosses.add_boss(ninth);
    // The new boss goes into the freed entry 3 and not to the end, and the health handle is filled
    // in again with it.
    EXPECT_EQ(parts->bosses.boss(3, 0), ninth);
    EXPECT_NE(parts->bosses.boss(3, 1), game::InvalidHandle);
    // Seven left alive plus the new one.
    EXPECT_EQ(parts->bosses.boss_count(), 8u);
}

TEST_F(MissionBoss, a_range_that_is_not_a_number_above_zero_is_seventy)
{
    struct Row {
        const char* name;
        std::function<void(Handle)> set;
    };
    const u32 name = core::hash_string("bossfight_range");
    const Row rows[] = {
        {"zero", [&](Handle e) { game::SetEntityVarNumber(e, name, 0.0f); }},
        {"negative", [&](Handle e) { game::SetEntityVarNumber(e, name, -20.0f); }},
        {"a text", [&](Handle e) { game::SetEntityVarString(e, name, "50"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Handle b = boss_at(200.0f);
        row.set(b);
        parts->bosses.add_boss(b);
        EXPECT_FLOAT_EQ(parts->bosses.bossfight_range(), 70.0f);
        EXPECT_FLOAT_EQ(vesk::Behaviours::range(), 70.0f);
        // Checks that the fallback range drives the slowing as well, with the same halfway point
        // as for a boss without the variable.
        EXPECT_NEAR(forward_at(200.0f - 87.5f), K / 2.0f, 1e-5f);
        // Leaves no boss registered, so the next row's boss becomes the one that sets the range.
        parts->bosses.remove_boss(stage->probe().boss_input(), b);
    }
}

// ---- Shot heat

TEST_F(MissionAim, each_shot_heats_and_an_overloaded_one_costs_fuel)
{
    const Handle ctrl = stage->probe().player_ctrl();
    const Handle weapon = stage->probe().player_weapon();
    ASSERT_NE(weapon, game::InvalidHandle);
    const f32 old_auto = vesk::ParamDB.gameplay.player_weapon.full_auto.heat;
    // 7 appears nowhere else in the table, so the full-auto row proves its own value is used. The
    // parameter is shared, so the old value is put back at the end.
    vesk::ParamDB.gameplay.player_weapon.full_auto.heat = 7.0f;
    struct Row {
        const char* name;
        f32 interval;
        i32 mode;
        bool god, overloaded;
        f32 heat, fuel;
    };
    // The shorter the time since the last shot, the dearer the shot: 5 heat from 0.5 s on, 10 at
    // 0.3 s, 20 at 0.05 s. Overloaded shots add no heat and cost twice those numbers in fuel: 10,
    // 20, 40. An interval of 0, as on a run's first shot, counts as rapid fire.
    const Row rows[] = {
        {"single after a pause", 0.5f, 1, false, false, 5, 0},
        {"single 0.3 s after a shot", 0.3f, 1, false, false, 10, 0},
        {"0.05 s after a shot", 0.05f, 1, false, false, 20, 0},
        {"the first shot of a run", 0.0f, 2, false, false, 20, 0},
        {"blast after a pause", 0.6f, 4, false, false, 5, 0},
        {"full auto's own heat", 0.6f, 3, false, false, 7, 0},
        {"god mode", 0.05f, 1, true, false, 0, 0},
        {"overloaded after a pause", 0.6f, 1, false, true, 0, 10},
        {"overloaded 0.3 s after", 0.3f, 1, false, true, 0, 20},
        {"overloaded 0.05 s after", 0.05f, 1, false, true, 0, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts each row with no heat and a full tank, so neither gauge can hit its end because
        // of the rows before.
        FlyCtrlPart::spend_charge(ctrl, 100000);
        FlyCtrlPart::add_fuel(ctrl, 100000.0f);
        if (row.overloaded)
            FlyCtrlPart::add_charge(ctrl, i32(FlyCtrlPart::max_charge(ctrl)));
        quarn::WeaponPart::set_mode(weapon, quarn::WeaponPart::Mode(row.mode));
        // No heat, no flash, then the row's time since the last shot.
        parts->aim.reset(Width, Height);
        // Must follow reset, which clears the time since the last shot; this call then sets it to
        // the row's interval.
        parts->aim.age_heat(row.interval);
        vesk::MissionAim::Input in = aim_input();
        in.god_mode = row.god;
        parts->hit_shaker.reset();
        record().sounds.clear();
        AimScript::get().motions.clear();
        // Read after the preparation, so the differences below belong to the shot alone.
        const f32 heat0 = heat(), fuel0 = fuel();
        parts->aim.on_player_shot(in, game::Event{});
        EXPECT_FLOAT_EQ(heat() - heat0, row.heat);
        EXPECT_FLOAT_EQ(fuel0 - fuel(), row.fuel);
        // The shot restarts the count, which is what makes a quick second shot dearer.
        EXPECT_FLOAT_EQ(parts->aim.shot_interval(), 0.0f);
        // The rider's shot motion plays in every row, god mode and overload included.
        ASSERT_EQ(AimScript::get().motions.size(), 1u);
        EXPECT_EQ(AimScript::get().motions[0], "vesk-on-dragon'shot@0.000000");
        if (row.overloaded) {
            // A second shaker started with the same strength gives the expected pulse count, so
            // the test does not depend on how many pulses that is.
            vesk::Shaker five;
            five.start(5);
            EXPECT_EQ(parts->hit_shaker.pulses_left(), five.pulses_left());
            ASSERT_EQ(record().sounds.size(), 1u);
            EXPECT_EQ(record().sounds[0], "plasma-shot-overload");
            EXPECT_FLOAT_EQ(parts->aim.overload_flash(), 1.1f);
        } else {
            EXPECT_EQ(parts->hit_shaker.pulses_left(), 0);
            EXPECT_TRUE(record().sounds.empty());
            // Written as "not above 0" so that a resting value below zero passes too.
            EXPECT_FALSE(parts->aim.overload_flash() > 0.0f) << "no flash started";
        }
    }
    vesk::ParamDB.gameplay.player_weapon.full_auto.heat = old_auto;
}

} // namespace
} // namespace tarnel::test
