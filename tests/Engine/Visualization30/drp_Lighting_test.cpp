// Lighting configuration: the default file, the two "direction" records, factory records, resets
// that agree with the defaults, partial blocks, and texts, numbers, overrides and data objects
// that used to go wrong.
#include "Engine/Visualization30/drp_Lighting.h"
#include "v3_TestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace tarnel::test {
namespace {

using drp::Lighting;

// The default record as save_as_text writes it.
const char* const kDefaultFile = "drp_Lighting\n"
                                 "{\n"
                                 "    color_lut:s = \"drp'lut32-neuntral\"\n"
                                 "\n"
                                 "    fog\n"
                                 "    {\n"
                                 "        x_near:n = 10\n"
                                 "        x_far:n = 50\n"
                                 "        y_near:n = 10\n"
                                 "        y_bottom:n = -30\n"
                                 "        y_top:n = 50\n"
                                 "\n"
                                 "        near_plane\n"
                                 "        {\n"
                                 "            distance:n = 10\n"
                                 "            color:c = #FFFFFFFF\n"
                                 "        }\n"
                                 "\n"
                                 "        far_plane\n"
                                 "        {\n"
                                 "            distance:n = 30\n"
                                 "            color:c = #000000FF\n"
                                 "        }\n"
                                 "    }\n"
                                 "\n"
                                 "    ambient\n"
                                 "    {\n"
                                 "        intensity:n = 0.15\n"
                                 "        color:c = #FFFFFFFF\n"
                                 "        irradiance:s = \"drp'def-irradiance\"\n"
                                 "    }\n"
                                 "\n"
                                 "    primary_light\n"
                                 "    {\n"
                                 "        intensity:n = 1\n"
                                 "        color:c = #FFFFFFFF\n"
                                 "\n"
                                 "        direction\n"
                                 "        {\n"
                                 "            x:n = 0\n"
                                 "            y:n = -1\n"
                                 "            z:n = 0\n"
                                 "        }\n"
                                 "    }\n"
                                 "\n"
                                 "    secondary_light\n"
                                 "    {\n"
                                 "        intensity:n = 0\n"
                                 "        color:c = #FFFFFFFF\n"
                                 "\n"
                                 "        direction\n"
                                 "        {\n"
                                 "            x:n = 0\n"
                                 "            y:n = 0\n"
                                 "            z:n = 1\n"
                                 "        }\n"
                                 "    }\n"
                                 "\n"
                                 "    shadow\n"
                                 "    {\n"
                                 "        caster_offset:n = 0\n"
                                 "        opacity:n = 1\n"
                                 "        range:n = 50\n"
                                 "        variance_threshold:n = 0.0005\n"
                                 "        bleeding_threshold:n = 0.1\n"
                                 "        warp_k_negative:n = 20\n"
                                 "        warp_k_positive:n = 20\n"
                                 "\n"
                                 "        caster_direction\n"
                                 "        {\n"
                                 "            x:n = 0\n"
                                 "            y:n = 0\n"
                                 "            z:n = 1\n"
                                 "        }\n"
                                 "    }\n"
                                 "\n"
                                 "    ssao\n"
                                 "    {\n"
                                 "        radius_near:n = 0.025\n"
                                 "        radius_far:n = 0.0011\n"
                                 "        depth_diff_min:n = 0.001\n"
                                 "        depth_diff_max:n = 5\n"
                                 "        normal_cos_min:n = 0\n"
                                 "        normal_cos_max:n = 0.5\n"
                                 "        color:c = #000000FF\n"
                                 "    }\n"
                                 "\n"
                                 "    chroma_offset\n"
                                 "    {\n"
                                 "        red:n = 0\n"
                                 "        green:n = 0\n"
                                 "        blue:n = 0\n"
                                 "    }\n"
                                 "\n"
                                 "    tonemap\n"
                                 "    {\n"
                                 "        shoulder_strength:n = 0.22\n"
                                 "        linear_strength:n = 0.3\n"
                                 "        linear_angle:n = 0.1\n"
                                 "        toe_strength:n = 0.2\n"
                                 "        toe_numerator:n = 0.01\n"
                                 "        toe_denominator:n = 0.3\n"
                                 "        linear_white_point:n = 11.2\n"
                                 "    }\n"
                                 "}\n";

// Gives a record on the heap, owned by the caller. set_defaults is needed because a newly made
// record is all zero, which is not the default lighting.
std::unique_ptr<Lighting> defaults()
{
    auto l = std::make_unique<Lighting>();
    l->set_defaults();
    return l;
}

// Compares the whole object, so cached name ids, unused bytes of text buffers and any padding
// count too, and 0.0 differs from -0.0. This is stricter than comparing members, and it works only
// while the record keeps its data inline: a pointer member would make equal records differ.
bool same_bytes(const Lighting& a, const Lighting& b)
{
    return std::memcmp(&a, &b, sizeof(Lighting)) == 0;
}

// Every member path of a type, nested records before their members.
void each_path(const da::Type& type, const std::string& prefix, const std::function<void(const std::string&)>& f)
{
    // The parent's path and a dot become the prefix of the next level, so "fog" is followed by
    // "fog.x_near" and later by "fog.near_plane" and "fog.near_plane.distance".
    for (u32 i = 0; i < type.member_count(); ++i) {
        const da::Member* m = type.member(i);
        const std::string path = prefix + m->name();
        f(path);
        if (m->_kind == da::kindStruct)
            each_path(m->_accessor->type(), path + ".", f);
    }
}

class LightingTest : public V3Test {
protected:
    // The fixture is built anew for each test, so files written by one test do not meet those of
    // another.
    TempDir dir;
};

TEST_F(LightingTest, the_default_record_saves_as_the_default_file)
{
    auto l = defaults();
    const std::string path = dir / "lighting.tc";
    ASSERT_TRUE(l->save_as_text(path.c_str()));
    const std::string text = read_bytes(path);
    // The whole text is compared, which fixes the member order, the blank lines and the number
    // format as well as the values. A new or renamed member therefore needs a change to
    // kDefaultFile, and an added line also changes the count below.
    EXPECT_EQ(text, kDefaultFile);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 105);

