// The base part desc: defaults, the factory's zero state, partial nodes, reloads through an
// extending desc, cut texts, paths answered by the base, and the exact text form.
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_PartDesc.h"
#include "g_PartTestSupport.h"
#include "support/PartBaseText.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::test {
namespace {

using Desc = game::BehaviourPart::Desc;

class PartDesc : public PartTest {};

// Compares exactly, without a tolerance, since the tests expect plain assigned or parsed values
// and no computed ones.
void expect_vector(const Vector3& v, f32 x, f32 y, f32 z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST_F(PartDesc, reset_gives_empty_texts_zero_offset_and_rotation_and_unit_scale)
{
    game::PartDesc d;
    // Puts something other than the default into a name, a locator and an offset, so the checks
    // fail if set_defaults skips one of them.
    d.spawn_event = ShortName("boom");
    d.attach.locator.assign("hand");
    d.local_xform.offset.x = 4.0f;
    d.set_defaults();
    EXPECT_STREQ(d.spawn_event.c_str(), "");
    EXPECT_STREQ(d.attach.target.c_str(), "");
    EXPECT_STREQ(d.attach.locator.c_str(), "");
    expect_vector(d.local_xform.offset, 0, 0, 0);
    expect_vector(d.local_xform.rotation, 0, 0, 0);
    expect_vector(d.local_xform.scale, 1, 1, 1);
}

TEST_F(PartDesc, the_factory_makes_a_zero_filled_desc)
{
    game::PartDesc::register_types();
    // The nested blocks are registered as types too, under their bare block names, so
    // register_types must have run before any of the three lookups.
    for (const char* name : {"game.EntityPart.Base.Desc", "local_xform", "scale"})
        EXPECT_NE(da::Serializable<>::find_factory(name), nullptr) << name;
    da::DataObject* made = da::Serializable<>::find_factory("game.EntityPart.Base.Desc")();
    ASSERT_NE(made, nullptr);
    // Zero here against the 1 that set_defaults gives shows that the factory does not apply the
    // defaults; whoever uses it must do that before relying on the scale.
    EXPECT_EQ(made->get_float("local_xform.scale.x"), 0.0f);
    EXPECT_EQ(made->get_float("local_xform.scale.z"), 0.0f);
    auto* d = static_cast<game::PartDesc*>(made->instance());
    // The desc is destroyed by hand and its memory then returned through the aligned operator
    // delete, with the alignment of PartDesc. The pointer was taken from made beforehand, and made
    // must not be used after this.
    d->~PartDesc();
    ::operator delete(d, std::align_val_t(alignof(game::PartDesc)));
}

TEST_F(PartDesc, a_node_with_only_scale_y_keeps_every_other_default)
{
    game::PartDesc d;
    d.set_defaults();
    const da::Node* node = parse("part_Base\n{\n local_xform\n {\n  scale\n  {\n   y:n = 2\n  }\n }\n}\n", "part_Base");
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(d.read_from_node(node));
    expect_vector(d.local_xform.offset, 0, 0, 0);
    expect_vector(d.local_xform.rotation, 0, 0, 0);
    // Only y comes from the node; x and z keep the 1 from set_defaults, giving 1, 2, 1.
    expect_vector(d.local_xform.scale, 1, 2, 1);
}

TEST_F(PartDesc, reloading_from_a_node_without_attach_empties_it)
{
    game::BehaviourPartClass cls;
    const da::Node* full = parse("part_Behaviour\n{\n class_id:s = \"Mine\"\n attach\n {\n  target:s = \"body\"\n"
                                 "  locator:s = \"hand\"\n }\n}\n",
                                 "part_Behaviour");
    // add_desc answers the index of the new desc. The first one is 0, which the later desc and
    // reload_desc calls use.
    ASSERT_EQ(cls.add_desc(full), 0);
    EXPECT_STREQ(cls.desc(0)->attach.target.c_str(), "body");
    EXPECT_STREQ(cls.desc(0)->attach.locator.c_str(), "hand");
    EXPECT_STREQ(cls.desc(0)->class_id.c_str(), "Mine");
    // Reloads the same index from a block that has only class_id. The old "body" and "hand" must
    // not survive, so a missing block means defaults, not the previous values.
    ASSERT_TRUE(cls.reload_desc(0, parse("part_Behaviour\n{\n class_id:s = \"Mine\"\n}\n", "part_Behaviour")));
    EXPECT_STREQ(cls.desc(0)->attach.target.c_str(), "");
    EXPECT_STREQ(cls.desc(0)->attach.locator.c_str(), "");
    expect_vector(cls.desc(0)->local_xform.scale, 1, 1, 1);
}

TEST_F(PartDesc, cuts_names_to_27_and_the_locator_to_59_characters)
{
    game::PartDesc d;
    d.set_defaults();
    // Both texts are longer than their fields: 30 characters against 27, and 70 against 59.
    const std::string event(30, 'e'), locator(70, 'l');
    ASSERT_TRUE(d.read_from_node(parse("part_Base\n{\n spawn_event:s = \"" + event +
                                           "\"\n attach\n {\n  locator:s = \"" + locator + "\"\n }\n}\n",
                                       "part_Base")));
    EXPECT_EQ(std::string(d.spawn_event.c_str()), std::string(27, 'e'));
    // The id is the hash of all 30 characters, so it differs from a hash taken of the 27 that
    // c_str shows.
    EXPECT_EQ(d.spawn_event.id(), core::hash_string(event.c_str()));
    EXPECT_EQ(std::string(d.attach.locator.c_str()), std::string(59, 'l'));
}

TEST_F(PartDesc, an_extending_desc_answers_base_paths_through_the_base)
{
    Desc d;
    d.set_defaults();
    // This data object belongs to the extending type, yet it also resolves paths such as
    // local_xform.scale.y that the base declares.
    da::DataObject* o = d.data_object();
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->has("local_xform.scale.y"));
    EXPECT_TRUE(o->set_float("local_xform.scale.y", 3.0f));
    // Reset takes the 3 back to the default 1, not to the zero of a factory-made desc.
    EXPECT_TRUE(o->reset("local_xform.scale.y"));
    EXPECT_EQ(d.local_xform.scale.y, 1.0f);
    EXPECT_TRUE(o->set_name32("class_id", "Drone"));
    EXPECT_STREQ(d.class_id.c_str(), "Drone");
    // The two data objects of one address are kept apart by type.
    EXPECT_NE(da::TypeOf<game::PartDesc>::data_object(&d), o);
}

TEST_F(PartDesc, writes_the_defaults_as_its_text_block)
{
    game::PartDesc d;
    d.set_defaults();
    io::MemOutputStream out;
    da::TypeOf<game::PartDesc>::get().write_text(&d, &out);
    // The length is passed explicitly, so the text does not depend on a terminator in the stream's
    // buffer.
    const std::string text(reinterpret_cast<const char*>(out.data()), out.size());
    // An exact match, whitespace and field order included: changing a default or adding a base
    // field means updating kPartBaseDefaultsText as well.
    EXPECT_EQ(text, std::string("part_Base\n{\n") + kPartBaseDefaultsText + "}\n");
}

} // namespace
} // namespace tarnel::test
