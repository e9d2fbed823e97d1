// The watch overlay on the debug drawer: rows sorted by name, striped backgrounds, names right-
// aligned and values by kind, arrows and segments as 3D lines, and an empty draw.
#include "DbgDrawTestSupport.h"

#include "Core/math/Color.h"

#include <cstring>

namespace tarnel::test {
namespace {

using dbg::WatchOverlay;

// Fills a watch overlay by hand, draws it once and reads the queued vertices back from the
// drawer's batches. The client area is fixed at 400 by 300, so the middle that names and values
// are laid out around is x = 200. The list stays open through each test and is flushed and closed
// in TearDown, so vertices pile up until then.
class WatchOverlayTest : public DbgDrawTest {
protected:
    void SetUp() override
    {
        DbgDrawTest::SetUp();
        set_client_size(400, 300);
        open_list();
    }
    void TearDown() override
    {
        DbgDraw::flush(list, Matrix4(), Matrix4());
        close_list();
        DbgDrawTest::TearDown();
    }
    static WatchOverlay::Entry entry(const char* name, u32 kind)
    {
        WatchOverlay::Entry e;
        // Zeroing the entry first gives unset values a known content and keeps the name
        // terminated, since strncpy below leaves the last byte alone.
        std::memset(&e, 0, sizeof(e));
        e.name.length = u32(std::strlen(name));
        std::strncpy(e.name.text, name, sizeof(e.name.text) - 1);
        e.kind = kind;
        return e;
    }
    static const DbgDraw::VertexPC* tris()
    {
        return reinterpret_cast<const DbgDraw::VertexPC*>(batch(DbgDraw::Tris2D).cursor) - batch(DbgDraw::Tris2D).count;
    }
    // Steps back from the cursor by the vertex count, so index 0 is the first glyph vertex queued
    // in the test.
    static const DbgDraw::VertexPTC* text()
    {
        return reinterpret_cast<const DbgDraw::VertexPTC*>(batch(DbgDraw::TextSmall).cursor) -
               batch(DbgDraw::TextSmall).count;
    }

