// The billboard and ribbon renderers' panels, driven through the renderers' edit operation: what
// is typed reaches the renderer's own fields, kept to its range, and the preset stays bound.
#include "vfx_EditTestSupport.h"
#include "vfx_RendererTestSupport.h"

namespace tarnel::test {

// Loads a billboard and a ribbon renderer from short descriptions, types into their edit panels
// and reads the results back from the renderers' own fields. The renderer fixture is the base of
// the ImGui one, so it is set up first and torn down last. Each row draws a frame, clears the
// reports, types one value and then expects exactly one reported change. At the end the preset,
// packets and blending are compared with what loading had bound.
class VfxEditRendererTest : public ImGuiPanelFixture<RendererTest> {};

TEST_F(VfxEditRendererTest, typed_values_reach_the_renderers_fields_within_their_ranges)
{
    TestBlock bill_block, ribbon_block;
    vfx::BillboardRenderer bill;
    // Image animation is switched on and the column count starts at 4, so typing 0 is a real
    // change, to the floor of 1.
    prepare(bill, bill_block, "renderer { blending = 2 img_animation = yes img_col_count = 4 }");
    vfx::RibbonRenderer ribbon;
    prepare(ribbon, ribbon_block, "renderer { blending = 1 img_animation = yes img_row_count = 3 }");
    // Fatal checks, because the preset is dereferenced at the end of the test.
    ASSERT_NE(bill.binding.preset, nullptr);
    ASSERT_NE(ribbon.binding.preset, nullptr);
    const viz3::MaterialPreset* bill_preset = bill.binding.preset;
    const Draw draw_bill = [&] { return bill.edit(); };
    const Draw draw_ribbon = [&] { return ribbon.edit(); };
    struct Case {
        const Draw* draw;
        const char* window; // null: the panel itself
        const char* id;
        const char* text;
        bool ctrl_click;
        std::function<float()> value;
        float expected;
    };
    // The colour row types a component in 0 to 255 and reads it back as a fraction: 51 / 255 =
    // 0.2.
    const Case cases[] = {
        {&draw_bill, "img-param", "##fx", "0", false, [&] { return float(bill.frames.col_count); }, 1.0f},
        {&draw_bill, nullptr, "##pw", "0", false, [&] { return bill.particle_width; }, 0.001f},
        {&draw_bill, nullptr, "##pdr", "250", false, [&] { return bill.depth_range; }, 100.0f},
        {&draw_bill, nullptr, "##X", "51", true, [&] { return bill.color0[0]; }, 0.2f}, // Color0's red
        {&draw_ribbon, nullptr, "##pw", "-1", false, [&] { return ribbon.ribbon_width; }, 0.001f},
        {&draw_ribbon, nullptr, "##scnt", "500", true, [&] { return float(ribbon.segment_count); }, 100.0f},
        {&draw_ribbon, "img-param", "##fy", "0", false, [&] { return float(ribbon.frames.row_count); }, 1.0f},
    };
    for (const Case& c : cases) {
        frame(*c.draw);
        reports.clear();
        // The colour components all sit under the "##c0" scope, so "##X" is hashed with that
        // identifier as its seed. The other widgets lie directly in their window.
        const ImGuiID id =
            std::strcmp(c.id, "##X") == 0 ? ImHashStr(c.id, 0, id_of(nullptr, "##c0")) : id_of(c.window, c.id);
        type_into(*c.draw, id, c.text, true, c.ctrl_click);
        EXPECT_FLOAT_EQ(c.value(), c.expected) << c.id << " " << c.text;
        frames(*c.draw, 3);
        // No row's expected value equals its start value, so a count of 0 means a lost report and
        // 2 a repeated one.
        EXPECT_EQ(changes(), 1) << c.id << " " << c.text;
    }
    // No change of blending: the renderers keep their presets and packets.
    EXPECT_EQ(bill.binding.preset, bill_preset);
    EXPECT_EQ(bill.blending, 2);
    EXPECT_EQ(ribbon.blending, 1);
    EXPECT_EQ(bill.binding.packets.count(), bill.binding.preset->pass_count());
}

} // namespace tarnel::test
