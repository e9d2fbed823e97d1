// Shared by the gameplay part tests: the entity system started with the layer's part classes
// registered as the application registers them, prototypes defined from text, and the entity
// system's tables put back after each test (the part classes keep their descs: each test makes
// its own).
#pragma once
#include "Engine/Game/g_EntityTestSupport.h"
#include "Engine/Game/g_PartClassRegistry.h"
#include "Quarn/quarn_EntityPart_HUD.h"
#include "Quarn/quarn_EntityPart_Health.h"
#include "Quarn/quarn_EntityPart_LookAt.h"
#include "Quarn/quarn_EntityPart_Placement.h"
#include "Quarn/quarn_EntityPart_PlayerCtrl.h"
#include "Quarn/quarn_PartClasses.h"
#include "Quarn/quarn_PartDescTypes.h"

#include <string>

namespace tarnel::test {

// A fresh entity type name per call.
inline std::string fresh_type(const char* stem)
{
    static int n = 0;
    return std::string(stem) + "-" + std::to_string(++n);
}

class GameplayPartTest : public EntityTest {
protected:
    void SetUp() override
    {
        _saved = game::SaveEntitySystem();
        EntityTest::SetUp();
        quarn::register_part_desc_types();
        register_before();
        quarn::RegisterPartClasses();
        forget();
    }
    void TearDown() override
    {
        EntityTest::TearDown();
        game::RestoreEntitySystem(_saved);
        _saved = nullptr;
    }
    // Classes the test needs registered before the layer's (the look-at class reads the
    // priority of "KeyframedMotion").
    virtual void register_before() {}

    // Defines one entity type of the part blocks given and answers its name.
    std::string type_of(const std::string& parts, const char* stem = "e")
    {
        const std::string type = fresh_type(stem);
        EXPECT_EQ(define("entity { type:s = \"" + type + "\" " + parts + " }"), 1);
        return type;
    }
    static game::Handle part_of(game::Handle entity, const char* class_name)
    {
        game::Handle h = game::InvalidHandle;
        game::FindPartByClass(&h, entity, ShortName(class_name));
        return h;
    }

private:
    game::EntitySystemSnapshot* _saved = nullptr;
};

} // namespace tarnel::test