    // Deliberately left without set_defaults: a member the file did not carry would stay zero and
    // fail the byte comparison.
    auto back = std::make_unique<Lighting>();
    ASSERT_TRUE(back->load_from_file(path.c_str()));
    EXPECT_TRUE(same_bytes(*back, *l));
    EXPECT_STREQ(back->color_lut.c_str(), "drp'lut32-neuntral");
    // The file holds only the text of the name, so loading has to work the id out again.
    EXPECT_EQ(back->color_lut.id(), ShortName("drp'lut32-neuntral").id());
}

TEST_F(LightingTest, the_two_direction_records_keep_their_own_defaults)
{
    auto l = defaults();
    EXPECT_EQ(l->primary_light.direction.y, -1.0f);
    EXPECT_EQ(l->primary_light.direction.z, 0.0f);
    EXPECT_EQ(l->secondary_light.direction.y, 0.0f);
    EXPECT_EQ(l->secondary_light.direction.z, 1.0f);
    EXPECT_EQ(l->shadow.caster_direction.z, 1.0f);
    da::DataObject* o = l->data_object();
    // Both are moved away from their defaults first, so that the resets have something to restore.
    o->set_float("primary_light.direction.y", 5.0f);
    o->set_float("secondary_light.direction.z", 5.0f);
    // Resetting the path of a nested record restores the members inside it. The y of -1 here and
    // the z of 1 below show that each light uses the defaults of its own direction type, although
    // both types share one name.
    EXPECT_TRUE(o->reset("primary_light.direction"));
    EXPECT_TRUE(o->reset("secondary_light.direction"));
    EXPECT_EQ(l->primary_light.direction.y, -1.0f);
    EXPECT_EQ(l->secondary_light.direction.z, 1.0f);

    // This local name hides the fixture's temporary directory for the rest of the test.
    const da::Member* dir = da::TypeOf<Lighting::PrimaryLight>::get().find_member(da::kindStruct, "direction");
    ASSERT_NE(dir, nullptr);
    EXPECT_STREQ(dir->_semantics, "vector3f");
    // The factory table keeps the primary light's "direction".
    EXPECT_EQ(da::Serializable<>::find_factory("direction"), &da::TypeOf<Lighting::PrimaryLight::Direction>::create);
}

