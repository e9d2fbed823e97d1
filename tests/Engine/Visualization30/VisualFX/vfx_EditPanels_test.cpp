// The emitter and effector panels, driven through the components' edit operation: typed values
// and their floors, what a change rebuilds, the radio rows, the palette buttons, and the frames
// in which a panel reports a change.
#include "vfx_EditTestSupport.h"

#include "Engine/Visualization30/VisualFX/vfx_EditWidgets.h"
#include "Engine/Visualization30/VisualFX/vfx_Effectors.h"
#include "Engine/Visualization30/VisualFX/vfx_Emitters.h"

namespace tarnel::test {

// Draws one component's edit panel per frame in a headless ImGui context and checks the
// component's own fields after synthetic clicks and typing. Widgets are found by identifier, and
// an identifier can only be computed for a window that has already been drawn, so the tests that
// look one up draw a frame first. The lookup then sweeps the mouse over the panel, drawing a frame
// at each point, until the widget is hovered. Every frame also appends draw's result to a shared
// list, which is how a test shows that a change was reported once and not again.
class VfxEditPanelsTest : public ImGuiPanelTest {
protected:
    template <class C>
    static Draw panel(C& c)
    {
        // The component is captured by reference, so it must outlive the returned Draw; a field
        // set between two frames shows in the next one.
        return [&c] { return c.edit(); };
    }
};

TEST_F(VfxEditPanelsTest, typed_values_are_kept_to_their_floors_and_reported_in_the_frame_that_changed_them)
{
    vfx::RayEmitter ray;
    vfx::LineEmitter line;
    vfx::ConeEmitter cone;
    vfx::KinematicsEffector kin;
    vfx::AttractEffector attract;
    struct Case {
        vfx::Emitter* emitter;
        vfx::Effector* effector;
        const char* id;
        float* field;
        float start;
        const char* text;
        float expected;
        bool slider; // typed after a Ctrl-click
    };
    // Values outside a range are clamped, not refused: "120" in the cone's angle becomes 89. Input
    // that fits no float leaves the field alone, so that row expects its start value back.
    const Case cases[] = {
        {&ray, nullptr, "##minv", &ray.min_velocity, 1.0f, "-3", 0.0f, false},
        {&ray, nullptr, "##maxv", &ray.max_velocity, 0.01f, "7.5", 7.5f, false},
        {&ray, nullptr, "##maxv", &ray.max_velocity, 2.0f, "1e39", 2.0f, false}, // no float: kept
        {&ray, nullptr, "##off", &ray.offset, 0.5f, "-1", 0.0f, false},
        {&line, nullptr, "##len", &line.length, 1.0f, "0", 0.01f, false},
        {&line, nullptr, "##off", &line.local_offset, 0.0f, "-2", -2.0f, false}, // the line's offset has no floor
        {&cone, nullptr, "##off", &cone.offset, 1.0f, "-4", 0.0f, false},
        {&cone, nullptr, "##ca", &cone.angle, 30.0f, "120", 89.0f, true},
        {nullptr, &kin, "##y", &kin.acceleration.y, 5.0f, "-9.5", -9.5f, false},
        {nullptr, &attract, "##eptd", &attract.target_deviation, 0.1f, "-1", 0.0f, true},
    };
    for (const Case& c : cases) {
        // Exactly one of the two pointers is set in a row. The same identifier may occur in
        // several rows because only one component is drawn at a time.
        const Draw draw = c.emitter ? panel(*c.emitter) : panel(*c.effector);
        *c.field = c.start;
        // Shows the start value and makes sure the panel window exists before id_of looks it up.
        frame(draw);
        // From here the list covers the sweep, the click, the typing and the settling frames, so a
        // stray report in any of them spoils the count.
        reports.clear();
        type_into(draw, id_of(nullptr, c.id), c.text, true, c.slider);
        EXPECT_FLOAT_EQ(*c.field, c.expected) << c.id << " " << c.text;
        // The frame that took a new value reports it; no other frame reports anything.
        frames(draw, 3);
        EXPECT_EQ(changes(), c.start != c.expected ? 1 : 0) << c.id << " " << c.text;
    }
}

TEST_F(VfxEditPanelsTest, a_changed_rotation_field_rebuilds_the_local_rotation_in_the_same_frame)
{
    vfx::RayEmitter ray;
    // The expected angles count on all three being zero after the reset.
    ray.reset();
    vfx::LineEmitter line;
    line.reset();
    struct Case {
        vfx::Emitter* emitter;
        Vector3* hpb;
        Matrix4* rotation;
        const char* id;
        Vector3 expected;
    };
    // The order of the ray rows matters: the second keeps the heading of 90 set by the first and
    // adds the bank, giving (90, 0, 90).
    const Case cases[] = {
        {&ray, &ray.hpb, &ray.local_rotation, "##h", Vector3(90.0f, 0.0f, 0.0f)},
        {&ray, &ray.hpb, &ray.local_rotation, "##b", Vector3(90.0f, 0.0f, 90.0f)},
        {&line, &line.hpb, &line.local_rotation, "##p", Vector3(0.0f, 90.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        const Draw draw = panel(*c.emitter);
        frame(draw);
        ImVec2 at;
        ASSERT_TRUE(locate(draw, id_of(nullptr, c.id), at));
        click(draw, at);
        typed = "90";
        // The characters go in with this one frame, and both the report and the new angle are due
        // in it, before Enter is pressed.
        EXPECT_TRUE(frame(draw));
        enter = true; // done with the field
        frame(draw);
        enter = false;
        EXPECT_EQ(c.hpb->x, c.expected.x) << c.id;
        EXPECT_EQ(c.hpb->y, c.expected.y) << c.id;
        EXPECT_EQ(c.hpb->z, c.expected.z) << c.id;
        // Built from the expected angles, not from the emitter's own, so a matrix left over from
        // the previous angles fails the comparison.
        const Matrix4 want = vfx::local_rotation_hpb(c.expected);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(c.rotation->m[i], want.m[i], 1e-6f) << c.id << " " << i;
    }
}

TEST_F(VfxEditPanelsTest, axis_rows_store_the_clicked_axis_and_report_only_a_new_one)
{
    vfx::OrbitEffector orbit;
    vfx::CylinderEmitter cylinder;
    struct Case {
        Draw draw;
        i32* axis;
    };
    const Case cases[] = {{panel(orbit), &orbit.axis}, {panel(cylinder), &cylinder.axis}};
    for (const Case& c : cases) {
        *c.axis = 1;
        frame(c.draw);
        ImVec2 x, z;
        // Each button's identifier is hashed inside the "##axis" scope; without the scope the
        // lookup would search for another identifier and find nothing.
        ASSERT_TRUE(locate(c.draw, id_of(nullptr, "Z", "##axis"), z));
        ASSERT_TRUE(locate(c.draw, id_of(nullptr, "X", "##axis"), x));
        // Starting from axis 1, Z stores 2 and reports, a second click on Z changes nothing, and X
        // stores 0 and reports.
        EXPECT_TRUE(click(c.draw, z));
        EXPECT_EQ(*c.axis, 2);
        EXPECT_FALSE(click(c.draw, z));
        EXPECT_TRUE(click(c.draw, x));
        EXPECT_EQ(*c.axis, 0);
    }
}

TEST_F(VfxEditPanelsTest, the_palette_grows_to_four_white_colours_and_keeps_at_least_one)
{
    vfx::ColorRandomEffector e;
    e.reset();
    // Marks the first entry, so that after the removals it can be told from the white ones that
    // were added.
    e.palette[0][0] = 0.25f;
    const Draw draw = panel(e);
    frame(draw);
    ImVec2 add;
    ASSERT_TRUE(locate(draw, id_of(nullptr, "Add Color"), add));
    EXPECT_TRUE(click(draw, add));
    ASSERT_EQ(e.palette_count, 2u);
    for (float c : e.palette[1])
        EXPECT_EQ(c, 1.0f);
    // Every click adds one until four; the button then goes.
    for (u32 n = 3; n <= 5; ++n) {
        // Located anew on each pass, since a new row can move the button. At n = 5 the palette
        // already holds four entries, so a failed lookup is accepted and no click follows.
        ASSERT_TRUE(locate(draw, id_of(nullptr, "Add Color"), add) || n == 5);
        if (n < 5)
            click(draw, add);
    }
    EXPECT_EQ(e.palette_count, 4u);

    // Removing the first entry moves the others up; with one left there is no remove button.
    char remove[32];
    // ImGui hashes the whole label, the icon as well as the part after "##", so both are needed to
    // get the button's identifier.
    std::snprintf(remove, sizeof remove, "%s##cd%i", vfx::widgets::IconRemove, 0);
    // Goes through 3, 2 and 1 and stops when left reaches 0, so the unsigned counter never wraps.
    for (u32 left = 3; left >= 1; --left) {
        ImVec2 at;
        ASSERT_TRUE(locate(draw, id_of(nullptr, remove), at));
        EXPECT_TRUE(click(draw, at));
        EXPECT_EQ(e.palette_count, left);
    }
    ImVec2 none;
    // A lookup that fails sweeps the whole panel: 105 rows of 48 points, or 5040 frames.
    EXPECT_FALSE(locate(draw, id_of(nullptr, remove), none));
    EXPECT_EQ(e.palette[0][0], 1.0f);
}

TEST_F(VfxEditPanelsTest, components_without_rows_panels_or_a_debug_ui_report_no_change)
{
    vfx::PointEmitter point;
    EXPECT_FALSE(frame(panel(point)));
    ImGuiContext* ui = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(nullptr);
    vfx::RayEmitter ray;
    // Called directly, because frame() itself needs a current context.
    EXPECT_FALSE(ray.edit());
    // Must be put back before the next frame, and before TearDown, which destroys the fixture's
    // context.
    ImGui::SetCurrentContext(ui);
    auto saved = vfx::EditPanel<vfx::OmniEmitter>::draw;
    // The pointer is static and shared by all tests in the process. The check below is an EXPECT,
    // which does not return early, so the restoring line is reached even when it fails.
    vfx::EditPanel<vfx::OmniEmitter>::draw = nullptr;
    vfx::OmniEmitter omni;
    EXPECT_FALSE(frame(panel(omni)));
    vfx::EditPanel<vfx::OmniEmitter>::draw = saved;
}

} // namespace tarnel::test
