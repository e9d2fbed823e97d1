// The light parts' descriptions: defaults, base members first, the nested "shimmering", the
// death list cut at four, and the exact text of each.
#include "Engine/Game/parts/g_EntityPart_Decal.h"
#include "Engine/Game/parts/g_EntityPart_OmniLight.h"
#include "Engine/Game/parts/g_EntityPart_VanishFXDesc.h"
#include "Engine/Game/g_PartTestSupport.h"
#include "support/PartBaseText.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::test {
namespace {

class LightPartDesc : public PartTest {};

// The text comes from the type's registered description alone, so one helper serves the three
// descs. The stream's bytes are copied by size, without relying on a terminating zero.
template <class D>
std::string light_desc_text(const D& d)
{
    io::MemOutputStream out;
    da::TypeOf<D>::get().write_text(&d, &out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

TEST_F(LightPartDesc, defaults_of_the_three_descriptions)
{
    drp::OmniLightDesc omni;
    // Values are checked after set_defaults, not after construction, as the defaults are something
    // a caller has to ask for before reading a node.
    omni.set_defaults();
    EXPECT_EQ(omni.radius, 10.0f);
    EXPECT_EQ(omni.color, 0xFFFFFFFFu);
    EXPECT_EQ(omni.intensity, 1.0f);
    EXPECT_FALSE(omni.shimmering.is_enabled);
    EXPECT_EQ(omni.shimmering.radius_period, 0.0f);
    EXPECT_EQ(omni.local_xform.scale.x, 1.0f); // the base's defaults too
    drp::DecalDesc decal;
    decal.set_defaults();
    EXPECT_EQ(decal.width, 2.0f);
    EXPECT_EQ(decal.height, 2.0f);
    EXPECT_EQ(decal.thickness, 1.0f);
    EXPECT_EQ(decal.offset, 0.0f);
    EXPECT_TRUE(decal.image.is_empty());
    // Alpha is the top byte: 0x80 is 128 of 255, about half, over white. The written text puts
    // alpha last, so the same value appears there as #FFFFFF80.
    EXPECT_EQ(decal.fill_color, 0x80FFFFFFu);
    EXPECT_EQ(decal.contour_color, 0x80FFFFFFu);
    EXPECT_FALSE(decal.is_subtractive);
    drp::VanishFXDesc vanish;
    vanish.set_defaults();
    // The two arrays are matched by position, so a member added to one needs its value at the same
    // place in the other.
    const f32 floats[5] = {vanish.duration, vanish.texture_size, vanish.vert_offset, vanish.normal_offset,
                           vanish.min_y};
    const f32 want[5] = {0.5f, 2.0f, 5.0f, 1.5f, 0.0f};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(floats[i], want[i]) << i;
    EXPECT_EQ(vanish.death.count(), 0u);
    EXPECT_EQ(vanish.push.offset, 0.0f);
    EXPECT_EQ(vanish.push.duration, 0.0f);
}

TEST_F(LightPartDesc, nodes_fill_base_and_own_members_the_nested_shimmering_and_at_most_four_deaths)
{
    drp::OmniLightDesc omni;
    omni.set_defaults();
    // The node mixes a base member (spawn_event), an own one (radius) and a nested block. Members
    // it does not name keep what set_defaults gave them, so the defaults must be set first.
    ASSERT_TRUE(omni.read_from_node(parse("part\n{\n spawn_event:s = \"lit\"\n radius:n = 4\n"
                                          " shimmering\n {\n  is_enabled:b = true\n  intensity_period:n = 0.3\n }\n}\n",
                                          "part")));
    EXPECT_STREQ(omni.spawn_event.c_str(), "lit");
    EXPECT_EQ(omni.radius, 4.0f);
    EXPECT_TRUE(omni.shimmering.is_enabled);
    EXPECT_FLOAT_EQ(omni.shimmering.intensity_period, 0.3f);

    drp::VanishFXDesc vanish;
    vanish.set_defaults();
    // Repeating the death block adds one list entry per block, in the order of the text. Five are
    // written, one more than the list takes.
    std::string text = "part\n{\n duration:n = 2\n";
    for (const char* m : {"a", "b", "c", "d", "e"})
        text += std::string(" death\n {\n  motion:s = \"") + m + "\"\n }\n";
    // push follows the surplus death on purpose: reading has to carry on with the rest of the node
    // once the list is full.
    text += " push\n {\n  offset:n = 3\n }\n}\n";
    ASSERT_TRUE(vanish.read_from_node(parse(text, "part")));
    ASSERT_EQ(vanish.death.count(), 4u);
    // The last entry is "d", so the first four blocks are kept and "e" is dropped. Keeping the
    // latest four would put "e" here.
    EXPECT_STREQ(vanish.death[3].motion.c_str(), "d");
    EXPECT_EQ(vanish.push.offset, 3.0f);
    // The push block gives only an offset; its duration stays at the default, so a nested block
    // may be partly filled as well.
    EXPECT_EQ(vanish.push.duration, 0.0f);
    // A reload rebuilds the list from its node.
    vanish.set_defaults();
    // The same object is used again with four deaths from the first read. If they were still
    // there, the list would be full and the count would stay at 4 instead of 1.
    ASSERT_TRUE(vanish.read_from_node(parse("part\n{\n death\n {\n  motion:s = \"z\"\n }\n}\n", "part")));
    EXPECT_EQ(vanish.death.count(), 1u);
}

TEST_F(LightPartDesc, texts_of_the_defaults)
{
    drp::OmniLightDesc omni;
    omni.set_defaults();
    drp::DecalDesc decal;
    decal.set_defaults();
    drp::VanishFXDesc vanish;
    vanish.set_defaults();
    // The default list is empty, so one entry is added to bring the layout of a death block into
    // the text. The count has to be raised before entry 0 can be assigned.
    vanish.death.set_count(1);
    vanish.death[0].motion = ShortName("fall");
    const std::string base = kPartBaseDefaultsText;
    // Members are written even when they hold their defaults, the base's before the own ones. The
    // nested block comes after a blank line and is indented by four more spaces.
    EXPECT_EQ(light_desc_text(omni), "drp_EntityPart_OmniLight\n{\n" + base +
                                         "    radius:n = 10\n"
                                         "    color:c = #FFFFFFFF\n"
                                         "    intensity:n = 1\n"
                                         "\n"
                                         "    shimmering\n"
                                         "    {\n"
                                         "        is_enabled:b = false\n"
                                         "        radius_deviation:n = 0\n"
                                         "        radius_period:n = 0\n"
                                         "        intensity_deviation:n = 0\n"
                                         "        intensity_period:n = 0\n"
                                         "    }\n"
                                         "}\n");
    // The empty image name is written as a pair of quotes rather than left out, so the text lists
    // the member regardless.
    EXPECT_EQ(light_desc_text(decal), "drp_EntityPart_Decal\n{\n" + base +
                                          "    width:n = 2\n"
                                          "    height:n = 2\n"
                                          "    thickness:n = 1\n"
                                          "    offset:n = 0\n"
                                          "    image:s = \"\"\n"
                                          "    fill_color:c = #FFFFFF80\n"
                                          "    contour_color:c = #FFFFFF80\n"
                                          "    is_subtractive:b = false\n"
                                          "}\n");
    // This desc has no base text: its own members start right after the brace. The list entry is
    // written as a plain death block, the same form the reader takes, with a blank line before it
    // and before push.
    EXPECT_EQ(light_desc_text(vanish), "drp_EntityPart_VanishFX\n"
                                       "{\n"
                                       "    duration:n = 0.5\n"
                                       "    texture_size:n = 2\n"
                                       "    vert_offset:n = 5\n"
                                       "    normal_offset:n = 1.5\n"
                                       "    min_y:n = 0\n"
                                       "\n"
                                       "    death\n"
                                       "    {\n"
                                       "        motion:s = \"fall\"\n"
                                       "    }\n"
                                       "\n"
                                       "    push\n"
                                       "    {\n"
                                       "        offset:n = 0\n"
                                       "        duration:n = 0\n"
                                       "    }\n"
                                       "}\n");
}

} // namespace
} // namespace tarnel::test
