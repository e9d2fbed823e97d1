// Serializable objects: overrides and macros of data objects, writing them into a tree, file
// bindings with their reload, and shutdown.
#include "Core/base/CoreObject.h"
#include "Core/da_ReflectFixture.h"
#include "Core/log/Log.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace tarnel::test {
namespace {

using da::Serializable;
using da::TypeOf;

class Overrides : public ReflectTest {
protected:
    void SetUp() override
    {
        ReflectTest::SetUp();
        all = std::make_unique<FxAll>();
        all->set_defaults();
        all->drops.set_count(2);
        object = all->data_object();
    }
    std::unique_ptr<FxAll> all;
    da::DataObject* object = nullptr;
};

TEST_F(Overrides, apply_numbers_texts_and_expressions_and_keep_the_text_as_given)
{
    struct Case {
        const char* path;
        const char* text;
        f32 number; // expected member value for number members
    };
    EXPECT_TRUE(object->add_macro("speed", "12"));
    const Case cases[] = {
        {"speed", "$(eval 2*3)", 6.0f},         {"scale", "6", 6.0f},           // a plain number stands for itself
        {"sky.r", "$(eval $(speed)*2)", 24.0f}, {"count", "$(eval 2.9)", 2.0f}, // ints truncate toward zero
        {"ground.level", "-4", -4.0f},          {"drop[1].amount", "$(eval 1+1) $(eval 5)", 5.0f}, // the last part wins
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(object->set_override(c.path, c.text)) << c.path;
        const f32 got = object->is_int(c.path) ? f32(object->get_int(c.path)) : object->get_float(c.path);
        EXPECT_EQ(got, c.number) << c.path;
        EXPECT_STREQ(object->get_override(c.path), c.text);
    }
    // A text that is no number leaves the member alone (the override stays recorded).
    EXPECT_TRUE(object->set_override("speed", "fast"));
    EXPECT_EQ(all->speed, 6.0f);

    std::string longer(100, 'n');
    EXPECT_TRUE(object->set_override("note", longer.c_str()));
    EXPECT_EQ(all->note.length(), 100u);
    EXPECT_EQ(std::strlen(object->get_override("note")), 59u);
    EXPECT_TRUE(object->set_override("label", "$(speed)0 and $(missing)!"));
    EXPECT_STREQ(all->label.c_str(), "120 and !");

    // Other kinds are recorded but not applied.
    EXPECT_TRUE(object->set_override("on", "false"));
    EXPECT_TRUE(object->has_override("on"));
    EXPECT_TRUE(all->on);
}

TEST_F(Overrides, lock_four_setters_until_removed)
{
    ASSERT_TRUE(object->set_override("speed", "$(eval 1.25)"));
    EXPECT_FALSE(object->set_float("speed", 2.0f));
    EXPECT_EQ(all->speed, 1.25f);
    ASSERT_TRUE(object->set_override("on", "x"));
    EXPECT_TRUE(object->set_bool("on", false)); // not a locked kind
    EXPECT_TRUE(object->remove_override("speed"));
    EXPECT_TRUE(object->remove_override("speed")); // none left: still true
    EXPECT_TRUE(object->set_float("speed", 2.0f));
    EXPECT_EQ(all->speed, 2.0f);
    // A reset or a load writes over an overridden member.
    ASSERT_TRUE(object->set_override("count", "$(eval 9)"));
    EXPECT_TRUE(object->reset("count"));
    EXPECT_EQ(all->count, 7);
    EXPECT_TRUE(object->has_override("count"));
}

TEST_F(Overrides, keep_copies_of_their_paths_and_refuse_entries_past_capacity)
{
    {
        std::string path = "sky.level";
        ASSERT_TRUE(object->set_override(path.c_str(), "$(eval 5)"));
        path.assign(path.size(), '#'); // the caller's text changes
    }
    da::Tree tree;
    tree.create_root();
    const u32 block = tree.add_node(tree.root_id(), "fx_all");
    ASSERT_TRUE(object->save_to_tree(tree.node(block), &tree));
    const da::Attribute* level = tree.find_attribute_by_path("/fx_all/sky.level");
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(level->raw_text, "$(eval 5)");
    EXPECT_EQ(level->as_number(), 5.0f);

    // 256 entries fit; the next distinct path is applied but not kept.
    static std::string paths[da::DataObject::MaxOverrides + 1];
    u32 kept = object->override_count();
    for (u32 i = 0; kept < da::DataObject::MaxOverrides; ++i) {
        paths[i] = "filler" + std::to_string(i);
        object->set_override(paths[i].c_str(), "1");
        kept = object->override_count();
    }
    forget();
    EXPECT_FALSE(object->set_override("count", "$(eval 3)"));
    EXPECT_EQ(all->count, 3);
    EXPECT_FALSE(object->has_override("count"));
    EXPECT_TRUE(logged('W', "override table full"));

    std::string too_long(230, 'p');
    EXPECT_FALSE(object->set_override(too_long.c_str(), "1"));
}

TEST_F(Overrides, macros_expand_once_and_refuse_a_seventeenth)
{
    da::DataObject::MacroNames names;
    da::DataObject::MacroValues values;
    names.push_back(CharBuffer<32>("speed"));
    values.push_back(CharBuffer<64>("12"));
    names.push_back(CharBuffer<32>("word"));
    values.push_back(CharBuffer<64>("\"quoted\""));
    names.push_back(CharBuffer<32>("pair"));
    values.push_back(CharBuffer<64>("\"\""));
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"$(speed)0", "120"},
        {"a$(nothing)b", "ab"},
        {"$(word)", "quoted"},
        {"$(pair)", "\"\""},
        {"$(eval $(speed)*2)", "$(eval 12*2)"},
        {"open $(speed", "open "},
        {"end$", "end$"},
    };
    for (const Case& c : cases) {
        CharBuffer<256> text(c.in);
        Serializable<>::expand_macros(names, values, text);
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
    }
    CharBuffer<256> big("$(");
    big.append(std::string(200, 'n').c_str());
    big.append(")x");
    Serializable<>::expand_macros(names, values, big);
    EXPECT_STREQ(big.c_str(), "x");

    EXPECT_EQ(Serializable<>::eval_number("$(eval 1) and $(eval 2*4)"), 8.0f);
    EXPECT_EQ(Serializable<>::eval_number("no eval"), 0.0f);

    auto sky = std::make_unique<FxSky>();
    da::DataObject* o = sky->data_object();
    EXPECT_TRUE(o->add_macro(std::string(40, 'm').c_str(), "v"));
    for (u32 i = 1; i < da::DataObject::MaxMacros; ++i)
        EXPECT_TRUE(o->add_macro("m", "v"));
    EXPECT_FALSE(o->add_macro("seventeenth", "v"));
    EXPECT_EQ(o->macro_count(), da::DataObject::MaxMacros);
    EXPECT_TRUE(asserts.expressions.empty());
    EXPECT_TRUE(o->clear_macros());
    EXPECT_EQ(o->macro_count(), 0u);
}

