// A listener for programs whose tests register entity-system tables: the entity system's tables
// (part classes, provided classes, prototypes, watched files) and the mesh operations are saved
// before each test and put back after its fixture is gone (the fixtures kill the entities they
// leave while their classes still exist), so a stand-in part class or prototype of one test is
// not what the next one finds. Append it once: gtest owns it then.
#pragma once
#include "Engine/Game/g_EntityNode.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_MeshPartOps.h"

#include <gtest/gtest.h>

namespace tarnel::test {

class RestoreEntitySystem : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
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

private:
    game::EntitySystemSnapshot* _saved = nullptr;
    const game::SkeletalMeshOps* _mesh_ops = nullptr;
    game::MeshPartOps _part_ops;
};

} // namespace tarnel::test
