// Shared by the enemy part tests (movement, attack, proximity): the physics world with the game's
// collision groups, the entity system with fake KeyframedMotion and "quarn.Weapon" classes, the
// game's part classes with scripted seams (motions, events, a recording weapon), the player state
// and an enemy prototype made of the parts asked for.
#pragma once
#include "Core/da/da_TagSet.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_EntityTestSupport.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Physics20/phys_World.h"
#include "Quarn/quarn_Common.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/parts/vesk_EntityPart_Attack.h"
#include "Vesk/parts/vesk_EntityPart_Movement.h"
#include "Vesk/parts/vesk_EntityPart_Proximity.h"
#include "Vesk/parts/vesk_FakePartTestSupport.h"
#include "Vesk/parts/vesk_PartClasses.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarnel::test {

// What the parts did through their seams.
struct EnemyScript {
    // Movement: motions started ("<motion>@<rate>" per part), motions that exist, queued events.
    std::map<game::Handle, std::string> motions;
    std::set<std::string> known_motions;
    std::vector<game::Event> posted;
    // Attack: the weapon calls other than aiming ("mode <m>", "press", "release") with the
    // weapon each went to, the aim points, and the weapons that count as alive.
    std::vector<std::string> weapon_calls;
    std::vector<game::Handle> called_weapons;
    std::vector<Vector3> aims;
    std::set<game::Handle> live_weapons;

    static EnemyScript& get()
    {
        static EnemyScript* s = new EnemyScript;
        return *s;
    }
    void reset() { *this = EnemyScript(); }

    static void call(game::Handle w, const std::string& what)
    {
        get().weapon_calls.push_back(what);
        get().called_weapons.push_back(w);
    }

    static vesk::MovementOps movement_ops()
    {
        vesk::MovementOps s = vesk::MovementOps::engine();
        s.play_motion = [](game::Handle p, const ShortName& n, f32) { get().motions[p] = n.c_str(); };
        s.set_rate = [](game::Handle p, f32 r) { get().motions[p] += "@" + std::to_string(r); };
        s.has_motion = [](const ShortName& n) { return get().known_motions.count(n.c_str()) != 0; };
        s.post_event = [](const game::Event& e) { get().posted.push_back(e); };
        return s;
    }
    static vesk::AttackOps attack_ops()
    {
        vesk::AttackOps s{};
        s.weapon_alive = [](game::Handle w) { return get().live_weapons.count(w) != 0; };
        s.set_mode = [](game::Handle w, quarn::WeaponPart::Mode m) { call(w, "mode " + std::to_string(i32(m))); };
        s.set_target_point = [](game::Handle, const Vector3& p) { get().aims.push_back(p); };
        s.press_trigger = [](game::Handle w) { call(w, "press"); };
        s.release_trigger = [](game::Handle w) { call(w, "release"); };
        return s;
    }
};

class EnemyPartTest : public EntityTest {
public:
    using Handle = game::Handle;
    using Move = vesk::MovementPart;
    using Attack = vesk::AttackPart;
    using Proximity = vesk::ProximityPart;
    static constexpr f32 Dt = 1.0f / 60.0f;

protected:
    void SetUp() override
    {
        phys::world_scale = 1.0f;
        const std::string config = "PhysWorld { collision-group-list { group { name = \"player\" } "
                                   "group { name = \"enemy\" } group { name = \"world\" } "
                                   "group { name = \"obstacle\" } } }";
        io::MemInputStream in(config.data(), u32(config.size()));
        ASSERT_TRUE(da::parse_stream(&in, _physics_config));
        ASSERT_TRUE(phys::world()->start(_physics_config.root()->find_child("PhysWorld")));
        EntityTest::SetUp();
        vesk::MovementDesc::register_types();
        vesk::AttackPart::Desc::register_types();
        vesk::ProximityPart::Desc::register_types();
        game_fake("KeyframedMotion", 121);
        weapons = &game_fake("quarn.Weapon", 202);
        vesk::ProvideGamePartClasses();
        game::RegisterEntityTag("Target");
        game::RegisterEntityTag("Enemy");
        EnemyScript::get().reset();
        vesk::MovementPartClass::instance().movement_ops() = EnemyScript::movement_ops();
        vesk::AttackPartClass::instance().attack_ops() = EnemyScript::attack_ops();
        vesk::Behaviours::set_player_state(Matrix4::identity(), Vector3(0.0f, 0.0f, 0.0f));
        world_bit = da::TagSet::parse("CollisionGroup", "world");
    }
    void TearDown() override
    {
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        vesk::MovementPartClass::instance().shutdown();
        vesk::MovementPartClass::instance().reset_movement_ops();
        vesk::AttackPartClass::instance().reset_attack_ops();
        EnemyScript::get().reset();
        vesk::Behaviours::set_player_state(Matrix4::identity(), Vector3(0.0f, 0.0f, 0.0f));
        phys::world()->stop();
        EntityTest::TearDown();
    }

public:
    // An enemy at the position with the parts' bodies given (each "part { ... }" text), a fake
    // motion part first when asked.
    Handle enemy(const std::string& parts, const Vector3& at = Vector3(), bool with_motion = false)
    {
        static int n = 0;
        const std::string type = "enemy" + std::to_string(n++);
        const std::string text = "entity { type:s = \"" + type + "\" " +
                                 (with_motion ? "part { type:s = \"KeyframedMotion\" id:s = \"motion\" } " : "") +
                                 parts + " }";
        EXPECT_EQ(define(text), 1) << text;
        const Handle e = spawn(type.c_str(), Matrix4::make_translation(at.x, at.y, at.z));
        EXPECT_NE(e, game::InvalidHandle);
        return e;
    }
    // An enemy with a movement part; its handles in entity and move.
    Handle mover(const Vector3& at = Vector3(), const std::string& idle = "", bool with_motion = false)
    {
        entity = enemy("part { type:s = \"vesk.Movement\" id:s = \"move\" " + idle + " }", at, with_motion);
        move = part_of(entity, "vesk.Movement");
        return entity;
    }
    static Handle part_of(Handle e, const char* cls)
    {
        Handle h = game::InvalidHandle;
        game::FindPartByClass(&h, e, ShortName(cls));
        return h;
    }
    Move& rec() { return *vesk::MovementPool::get(move); }
    void step(int n = 1, f32 dt = Dt)
    {
        for (int i = 0; i < n; ++i)
            vesk::MovementPartClass::instance().update(dt);
    }
    Vector3 where() const { return position(entity); }
    static u16 refs(Handle token)
    {
        const game::BehaviourEventToken* t = game::BehaviourEventPool::get(token);
        return t != nullptr ? t->ref_count : 0;
    }
    static bool handled(Handle token)
    {
        const game::BehaviourEventToken* t = game::BehaviourEventPool::get(token);
        return t != nullptr && (t->flags & game::BehaviourEventToken::Handled) != 0;
    }
    static void player_at(const Vector3& p, const Vector3& velocity = Vector3())
    {
        vesk::Behaviours::set_player_state(Matrix4::make_translation(p.x, p.y, p.z), velocity);
    }

    da::Tree _physics_config;
    FakePartClass* weapons = nullptr;
    Handle entity = game::InvalidHandle;
    Handle move = game::InvalidHandle;
    u32 world_bit = 0;
};

} // namespace tarnel::test
