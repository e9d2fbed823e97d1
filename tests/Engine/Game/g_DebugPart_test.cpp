// The Debug part's overlay: layout, colours and backgrounds of values, marker crosses, and the
// cases that draw nothing.
#include "Core/math/Color.h"
#include "Engine/Game/g_DebugPart.h"
#include "g_PartTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using game::Handle;
using game::InvalidHandle;

// Draws the Debug part's overlay into a recorder in place of a screen and compares the recorded
// calls with exact positions, colours and texts. The fixture installs the recorder as the global
// drawer and creates one part, then undoes both after the test. Tests store values through the
// static setters, call draw_overlay, and filter the one recorded list by kind, so the order within
// a kind can be checked by index.
struct Drawn {
    std::string what; // "font", "text", "rect", "line"
    // What these hold depends on the kind: text uses a and b as its position, rect uses a to d as
    // x0, y0, x1, y1, and line uses a to c for one end and d to f for the other. The rest stay 0.
    f32 a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    u32 colour = 0;
    std::string text;
};

class RecordingDrawer final : public game::DebugDrawer {
public:
    void use_small_font() override { drawn.push_back({"font", 0, 0, 0, 0, 0, 0, 0, ""}); }
    void text_2d(f32 x, f32 y, u32 colour, const char* text) override
    {
        drawn.push_back({"text", x, y, 0, 0, 0, 0, colour, text});
    }
    void fill_rect_2d(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) override
    {
        drawn.push_back({"rect", x0, y0, x1, y1, 0, 0, colour, ""});
    }
    void line_3d(const Vector3& p, const Vector3& q, u32 colour) override
    {
        drawn.push_back({"line", p.x, p.y, p.z, q.x, q.y, q.z, colour, ""});
    }
    std::vector<Drawn> drawn;
};

u32 rgb(int r, int g, int b)
{
    return Color::from_rgb8(r, g, b).to_rgba32();
}

class DebugPart : public PartTest {
protected:
    void SetUp() override
    {
        PartTest::SetUp();
        game::set_debug_drawer(&drawer);
        // A part can only be created from a description that is already registered; this one gets
        // UID 0, which create_part names below.
        ASSERT_EQ(cls.add_desc(parse("part_Debug\n{\n}\n", "part_Debug")), 0);
        cls.create_part(&part, 0x01000003u, 0, nullptr, nullptr);
        ASSERT_NE(part, InvalidHandle);
    }
    void TearDown() override
    {
        // The global drawer points at a member of this fixture, so it is cleared before the
        // fixture goes away.
        game::set_debug_drawer(nullptr);
        cls.destroy_part(part, nullptr);
        cls.collect_zombies();
        PartTest::TearDown();
    }
    std::vector<Drawn> of(const char* what) const
    {
        std::vector<Drawn> out;
        for (const Drawn& d : drawer.drawn)
            if (d.what == what)
                out.push_back(d);
        return out;
    }

    RecordingDrawer drawer;
    game::DebugPartClass cls;
    Handle part = InvalidHandle;
};

TEST_F(DebugPart, lays_out_three_values_with_their_colours_and_striped_background)
{
    game::DebugPart::set_bool(part, "alive", true);
    game::DebugPart::set_float(part, "speed", 1.5f);
    game::DebugPart::set_int(part, "ammo", 7);
    game::DebugPart::set_name_width(part, 10);
    // Fractions of the position are dropped: 100.7 and 50.2 start the first row at 100 and 50.
    game::DebugPart::draw_overlay(part, 100.7f, 50.2f);

    ASSERT_FALSE(drawer.drawn.empty());
    EXPECT_EQ(drawer.drawn[0].what, "font");
    const std::vector<Drawn> texts = of("text");
    // Each value gives two texts, its name and then its value, so the loop reads the pairs at 2 *
    // i and 2 * i + 1.
    ASSERT_EQ(texts.size(), 6u);
    const char* names[] = {"alive", "speed", "ammo"};
    const char* values[] = {" true", " 1.500", " 7"};
    const u32 colours[] = {rgb(255, 140, 185), rgb(141, 140, 255), rgb(140, 255, 251)};
    for (u32 i = 0; i < 3; ++i) {
        const Drawn& name = texts[2 * i];
        const Drawn& value = texts[2 * i + 1];
        EXPECT_EQ(name.text, names[i]);
        EXPECT_EQ(name.a, 100.0f);
        EXPECT_EQ(name.b, 50.0f + 12.0f * f32(i));
        EXPECT_EQ(name.colour, rgb(255, 255, 255));
        EXPECT_EQ(value.text, values[i]);
        // A character takes 5 units, so a name column of 10 characters puts the values at 100 + 10
        // * 5 = 150.
        EXPECT_EQ(value.a, 150.0f);
        EXPECT_EQ(value.b, name.b);
        EXPECT_EQ(value.colour, colours[i]);
    }
    const std::vector<Drawn> rows = of("rect");
    ASSERT_EQ(rows.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].a, 98.0f);
        // The widest value sets the right edge of all three rows: " 1.500" has 6 characters, so
        // 150 + 6 * 5 plus a margin of 2 gives 182.
        EXPECT_EQ(rows[i].c, 182.0f);
        EXPECT_EQ(rows[i].b, 50.0f + 12.0f * f32(i));
        EXPECT_EQ(rows[i].d, 62.0f + 12.0f * f32(i));
        EXPECT_EQ(rows[i].colour, Color(0, 0, 0, i % 2 ? 0.25f : 0.35f).to_rgba32());
    }
}

