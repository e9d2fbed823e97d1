// Channels: the evaluator, the text parse and the "A2CH" chunk.
#include "Engine/Animation/AnimationTestSupport.h"

#include <cmath>
#include <functional>

namespace tarnel::test {
namespace {

// Drives channels through evaluation, the text parse and the binary chunk. The evaluation test is
// a table: each case builds a channel, then runs its steps in order on one state, so an expected
// value can depend on the steps before it. The parse and chunk tests feed in one faulty input at a
// time and check both the refusal and the logged line, and the accepted forms are compared key by
// key. Pre and post modes other than hold are set by reading a chunk, since the adders offer no
// way to give them.
constexpr f32 Init = 1e30f; // a step that starts the state instead of advancing it

// dt is added to the time left by the step before, so the times of a case are running sums. value
// lists only the components to compare.
struct Step {
    f32 dt;
    std::vector<f32> value;
};

// The channel is built afresh for the case, and one state then passes through all its steps.
struct EvalCase {
    const char* name;
    std::function<void(Channel*)> build;
    std::vector<Step> steps;
};

Quaternion about_z(f32 angle)
{
    Quaternion q;
    Quaternion::from_axis_angle(Vector3(0, 0, 1), angle, &q);
    return q;
}

TEST(Channel, evaluates_the_edge_cases_of_every_data_type)
{
    // The slerp case stops halfway through a quarter turn, at 45 degrees. A quaternion holds the
    // sine and cosine of half the angle, hence 22.5 degrees or 0.3926991 radians.
    const f32 s225 = std::sin(0.3926991f), c225 = std::cos(0.3926991f);
    const std::vector<EvalCase> cases = {
        {"one key holds before and after its time",
         [](Channel* c) {
             // The state starts at the time of the only key, so the steps go from 1 to -2 and then
             // to 8.
             linear_channel(c, {{1.0f, 4.0f}});
         },
         {{Init, {4}}, {-3.0f, {4}}, {10.0f, {4}}}},
        {"linear 0 to 10 reaches the end from the segment, then the post mode",
         [](Channel* c) {
             // At time 1 the value 10 still comes from the segment with its fraction at 1; at time
             // 4 the post mode holds it.
             linear_channel(c, {{0, 0}, {1, 10}});
         },
         {{Init, {0}}, {0.5f, {5}}, {0.5f, {10}}, {3.0f, {10}}}},
        {"pre mode zero counts the first key's time as before it",
         [](Channel* c) {
             // At time 0, exactly on the first key, the pre mode still rules and gives 0 instead
             // of 3. Half a second later the segment gives 3 + 0.5 * 7 = 6.5.
             read_channel(channel_chunk(1, {make_key(Key::typeLinear, 0, 3), make_key(Key::typeLinear, 1, 10)},
                                        Channel::modeZero, Channel::modeHold),
                          c);
         },
         {{Init, {0}}, {0.5f, {6.5f}}}},
        {"post mode zero after the last key",
         [](Channel* c) {
             // The start gives the first key's 3 because the pre mode holds; time 2 lies past the
             // last key, so the post mode gives 0.
             read_channel(channel_chunk(1, {make_key(Key::typeLinear, 0, 3), make_key(Key::typeLinear, 1, 10)},
                                        Channel::modeHold, Channel::modeZero),
                          c);
         },
         {{Init, {3}}, {2.0f, {0}}}},
        {"a negative dt falls back to the first key's value, not the segment's",
         [](Channel* c) {
             // The last step goes back from 1.5 to 0.5, where the segment would give 5. The
             // expected 0 is the value of the first key.
             linear_channel(c, {{0, 0}, {1, 10}, {2, 20}});
         },
         {{Init, {0}}, {1.5f, {15}}, {-1.0f, {0}}}},
        {"a large dt crosses many keys",
         [](Channel* c) {
             // One step from 0 to 3.25 passes three keys and ends a quarter into the fourth
             // segment: 30 + 0.25 * 10 = 32.5. The next ends at 103.25 and holds 50.
             linear_channel(c, {{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}});
         },
         {{Init, {0}}, {3.25f, {32.5f}}, {100.0f, {50}}}},
        {"tcb with tension 1 eases as 3u^2 - 2u^3",
         [](Channel* c) {
             // Tension 1 flattens the curve at the keys. At u = 0.25 the ease is 0.1875 - 0.03125
             // = 0.15625, which gives 1.5625; at u = 0.5 it is one half. The last step reaches
             // time 1.5, halfway down the second segment, and gives 5 again.
             c->reset(Channel::dataFloat1, Channel::interpLinear);
             c->add_key(0, 0, 1, 0, 0);
             c->add_key(1, 10, 1, 0, 0);
             c->add_key(2, 0, 1, 0, 0);
         },
         {{Init, {0}}, {0.25f, {1.5625f}}, {0.25f, {5}}, {1.0f, {5}}}},
        {"slerp from q to -q takes the shorter arc",
         [](Channel* c) {
             c->reset(Channel::dataFloat4, Channel::interpSpherical);
             const Quaternion q = about_z(1.5707964f);
             c->add_slerp_key(0, Quaternion());
             // q and -q are the same rotation, but the negated form has a negative dot product
             // with the identity. The blend has to flip its sign, or it would turn the long way
             // round.
             c->add_slerp_key(1, Quaternion(-q.x, -q.y, -q.z, -q.w));
         },
         {{Init, {0, 0, 0, 1}}, {0.5f, {0, 0, s225, c225}}}},
        {"a float3 segment that ends in a non-linear key keeps the value",
         [](Channel* c) {
             // At time 1.5 the segment runs from a linear key to a step key. No blend is made, so
             // the state keeps 2, 3, 4 from the step before and does not take the 3, 4, 5 of the
             // key it has passed.
             read_channel(channel_chunk(Channel::dataFloat3,
                                        {make_key(Key::typeLinear, 0, 1, 2, 3), make_key(Key::typeLinear, 1, 3, 4, 5),
                                         make_key(Key::typeStep, 2, 9, 9, 9)}),
                          c);
         },
         {{Init, {1, 2, 3}}, {0.5f, {2, 3, 4}}, {1.0f, {2, 3, 4}}, {2.0f, {9, 9, 9}}}},
        {"an integer channel switches only once the time passes the next key",
         [](Channel* c) {
             // Time 1 is equal to the second key's time and still gives 5; only at 1.001 does the
             // value become 7.
             c->reset(Channel::dataInt1, Channel::interpStep);
             c->add_step_key(0, 5);
             c->add_step_key(1, 7);
             c->add_step_key(2, 9);
         },
         {{Init, {5}}, {1.0f, {5}}, {0.001f, {7}}, {5.0f, {9}}}},
        {"a channel without keys gives zero",
         [](Channel* c) { c->reset(Channel::dataFloat3, Channel::interpLinear); },
         {{Init, {0, 0, 0}}, {1.0f, {0, 0, 0}}}},
    };
    for (const EvalCase& ec : cases) {
        SCOPED_TRACE(ec.name);
        AssertRecorder asserts;
        Channel c;
        ec.build(&c);
        Channel::State s;
        s.value[0] = s.value[1] = s.value[2] = 99.0f; // an empty channel must overwrite these
        for (const Step& step : ec.steps) {
            // An exact comparison is right here because Init is stored and never computed with.
            if (step.dt == Init)
                c.init_state(&s);
            else
                c.advance(step.dt, &s);
            for (size_t i = 0; i < step.value.size(); ++i) {
                if (c.data_type() == Channel::dataInt1) {
                    i32 got;
                    // An integer channel leaves the bits of an i32 in the float slot, so they are
                    // copied out and not converted.
                    std::memcpy(&got, &s.value[0], 4);
                    EXPECT_EQ(got, i32(step.value[i])) << "time " << s.time;
                } else {
                    EXPECT_NEAR(s.value[i], step.value[i], 1e-4f) << "component " << i << " at time " << s.time;
                }
            }
        }
        // The streamed operand is evaluated only when the check fails, and then the list has a
        // first entry.
        EXPECT_TRUE(asserts.expressions.empty()) << asserts.expressions[0];
    }
}

TEST(Channel, one_key_puts_both_cursor_indices_on_it)
{
    Channel c;
    linear_channel(&c, {{1.0f, 4.0f}});
    Channel::State s;
    // A stale index from an earlier use, which init_state() must overwrite.
    s.next_key = 5;
    c.init_state(&s);
    EXPECT_EQ(s.current_key, 0u);
    EXPECT_EQ(s.next_key, 0u);
    // The time starts at the first key, not at 0.
    EXPECT_EQ(s.time, 1.0f);
}

TEST(Channel, clamps_tcb_parameters_with_a_tolerance)
{
    Channel c;
    c.reset(Channel::dataFloat1, Channel::interpLinear);
    // A parameter within a small tolerance outside 0 to 1 is stored exactly as given, while 1.5 is
    // cut to 1. v[0] holds the value and v[1] to v[3] the three parameters.
    c.add_key(0, 0, 1.0005f, -0.0005f, 1.5f);
    c.add_key(1, 0, -0.5f, 0.5f, 0.0f);
    EXPECT_EQ(c.key(0)->v[1], 1.0005f);
    EXPECT_EQ(c.key(0)->v[2], -0.0005f);
    EXPECT_EQ(c.key(0)->v[3], 1.0f);
    EXPECT_EQ(c.key(1)->v[1], 0.0f);
}

TEST(Channel, blend_of_rotations_at_a_right_angle_flips_the_second)
{
    // The dot product is exactly 0, so neither arc is shorter. The result fixes the choice for
    // this tie: the second rotation is negated, which makes x negative.
    const Quaternion r = ani2::slerp_blend(Quaternion(0, 0, 0, 1), Quaternion(1, 0, 0, 0), 0.5f);
    EXPECT_NEAR(r.x, -0.70710677f, 1e-6f);
    EXPECT_NEAR(r.w, 0.70710677f, 1e-6f);
}

TEST(Channel, adders_that_do_not_fit_the_data_type_add_nothing)
{
    Channel c;
    c.reset(Channel::dataFloat1, Channel::interpLinear);
    c.add_key(0, Vector3(1, 2, 3));
    c.add_slerp_key(0, Quaternion());
    c.add_step_key(0, 3);
    EXPECT_EQ(c.key_count(), 0u);
    // Asking for a key of an empty channel gives null, so callers must check before they read it.
    EXPECT_EQ(c.key(0), nullptr);
}

TEST(Channel, duration_is_the_last_key_time)
{
    Channel c;
    EXPECT_EQ(c.duration(), 0.0f);
    linear_channel(&c, {{1.0f, 0}, {2.5f, 1}});
    // The duration is measured from 0, so it is 2.5 and not the 1.5 between the keys.
    EXPECT_EQ(c.duration(), 2.5f);
}

// ---- Text parse

std::string channel_text(const std::string& head, const std::string& keys)
{
    return "channel {\n" + head + keys + "}\n";
}

std::string key_text(const std::string& body)
{
    return "key {\n" + body + "}\n";
}

TEST(Channel, parse_refuses_bad_nodes_with_their_messages)
{
    const std::string f1 = "data_type = \"float1\"\ninterp_type = \"linear\"\n";
    const std::string f3 = "data_type = \"float3\"\ninterp_type = \"linear\"\n";
    struct Case {
        std::string text;
        const char* message; // null: refused without a message
    };
    const std::vector<Case> cases = {
        {channel_text("interp_type = \"linear\"\n", ""), "'data_type' missing\n"},
        {channel_text("data_type = \"float1\"\n", ""), nullptr},
        {channel_text("data_type = \"float2\"\ninterp_type = \"linear\"\n", ""), "unknown data_type \"float2\"\n"},
        {channel_text("data_type = \"float1\"\ninterp_type = \"cubic\"\n", ""), "unknown interp_type \"cubic\"\n"},
        {channel_text(f1, key_text("time = 0\nval_0 = 1\n")), "'type' misssing in key [0]\n"},
        {channel_text(f1, key_text("type = \"linear\"\ntime = 0\nval_0 = 1\n") + key_text("type = \"linear\"\n")),
         "'time' misssing in key [1]\n"},
        {channel_text(f1, key_text("type = \"bezier\"\ntime = 0\n")), "unknown type \"bezier\" in key [0]\n"},
        {channel_text(f3, key_text("type = \"linear\"\ntime = 0\nval_0 = 1\n")), "missing \"val_1\" in key [0]\n"},
        {channel_text(f3, key_text("type = \"tcb\"\ntime = 0\nval_0 = 1\nval_1 = 1\nval_2 = 1\nval_3 = 1\n")),
         "tcb key in a float3 channel in key [0]\n"},
        {channel_text(f1, key_text("type = \"linear\"\ntime = 1\nval_0 = 1\n") +
                              key_text("type = \"linear\"\ntime = 1\nval_0 = 2\n")),
         "time 1.0000 of key [1] does not follow 1.0000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        open_recorded_log();
        TextTree t(c.text);
        // The text itself must parse, so that the refusal below can only come from the channel.
        ASSERT_TRUE(t.ok);
        Channel ch;
        EXPECT_FALSE(ch.parse(t.first()));
        const std::vector<LogLine> errors = RecordingOutput::of_level('E');
        if (c.message == nullptr) {
            EXPECT_TRUE(errors.empty());
        } else {
            // One fault gives exactly one error line; a second line for the same fault would fail
            // here.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].channel, "ani2.Channel");
            // The text is compared whole, with its line end, so a reworded message needs the same
            // change in the table.
            EXPECT_EQ(errors[0].text, c.message);
        }
    }
}

TEST(Channel, parse_reads_every_key_form)
{
    // The capitals show that type names are matched without regard to case.
    TextTree t(channel_text(
        "data_type = \"FLOAT1\"\ninterp_type = \"Linear\"\n",
        key_text("type = \"linear\"\ntime = 0\nval_0 = 2\n") + key_text("type = \"nlerp\"\ntime = 0.5\nval_0 = 9\n") +
            key_text("type = \"tcb\"\ntime = 1\nval_0 = 4\nval_1 = 0.5\nval_2 = 0.25\nval_3 = 1\n")));
    Channel c;
    ASSERT_TRUE(c.parse(t.first()));
    ASSERT_EQ(c.key_count(), 2u); // the blend key is read but adds nothing
    EXPECT_EQ(c.key(1)->type, u32(Key::typeTCB));
    EXPECT_EQ(c.key(1)->v[1], 0.5f);
    EXPECT_EQ(c.key(1)->v[2], 0.25f);

    TextTree ti(channel_text("data_type = \"int1\"\ninterp_type = \"linear\"\n",
                             key_text("type = \"linear\"\ntime = 0\nval_0 = -2.7\n")));
    Channel ci;
    ASSERT_TRUE(ci.parse(ti.first()));
    // An integer channel does not blend, so the linear setting of both the channel and its key
    // turns into step.
    EXPECT_EQ(ci.interpolation(), u32(Channel::interpStep));
    ASSERT_EQ(ci.key_count(), 1u);
    EXPECT_EQ(ci.key(0)->type, u32(Key::typeStep));
    // The fraction is cut off towards zero: -2.7 gives -2, where rounding would give -3.
    EXPECT_EQ(ci.key(0)->int_value(), -2);
}

TEST(Channel, a_step_key_in_a_float_channel_is_reported_and_left_out)
{
    TextTree t(channel_text("data_type = \"float1\"\ninterp_type = \"linear\"\n",
                            key_text("type = \"step\"\ntime = 0\nval_0 = 2\n")));
    AssertRecorder asserts;
    Channel c;
    // The mismatched key does not fail the parse. It is reported by an assertion, and the channel
    // comes out without it.
    EXPECT_TRUE(c.parse(t.first()));
    EXPECT_EQ(c.key_count(), 0u);
    EXPECT_TRUE(asserts.saw("dtype == dataInt1"));
}

// ---- Binary chunk

TEST(Channel, chunks_go_from_writer_to_reader_unchanged)
{
    // Four sources cover the four data types through the adders. The fifth is read from a chunk to
    // bring in spline and bezier keys and the modes 0 and 7.
    Channel src[5];
    linear_channel(&src[0], {{0, 1}, {0.5f, 2}});
    src[0].add_key(1.0f, 3.0f, 0.5f, 0.25f, 0.75f);
    // Modes other than hold come only from chunks.
    read_channel(channel_chunk(1, {make_key(Key::typeSpline, 0, 1, 0.5f), make_key(Key::typeBezier, 1, 2)}, 0, 7),
                 &src[4]);
    src[1].reset(Channel::dataFloat3, Channel::interpLinear);
    src[1].add_key(0, Vector3(1, 2, 3));
    src[2].reset(Channel::dataFloat4, Channel::interpSpherical);
    src[2].add_slerp_key(0, Quaternion());
    src[2].add_slerp_key(2, about_z(1.0f));
    src[3].reset(Channel::dataInt1, Channel::interpStep);
    src[3].add_step_key(0, -7);
    for (const Channel& s : src) {
        io::MemOutputStream out;
        ASSERT_TRUE(s.write(&out));
        Channel back;
        ASSERT_TRUE(read_channel(stream_bytes(out), &back));
        EXPECT_EQ(back.data_type(), s.data_type());
        EXPECT_EQ(back.interpolation(), s.interpolation());
        EXPECT_EQ(back.pre_mode(), s.pre_mode());
        EXPECT_EQ(back.post_mode(), s.post_mode());
        ASSERT_EQ(back.key_count(), s.key_count());
        // The keys are compared as raw bytes, so values that a key type does not use must survive
        // the trip as well.
        for (u32 k = 0; k < s.key_count(); ++k)
            EXPECT_EQ(std::memcmp(back.key(k), s.key(k), sizeof(Key)), 0);
        EXPECT_EQ(back.duration(), s.duration());
    }
}

TEST(Channel, read_refuses_hostile_chunks_and_keeps_the_channel)
{
    const Key k0 = make_key(Key::typeLinear, 0, 1), k1 = make_key(Key::typeLinear, 1, 2);
    struct Case {
        const char* what;
        std::string bytes;
        const char* message; // null: refused silently (not a channel chunk)
    };
    // The header still claims 48 bytes of keys, but only 47 follow it.
    std::string short_block = channel_chunk(1, {k0, k1});
    short_block.resize(short_block.size() - 1);
    const std::vector<Case> cases = {
        {"another signature", "A2CX" + channel_chunk(1, {k0}).substr(4), nullptr},
        {"a header cut short", channel_chunk(1, {}).substr(0, 20), "ends inside its header"},
        {"data type 2", channel_chunk(2, {k0}), "unknown data type 2"},
        {"stride 0", channel_chunk(1, {k0}, 1, 1, 0), "key stride 0"},
        {"stride 16", channel_chunk(1, {k0}, 1, 1, 16), "key stride 16"},
        {"a block size that is no multiple of the stride", channel_chunk(1, {k0}, 1, 1, 24, 20), "does not fit"},
        {"a block larger than the bytes left", short_block, "does not fit"},
        {"a block claiming 4 GB", channel_chunk(1, {k0}, 1, 1, 24, 0xFFFFFFF0ll), "does not fit"},
        {"equal key times", channel_chunk(1, {k0, k0}), "does not follow"},
        {"falling key times", channel_chunk(1, {k1, k0}), "does not follow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_recorded_log();
        Channel ch;
        // The key put in beforehand must still be there after the refusal: a read may replace the
        // content only once the whole chunk has passed.
        linear_channel(&ch, {{0, 5}});
        EXPECT_FALSE(read_channel(c.bytes, &ch));
        EXPECT_EQ(ch.key_count(), 1u);
        EXPECT_EQ(ch.key(0)->v[0], 5.0f);
        // A foreign signature is refused without an error line, since the bytes may belong to
        // something else; a damaged channel chunk gives exactly one.
        EXPECT_EQ(count_lines('E', "ani2.Channel", c.message ? c.message : ""), c.message ? 1 : 0);
    }
}

TEST(Channel, dump_prints_keys_indented_with_euler_angles_for_rotations)
{
    open_recorded_log();
    Channel c;
    c.reset(Channel::dataFloat4, Channel::interpSpherical);
    // The identity prints as 0 0 0 1, with its three Euler angles, all zero, on the line below.
    c.add_slerp_key(0, Quaternion());
    c.dump(4);
    std::vector<std::string> printed;
    // Lines of every level are taken, so an extra message during the dump would fail the
    // comparison too.
    for (const LogLine& l : RecordingOutput::lines())
        printed.push_back(l.text);
    const std::vector<std::string> want = {"    keys (1) :\n", "      [00] Slerp\n", "          time       : 0.00\n",
                                           "          value      : 0.00 0.00 0.00 1.00\n",
                                           "                       0.00 0.00 0.00\n"};
    EXPECT_EQ(printed, want);
}

} // namespace
} // namespace tarnel::test