TEST_F(LightingTest, a_factory_record_is_all_zero)
{
    EXPECT_EQ(da::Serializable<>::find_factory("drp_Lighting"), &da::TypeOf<Lighting>::create);
    // Made through the factory by name, as opposed to defaults(): no default values are filled in,
    // and even the irradiance name has id 0.
    FactoryMade<Lighting> made("drp_Lighting");
    ASSERT_NE(made.record, nullptr);
    const Lighting zero{};
    EXPECT_TRUE(same_bytes(*made.record, zero));
    EXPECT_EQ(made.record->ambient.irradiance.id(), 0u);

    const u32 count = da::Serializable<>::factory_count();
    // Registering again must be harmless, so the number of factories stays as it was.
    Lighting::ensure_registered();
    EXPECT_EQ(da::Serializable<>::factory_count(), count);
}

TEST_F(LightingTest, resetting_any_member_after_set_defaults_changes_nothing)
{
    auto l = defaults();
    // A copy by value, taken before any reset, since the data object below writes into *l itself.
    const Lighting expected = *l;
    da::DataObject* o = l->data_object();
    u32 paths = 0;
    // The defaults can be reached in two ways, through set_defaults and through the reset of a
    // single member. Comparing after each path names the first one where the two disagree.
    each_path(da::TypeOf<Lighting>::get(), "", [&](const std::string& path) {
        EXPECT_TRUE(o->reset(path.c_str())) << path;
        EXPECT_TRUE(same_bytes(*l, expected)) << path;
        ++paths;
    });
    // Nested records count as well as their members. Fog alone gives 12: itself, five numbers, and
    // two planes with three paths each. Adding a member changes this total.
    EXPECT_EQ(paths, 63u);
    o->reset_all();
    EXPECT_TRUE(same_bytes(*l, expected));
}

TEST_F(LightingTest, a_partial_block_changes_only_what_it_names)
{
    auto l = defaults();
    // Loading writes over the record as it stands, without clearing it first, so members the text
    // leaves out keep their values.
    ASSERT_TRUE(load_text(*l, "drp_Lighting\n{\n    ambient\n    {\n        intensity:n = 0.5\n    }\n}\n"));
    auto expected = defaults();
    expected->ambient.intensity = 0.5f;
    EXPECT_TRUE(same_bytes(*l, *expected));

    // A nested record saved alone is no lighting file.
    const std::string fog = dir / "fog.tc";
    // Saved by itself, the fog block is written under its own name as the root, which is why the
    // load below finds no "drp_Lighting".
    ASSERT_TRUE(l->fog.save_as_text(fog.c_str()));
    forget();
    EXPECT_FALSE(l->load_from_file(fog.c_str()));
    EXPECT_TRUE(logged('W', "there's no root-node named \"drp_Lighting\""));
    // The refused load must leave the record as it was, including the intensity of 0.5 from the
    // partial block.
    EXPECT_TRUE(same_bytes(*l, *expected));
}

