// Component registries, effect descriptions from files, loading by uid and the description writer.
#include "Engine/Visualization30/VisualFX/vfx_TestSupport.h"

#include "Core/da/da_Utility.h"
#include "Core/da/da_Writer_TC.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

namespace tarnel::test {
namespace {

// Takes the place of the built-in "Point" under the same name and records the call of reset, so
// the test can tell that create_emitter built this class and reset it.
class MarkedPoint final : public vfx::Emitter {
public:
    const char* type_name() const override { return "Point"; }
    void reset() override { marked = true; }
    bool marked = false;
};

// Its own name differs from the names it is registered under, which shows that create_renderer
// goes by the registered name.
class NamedRenderer final : public vfx::Renderer {
public:
    const char* type_name() const override { return "Named"; }
};

class EffectRegistryTest : public VfxTest {
protected:
    std::string write_text(const da::Tree& tree)
    {
        io::MemOutputStream out;
        da::ErrorText problem;
        EXPECT_TRUE(da::WriterTC::write(tree, &out, &problem)) << problem.c_str();
        return std::string(reinterpret_cast<const char*>(out.data()), out.size());
    }
    // Each test gets a fixture and so a directory of its own; the *.effect patterns below find
    // just the files that test wrote.
    TempDir dir;
};

TEST_F(EffectRegistryTest, a_second_registration_replaces_and_a_full_table_loses_it)
{
    vfx::register_emitter("Point", [] { return static_cast<vfx::Emitter*>(new MarkedPoint); });
    vfx::Effect e;
    vfx::Emitter* p = vfx::create_emitter("Point", &e, true);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(static_cast<MarkedPoint*>(p)->marked);
    EXPECT_TRUE(p->host_space());
    EXPECT_EQ(p->effect, &e);
    delete p;

    // "Debug", "Billboard" and "Ribbon" hold three of the 16 renderer slots.
    for (int i = 0; i < 16; ++i) {
        const std::string name = "Renderer" + std::to_string(i);
        vfx::register_renderer(ShortName(name.c_str()), [] { return static_cast<vfx::Renderer*>(new NamedRenderer); });
    }
    // Three taken slots leave 13, so Renderer0 to Renderer12 fit. The last three registrations are
    // dropped without harm to those before them, and Renderer13 is the first that can't be
    // created.
    for (int i = 0; i < 13; ++i) {
        vfx::Renderer* r = vfx::create_renderer(ShortName(("Renderer" + std::to_string(i)).c_str()));
        EXPECT_NE(r, nullptr) << i;
        delete r;
    }
    EXPECT_EQ(vfx::create_renderer("Renderer13"), nullptr);
    EXPECT_EQ(vfx::create_effector("Nothing", &e), nullptr);
}

TEST_F(EffectRegistryTest, the_visual_worlds_start_reserves_the_pool_and_registers_the_types)
{
    // A pool reserved earlier must go first, or the size checked below could be left over from it
    // instead of set by start.
    vfx::Data::release_pool();
    da::Tree tree;
    tree.create_root();
    const u32 node = tree.add_node(tree.root_id(), "v3.VisualWorld3D");
    da::Utility::set_float(&tree, node, "vfx_mem_size", 65536.0f);
    ASSERT_TRUE(viz3::VisualWorld3D::instance().start(tree.node(node)));
    EXPECT_EQ(vfx::Data::pool_size(), 65536u);
    EXPECT_TRUE(logged('i', "reserved 65'536 bytes for particles"));
    for (const char* type : {"Point", "Ray", "Line", "Omni", "Cylinder", "Cone"}) {
        vfx::Emitter* e = vfx::create_emitter(type, nullptr, false);
        EXPECT_NE(e, nullptr) << type;
        delete e;
    }
    for (const char* type : {"Kinematics", "Orbit", "Attract", "AlphaEnvelope", "ColorRandom", "ColorEnvelope",
                             "AngleEnvelope", "ScaleEnvelope", "VelocityEnvelope"}) {
        vfx::Effector* e = vfx::create_effector(type, nullptr);
        ASSERT_NE(e, nullptr) << type;
        // A type's own name equals the one it is registered under, so a name read from a component
        // can be used to create it again.
        EXPECT_STREQ(e->name(), type);
        delete e;
    }
    for (const char* type : {"Debug", "Billboard", "Ribbon"}) {
        vfx::Renderer* r = vfx::create_renderer(type);
        ASSERT_NE(r, nullptr) << type;
        EXPECT_STREQ(r->name(), type);
        delete r;
    }
    // The pool is static state that outlives this test, so its size is set back to PoolBytes for
    // whatever runs next.
    vfx::Data::set_pool_size(PoolBytes);
}

TEST_F(EffectRegistryTest, descriptions_come_from_files_and_the_later_file_wins)
{
    write_bytes(dir / "a.effect", "effect { uid = spark part { max_particle_count = 11 } }\n"
                                  "effect { uid = smoke part { max_particle_count = 12 } }\n"
                                  "effect { part { max_particle_count = 99 } }\n");
    write_bytes(dir / "b.effect", "effect { uid = spark part { max_particle_count = 21 } }\n");
    write_bytes(dir / "c.effect", "other { uid = lost }\n");
    write_bytes(dir / "d.effect", "effect { uid = \n");
    // The pattern takes in all four files; neither the foreign root in c.effect nor the broken
    // text in d.effect keeps the others from being registered.
    EXPECT_EQ(vfx::register_effects_from_config((dir / "*.effect").c_str()), 3u);
    vfx::Effect e;
    ASSERT_TRUE(vfx::load_effect_by_type(e, "spark"));
    EXPECT_EQ(part(e).max_particle_count, 21u);
    ASSERT_TRUE(vfx::load_effect_by_type(e, "smoke"));
    EXPECT_EQ(part(e).max_particle_count, 12u);
    EXPECT_EQ(vfx::find_effect_description("lost"), nullptr);

    // A failed lookup leaves the effect untouched, so it still holds smoke from the load above.
    EXPECT_FALSE(vfx::load_effect_by_type(e, "nowhere"));
    // The message is compared as text, so a change to it has to be made here as well.
    EXPECT_TRUE(logged('E', "can't load unkonwn Effect-type \"nowhere\""));
    EXPECT_EQ(part(e).max_particle_count, 12u); // left as it was
}

TEST_F(EffectRegistryTest, an_emitter_with_only_a_rate_keeps_the_other_defaults)
{
    vfx::Effect e;
    ASSERT_TRUE(load(e, "effect { part { emitter { type = Point rate = 4 } } }"));
    const vfx::Emitter& m = *part(e).emitters[0];
    // The rate is kept as its inverse: 4 a second gives a period of 1 / 4 = 0.25 seconds.
    EXPECT_EQ(m.period, 0.25f);
    EXPECT_EQ(m.burst_count, 1u);
    EXPECT_EQ(m.min_life_duration, 1.0f);
    EXPECT_EQ(m.max_life_duration, 1.5f);
    EXPECT_FALSE(m.single_shot);
    for (float c : m.initial_color)
        EXPECT_EQ(c, 1.0f);
}

TEST_F(EffectRegistryTest, the_writer_carries_every_component_back_to_the_reader)
{
    const std::string text =
        "effect { part { host_space = yes max_particle_count = 77 sort_mode = 1 "
        "emitter { type = Ray rate = 3 burst_count = 2 min_life_duration = 0.5 max_life_duration = 2 "
        "single_shot = yes initial_color = #FF800040 offset = 1 local_xform_hpb { x = 10 y = 20 z = 30 } } "
        "emitter { type = Line length = 3 local_xform_offset = 1 } emitter { type = Omni offset = 2 } "
        "emitter { type = Cone angle = 45 } "
        "effector { type = Kinematics acceleration_x = 1 } effector { type = Orbit axis = 2 } "
        "effector { type = Attract midpoint_k = 0.7 } "
        "effector { type = AlphaEnvelope key { type = 3 time = 0 val = 0.5 } key { time = 1 val = 1 } } "
        "effector { type = ColorEnvelope key { time = 0 r = 1 g = 0.5 b = 0 a = 1 } } "
        "effector { type = ColorRandom color_count = 2 color_1 = #FF0000FF color_2 = #00FF00FF } "
        "effector { type = ScaleEnvelope } effector { type = VelocityEnvelope } "
        "renderer { type = Debug } } "
        "part { emitter { type = Cylinder radius = 2 axis = 1 } effector { type = AngleEnvelope } } }";
    vfx::Effect e;
    ASSERT_TRUE(load(e, text));
    ASSERT_EQ(part(e).emitters.count(), 4u);
    // These counts are for the first part; Cylinder and AngleEnvelope sit in the second and don't
    // add to them.
    ASSERT_EQ(part(e).effectors.count(), 8u);

    da::Tree tree;
    tree.create_root();
    // The uid given here is the key the effect is loaded by below, and the second write must use
    // the same one or the texts would differ.
    ASSERT_TRUE(vfx::write_effect_description(&tree, tree.root_id(), "written", e));
    const std::string written = write_text(tree);
    write_bytes(dir / "w.effect", written);
    ASSERT_EQ(vfx::register_effects_from_config((dir / "*.effect").c_str()), 1u);
    vfx::Effect back;
    ASSERT_TRUE(vfx::load_effect_by_type(back, "written"));
    da::Tree again;
    again.create_root();
    ASSERT_TRUE(vfx::write_effect_description(&again, again.root_id(), "written", back));
    // Comparing the two texts covers every value the writer puts out. A value it left out would be
    // missing from both, so some fields are also checked one by one below.
    EXPECT_EQ(write_text(again), written);

    EXPECT_TRUE(part(back).host_space);
    EXPECT_EQ(part(back).max_particle_count, 77u);
    // The casts here and below go by position: Ray is the first emitter and AlphaEnvelope the
    // fourth effector in the text, so a new order there needs new indices here.
    const auto* ray = static_cast<const vfx::RayEmitter*>(part(back).emitters[0]);
    EXPECT_EQ(ray->hpb, Vector3(10, 20, 30));
    EXPECT_EQ(ray->burst_count, 2u);
    // #FF800040 is red FF, green 80, blue 00 and alpha 40; packed with red in the low byte it
    // reads 0x400080FF.
    EXPECT_EQ(
        Color(ray->initial_color[0], ray->initial_color[1], ray->initial_color[2], ray->initial_color[3]).to_rgba32(),
        0x400080FFu);
    const auto* alpha = static_cast<const vfx::AlphaEnvelopeEffector*>(part(back).effectors[3]);
    ASSERT_EQ(alpha->envelope.count, 2u);
    EXPECT_EQ(alpha->envelope.key(0).kind, 3);
    EXPECT_EQ(alpha->envelope.key(0).value, 0.5f);
}

} // namespace
} // namespace tarnel::test
