// Engine modules and the module manager: order of start-up and shutdown, failures, nodes.
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/base/Updatable.h"
#include "Core/da/da_Tree.h"
#include "Core/LogRecorder.h"
#include "Core/app/g_Module.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tarnel;
using test::RecordingOutput;

namespace {

// One list shared by the modules of a test, so that the order of start-up and shutdown across
// modules can be compared. It lives as long as the program and is cleared in SetUp().
std::vector<std::string>& calls()
{
    static std::vector<std::string> all;
    return all;
}

// Records what reaches it and reports success or failure of its start as the constructor was told,
// which lets a test place a failing module among working ones.
class TestModule : public Module {
public:
    TestModule(const char* name, bool init_ok = true) : _name(name), _init_ok(init_ok) {}
    const char* name() const override { return _name; }
    // Records the call before it returns the chosen result, so a start that fails is listed as
    // well.
    bool initialize(const da::Node* node) override
    {
        calls().push_back(std::string("init ") + _name);
        last_node = node;
        return _init_ok;
    }
    bool uninitialize() override
    {
        calls().push_back(std::string("uninit ") + _name);
        return true;
    }
    void update(float ms) override
    {
        ++updates;
        last_ms = ms;
    }

    // A non-null mark that is only compared and never followed. A null found here later proves
    // that initialize() ran and was given no node.
    const da::Node* last_node = reinterpret_cast<const da::Node*>(1);
    int updates = 0;
    float last_ms = 0.0f;

private:
    const char* _name;
    bool _init_ok;
};

std::vector<std::pair<u32, u32>>& progress_calls()
{
    static std::vector<std::pair<u32, u32>> all;
    return all;
}

// Passed to init_modules() as its progress callback; keeps index and count of each call in order.
void record_progress(u32 index, u32 count)
{
    progress_calls().emplace_back(index, count);
}

class ModuleManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::set_verbosity(4);
        RecordingOutput::install();
        log::session_open();
        RecordingOutput::clear();
        // Both lists are static and would otherwise still hold the calls of the test before.
        calls().clear();
        progress_calls().clear();
    }
    void TearDown() override { log::session_close(); }

    // Returns a number rather than yes or no, so the tests also notice a message that was logged
    // twice.
    static int count_lines(char level, const std::string& channel, const std::string& text)
    {
        int n = 0;
        for (const auto& l : RecordingOutput::lines())
            if (l.level == level && l.channel == channel && l.text == text)
                ++n;
        return n;
    }
};

} // namespace

TEST_F(ModuleManager, initialises_in_registration_order_and_shuts_down_in_reverse)
{
    // Declared before the modules and therefore destroyed after them; uninit_modules() runs while
    // they still exist.
    core::Core c;
    TestModule a("Alpha"), b("Beta"), g("Gamma");
    EXPECT_FALSE(a.is_active()); // constructed inactive
    c.register_module(&a);
    c.register_module(&b);
    c.register_module(&g);
    // Registration makes a module active; it is not initialised until init_modules().
    EXPECT_TRUE(a.is_active());
    EXPECT_EQ(count_lines('i', "Core", "\"Beta\" module registered\n"), 1);

    c.init_modules(nullptr, record_progress);
    c.uninit_modules();
    const std::vector<std::string> expected = {"init Alpha",   "init Beta",   "init Gamma",
                                               "uninit Gamma", "uninit Beta", "uninit Alpha"};
    EXPECT_EQ(calls(), expected);
    // Progress runs 0..n-1 of n; never n of n.
    const std::vector<std::pair<u32, u32>> progress = {{0, 3}, {1, 3}, {2, 3}};
    EXPECT_EQ(progress_calls(), progress);
    // Without a tree every module starts without a node; shutdown leaves them inactive.
    EXPECT_EQ(a.last_node, nullptr);
    EXPECT_FALSE(a.is_active());
    EXPECT_FALSE(g.is_initialized());
    EXPECT_EQ(count_lines('i', "Gamma", "un-initialized\n"), 1);
}

TEST_F(ModuleManager, hands_each_module_its_own_node_of_the_configuration)
{
    da::Tree tree;
    tree.create_root();
    // The node of a module is looked up by its name under "config" and "module". Beta finds its
    // own there; Alpha has none and receives null, although a tree was given.
    const u32 config = tree.add_node(tree.root_id(), "config");
    const u32 modules = tree.add_node(config, "module");
    const u32 beta = tree.add_node(modules, "Beta");

    core::Core c;
    TestModule a("Alpha"), b("Beta");
    c.register_module(&a);
    c.register_module(&b);
    // The progress callback may be null.
    c.init_modules(&tree, nullptr);
    EXPECT_EQ(a.last_node, nullptr);
    EXPECT_EQ(b.last_node, tree.node(beta));
    c.uninit_modules();
}

TEST_F(ModuleManager, failed_module_is_logged_marked_inactive_and_not_updated)
{
    core::Core c;
    // The failing module stands in the middle, so that one module before it and one after it show
    // whether the start goes on.
    TestModule good("Good"), bad("Bad", false), after("After");
    c.register_module(&good);
    c.register_module(&bad);
    c.register_module(&after);
    c.init_modules(nullptr, nullptr);

    // The failure does not stop the others.
    EXPECT_TRUE(good.is_initialized());
    EXPECT_FALSE(bad.is_initialized());
    EXPECT_TRUE(after.is_initialized());
    EXPECT_EQ(count_lines('E', "Bad", "initialization FAILED\n"), 1);
    EXPECT_FALSE(bad.is_active());

    // Two updates reach the working modules with the time unchanged, while the failed one stays at
    // 0.
    c.update(16.0f);
    c.update(16.0f);
    EXPECT_EQ(good.updates, 2);
    EXPECT_EQ(after.updates, 2);
    EXPECT_FLOAT_EQ(good.last_ms, 16.0f);
    EXPECT_EQ(bad.updates, 0);

    // Shutdown skips the module that never came up, with a warning.
    c.uninit_modules();
    EXPECT_EQ(count_lines('W', "Bad", "not initialized, ignoring uninitialize()\n"), 1);
    // In reverse order After goes first, Bad is passed over and Good comes last.
    EXPECT_EQ(calls().back(), "uninit Good");
}

TEST_F(ModuleManager, second_initialize_warns_and_keeps_the_first)
{
    TestModule a("Alpha");
    // The static function guards the virtual one: the second call also returns true but does not
    // reach TestModule, so a single call is recorded.
    EXPECT_TRUE(Module::initialize(&a, nullptr));
    EXPECT_TRUE(Module::initialize(&a, nullptr));
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(count_lines('W', "Alpha", "already initialized, ignoring second initialize()\n"), 1);
    EXPECT_TRUE(Module::uninitialize(&a));
}

TEST_F(ModuleManager, paused_module_is_skipped_and_times_reach_the_core)
{
    core::Core c;
    TestModule a("Alpha");
    c.register_module(&a);
    c.init_modules(nullptr, nullptr);
    // A paused module stays initialised and registered; it only misses updates until the pause is
    // lifted.
    a.set_paused(true);
    c.update(10.0f);
    EXPECT_EQ(a.updates, 0);
    a.set_paused(false);
    c.update(10.0f);
    EXPECT_EQ(a.updates, 1);
    // Stops the test here on a wrong count, because the next line reads through the first entry.
    ASSERT_EQ(c.module_count(), 1u);
    // The two values agree to within double rounding, so the core's entry holds the module's own
    // measurement and not a second one taken around the call.
    EXPECT_DOUBLE_EQ(c.module_entry(0)->update_ms, double(a.last_update_ms()));
    c.uninit_modules();
}
