// The collision description: defaults, reading, the text writer and the registration.
#include "Engine/Physics20/phys_TestSupport.h"
#include "support/TempDir.h"

#include "Core/da/da_Reflect.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Physics20/phys_CollisionDesc.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Starts a physics world from config() and gives each test a description holding its defaults. The
// fixture shares its name with the class under test, which is why that class is written with its
// namespace.
class CollisionDesc : public PhysFixture {
protected:
    void SetUp() override
    {
        PhysFixture::SetUp();
        // The call to config() is virtual and is made here rather than in a constructor, where an
        // override in a derived fixture would not be reached.
        start(config());
        desc.set_defaults();
    }
    virtual std::string config() const
    {
        // The order of the groups sets their bits: a is 0x1, b is 0x2 and c is 0x4.
        return "PhysWorld { collision-group-list { group { name = \"a\" } group { name = \"b\" } "
               "group { name = \"c\" } } surface { name = \"ice\" } }";
    }

    // Wraps the body in the class block and loads it into the same desc each time, so a second
    // read in one test also shows what is reset.
    bool read(const std::string& body)
    {
        const std::string text = "CollisionDesc\n{\n" + body + "\n}\n";
        io::MemInputStream in(text.data(), u32(text.size()));
        return desc.load_from_stream(&in);
    }
    std::string written() const
    {
        const test::TempDir temp("tarnel-collision-desc");
        const std::string path = temp / "desc.tc";
        EXPECT_TRUE(desc.save_as_text(path.c_str()));
        // Binary mode keeps line ends as they were written, which the byte-for-byte comparison
        // needs.
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    phys::CollisionDesc desc;
};

TEST_F(CollisionDesc, defaults_leave_the_default_shape_in_every_slot_of_an_empty_list)
{
    EXPECT_EQ(desc.shape.count(), 0u);
    EXPECT_EQ(desc.group.mask(), 0u);
    EXPECT_EQ(desc.mask.mask(), 0xFFFFFFFFu);
    EXPECT_STREQ(desc.surface.name(), "default");
    // Growing the empty list exposes its four slots, and each must already hold the default shape.
    desc.shape.set_count(4);
    for (const phys::CollisionShapeDesc& s : desc.shape) {
        EXPECT_STREQ(s.type.name(), "Sphere");
        EXPECT_EQ(s.extent.x, 0.5f);
        EXPECT_EQ(s.extent.z, 0.5f);
        EXPECT_EQ(s.offset.y, 0.0f);
        EXPECT_EQ(s.rotation.x, 0.0f);
        EXPECT_STREQ(s.rc_name.c_str(), "");
    }
}

TEST_F(CollisionDesc, writes_a_box_description_byte_for_byte)
{
    // Clears the default full mask, which would otherwise be written as "*".
    desc.mask.set_from_string("");
    desc.shape.set_count(1);
    desc.shape[0].type.set_by_name("Box");
    // Only x and z change, so y shows the default 0.5 in the text.
    desc.shape[0].extent.x = 1.0f;
    desc.shape[0].extent.z = 2.0f;
    const char* expected = "CollisionDesc\n{\n"
                           "    group:s = \"\"\n"
                           "    mask:s = \"\"\n"
                           "    surface:s = default\n"
                           "\n"
                           "    shape\n    {\n"
                           "        type:s = Box\n"
                           "        rc_name:s = \"\"\n"
                           "\n"
                           "        extent\n        {\n"
                           "            x:n = 1\n            y:n = 0.5\n            z:n = 2\n"
                           "        }\n"
                           "\n"
                           "        offset\n        {\n"
                           "            x:n = 0\n            y:n = 0\n            z:n = 0\n"
                           "        }\n"
                           "\n"
                           "        rotation\n        {\n"
                           "            x:n = 0\n            y:n = 0\n            z:n = 0\n"
                           "        }\n"
                           "    }\n"
                           "}\n";
    EXPECT_EQ(written(), expected);
}

TEST_F(CollisionDesc, reads_at_most_four_shapes_each_from_its_defaults)
{
    // The fifth shape is dropped without failing the read. Type names match in any case, and an
    // empty block gives the default Sphere.
    ASSERT_TRUE(read("shape { type:s = box } shape { type:s = CAPSULEY } shape {} shape {} shape { type:s = Box }"));
    EXPECT_EQ(desc.shape.count(), 4u);
    EXPECT_STREQ(desc.shape[0].type.name(), "Box");
    EXPECT_STREQ(desc.shape[1].type.name(), "CapsuleY");
    EXPECT_STREQ(desc.shape[2].type.name(), "Sphere");

    // Leaves values in slot 0 that the next read must replace with defaults, as its text names
    // neither field.
    desc.shape[0].extent.y = 9.0f;
    desc.shape[0].rc_name = ShortName("old");
    ASSERT_TRUE(read("shape { type:s = Box }"));
    ASSERT_EQ(desc.shape.count(), 1u);
    EXPECT_EQ(desc.shape[0].extent.y, 0.5f);
    EXPECT_STREQ(desc.shape[0].rc_name.c_str(), "");

    // A body without shapes empties the list left by the previous read.
    ASSERT_TRUE(read("surface:s = ICE"));
    EXPECT_EQ(desc.shape.count(), 0u);
    EXPECT_STREQ(desc.surface.name(), "ice");
    // The surface is written as registered, not as read, and the closing brace follows with no
    // shape block between.
    EXPECT_NE(written().find("    surface:s = ice\n\n}\n"), std::string::npos);
}

TEST_F(CollisionDesc, enum_items_match_in_any_case_and_write_as_registered)
{
    for (const char* word : {"sphere", "Sphere", "SPHERE"}) {
        ASSERT_TRUE(read(std::string("shape { type:s = Box } shape { type:s = ") + word + " }"));
        EXPECT_EQ(desc.shape[1].type.value(), 1u) << word;
    }
    // The last read used SPHERE, so the registered spelling cannot have come from the input.
    EXPECT_NE(written().find("type:s = Sphere\n"), std::string::npos);
}

TEST_F(CollisionDesc, group_texts_skip_blanks_after_a_separator_only)
{
    struct Case {
        const char* text;
        u32 mask;
    };
    // Comma, semicolon and bar all separate names. In "a ,b" the blank stays part of the first
    // name, which then matches no group, leaving b alone. A star means all bits only when it is
    // the whole text: in "a,*" it adds nothing. The unknown name d gives 0 and the read still
    // succeeds.
    const Case cases[] = {
        {"a, b", 0x3}, {"a ,b", 0x2}, {"a;c|b", 0x7}, {"*", 0xFFFFFFFFu}, {"a,*", 0x1}, {"  c", 0x4}, {"d", 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(read(std::string("group:s = \"") + c.text + "\""));
        EXPECT_EQ(desc.group.mask(), c.mask) << c.text;
    }
}

TEST_F(CollisionDesc, registers_its_name_once)
{
    const u32 before = da::SerializableRegistry::factory_count();
    phys::CollisionDesc::register_type();
    phys::CollisionDesc::register_type();
    // The count stays the same even after the first call, so the type was already registered when
    // before was taken.
    EXPECT_EQ(da::SerializableRegistry::factory_count(), before);
    EXPECT_NE(da::SerializableRegistry::find_factory("phys.CollisionDesc"), nullptr);
    // The nested blocks are found under their own names too.
    EXPECT_NE(da::SerializableRegistry::find_factory("shape"), nullptr);
    EXPECT_NE(da::SerializableRegistry::find_factory("extent"), nullptr);
}

// Fault mended: a full mask used to write the name of every group, cut at 256 bytes, so that it
// read back without the groups past the cut.
class CollisionDescManyGroups : public CollisionDesc {
protected:
    std::string config() const override
    {
        // Makes 32 groups, one for each bit of the mask. Each name has 19 characters, so a full
        // list with separators would take 32 * 19 + 31 = 639 characters.
        std::string text = "PhysWorld { collision-group-list {";
        for (int i = 0; i < 32; ++i)
            text += " group { name = \"collision-group-" + std::to_string(100 + i) + "\" }";
        return text + " } }";
    }
};

TEST_F(CollisionDescManyGroups, a_full_mask_writes_and_reads_back_as_star)
{
    const std::string text = written();
    EXPECT_NE(text.find("    mask:s = \"*\"\n"), std::string::npos);
    // Zeroes the mask so that the full value checked below cannot be left over from before the
    // read.
    desc.mask.set_from_string("");
    // Takes the text between the first and the last brace, because read() adds the class name and
    // the outer braces itself.
    ASSERT_TRUE(read(text.substr(text.find('{') + 1, text.rfind('}') - text.find('{') - 1)));
    EXPECT_EQ(desc.mask.mask(), 0xFFFFFFFFu);
    // All named groups but not every bit: the names, and they read back whole.
    desc.group.set_from_string("collision-group-100,collision-group-101");
    // A partial mask is written as names joined by a comma without a blank.
    EXPECT_NE(written().find("group:s = \"collision-group-100,collision-group-101\""), std::string::npos);
}

} // namespace
