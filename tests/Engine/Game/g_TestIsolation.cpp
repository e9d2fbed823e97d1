// Every test of this program leaves the process as it found it, whatever its fixture registers:
// the entity system's tables (part classes, provided classes, prototypes, watched files) and the
// mesh operations are saved before each test and put back after its fixture is gone (the
// fixtures kill the entities they leave while their classes still exist), and the cache is
// started so that the packages a fixture loads are unloaded again when it says so. The program
// then passes in one process, in any order, as it does one test per process.
#include "Core/rc/rc_Cache.h"
#include "Engine/Game/g_EntityNode.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_MeshPartOps.h"

#include <gtest/gtest.h>

namespace tarnel::test {
namespace test_isolation {

class RestoreEntitySystem final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        rc::cache().initialize();
        _saved = game::SaveEntitySystem();
        _mesh_ops = game::skeletal_mesh_ops();
        _part_ops = game::mesh_part_ops();
    }
    // Runs after the fixture's tear-down and destruction.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        game::RestoreEntitySystem(_saved);
        _saved = nullptr;
        game::set_skeletal_mesh_ops(_mesh_ops);
        game::mesh_part_ops() = _part_ops;
    }

    game::EntitySystemSnapshot* _saved = nullptr;
    const game::SkeletalMeshOps* _mesh_ops = nullptr;
    game::MeshPartOps _part_ops;
};

// gtest owns the listener once it is appended.
const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreEntitySystem);
    return true;
}();

} // namespace test_isolation
} // namespace tarnel::test