    WatchOverlay overlay;
};

// Bytes decide the order, so the capital Z (0x5A) comes before the small a (0x61).
TEST_F(WatchOverlayTest, rows_are_sorted_by_name_bytes_equal_names_keep_registry_order)
{
    const char* names[] = {"speed", "Zeta", "alpha", "dup", "dup", "beta"};
    for (u32 i = 0; i < 6; ++i)
        ASSERT_GE(overlay.values.insert(0x100u + 37u * i, entry(names[i], 99)), 0);
    // The two equal names are collected in the order the registry iterates, which is the order the
    // sorted rows must keep. Comparing pointers later tells them apart, as their text is the same.
    std::vector<const WatchOverlay::Entry*> dups;
    for (auto& b : overlay.values)
        if (std::strcmp(b.value.name.text, "dup") == 0)
            dups.push_back(&b.value);
    overlay.draw();
    const Array<const WatchOverlay::Entry*>& rows = overlay.listed();
    ASSERT_EQ(rows.count(), 6u);
    const char* sorted[] = {"Zeta", "alpha", "beta", "dup", "dup", "speed"};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_STREQ(rows[i]->name.text, sorted[i]) << i;
    EXPECT_EQ(rows[3], dups[0]);
    EXPECT_EQ(rows[4], dups[1]);

    // Six striped rows, the longest name (5) setting the left edge.
    ASSERT_EQ(batch(DbgDraw::Tris2D).count, 36u);
    const DbgDraw::VertexPC* v = tris();
    // Only the alpha byte is compared; it alternates between 0.35 and 0.25 from row to row.
    EXPECT_EQ(v[0].color >> 24, Color(0, 0, 0, 0.35f).to_rgba32() >> 24);
    EXPECT_EQ(v[6].color >> 24, Color(0, 0, 0, 0.25f).to_rgba32() >> 24);
    EXPECT_EQ(v[12].color >> 24, Color(0, 0, 0, 0.35f).to_rgba32() >> 24);
    // Five characters at 5 pixels and a margin of 8 put the left edge at 200 - 25 - 8 = 167.
    EXPECT_EQ(v[1].x, f32(200 - 5 * 5 - 8));
    EXPECT_EQ(v[1].y, -20.0f);
    // Screen y runs downwards as negative numbers. Row 0 spans -20 to -33, so with 13 pixels a row
    // the next one starts at -33.
    EXPECT_EQ(v[6 + 1].y, -33.0f);
    EXPECT_EQ(v[4].x, f32(200 + 258));
    EXPECT_EQ(v[0].y, -33.0f);
    // Names end 2 pixels left of the middle in the small font; kind 99 draws no value.
    EXPECT_TRUE(DbgDraw::small_font());
    // The names have 24 characters together, 144 vertices at 6 each. Any value text would raise
    // the count.
    EXPECT_EQ(batch(DbgDraw::TextSmall).count, 6u * (4 + 5 + 4 + 3 + 3 + 5));
    // Zeta is drawn first: 4 characters at 5 pixels and the gap of 2 start it at 200 - 20 - 2 =
    // 178.
    EXPECT_EQ(text()[0].x, f32(200 - 4 * 5 - 2));
    EXPECT_EQ(text()[0].color, Color(0.8f, 0.9f, 1.0f, 1.0f).to_rgba32());
}

TEST_F(WatchOverlayTest, values_are_drawn_by_their_kind_right_of_the_middle)
{
    // Vector components show three decimals and a single float six. A quaternion has a comma
    // before its last component, and a text is quoted with its percent signs untouched.
    struct Case {
        u32 kind;
        f32 v[4];
        const char* text;
        const char* shown;
    } cases[] = {
        {WatchOverlay::Int, {}, nullptr, "= -42"},
        {WatchOverlay::Float, {1.5f}, nullptr, "= 1.500000"},
        {WatchOverlay::Bool, {}, nullptr, "= true"},
        {WatchOverlay::Vec2, {1, 2}, nullptr, "= {1.000 2.000}"},
        {WatchOverlay::Vec3, {1, 2, 3}, nullptr, "= {1.000 2.000 3.000}"},
        {WatchOverlay::Vec4, {1, 2, 3, 4}, nullptr, "= {1.000 2.000 3.000 4.000}"},
        {WatchOverlay::Quat, {1, 2, 3, 4}, nullptr, "= {1.000 2.000 3.000, 4.000}"},
        {WatchOverlay::Text, {}, "%s%n", "= \"%s%n\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // A new overlay for each case keeps the rows of earlier cases out of the draw.
        WatchOverlay fresh;
        WatchOverlay::Entry e = entry("v", c.kind);
        std::memcpy(e.value.v, c.v, sizeof(c.v));
        // Integer and bool are set after the copy, which has just written the case's zero floats
        // into the value.
        if (c.kind == WatchOverlay::Int)
            e.value.i = -42;
        if (c.kind == WatchOverlay::Bool)
            e.value.bytes[0] = 1;
        if (c.text != nullptr)
            std::strcpy(e.value.text, c.text);
        ASSERT_GE(fresh.values.insert(7, e), 0);
        // The batch keeps growing over the cases, so each one counts from where the last ended.
        const u32 before = batch(DbgDraw::TextSmall).count;
        fresh.draw();
        const u32 chars = (batch(DbgDraw::TextSmall).count - before) / 6;
        // One character for the name v and the rest for the value: "= -42" gives 1 + 5 = 6
        // characters from 36 vertices.
        EXPECT_EQ(chars, 1u + u32(std::strlen(c.shown)));
        // The value starts 2 pixels right of the middle.
        EXPECT_EQ(text()[before + 6].x, 202.0f);
    }
}

TEST_F(WatchOverlayTest, arrows_and_segments_draw_as_3d_lines_unless_they_are_empty)
{
    WatchOverlay::Arrow& a = overlay.arrows[5];
    // The arrow starts at y = 2 and runs 2 units along +y, so its tip is at y = 4.
    a = WatchOverlay::Arrow{9, {1, 2, 3}, {0, 1, 0}, 2.0f, 0xFF0000FFu};
    // A length of zero leaves nothing to draw, although the slot is in use.
    overlay.arrows[6] = WatchOverlay::Arrow{10, {1, 2, 3}, {0, 1, 0}, 0.0f, 0xFF0000FFu};
    overlay.arrows[7] = WatchOverlay::Arrow{0, {1, 2, 3}, {0, 1, 0}, 5.0f, 0xFF0000FFu}; // a free slot
    overlay.segments[0] = WatchOverlay::Segment{3, {0, 0, 0}, {0, 0, 4}, 0xFF00FF00u};
    // Both ends are the same point, so this segment is skipped too.
    overlay.segments[1] = WatchOverlay::Segment{4, {1, 1, 1}, {1, 1, 1}, 0xFF00FF00u};
    overlay.draw();
    const DbgDraw::Batch& b = batch(DbgDraw::Lines3D);
    // One arrow and one segment remain, two vertices each, with the arrow queued first.
    ASSERT_EQ(b.count, 4u);
    const DbgDraw::VertexPC* v = reinterpret_cast<const DbgDraw::VertexPC*>(b.cursor) - 4;
    EXPECT_EQ(v[1].y, 4.0f);
    EXPECT_EQ(v[1].color, 0xFF0000FFu);
    EXPECT_EQ(v[3].z, 4.0f);
}

TEST_F(WatchOverlayTest, an_empty_draw_queues_nothing_and_leaves_the_small_font_on)
{
    DbgDraw::use_normal_font();
    overlay.draw();
    EXPECT_TRUE(DbgDraw::small_font());
    EXPECT_TRUE(overlay.listed().is_empty());
    // Every batch is checked, so a stray backing or line would show up as well as text.
    for (u32 i = 0; i < DbgDraw::BatchCount; ++i)
        EXPECT_EQ(batch(i).count, 0u) << batch(i).name;
}

} // namespace
} // namespace tarnel::test