// Bindings on files in a temporary folder, with the auto-reload flag switched on.
class Binding : public ReflectTest {
protected:
    void SetUp() override
    {
        ReflectTest::SetUp();
        Serializable<>::uninitialize(); // no bindings, the countdown at 0
        forget();
        core::core().set_autoreload(true);
        path = dir / "param.tc";
        sky = std::make_unique<FxSky>();
        sky->set_defaults();
        object = sky->data_object();
    }
    void TearDown() override
    {
        core::core().set_autoreload(false);
        sky.reset();
        ReflectTest::TearDown();
    }
    // Writes the file with a last-write time seconds later than the previous one.
    void write(const std::string& text)
    {
        write_bytes(path, text);
        stamp += std::chrono::seconds(10);
        std::filesystem::last_write_time(path, stamp);
    }
    // One second of update time: runs the change check once.
    void check() { Serializable<>::update(1.0f); }

    TempDir dir;
    std::string path;
    std::filesystem::file_time_type stamp = std::filesystem::file_time_type::clock::now();
    std::unique_ptr<FxSky> sky;
    da::DataObject* object = nullptr;
};

TEST_F(Binding, a_missing_file_is_not_bound)
{
    Serializable<>::bind_file(object, (dir / "none.tc").c_str(), "/sky");
    EXPECT_TRUE(logged('W', "doesn't exist, ignoring bind"));
    EXPECT_EQ(Serializable<>::binding_count(), 0u);
}

