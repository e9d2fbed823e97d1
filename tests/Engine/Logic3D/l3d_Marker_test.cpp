// Marker sets through their writer: name patterns, variables read as their types, transforms and
// the dump.
#include "Engine/Logic3D/l3d_Marker.h"
#include "l3d_TestSupport.h"

#include <cmath>
#include <cstring>

namespace tarnel::test {
namespace {

using l3d::Marker;
using l3d::MarkerSet;
using l3d::MarkerSource;

// Gives the float's bit pattern in the low 32 bits of a variable's value, with the high 32 bits
// zero: 1.5f becomes 0x3FC00000. Copying the bytes avoids both a numeric conversion, which would
// give 1, and an aliasing cast.
u64 marker_float_bits(float f)
{
    u32 b;
    std::memcpy(&b, &f, 4);
    return b;
}

class MarkerSetTest : public L3dTest {
protected:
    MarkerSource::Var vars[4];
    MarkerSource markers[4];

    // Fills the fixture's arrays and returns them as record bytes. The names differ by suffix, by
    // case and by being absent, which the name tests rely on.
    std::vector<u8> sample()
    {
        vars[0] = {"type", l3d::VarString, 0, "Crate"};
        // Going through u32 gives 0xFFFFFFFD with the high half zero; a direct u64(-3) would set
        // the high half too.
        vars[1] = {"count", l3d::VarInt, u64(u32(-3)), nullptr};
        vars[2] = {"scale", l3d::VarFloat, marker_float_bits(1.5f), nullptr};
        vars[3] = {"keep_scale", l3d::VarBool, u64(1) << 40, nullptr}; // only high bits set
        markers[0].name = "Entity";
        markers[0].group = "props";
        markers[0].id = 0xBEEF;
        markers[0].position[0] = 1.0f;
        markers[0].vars = vars;
        markers[0].var_count = 4;
        markers[1].name = "Entity_02";
        markers[2].name = "entity";
        markers[3].name = nullptr; // unnamed: never matches, not even "*"
        return record_of<MarkerSet>(MarkerSet::DataVersion, static_cast<const MarkerSource*>(markers), 4u);
    }
};

TEST_F(MarkerSetTest, find_by_name_matches_whole_names_or_a_trailing_star)
{
    MarkerSet set("tile");
    ASSERT_TRUE(load(set, sample()));
    Array<const Marker*> found(mem::tmp_mem());
    EXPECT_EQ(set.find_by_name("Entity", &found), 1u);
    // Matching is case-sensitive: the star takes Entity and Entity_02 but not entity.
    EXPECT_EQ(set.find_by_name("Entity*", &found), 2u);
    ASSERT_EQ(found.count(), 3u); // appended, not emptied
    EXPECT_EQ(found[0], &set.marker(0));
    // The first call added marker 0 and the second added markers 0 and 1, so index 2 is marker 1.
    EXPECT_EQ(found[2], &set.marker(1));
    EXPECT_EQ(set.find_by_name("*", nullptr), 3u); // a null output only counts
}

TEST_F(MarkerSetTest, find_by_group_matches_whole_groups_or_a_prefix_before_a_trailing_star)
{
    MarkerSource m[5];
    // The exact name stands first and last, around a longer name, another prefix and a null, so
    // both the filter and the order show.
    const char* groups[5] = {"locator_end", "locator_end_2", "locator_begin", nullptr, "locator_end"};
    for (u32 i = 0; i < 5; ++i) {
        m[i].name = "m";
        m[i].group = groups[i];
    }
    MarkerSet set("tile");
    ASSERT_TRUE(load(set, record_of<MarkerSet>(MarkerSet::DataVersion, static_cast<const MarkerSource*>(m), 5u)));
    Array<const Marker*> found(mem::tmp_mem());
    EXPECT_EQ(set.find_by_group("locator_end", &found), 2u);
    EXPECT_EQ(set.find_by_group("locator_end*", &found), 3u);
    ASSERT_EQ(found.count(), 5u); // appended, in set order
    EXPECT_EQ(found[0], &set.marker(0));
    // After both calls the array holds markers 0, 4, 0, 1, 4.
    EXPECT_EQ(found[1], &set.marker(4));
    EXPECT_EQ(found[3], &set.marker(1));
    EXPECT_EQ(set.find_by_group("locator", nullptr), 0u); // no prefix without the star
    EXPECT_EQ(set.find_by_group("*", nullptr), 4u);       // a marker without group never matches
    // A null pattern is accepted and matches nothing.
    EXPECT_EQ(set.find_by_group(nullptr, nullptr), 0u);
}

TEST_F(MarkerSetTest, variables_read_as_their_types)
{
    MarkerSet set("tile");
    ASSERT_TRUE(load(set, sample()));
    const Marker& m = set.marker(0);
    ASSERT_EQ(m.var_count(), 4u);
    EXPECT_STREQ(m.var_string(0), "Crate");
    EXPECT_EQ(m.var_int(1), -3);
    EXPECT_FLOAT_EQ(m.var_float(2), 1.5f);
    // The low 32 bits of this value are all zero, so the bool has to be tested over the full 64
    // bits.
    EXPECT_TRUE(m.var_bool(3));
    EXPECT_STREQ(m.var_name(3), "keep_scale");
    // Index 4 equals the count, one past the last variable. The call answers 0 and the assertion
    // is recorded, so the test can go on.
    EXPECT_EQ(m.var_type(4), 0u);
    EXPECT_TRUE(asserts.saw("var_i < _var.count()"));
}

TEST_F(MarkerSetTest, a_half_extent_gives_a_unit_box_transform)
{
    MarkerSet set("tile");
    ASSERT_TRUE(load(set, sample()));
    Matrix4 m;
    set.marker(0).world_xform(&m);
    // The sample sets no rotation or size for marker 0, so the source's defaults must give the
    // same upper 3x3 as this default matrix.
    const Matrix4 id;
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(m.m[r * 4 + c], id.m[r * 4 + c]) << r << c;
    // The position is the translation of a column-vector transform; the bottom row stays 0 0 0 1.
    EXPECT_FLOAT_EQ(m.get_translation().x, 1.0f);
    // Elements are indexed as row * 4 + column, so 12 starts the bottom row. A transposed matrix
    // would have the x translation of 1 here.
    EXPECT_FLOAT_EQ(m.m[12], 0.0f);
    EXPECT_FLOAT_EQ(m.m[15], 1.0f);
}

TEST_F(MarkerSetTest, dump_prints_rot_hbp_in_the_order_b_c_a)
{
    // A quarter turn about y: heading 90 degrees.
    const float h = std::sqrt(0.5f);
    // The quaternion is (0, h, 0, h) with w last. Its length is 1, as h * h is 0.5, and its angle
    // is 2 * acos(0.7071), or 90 degrees.
    MarkerSource one;
    one.name = "Turned";
    one.rotation[1] = h;
    one.rotation[3] = h;
    MarkerSet set("tile");
    ASSERT_TRUE(load(set, record_of<MarkerSet>(MarkerSet::DataVersion, static_cast<const MarkerSource*>(&one), 1u)));
    float a = 0, b = 0, c = 0;
    Quaternion::to_euler(set.marker(0).rotation, &a, &b, &c);
    char expect[128];
    // The expected line is built from the same conversion, so the test fixes the order of the
    // angles and not how they are computed.
    std::snprintf(expect, sizeof(expect), "    rot-HBP  = {%.2f, %.2f, %.2f}\n", double(Mathf::rad_to_deg(b)),
                  double(Mathf::rad_to_deg(c)), double(Mathf::rad_to_deg(a)));
    EXPECT_NE(dump_of(set).find(expect), std::string::npos) << dump_of(set);
    EXPECT_NE(dump_of(set).find("  Marker \"Turned\" [00000000]\n    group    = <none>\n"), std::string::npos);

    MarkerSet full("full");
    ASSERT_TRUE(load(full, sample()));
    const std::string d = dump_of(full);
    // Each variable prints by its type: the stored 0xFFFFFFFD comes out as -3 and the high-bit
    // bool as true.
    EXPECT_NE(d.find("    vars (4)\n      \"type\" =   \"Crate\" (string)\n      \"count\" =   -3 (int)\n"
                     "      \"scale\" =   1.500000 (float)\n      \"keep_scale\" =   true (bool)\n"),
              std::string::npos)
        << d;
}

TEST_F(MarkerSetTest, another_version_is_refused)
{
    MarkerSet set("old");
    // The record holds no markers, so the version is all there is to refuse.
    EXPECT_FALSE(load(set, record_of<MarkerSet>(5, static_cast<const MarkerSource*>(nullptr), 0u)));
    EXPECT_EQ(count('E', "version mismatch in \"old\": need 6, got 5; package must be rebuilt"), 1);
}

} // namespace
} // namespace tarnel::test