TEST_F(LightingTest, names_with_quotes_large_numbers_and_plain_overrides_round_trip)
{
    auto l = defaults();
    // The quote inside the name has to be escaped when written, or the string would end early on
    // reading.
    l->color_lut = "lut\"x";
    // Large values are expected as plain digits, 1000000 and not 1e+06.
    l->fog.x_far = 1000000.0f;
    l->fog.y_bottom = -100000.0f;
    // Too large for a 32-bit integer; its text is not checked, but the byte comparison after
    // loading requires the very same float.
    l->fog.y_top = 1.0e13f;
    const std::string text = text_of(*l);
    EXPECT_NE(text.find("    color_lut:s = \"lut\\\"x\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("        x_far:n = 1000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("        y_bottom:n = -100000\n"), std::string::npos) << text;
    auto back = std::make_unique<Lighting>();
    ASSERT_TRUE(load_text(*back, text)) << text;
    EXPECT_TRUE(same_bytes(*back, *l));

    // A plain number is a value of its own.
    da::DataObject* o = l->data_object();
    // The override takes effect at once and its text is kept, so get_override returns "7" while
    // the member holds 7.
    EXPECT_TRUE(o->set_override("fog.x_near", "7"));
    EXPECT_EQ(l->fog.x_near, 7.0f);
    EXPECT_STREQ(o->get_override("fog.x_near"), "7");
    // While a member has an override, setting it directly is refused.
    EXPECT_FALSE(o->set_float("fog.x_near", 1.0f));
    // An expression is evaluated before it is stored: 4 + 8 gives 12, which replaces the 1000000
    // set above.
    EXPECT_TRUE(o->set_override("fog.x_far", "$(eval 4+8)"));
    EXPECT_EQ(l->fog.x_far, 12.0f);
}

// A record holding a lighting record at its own address, as the game's parameter entries do
// (without a serializable base of its own, which would move the member off its address).
struct LightingEntry {
    TARNEL_REFLECT(LightingEntry, "lighting", nullptr)
    {
        // Nests the lighting under "param", so the entry reaches its members by paths such as
        // "param.fog.y_near".
        t.add_struct(&LightingEntry::param, "param");
        t.add("ui_name", &LightingEntry::ui_name, "");
    }
    // Has to stay the first member, since only that puts it at the address of the entry.
    Lighting param;
    CharBuffer<64> ui_name;
};

TEST_F(LightingTest, a_record_and_the_lighting_at_its_address_have_their_own_data_objects)
{
    auto entry = std::make_unique<LightingEntry>();
    da::TypeOf<LightingEntry>::get().set_defaults(entry.get());
    // Checks the premise of the test: with different addresses, the two data objects would be
    // distinct for a trivial reason.
    ASSERT_EQ(static_cast<void*>(entry.get()), static_cast<void*>(&entry->param));
    // The address is the same for both records, so the type has to take part in finding the data
    // object. With the address alone, the second request would return the object of the first.
    da::DataObject* outer = da::TypeOf<LightingEntry>::data_object(entry.get());
    da::DataObject* inner = entry->param.data_object();
    ASSERT_NE(outer, inner);
    EXPECT_EQ(&outer->type(), &da::TypeOf<LightingEntry>::get());
    EXPECT_EQ(&inner->type(), &da::TypeOf<Lighting>::get());
    // Asking again gives the same object, not a new one.
    EXPECT_EQ(entry->param.data_object(), inner);
    // Each object writes to the same memory by its own paths, so both changes show up in the one
    // lighting record.
    EXPECT_TRUE(inner->set_float("fog.x_near", 3.0f));
    EXPECT_TRUE(outer->set_float("param.fog.y_near", 4.0f));
    EXPECT_EQ(entry->param.fog.x_near, 3.0f);
    EXPECT_EQ(entry->param.fog.y_near, 4.0f);
    // Overrides belong to the data object they were set on. The outer object does not report this
    // one, and it can still set the same member below, where the inner object would refuse.
    EXPECT_TRUE(inner->set_override("ambient.intensity", "2"));
    EXPECT_FALSE(outer->has_override("ambient.intensity"));
    EXPECT_TRUE(outer->set_float("param.ambient.intensity", 1.0f));
    // Released by address and type, because the address alone does not tell the entry's object
    // from the lighting's.
    EXPECT_TRUE(da::DataObject::release_instance(entry.get(), &da::TypeOf<LightingEntry>::get()));
}

} // namespace
} // namespace tarnel::test
