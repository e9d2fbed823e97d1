// Shared by the Collider and Projectile tests: the physics world started with three collision
// groups, the entity system with the RigidBody, Collider, Projectile and Behaviour classes, a
// listener that keeps every broadcast event, and a behaviour that notes the events it is sent.
#pragma once
#include "Core/ContainerTestSupport.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_PartFade.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/parts/g_EntityPart_Collider.h"
#include "Engine/Game/parts/g_EntityPart_Projectile.h"
#include "Engine/Game/parts/g_EntityPart_RigidBody.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Game/g_EntityTestSupport.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {

// One behaviour event as a Journal behaviour received it.
struct JournalLine {
    game::Handle entity;
    std::string action;
};

inline std::vector<JournalLine>& contact_journal()
{
    static std::vector<JournalLine> lines;
    return lines;
}

class JournalBehaviour final : public game::Behaviour {
public:
    const char* class_name() const override { return "Journal"; }
    void start(game::Handle entity) override { _entity = entity; }
    void on_event(const game::Event& e) override { contact_journal().push_back({_entity, e.id.c_str()}); }

private:
    game::Handle _entity = game::InvalidHandle;
};

class EventKeeper final : public game::EventListener {
public:
    void on_event(const game::Event& e) override
    {
        events.push_back(e);
        if (hook)
            hook(e);
    }
    // The ids in order.
    std::vector<std::string> ids() const
    {
        std::vector<std::string> out;
        for (const game::Event& e : events)
            out.push_back(e.id.c_str());
        return out;
    }
    // "name:type" of every property of the event, in order; a name whose hash is not that of
    // one of the expected names shows as "?".
    static std::vector<std::string> layout(const game::Event& e, const std::vector<std::string>& expected)
    {
        std::vector<std::string> out;
        for (u32 i = 0; i < e.count(); ++i) {
            std::string name = "?";
            for (const std::string& x : expected)
                if (core::hash_string(x.substr(0, x.find(':')).c_str()) == e.prop(i)->name)
                    name = x.substr(0, x.find(':'));
            out.push_back(name + ":" + std::to_string(e.prop(i)->type));
        }
        return out;
    }
    std::vector<game::Event> events;
    std::function<void(const game::Event&)> hook;
};

// A fake part class that outlives every fixture: the registry keeps what it is given.
inline FakePartClass& lasting_fake(const char* name, u32 type_code = 0)
{
    static auto* made = new std::map<std::string, std::unique_ptr<FakePartClass>>;
    std::unique_ptr<FakePartClass>& f = (*made)[name];
    if (!f)
        f = std::make_unique<FakePartClass>(name, type_code);
    f->mesh = nullptr;
    game::RegisterPartClassDefault(*f);
    return *f;
}

// A fresh entity type name for every definition: prototypes outlive the fixtures.
inline std::string unique_type(const char* stem)
{
    static int n = 0;
    return std::string(stem) + std::to_string(n++);
}

class ContactParts : public EntityTest {
protected:
    void SetUp() override
    {
        phys::world_scale = 1.0f;
        const std::string config = "PhysWorld { collision-group-list { group { name = \"trigger\" } "
                                   "group { name = \"body\" } group { name = \"shot\" } } }";
        io::MemInputStream in(config.data(), u32(config.size()));
        ASSERT_TRUE(da::parse_stream(&in, _physics_config));
        ASSERT_TRUE(phys::world()->start(_physics_config.root()->find_child("PhysWorld")));
        EntityTest::SetUp();
        game::RigidBodyPart::Desc::register_types();
        game::ColliderPart::Desc::register_types();
        game::ProjectilePart::Desc::register_types();
        game::RegisterPartClass(game::RigidBodyPartClass::instance(), game::DefaultPartClassUpdatePriority() + 100);
        game::RegisterPartClass(game::ColliderPartClass::instance(), game::DefaultPartClassUpdatePriority() + 100);
        game::RegisterPartClass(game::ProjectilePartClass::instance(), game::DefaultPartClassUpdatePriority());
        game::RegisterPartClass(game::BehaviourPartClass::instance(), game::BehaviourPartClass::UpdatePriority);
        game::RegisterBehaviourClass(
            "Journal", []() -> game::Behaviour* { return new JournalBehaviour; }, [](game::Behaviour* b) { delete b; });
        game::RegisterEntityTag("target");
        contact_journal().clear();
        game::World::instance().listeners().add(&keeper);
    }
    void TearDown() override
    {
        game::World::instance().listeners().remove(&keeper);
        keeper.hook = nullptr;
        for (Handle e : spawned)
            game::KillEntity(e);
        game::UpdateEntities(0.0f);
        for (phys::CollisionObject* o : objects)
            phys::CollisionObject::destroy(o);
        objects.clear();
        shapes.clear();
        step(1); // deletes the released phantoms
        game::ClearPartFades();
        phys::world()->stop();
        EntityTest::TearDown();
    }

    using Handle = game::Handle;

    Handle make(const char* type, const Matrix4& m = Matrix4())
    {
        const Handle h = spawn(type, m);
        if (h != game::InvalidHandle)
            spawned.push_back(h);
        return h;
    }
    void kill(Handle e)
    {
        game::KillEntity(e);
        std::erase(spawned, e);
    }
    static Handle part(Handle entity, const char* id)
    {
        Handle h = game::InvalidHandle;
        game::GetPart(&h, entity, ShortName(id));
        return h;
    }
    static void step(int n)
    {
        for (int i = 0; i < n; ++i)
            phys::world()->update(1000.0f / 60.0f);
    }
    // A plain box of half size h in the world with the filter, owner kind and user word 0.
    phys::CollisionObject* box(const Vector3& at, f32 h, u32 kind = 0, u32 word = 0, u32 group = 2, u32 mask = ~0u)
    {
        shapes.emplace_back(phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(h, h, h)));
        phys::CollisionObject* o = phys::CollisionObject::create(shapes.back().get(), group, mask);
        o->set_world_xform(Matrix4::make_translation(at.x, at.y, at.z));
        o->set_owner_kind(kind);
        o->set_userdata(word, 0);
        // Queries see it at once, not only after the next physics update.
        phys::world()->dynamics_world()->updateSingleAabb(o->bt_object());
        objects.push_back(o);
        return o;
    }
    static Matrix4 heading_x(const Vector3& at)
    {
        Matrix4 m = Matrix4::rotation_y(Mathf::deg_to_rad(90.0f));
        m.set_translation(at);
        return m;
    }

    EventKeeper keeper;
    std::vector<Handle> spawned;
    std::vector<phys::CollisionObject*> objects;
    std::vector<std::unique_ptr<phys::CollisionShape>> shapes;
    AssertRecorder asserts;

private:
    da::Tree _physics_config;
};

} // namespace tarnel::test
