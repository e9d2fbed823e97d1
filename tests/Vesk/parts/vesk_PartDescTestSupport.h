// Shared by the part-description tests: the collision names the physics world would register, and
// the descriptions made as their part classes make them (zeroed, constructed, defaults).
#pragma once
#include "Core/da/da_Enum.h"
#include "Core/da/da_Reflect.h"
#include "Core/da/da_TagSet.h"
#include "Engine/Game/g_PartTestSupport.h"
#include "Vesk/tuning/vesk_FlyCameraConfig.h"
#include "Vesk/parts/vesk_FlyCtrlDesc.h"
#include "Vesk/parts/vesk_MovementDesc.h"
#include "Vesk/parts/vesk_ShieldDesc.h"
#include "Vesk/tuning/vesk_ParamTestSupport.h"

#include <memory>
#include <string>

namespace tarnel::test {

// What the collision member's defaults and text need: the group tag set and the surfaces. The
// physics world's stop (in another test of the program) takes their names away again, so every
// test registers them afresh, and takes them away after itself.
inline void register_collision_names()
{
    if (!da::TagSet::is_registered("CollisionGroup"))
        da::TagSet::register_type("CollisionGroup");
    da::TagSet::unregister_tags("CollisionGroup");
    da::TagSet::register_tag("CollisionGroup", "static");
    da::TagSet::register_tag("CollisionGroup", "player");
    if (!da::Enum::is_registered("CollisionSurface"))
        da::Enum::register_type("CollisionSurface");
    da::Enum::unregister_items("CollisionSurface");
    da::Enum::register_item("CollisionSurface", 0, "default");
    da::Enum::register_item("CollisionSurface", 1, "ice");
}

// As the physics world's stop leaves them: both registered, without names.
inline void unregister_collision_names()
{
    da::TagSet::unregister_tags("CollisionGroup");
    da::Enum::unregister_items("CollisionSurface");
}

// One of each description, constructed on zeroed storage as the part classes do.
struct PartDescs {
    vesk::FlyCtrlDesc fly;
    vesk::MovementDesc move;
    vesk::ShieldDesc shield;
    vesk::FlyCameraConfig config;

    void set_defaults()
    {
        fly.set_defaults();
        move.set_defaults();
        shield.set_defaults();
        config.set_defaults();
    }
};

class PartDescTest : public PartTest {
protected:
    void SetUp() override
    {
        PartTest::SetUp();
        register_collision_names();
        made = std::make_unique<PartDescs>();
        made->set_defaults();
    }
    void TearDown() override
    {
        made.reset();
        unregister_collision_names();
        PartTest::TearDown();
    }
    // The part node "part { body }" read over the defaults, as the part classes' add and reload do.
    template <class D>
    bool read_part(D& desc, const std::string& body)
    {
        desc.set_defaults();
        const da::Node* node = parse("part\n{\n    type:s = \"vesk.Part\"\n" + body + "\n}\n", "part");
        return node && desc.read_from_node(node);
    }

    std::unique_ptr<PartDescs> made;
};

} // namespace tarnel::test
