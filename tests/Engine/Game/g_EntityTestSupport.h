// Shared by the entity tests: fake part classes that record what the entity system asks of them,
// and a fixture that starts the entity system and defines prototypes from configuration text.
#pragma once
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_PartClass.h"
#include "Engine/Game/g_PartClassRegistry.h"
#include "g_PartTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {

// Every call the fakes receive, "<class>.<operation>", in order.
inline std::vector<std::string>& fake_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Every part the fakes were told a transform for, "<class>:<part handle>", in order.
inline std::vector<std::string>& fake_xform_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

class FakePartClass final : public game::PartClass {
public:
    // Each fake gets a type code of its own, so that handles of different fakes never agree.
    explicit FakePartClass(const char* name, u32 type_code = 0)
        : _name(name), _code(type_code ? type_code : next_code())
    {}
    static u32 next_code()
    {
        static u32 code = 200;
        return code++;
    }

    const ShortName* class_name() const override { return &_name; }
    void update(f32 dt) override
    {
        fake_calls().push_back(std::string(_name.c_str()) + ".update");
        last_dt = dt;
        if (on_update)
            on_update();
    }
    void collect_zombies() override { ++collections; }
    i32 add_desc(const da::Node*) override { return fail_desc ? -1 : i32(descs++); }
    bool reload_desc(u32 uid, const da::Node*) override
    {
        reloaded.push_back(uid);
        return true;
    }
    game::Handle* create_part(game::Handle* out, game::Handle entity, u32 uid, viz3::Node3D* node,
                              game::EntityScene* scene) override
    {
        fake_calls().push_back(std::string(_name.c_str()) + ".create");
        last_node = node;
        last_scene = scene;
        if (fail_create) {
            *out = game::InvalidHandle;
            return out;
        }
        *out = game::make_handle(_next++, 1, _code);
        game::PartOwnerTable::instance().insert(*out, entity);
        created_uids.push_back(uid);
        live.push_back(*out);
        return out;
    }
    void destroy_part(game::Handle part, game::EntityScene*) override
    {
        fake_calls().push_back(std::string(_name.c_str()) + ".destroy");
        destroyed.push_back(part);
        game::PartOwnerTable::instance().remove(part);
        if (on_destroy)
            on_destroy(part);
    }
    void set_xform(game::Handle part, const Matrix4& world) override
    {
        xforms.push_back({part, world});
        fake_xform_calls().push_back(std::string(_name.c_str()) + ":" + std::to_string(part));
    }
    bool set_xform_places_only() const override { return places_only; }
    void on_part_added(game::Handle entity, game::Handle part) override
    {
        added.push_back(part);
        if (on_added)
            on_added(entity, part);
    }
    void dump(game::Handle part, u32) override { dumped.push_back(part); }
    void* query(game::Handle, game::Event& q) override { return q.id == ShortName("GetSkeletalMesh") ? mesh : nullptr; }
    void get_stats(game::PoolStats* out) override { out->used = u32(live.size()); }

    struct Xform {
        game::Handle part;
        Matrix4 world;
    };
    ShortName _name;
    u32 _code;
    u32 _next = 0;
    u32 descs = 0;
    u32 collections = 0;
    bool fail_create = false;
    bool fail_desc = false;
    // What set_xform_places_only answers.
    bool places_only = false;
    f32 last_dt = 0.0f;
    void* mesh = nullptr;
    viz3::Node3D* last_node = nullptr;
    game::EntityScene* last_scene = nullptr;
    std::vector<u32> created_uids;
    std::vector<u32> reloaded;
    std::vector<game::Handle> live;
    std::vector<game::Handle> destroyed;
    std::vector<game::Handle> added;
    std::vector<game::Handle> dumped;
    std::vector<Xform> xforms;
    std::function<void()> on_update;
    std::function<void(game::Handle, game::Handle)> on_added;
    std::function<void(game::Handle)> on_destroy;
};

class EntityTest : public PartTest {
protected:
    void SetUp() override
    {
        PartTest::SetUp();
        // The registry never forgets a class: the fakes (and whatever the test registers) leave
        // it again in the tear-down, before they are deleted with the fixture.
        game::PartClassRegistry::instance().save(&_saved_classes);
        fake_calls().clear();
        for (const char* name : {"Mesh", "Brain", "Light"}) {
            classes[name] = std::make_unique<FakePartClass>(name);
            game::RegisterPartClassDefault(*classes[name]);
        }
        game::StartEntitySystem(nullptr);
        forget();
    }
    // Entities a test left alive go while their classes still exist.
    void TearDown() override
    {
        // The fakes' hooks may refer to the finished test's locals.
        for (auto& [name, fake] : classes) {
            fake->on_update = nullptr;
            fake->on_added = nullptr;
            fake->on_destroy = nullptr;
        }
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        game::PartClassRegistry::instance().restore(_saved_classes);
        PartTest::TearDown();
    }

    FakePartClass& cls(const char* name) { return *classes.at(name); }

    // Registers every "entity" node of the text; answers how many were added.
    int define(const std::string& text)
    {
        trees.push_back(std::make_unique<da::Tree>());
        io::MemInputStream in(text.data(), u32(text.size()));
        EXPECT_TRUE(da::parse_stream(&in, *trees.back())) << text;
        int added = 0;
        const da::Node* root = trees.back()->root();
        for (u32 i = 0; root != nullptr && i < root->child_count(); ++i)
            added += game::RegisterPrototype(root->child(i));
        return added;
    }

    static Matrix4 at(f32 x, f32 y, f32 z) { return Matrix4::make_translation(x, y, z); }

    static game::Handle spawn(const char* type, const Matrix4& m = Matrix4())
    {
        game::Handle h = game::InvalidHandle;
        game::SpawnEntityAt(&h, ShortName(type), m);
        return h;
    }

    static Vector3 position(game::Handle h)
    {
        Matrix4 m;
        game::GetEntityXform(&m, h);
        return m.get_translation();
    }

    std::map<std::string, std::unique_ptr<FakePartClass>> classes;

private:
    game::PartClassRegistry::Saved _saved_classes;
};

} // namespace tarnel::test
