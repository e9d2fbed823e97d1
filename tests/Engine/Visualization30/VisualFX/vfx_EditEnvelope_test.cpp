// The envelope effectors' key editors, driven through the effectors' edit operation with
// synthetic mouse and key state: adding, removing, dragging, typing and switching keys, what the
// envelope holds afterwards and what the effector saves.
#include "vfx_EditTestSupport.h"

#include "Core/da/da_Tree.h"
#include "Engine/Visualization30/VisualFX/vfx_EditEnvelope.h"
#include "Engine/Visualization30/VisualFX/vfx_Effectors.h"

namespace tarnel::test {

namespace vfx_edit_envelope {

// Written as time, value, type in the key lists, whereas add_key() takes the type first.
struct K {
    float time, value;
    i32 type;
};

template <class E>
void set_keys(E& e, std::initializer_list<K> keys)
{
    // Cleared first so that the envelope holds exactly the listed keys, whatever the effector
    // started with.
    e.envelope.clear();
    for (const K& k : keys)
        e.envelope.add_key(k.type, k.time, k.value);
}

void set_colors(vfx::ColorEnvelopeEffector& e, std::initializer_list<float> times)
{
    e.envelope.clear();
    // Every key gets the same colour, with green at 0.5 and blue at 0.25, so a white key made by
    // the editor, or an edited channel, stands out.
    for (float t : times)
        e.envelope.add_key(t, 1.0f, 0.5f, 0.25f, 1.0f);
}

} // namespace vfx_edit_envelope

using vfx_edit_envelope::K;

class VfxEditEnvelopeTest : public ImGuiPanelTest {
protected:
    template <class E>
    static vfx::ScalarEnvelopeEditor& graph(E& e)
    {
        // The cast is unchecked: E must be an effector whose editor is a scalar one. The tests
        // draw a frame before they ask the editor for screen points.
        return *static_cast<vfx::ScalarEnvelopeEditor*>(e.editor);
    }
    static vfx::ColorEnvelopeEditor& bar(vfx::ColorEnvelopeEffector& e)
    {
        return *static_cast<vfx::ColorEnvelopeEditor*>(e.editor);
    }
    template <class E>
    static Draw panel(E& e)
    {
        // The effector is captured by reference and must outlive the returned function. The result
        // of edit() is what tells the tests whether a frame changed something.
        return [&e] { return e.edit(); };
    }
    static ImVec2 on_graph(const vfx::ScalarEnvelopeEditor& ed, float t, float v) { return ed.screen_point(t, v); }
    static ImVec2 on_key(const vfx::ScalarEnvelopeEditor& ed, u32 i)
    {
        // Taken from the editor's current keys, so the point has to be asked for again after a key
        // has moved.
        return ed.screen_point(ed.key(i).time, ed.key(i).value);
    }
};

TEST_F(VfxEditEnvelopeTest, ctrl_click_adds_a_key_of_the_type_before_it_while_the_envelope_has_room)
{
    struct Case {
        std::initializer_list<K> keys;
        u32 after;
    };
    // The first envelope has three keys and grows to four; the second already has four, so the
    // same click must leave it alone.
    const Case cases[] = {
        {{{0.0f, 1.0f, Envelope::BiQuintic}, {0.5f, 0.5f, Envelope::InQuintic}, {1.0f, 0.0f, 0}}, 4},
        {{{0.0f, 1.0f, Envelope::BiQuintic}, {0.5f, 0.5f, 3}, {0.75f, 0.2f, 0}, {1.0f, 0.0f, 0}}, 4},
    };
    for (const Case& c : cases) {
        vfx::AlphaEnvelopeEffector e;
        vfx_edit_envelope::set_keys(e, c.keys);
        const u32 before = e.envelope.count;
        frame(panel(e));
        ctrl = true;
        // Time 0.25 lies between the first two keys in both cases, at 0 and 0.5, so the click hits
        // empty graph and not a key.
        const bool changed = click(panel(e), on_graph(graph(e), 0.25f, 0.5f));
        ctrl = false;
        ASSERT_EQ(e.envelope.count, c.after);
        // The click reports a change just when a key was added: 3 < 4 is true, 4 < 4 is false.
        EXPECT_EQ(changed, before < c.after);
        if (before < c.after) {
            // The new key sits between the first two and takes the first one's type.
            EXPECT_NEAR(e.envelope.key(1).time, 0.25f, 0.02f);
            EXPECT_NEAR(e.envelope.key(1).value, 0.5f, 0.02f);
            EXPECT_EQ(e.envelope.key(1).kind, Envelope::BiQuintic);
            EXPECT_EQ(changes(), 1);
        }
        reports.clear();
    }
}

TEST_F(VfxEditEnvelopeTest, alt_click_removes_a_graph_key_but_never_the_last_one)
{
    vfx::ScaleEnvelopeEffector e;
    vfx_edit_envelope::set_keys(e, {{0.0f, 1.0f, 0}, {1.0f, 2.0f, 0}});
    frame(panel(e));
    alt = true;
    EXPECT_TRUE(click(panel(e), on_key(graph(e), 1)));
    ASSERT_EQ(e.envelope.count, 1u);
    EXPECT_FALSE(click(panel(e), on_key(graph(e), 0)));
    EXPECT_EQ(e.envelope.count, 1u);
    // The survivor is the first key with value 1, not the removed one with value 2.
    EXPECT_EQ(e.envelope.key(0).value, 1.0f);
}

TEST_F(VfxEditEnvelopeTest, a_key_dragged_past_its_neighbour_is_re_sorted_and_stays_dragged)
{
    vfx::AlphaEnvelopeEffector e;
    // The two middle keys have types of their own, 1 and 2, so they can be told apart after the
    // re-sort.
    vfx_edit_envelope::set_keys(e, {{0.0f, 1.0f, 0}, {0.3f, 0.8f, 1}, {0.6f, 0.4f, 2}, {1.0f, 0.0f, 0}});
    frame(panel(e));
    vfx::ScalarEnvelopeEditor& ed = graph(e);
    // The button stays down after drag(). Key 1 goes from 0.3 to 0.8 and passes the key at 0.6,
    // which drops to index 1 while the dragged key becomes index 2. Drag and selection must follow
    // to the new index, or the mouse would go on moving the wrong key.
    drag(panel(e), on_key(ed, 1), on_graph(ed, 0.8f, 0.6f));
    ASSERT_EQ(ed.dragged(), 2);
    EXPECT_NEAR(ed.key(2).time, 0.8f, 0.01f);
    EXPECT_EQ(ed.key(2).type, 1);
    EXPECT_EQ(ed.key(1).time, 0.6f);
    EXPECT_EQ(ed.selected(), 2);

    // Still the same key: it follows the mouse back towards its old neighbour.
    mouse = on_graph(ed, 0.7f, 0.2f);
    frames(panel(e), 2);
    EXPECT_EQ(ed.dragged(), 2);
    EXPECT_NEAR(ed.key(2).time, 0.7f, 0.01f);
    EXPECT_NEAR(ed.key(2).value, 0.2f, 0.01f);
    release(panel(e));
    EXPECT_EQ(ed.dragged(), -1);

    // The envelope holds the edited keys in order, and saving writes exactly those.
    da::Tree out;
    out.create_root();
    // Saved below the root and loaded from the same node into a fresh effector, so the comparison
    // covers both directions.
    ASSERT_TRUE(e.save(&out, out.root_id()));
    vfx::AlphaEnvelopeEffector back;
    back.load(out.root());
    ASSERT_EQ(back.envelope.count, ed.key_count());
    for (u32 i = 0; i < ed.key_count(); ++i) {
        EXPECT_EQ(back.envelope.key(i).time, ed.key(i).time) << i;
        EXPECT_EQ(back.envelope.key(i).value, ed.key(i).value) << i;
        EXPECT_EQ(back.envelope.key(i).kind, ed.key(i).type) << i;
    }
}

TEST_F(VfxEditEnvelopeTest, a_typed_time_equal_to_another_keys_moves_the_later_one_by_a_ten_thousandth)
{
    vfx::AlphaEnvelopeEffector e;
    vfx_edit_envelope::set_keys(e, {{0.0f, 1.0f, 0}, {0.5f, 0.5f, 0}, {1.0f, 0.0f, 0}});
    frame(panel(e));
    // The time field edits the selected key, so the last key is selected first; its reports are
    // then cleared to leave the typing to be counted alone.
    click(panel(e), on_key(graph(e), 2));
    ASSERT_EQ(graph(e).selected(), 2);
    reports.clear();
    type_into(panel(e), id_of("alpha-curve", "##ktime"), "0.5", true);
    ASSERT_EQ(e.envelope.count, 3u);
    EXPECT_EQ(e.envelope.key(0).time, 0.0f);
    EXPECT_EQ(e.envelope.key(1).time, 0.5f);
    // Key 2 went from 1.0 to 0.5, level with key 1. The later of the two gets 0.5 + 0.0001 =
    // 0.5001, which keeps the times strictly rising.
    EXPECT_FLOAT_EQ(e.envelope.key(2).time, 0.5001f);
    EXPECT_EQ(changes(), 1); // the Enter frame alone
}

TEST_F(VfxEditEnvelopeTest, a_double_click_switches_a_key_between_linear_and_bi_cubic)
{
    const struct {
        // The third case shows that this is no plain swap of two types: a key that is neither of
        // them becomes linear.
        i32 from, to;
    } cases[] = {{Envelope::Linear, Envelope::BiCubic},
                 {Envelope::BiCubic, Envelope::Linear},
                 {Envelope::OutElastic, Envelope::Linear}};
    for (const auto& c : cases) {
        vfx::AngleEnvelopeEffector e;
        vfx_edit_envelope::set_keys(e, {{0.0f, 0.0f, c.from}, {1.0f, 10.0f, 0}});
        frame(panel(e));
        EXPECT_TRUE(double_click(panel(e), on_key(graph(e), 0)));
        EXPECT_EQ(e.envelope.key(0).kind, c.to) << c.from;
        // A double click is also two presses on the key, which must neither drag it nor add
        // another.
        EXPECT_EQ(e.envelope.key(0).time, 0.0f);
        EXPECT_EQ(e.envelope.count, 2u);
    }
}

TEST_F(VfxEditEnvelopeTest, the_editor_shows_the_keys_its_effector_reads_or_resets_to)
{
    vfx::VelocityEnvelopeEffector e;
    // Three keys here against two in the loaded envelope, so an editor that kept its old keys
    // would show up in the count as well as in the values.
    vfx_edit_envelope::set_keys(e, {{0.0f, 2.0f, 0}, {0.5f, 3.0f, 0}, {1.0f, 0.0f, 0}});
    frame(panel(e));
    ASSERT_EQ(graph(e).key_count(), 3u);

    da::Tree in;
    in.create_root();
    vfx::VelocityEnvelopeEffector other;
    vfx_edit_envelope::set_keys(other, {{0.0f, 7.0f, 0}, {1.0f, 8.0f, 0}});
    ASSERT_TRUE(other.save(&in, in.root_id()));
    e.load(in.root());
    frames(panel(e), 2); // the editor writes its keys back every frame: they must be the loaded ones
    ASSERT_EQ(e.envelope.count, 2u);
    EXPECT_EQ(e.envelope.key(0).value, 7.0f);
    EXPECT_EQ(graph(e).key_count(), 2u);

    // Resetting has to reach the editor too, or the next frame would write the loaded 7 and 8 back
    // over the default keys of value 1.
    e.reset();
    frames(panel(e), 2);
    ASSERT_EQ(e.envelope.count, 2u);
    EXPECT_EQ(e.envelope.key(0).value, 1.0f);
    EXPECT_EQ(e.envelope.key(1).value, 1.0f);
}

TEST_F(VfxEditEnvelopeTest, colour_keys_are_added_by_ctrl_click_and_removed_by_alt_click_but_never_the_last)
{
    struct Case {
        std::initializer_list<float> times;
        bool ctrl, alt;
        float at; // where the click lands
        u32 after;
    };
    const Case cases[] = {
        {{0.0f}, false, true, 0.0f, 1},                    // the only key stays
        {{0.0f, 1.0f}, false, true, 0.0f, 1},              // one of two goes
        {{0.0f, 1.0f}, true, false, 0.5f, 3},              // a white key in between
        {{0.0f, 0.3f, 0.6f, 1.0f}, true, false, 0.45f, 4}, // no room
    };
    for (const Case& c : cases) {
        vfx::ColorEnvelopeEffector e;
        vfx_edit_envelope::set_colors(e, c.times);
        frame(panel(e));
        ctrl = c.ctrl;
        alt = c.alt;
        const u32 before = e.envelope.count;
        const bool changed = click(panel(e), bar(e).screen_point(c.at));
        ctrl = alt = false;
        ASSERT_EQ(e.envelope.count, c.after) << c.at;
        // Adding and removing both count as a change: 2 to 1 and 2 to 3 report one, 1 to 1 and 4
        // to 4 do not.
        EXPECT_EQ(changed, before != c.after);
        if (c.after > before) {
            ASSERT_EQ(bar(e).selected(), 1);
            EXPECT_NEAR(e.envelope.key(1).time, c.at, 0.02f);
            // All four channels must be 1. A colour copied or blended from the neighbours would
            // have 0.5 in green and 0.25 in blue.
            for (float v : e.envelope.key(1).v)
                EXPECT_EQ(v, 1.0f);
        }
    }
}

TEST_F(VfxEditEnvelopeTest, a_dragged_colour_key_follows_the_mouse_within_the_time_limits)
{
    vfx::ColorEnvelopeEffector e;
    vfx_edit_envelope::set_colors(e, {0.0f, 0.4f, 1.0f});
    frame(panel(e));
    vfx::ColorEnvelopeEditor& ed = bar(e);
    // 0.9 is still before the last key at 1.0, so the dragged key keeps index 1. The button stays
    // down for the move below.
    drag(panel(e), ed.screen_point(0.4f), ed.screen_point(0.9f));
    EXPECT_EQ(ed.dragged(), 1);
    EXPECT_NEAR(e.envelope.key(1).time, 0.9f, 0.02f);
    mouse.x = ed.screen_point(1.0f).x + 3.0f; // past the bar's end, still over it: clamped
    frames(panel(e), 2);
    release(panel(e));
    EXPECT_EQ(ed.dragged(), -1);
    ASSERT_EQ(e.envelope.count, 3u);
    // The clamped key meets the one already at 1.0. The limit leaves room for the ten-thousandth
    // that separates two equal times, and the next check demands that they do differ.
    EXPECT_LE(e.envelope.key(2).time, 1.0001f);
    EXPECT_GT(e.envelope.key(2).time, e.envelope.key(1).time);
}

TEST_F(VfxEditEnvelopeTest, the_selected_colour_keys_fields_set_its_time_and_colour)
{
    vfx::ColorEnvelopeEffector e;
    vfx_edit_envelope::set_colors(e, {0.0f, 0.5f, 1.0f});
    frame(panel(e));
    click(panel(e), bar(e).screen_point(1.0f));
    ASSERT_EQ(bar(e).selected(), 2);
    reports.clear();
    type_into(panel(e), id_of("##ccc", "##ktime"), "0.5", true);
    EXPECT_EQ(e.envelope.key(1).time, 0.5f);
    EXPECT_FLOAT_EQ(e.envelope.key(2).time, 0.5001f);
    // The colour field is made of one input per channel, with ids seeded by the field's own id;
    // "##Y" is the second channel.
    type_into(panel(e), ImHashStr("##Y", 0, id_of("##ccc", "##kvalue")), "0", true, true);
    const i32 sel = bar(e).selected();
    // The typed time made keys 1 and 2 meet, so either index is accepted for the selection; key 0
    // was not involved and must keep its green.
    ASSERT_GE(sel, 1);
    EXPECT_EQ(e.envelope.key(u32(sel)).v[1], 0.0f); // green of the selected key
    EXPECT_EQ(e.envelope.key(0).v[1], 0.5f);
    // One report for the time and one for the colour.
    EXPECT_EQ(changes(), 2);
}

TEST_F(VfxEditEnvelopeTest, the_type_combo_sets_the_selected_keys_type)
{
    vfx::ScaleEnvelopeEffector e;
    vfx_edit_envelope::set_keys(e, {{0.0f, 1.0f, 0}, {1.0f, 2.0f, 0}});
    frame(panel(e));
    ImVec2 combo, item;
    ASSERT_TRUE(locate(panel(e), id_of("scale-curve", "##ktype"), combo));
    click(panel(e), combo);
    ImGuiWindow* popup = window("##Combo");
    ASSERT_NE(popup, nullptr);
    // The list entry's id is built the way ImGui does it: the popup's id, then the entry's number
    // hashed as an int, then its label. The number must therefore be an int variable whose bytes
    // can be hashed.
    const int seven = 7;
    const ImGuiID out_elastic = ImHashStr("Out-Elastic", 0, ImHashData(&seven, sizeof seven, popup->ID));
    ASSERT_TRUE(locate(panel(e), out_elastic, item));
    // Opening the list is left out of the count, which is to cover the choice alone.
    reports.clear();
    EXPECT_TRUE(click(panel(e), item));
    // No key was clicked before, so this also shows that the first key is the one selected at the
    // start.
    EXPECT_EQ(e.envelope.key(0).kind, Envelope::OutElastic);
    EXPECT_EQ(e.envelope.key(1).kind, Envelope::Linear);
    // Further frames with the list closed must not report the same choice again.
    frames(panel(e), 2);
    EXPECT_EQ(changes(), 1);
}

} // namespace tarnel::test
