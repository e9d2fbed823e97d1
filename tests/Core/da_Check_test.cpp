// A reflected type's own check of a read instance: which operations run it and which do not.
#include "Core/base/CoreObject.h"
#include "Core/da/da_Reflect.h"
#include "Core/da/da_Tree.h"
#include "Core/da_ReflectFixture.h"
#include "Core/da_TreeTestSupport.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace tarnel::test {
namespace {

// A level that the check keeps at 9 or below, counting its runs.
struct FxChecked : da::Serializable<FxChecked> {
    TARNEL_REFLECT(FxChecked, "checked", "fx.Checked")
    {
        // The default of 50 lies above the limit of the check, so a level that still reads 50
        // shows that the check has not run.
        t.add("level", &FxChecked::level, 50);
        t.add_struct(&FxChecked::inner, "inner");
    }
    // Mends the instance in place: a level of 20 becomes 9, while one of 5 stays. The run is
    // counted even when there is nothing to mend.
    static void da_check(FxChecked& c)
    {
        ++runs();
        if (c.level > 9)
            c.level = 9;
    }
    // One counter for all instances, including the base part of a derived type; SetUp() puts it
    // back to 0.
    static int& runs()
    {
        static int n = 0;
        return n;
    }
    i32 level = 0;
    FxSky inner;
};

// The same type extended: the base's check runs on the base part, once.
struct FxCheckedMore : da::Serializable<FxCheckedMore, FxChecked> {
    TARNEL_REFLECT_EXTENDS(FxCheckedMore, FxChecked, "checked_more", nullptr)
    {
        t.add("extra", &FxCheckedMore::extra, 1);
    }
    i32 extra = 0;
};

// The extended type inherits da_check() but does not count as checked itself, since its base part
// is checked already. FxSky has no check.
static_assert(da::Checked<FxChecked>);
static_assert(!da::Checked<FxCheckedMore>);
static_assert(!da::Checked<FxSky>);

class TypeCheck : public ReflectTest {
protected:
    void SetUp() override
    {
        ReflectTest::SetUp();
        da::Serializable<>::uninitialize();
        forget();
        // Reset before the object gets its defaults, so the expectation of 0 runs also covers
        // set_defaults() below.
        FxChecked::runs() = 0;
        checked = std::make_unique<FxChecked>();
        checked->set_defaults();
    }
    void TearDown() override
    {
        // Autoreload is a setting of the shared core and would otherwise stay on for later tests,
        // even when the test that set it had failed.
        core::core().set_autoreload(false);
        checked.reset();
        ReflectTest::TearDown();
    }
    // The returned node belongs to the tree held in the fixture. The next call replaces that tree,
    // so a node from an earlier call must not be used any more.
    const da::Node* node(const std::string& text)
    {
        tree = std::make_unique<da::Tree>();
        EXPECT_TRUE(parse_tc(text, *tree).ok);
        return tree->find_node("/checked");
    }
    TempDir dir;
    std::unique_ptr<da::Tree> tree;
    std::unique_ptr<FxChecked> checked;
};

TEST_F(TypeCheck, runs_after_every_read_of_a_node)
{
    // Defaults and path writes are left alone, even where the check would mend them.
    EXPECT_EQ(checked->level, 50);
    da::DataObject* object = checked->data_object();
    // 70 is above the limit as well, yet a write by path does not start the check.
    EXPECT_TRUE(object->set_int("level", 70));
    object->reset_all();
    object->set_defaults();
    EXPECT_EQ(FxChecked::runs(), 0);

    EXPECT_TRUE(checked->read_from_node(node("checked { level = 20 }")));
    EXPECT_EQ(checked->level, 9);
    EXPECT_EQ(FxChecked::runs(), 1);

    const std::string path = dir / "checked.tc";
    write_bytes(path, "checked { level = 30 inner { level = 4 } }\n");
    // The level is 9 from the step before; without this reset the expectation below could pass
    // although nothing was read.
    checked->level = 0;
    EXPECT_TRUE(checked->load_from_file(path.c_str()));
    EXPECT_EQ(checked->level, 9);
    EXPECT_EQ(checked->inner.level, 4);
    EXPECT_EQ(FxChecked::runs(), 2);

    // Reading through the data object starts the check just as reading through the instance does.
    EXPECT_TRUE(object->load_from_node(node("checked { level = 40 }")));
    EXPECT_EQ(checked->level, 9);
    EXPECT_EQ(FxChecked::runs(), 3);

    // A load that finds no block reads nothing and checks nothing.
    write_bytes(path, "other { level = 30 }\n");
    EXPECT_FALSE(checked->load_from_file(path.c_str()));
    EXPECT_EQ(FxChecked::runs(), 3);

    FxCheckedMore more;
    more.set_defaults();
    // The base's level goes from 12 to 9, the type's own extra stays 3, and the counter rises by
    // one, not two.
    EXPECT_TRUE(more.read_from_node(node("checked { level = 12 extra = 3 }")));
    EXPECT_EQ(more.level, 9);
    EXPECT_EQ(more.extra, 3);
    EXPECT_EQ(FxChecked::runs(), 4);
}

TEST_F(TypeCheck, runs_after_a_bound_file_is_loaded_and_reloaded)
{
    const std::string path = dir / "bound.tc";
    auto stamp = std::filesystem::file_time_type::clock::now();
    write_bytes(path, "checked { level = 5 }\n");
    // The times are set by hand, 10 seconds apart, because two writes in quick succession can get
    // the same time on a coarse file system and the change would go unnoticed.
    std::filesystem::last_write_time(path, stamp);
    core::core().set_autoreload(true);
    // Binding loads the file at once: 5 is within the limit and stays, but the run counts.
    da::Serializable<>::bind_file(checked->data_object(), path.c_str(), "/checked");
    EXPECT_EQ(checked->level, 5);
    EXPECT_EQ(FxChecked::runs(), 1);

    write_bytes(path, "checked { level = 60 }\n");
    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(10));
    // No load is asked for here: the update itself notices the newer file, reads 60 and has it
    // checked down to 9.
    da::Serializable<>::update(1.0f);
    EXPECT_EQ(checked->level, 9);
    EXPECT_EQ(FxChecked::runs(), 2);
}

} // namespace
} // namespace tarnel::test