TEST_F(Binding, loads_at_once_and_reloads_when_the_file_is_newer)
{
    write("sky { level = 5 }\n");
    Serializable<>::bind_file(object, path.c_str(), "/sky");
    EXPECT_EQ(sky->level, 5);
    EXPECT_EQ(Serializable<>::binding_count(), 1u);

    write("sky { level = 6 }\n");
    core::core().set_autoreload(false);
    check();
    EXPECT_EQ(sky->level, 5); // auto-reload off: no file is looked at
    core::core().set_autoreload(true);
    check();
    EXPECT_EQ(sky->level, 6);

    // Checks come about once per second of update time.
    write("sky { level = 7 }\n");
    Serializable<>::update(0.25f);
    EXPECT_EQ(sky->level, 7);
    write("sky { level = 8 }\n");
    for (int i = 0; i < 3; ++i)
        Serializable<>::update(0.25f);
    EXPECT_EQ(sky->level, 7);
    Serializable<>::update(0.25f);
    EXPECT_EQ(sky->level, 8);

    // Binding again keeps one binding with the new file.
    const std::string second = dir / "other.tc";
    write_bytes(second, "sky { level = 9 }\n");
    Serializable<>::bind_file(object, second.c_str(), "/sky");
    EXPECT_EQ(Serializable<>::binding_count(), 1u);
    EXPECT_EQ(sky->level, 9);
}

TEST_F(Binding, a_failed_reload_is_retried_only_after_the_file_changes_again)
{
    write("sky { level = 5 }\n");
    Serializable<>::bind_file(object, path.c_str(), "/sky");
    write("sky { level = = }\n");
    forget();
    check();
    EXPECT_TRUE(logged('E', "failed to parse"));
    EXPECT_EQ(sky->level, 5);

    forget();
    check();
    EXPECT_FALSE(logged('E', "failed to parse")); // unchanged file: not parsed again

    write("sky { level = 9 }\n");
    check();
    EXPECT_EQ(sky->level, 9);
}

// A file that parses but lacks the bound node loads nothing and says so, at the bind and at a
// reload; the binding stays, so the mended file loads at its next change.
TEST_F(Binding, a_file_without_the_node_is_reported_and_loads_once_mended)
{
    const u32 verbosity = log::verbosity();
    log::set_verbosity(5); // the "loaded from" lines are verbose notes
    write("weather { level = 5 }\n");
    forget();
    Serializable<>::bind_file(object, path.c_str(), "/sky");
    EXPECT_TRUE(logged('W', "has no node \"/sky\", nothing loaded")) << path;
    EXPECT_FALSE(logged('i', "loaded from"));
    EXPECT_EQ(sky->level, 3); // the default stays
    EXPECT_EQ(Serializable<>::binding_count(), 1u);

    sky->level = 4;
    write("weather { level = 6 }\n");
    forget();
    check();
    EXPECT_TRUE(logged('W', "has no node \"/sky\", nothing loaded"));
    EXPECT_FALSE(logged('i', "re-loaded from"));
    EXPECT_EQ(sky->level, 4);

    write("sky { level = 7 }\n");
    forget();
    check();
    EXPECT_EQ(sky->level, 7);
    EXPECT_TRUE(logged('i', "re-loaded from \"/sky\""));
    EXPECT_FALSE(logged('W', ""));
    log::set_verbosity(verbosity);
}

TEST_F(Binding, released_instances_drop_their_binding_and_overrides)
{
    write("sky { level = 5 }\n");
    Serializable<>::bind_file(object, path.c_str(), "/sky");
    void* address = sky.get();
    sky.reset(); // the instance goes, with its data object and binding
    EXPECT_EQ(Serializable<>::binding_count(), 0u);
    EXPECT_EQ(da::DataObject::find_instance(address, &TypeOf<FxSky>::get()), nullptr);
    write("sky { level = 6 }\n");
    check(); // nothing left to reload into freed memory
    EXPECT_FALSE(logged('E', ""));
}

TEST_F(Binding, uninitialize_deletes_every_data_object)
{
    write("sky { level = 5 }\n");
    Serializable<>::bind_file(object, path.c_str(), "/sky");
    auto other = std::make_unique<FxDrop>();
    other->data_object();
    forget();
    Serializable<>::uninitialize();
    EXPECT_EQ(da::DataObject::instance_count(), 0u);
    EXPECT_EQ(Serializable<>::binding_count(), 0u);
    EXPECT_TRUE(logged('p', "Serializable interfaces"));
    EXPECT_TRUE(logged('p', "Serializable un-initialized"));
}

} // namespace
} // namespace tarnel::test
