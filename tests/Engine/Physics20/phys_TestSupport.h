// Shared by the physics tests: a world started from configuration text, with the log and the
// assertions recorded, stopped again after each test at world scale 1.
#pragma once
#include "Core/ContainerTestSupport.h"
#include "Core/LogRecorder.h"
#include "Core/da_TreeTestSupport.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_World.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::test {

class PhysFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::set_verbosity(4);
        RecordingOutput::install();
        log::session_open();
        phys::world_scale = 1.0f;
    }
    void TearDown() override
    {
        phys::world()->stop();
        phys::world_scale = 1.0f;
        log::session_close();
    }

    // Starts the world with the node "PhysWorld" of text (no node when text is empty).
    void start(const std::string& text = "")
    {
        const da::Node* node = nullptr;
        if (!text.empty()) {
            ASSERT_TRUE(parse_tc(text, _tree).ok);
            node = _tree.find_node("/PhysWorld");
            ASSERT_NE(node, nullptr);
        }
        ASSERT_TRUE(phys::world()->start(node));
        RecordingOutput::clear();
    }

    static bool logged(char level, const std::string& text)
    {
        for (const LogLine& line : RecordingOutput::lines())
            if (line.level == level && line.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    static Matrix4 at(float x, float y, float z) { return Matrix4::make_translation(x, y, z); }

    // A vertical ray from (x, 10, z) down to (x, -10, z).
    static phys::RayQuery down_ray(float x, float z)
    {
        phys::RayQuery q;
        q.from = Vector3(x, 10, z);
        q.to = Vector3(x, -10, z);
        return q;
    }

    AssertRecorder asserts;
    da::Tree _tree;
};

} // namespace tarnel::test