TEST_F(DebugPart, an_empty_part_or_no_drawer_draws_nothing)
{
    game::DebugPart::draw_overlay(part, 10, 10);
    EXPECT_TRUE(drawer.drawn.empty());
    // With a value stored, the second call no longer falls under the empty case and tests the
    // missing drawer.
    game::DebugPart::set_int(part, "n", 1);
    game::set_debug_drawer(nullptr);
    game::DebugPart::draw_overlay(part, 10, 10);
    EXPECT_TRUE(drawer.drawn.empty());
}

TEST_F(DebugPart, a_value_of_another_kind_draws_its_name_only)
{
    game::DebugPart::set_name_width(part, 4);
    game::DebugPart::set_vector3(part, "at", Vector3(1, 2, 3));
    // The entry is made on the record itself with kind 9, so it has a name but no text for a
    // value.
    game::DebugPool::get(part)->value_entry("odd", 9);
    game::DebugPart::draw_overlay(part, 0, 0);
    const std::vector<Drawn> texts = of("text");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1].text, " 1.000 2.000 3.000");
    EXPECT_EQ(texts[2].text, "odd");
    // The name column ends at 4 * 5 = 20 and the vector's text has 18 characters, so the edge is
    // 112. The row of "odd" gets the same width although it shows no value.
    EXPECT_EQ(of("rect")[1].c, 20.0f + 5.0f * 18.0f + 2.0f);
}

TEST_F(DebugPart, setters_replace_by_name_and_widen_the_name_column)
{
    game::DebugPart::set_float(part, "a_longer_name", 1.0f);
    game::DebugPart::set_float(part, "a_longer_name", 2.0f);
    const game::DebugPart* p = game::DebugPool::get(part);
    ASSERT_EQ(p->values.count(), 1u);
    EXPECT_EQ(p->values[0].f, 2.0f);
    // The name has 13 characters; the column grows to one more than that.
    EXPECT_EQ(p->name_width, 14);
}

TEST_F(DebugPart, a_marker_is_a_cross_of_its_size_in_its_colour)
{
    game::DebugPart::set_marker(part, "origin", Vector3(0, 0, 0), 2.0f, 0xFF00FF00u);
    game::DebugPart::draw_overlay(part, 0, 0);
    const std::vector<Drawn> lines = of("line");
    ASSERT_EQ(lines.size(), 3u);
    for (u32 axis = 0; axis < 3; ++axis) {
        const f32 from[3] = {lines[axis].a, lines[axis].b, lines[axis].c};
        const f32 to[3] = {lines[axis].d, lines[axis].e, lines[axis].f};
        for (u32 k = 0; k < 3; ++k) {
            // The size is the full length of an arm: 2 reaches from -1 to 1 around the centre, one
            // line for each axis in the order x, y, z.
            EXPECT_EQ(from[k], k == axis ? -1.0f : 0.0f);
            EXPECT_EQ(to[k], k == axis ? 1.0f : 0.0f);
        }
        EXPECT_EQ(lines[axis].colour, 0xFF00FF00u);
    }
    EXPECT_TRUE(of("text").empty());
}

TEST_F(DebugPart, a_new_part_in_a_reused_slot_starts_empty)
{
    game::DebugPart::set_int(part, "n", 1);
    game::DebugPart::set_marker(part, "m", Vector3(), 1.0f, 0xFFFFFFFFu);
    cls.destroy_part(part, nullptr);
    // Collecting frees the slot for the next part. The new handle overwrites the fixture's, so
    // TearDown destroys the living part and not the old one.
    cls.collect_zombies();
    cls.create_part(&part, 0x01000003u, 0, nullptr, nullptr);
    game::DebugPart::draw_overlay(part, 0, 0);
    EXPECT_TRUE(drawer.drawn.empty());
}

} // namespace
} // namespace tarnel::test
