// The Collider part: the kind its description gives, the enter, leave and contact events with
// their property lists and counts, behaviour events, a listener killing the host, switching a
// phantom off and on, an attached collider following its bone, bounds and the description.
#include "Core/math/Math.h"
#include "Engine/Game/g_EntityNode.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Game/parts/g_ContactPartTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tarnel::test {
namespace collider_part_test {

using game::ColliderPart;
using game::Event;
using game::Handle;
using game::InvalidHandle;

// Extents count as half sizes, so the box reaches from -1 to 1 on each axis around its centre. The
// tests below place their objects by that span. No mask is named, and the dump prints that as "*".
const char* const Volume =
    "collision { group:s = \"trigger\" shape { type:s = \"Box\" extent { x = 1 y = 1 z = 1 } } }";

// Builds on the shared physics and entity setup. Each test defines its own gate type around one
// collider part with the id "c", spawns it, steps the world and then reads what the keeper or the
// journal collected.
class Collider : public ContactParts {
protected:
    // Defines an entity type whose part "c" is a Collider with the members given, before and
    // after which come the extra parts.
    std::string collider_type(const std::string& members, const std::string& before = "", const std::string& after = "")
    {
        // The new name is returned to the caller, who spawns the type with make(). The check below
        // is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
        const std::string type = unique_type("collider");
        EXPECT_EQ(define("entity { type:s = \"" + type + "\" " + before +
                         " part { type:s = \"Collider\" id:s = \"c\" " + Volume + " " + members + " } " + after + " }"),
                  1);
        return type;
    }
    // Goes from the entity to its part "c" and from there to the pooled record. It needs a live
    // entity, so a test that looks at the record after a kill has to fetch the pointer beforehand.
    static ColliderPart* record(Handle entity) { return game::ColliderPool::get(part(entity, "c")); }
    // Searches from the newest event back and returns null if none has the id. The pointer leads
    // into the keeper's own vector, so it must not be used after another event is kept or the list
    // is cleared.
    static const Event* last(const EventKeeper& k, const char* id)
    {
        for (auto it = k.events.rbegin(); it != k.events.rend(); ++it)
            if (it->id == ShortName(id))
                return &*it;
        return nullptr;
    }
    static u32 count_of(const EventKeeper& k, const char* id)
    {
        u32 n = 0;
        for (const Event& e : k.events)
            n += e.id == ShortName(id) ? 1 : 0;
        return n;
    }
    // Properties are stored under the hash of their name, so both readers hash the plain name
    // before they look it up.
    static u32 prop_int(const Event& e, const char* name) { return u32(e.get_int(core::hash_string(name))); }
    static Handle prop_handle(const Event& e, const char* name) { return e.get_handle(core::hash_string(name)); }
    // The volume ends 1 unit from its centre, so an object at x = 100 is well outside a gate at
    // the origin.
    static Vector3 far_away() { return Vector3(100, 0, 0); }
    // Sets the transform and nothing else. Unlike box(), it does not refresh the broadphase
    // bounds, so a test that moves an object into a volume needs two steps before it can expect
    // the enter.
    static void move(phys::CollisionObject* o, const Vector3& at)
    {
        o->set_world_xform(Matrix4::make_translation(at.x, at.y, at.z));
    }
};

// Each row gives the members of one description and the kind of object it must produce. An event
// name or a behaviour action makes a tracked phantom whatever the response switch says. Without
// either, the switch alone decides between a solid object and an untracked phantom. Behaviour
// targets without an action count for nothing, so the last row stays solid.
TEST_F(Collider, the_kind_follows_the_events_the_actions_and_the_response_switch)
{
    struct Row {
        const char* members;
        const char* kind; // "solid", "phantom" (untracked) or "tracked"
    };
    const Row rows[] = {
        {"", "solid"},
        {"collision_response_enabled:b = false", "phantom"},
        {"enter_event:s = \"in\"", "tracked"},
        {"leave_event:s = \"out\" collision_response_enabled:b = false", "tracked"},
        {"contact_event:s = \"touch\"", "tracked"},
        {"enter_behaviour { action:s = \"hello\" }", "tracked"},
        {"leave_behaviour { action:s = \"bye\" } collision_response_enabled:b = true", "tracked"},
        {"enter_behaviour { target_host_entity:b = true target_other_entity:b = true }", "solid"},
    };
    for (const Row& row : rows) {
        const Handle e = make(collider_type(row.members).c_str());
        ColliderPart* r = record(e);
        ASSERT_NE(r, nullptr) << row.members;
        ASSERT_NE(r->_object, nullptr) << row.members;
        // A missing phantom is tested first, because is_tracked() can be asked only of an existing
        // one.
        const std::string kind = r->_phantom == nullptr ? "solid" : r->_phantom->is_tracked() ? "tracked" : "phantom";
        EXPECT_EQ(kind, row.kind) << row.members;
        EXPECT_EQ(r->_object->owner_kind(), r->_phantom ? u32(phys::OwnerPhantom) : u32(phys::OwnerColliderObject));
        // The first user word carries the part's handle, which is how an object found in the world
        // leads back to its part.
        EXPECT_EQ(r->_object->userdata(0), part(e, "c"));
        // Only a tracked phantom reports to the part. The cast gives both branches of the
        // conditional the listener type, and it makes the comparison use the record's address as a
        // PhantomListener.
        EXPECT_EQ(r->_phantom ? r->_phantom->listener() : nullptr,
                  kind == "tracked" ? static_cast<phys::PhantomListener*>(r) : nullptr);
        // The part answers a query by the event's id: its collision object for this one, null for
        // the rigid body query below.
        Event q("GetCollisionObject");
        EXPECT_EQ(game::QueryPart(part(e, "c"), q), r->_object);
        Event other("GetRigidBody");
        EXPECT_EQ(game::QueryPart(part(e, "c"), other), nullptr);
        // Drops what earlier rows printed. The group line is the same for every row, so without
        // this its count would grow past 1.
        forget();
        game::ColliderPartClass::instance().dump(part(e, "c"), 2);
        EXPECT_EQ(count('p', kind == "solid" ? "  object\n" : "  phantom\n"), 1) << row.members;
        EXPECT_EQ(count('p', "  collision group/mask : trigger / *\n"), 1);
    }
}

// Follows one gate through four stages: A enters, A leaves while B enters, A comes back, and the
// gate dies with both inside. The order of events, the order and types of their properties, and
// the counts are all checked exactly, since listeners depend on them.
TEST_F(Collider, leave_comes_before_enter_and_contacts_with_their_exact_properties_and_counts)
{
    const std::string gate_type =
        collider_type("enter_event:s = \"in\" leave_event:s = \"out\" contact_event:s = \"touch\"");
    const Handle gate = make(gate_type.c_str());
    const Handle self = part(gate, "c");
    step(1); // the phantom joins the tracked ones
    // The box spans z from 0.25 to 0.75, entirely inside the gate, and it has the owner kind of a
    // rigid body, so its user word is reported as the other part.
    phys::CollisionObject* a = box(Vector3(0, 0, 0.5f), 0.25f, phys::OwnerRigidBody, 0x1f000001u);
    step(1);
    // One enter and at least one contact. The number of contact points is up to the collision
    // code, so the test takes it from the list instead of fixing it.
    ASSERT_GE(keeper.events.size(), 2u);
    EXPECT_EQ(keeper.ids()[0], "in");
    // The number after the colon is the property's type code: 5 is read below with get_handle, 2
    // with get_int. Comparing whole lists also catches an added, missing or reordered property.
    const std::vector<std::string> enter_layout = {"object_part:5", "collider_part:5", "object_group:2",
                                                   "object_contact_count:2"};
    EXPECT_EQ(EventKeeper::layout(keeper.events[0], enter_layout), enter_layout);
    EXPECT_EQ(prop_handle(keeper.events[0], "object_part"), 0x1f000001u);
    EXPECT_EQ(prop_handle(keeper.events[0], "collider_part"), self);
    // 2 is the group that box() gives an object by default, passed on as the raw filter value.
    EXPECT_EQ(prop_int(keeper.events[0], "object_group"), 2u);
    EXPECT_EQ(prop_int(keeper.events[0], "object_contact_count"), 1u);
    const std::vector<std::string> contact_layout = {"object_part:5", "collider_part:5", "object_group:2",
                                                     "point:4",       "normal:4",        "distance:1"};
    const u32 contacts = count_of(keeper, "touch");
    EXPECT_GE(contacts, 1u);
    for (size_t i = 1; i < keeper.events.size(); ++i) {
        EXPECT_EQ(keeper.ids()[i], "touch");
        EXPECT_EQ(EventKeeper::layout(keeper.events[i], contact_layout), contact_layout);
        EXPECT_LE(keeper.events[i].get_float(core::hash_string("distance")), 0.0f); // interpenetrating
    }
    // Staying inside raises nothing more.
    step(2);
    EXPECT_EQ(keeper.events.size(), 1u + contacts);

    // A goes, B comes in the same update: the leave first, counted after the update.
    keeper.events.clear();
    move(a, far_away());
    box(Vector3(0, 0.5f, 0), 0.25f, 0, 0, 2);
    step(1);
    ASSERT_GE(keeper.events.size(), 3u);
    EXPECT_EQ(keeper.ids()[0], "out");
    EXPECT_EQ(keeper.ids()[1], "in");
    EXPECT_EQ(keeper.ids()[2], "touch");
    // A leave names the collider before the object, the reverse of an enter, so the two layouts
    // cannot share one list.
    const std::vector<std::string> leave_layout = {"collider_part:5", "object_part:5", "object_group:2",
                                                   "object_contact_count:2"};
    EXPECT_EQ(EventKeeper::layout(keeper.events[0], leave_layout), leave_layout);
    EXPECT_EQ(prop_handle(keeper.events[0], "object_part"), 0x1f000001u);
    // A has gone and B is already in, so the list holds one object. A count taken before B was
    // added would have given 0.
    EXPECT_EQ(prop_int(keeper.events[0], "object_contact_count"), 1u);
    EXPECT_EQ(prop_handle(keeper.events[1], "object_part"), InvalidHandle); // owner kind 0
    EXPECT_EQ(prop_int(keeper.events[1], "object_contact_count"), 1u);

    // Destroying the part with two inside: a leave for each, both counted before the release.
    // The broadphase sees a moved object after the update that follows the move.
    move(a, Vector3(0, 0, -0.5f));
    step(2);
    // B never left, so A's return brings the count to 2.
    EXPECT_EQ(prop_int(*last(keeper, "in"), "object_contact_count"), 2u);
    keeper.events.clear();
    kill(gate);
    // No step lies between the kill and this check, so the leaves are raised inside the kill
    // itself.
    ASSERT_EQ(keeper.ids(), (std::vector<std::string>{"out", "out"}));
    for (const Event& e : keeper.events)
        EXPECT_EQ(prop_int(e, "object_contact_count"), 2u);
    // With the gate gone, the two objects still lying there raise nothing more.
    step(2);
    EXPECT_EQ(keeper.events.size(), 2u);
}

// Every object carries the same user word, so a difference in the reported part can come only from
// the owner kind.
TEST_F(Collider, the_other_part_is_read_only_for_the_owner_kinds_of_parts)
{
    const std::string gate_type = collider_type("enter_event:s = \"in\"");
    make(gate_type.c_str());
    step(1);
    // The first four kinds mark an object whose user word is a part handle. For the other three
    // the word may mean something else, so the event must carry the invalid handle instead of
    // passing it on.
    const u32 kinds[] = {10, 20, 31, 32, 0, 40, 33};
    for (u32 kind : kinds) {
        keeper.events.clear();
        phys::CollisionObject* o = box(Vector3(0, 0, 0), 0.25f, kind, 0x20000005u);
        step(1);
        const Event* in = last(keeper, "in");
        ASSERT_NE(in, nullptr) << kind;
        const bool marks_part = kind == 10 || kind == 20 || kind == 31 || kind == 32;
        EXPECT_EQ(prop_handle(*in, "object_part"), marks_part ? 0x20000005u : InvalidHandle) << kind;
        // Empties the volume, so the next kind is tested with its own box as the only object
        // inside.
        move(o, far_away());
        step(1);
    }
}

// Host and visitor both have a Journal behaviour, so the shared journal shows who was told what,
// and in which order. The enter addresses both sides, the leave only the other one.
TEST_F(Collider, actions_go_to_the_first_behaviour_of_the_host_and_of_the_other_entity)
{
    const std::string journal = "part { type:s = \"Behaviour\" class_id:s = \"Journal\" }";
    const std::string gate_type = collider_type(
        "enter_behaviour { target_host_entity:b = true target_other_entity:b = true action:s = \"hello\" } "
        "leave_behaviour { target_other_entity:b = true action:s = \"bye\" }",
        journal);
    // The visitor is static and moves only when its entity is moved. Its sphere of 0.25 at y = 0.5
    // lies within the gate.
    ASSERT_EQ(define("entity { type:s = \"visitor\" " + journal +
                     " part { type:s = \"RigidBody\" id:s = \"body\" body { type:s = \"bodyStatic\" } "
                     "collision { group:s = \"body\" shape { type:s = \"Sphere\" extent { x = 0.25 } } } } }"),
              1);
    const Handle gate = make(gate_type.c_str());
    step(1);
    const Handle visitor = make("visitor", at(0, 0.5f, 0));
    // Same type as the visitor but 50 units away. The journal sizes checked below leave no room
    // for a line from it, so actions reach the overlapping entity and not every entity of its
    // type.
    const Handle stranger = make("visitor", at(50, 0, 0));
    step(1);
    ASSERT_EQ(contact_journal().size(), 2u);
    EXPECT_EQ(contact_journal()[0].entity, gate); // the host first
    EXPECT_EQ(contact_journal()[0].action, "hello");
    EXPECT_EQ(contact_journal()[1].entity, visitor);
    EXPECT_EQ(contact_journal()[1].action, "hello");
    game::SetEntityXform(visitor, at(50, 5, 0));
    step(1);
    ASSERT_EQ(contact_journal().size(), 3u);
    // The leave behaviour does not target the host, so just one line is added, although the host
    // has a Journal too.
    EXPECT_EQ(contact_journal()[2].entity, visitor);
    EXPECT_EQ(contact_journal()[2].action, "bye");
    // An object of no part sends nothing to the other side; the host still hears it.
    box(Vector3(0, 0, 0), 0.25f);
    step(1);
    ASSERT_EQ(contact_journal().size(), 4u);
    EXPECT_EQ(contact_journal()[3].entity, gate);
    (void)stranger;
}

// Two boxes enter in the same update and the first enter event kills the gate. The second enter,
// the contacts and the behaviour action must all be dropped, because the part they belong to is
// being shut down in the middle of its own callback.
TEST_F(Collider, a_listener_killing_the_host_inside_on_enter_stops_every_further_call)
{
    const std::string gate_type = collider_type(
        "enter_event:s = \"in\" contact_event:s = \"touch\" "
        "enter_behaviour { target_host_entity:b = true target_other_entity:b = true action:s = \"hello\" }",
        "", "part { type:s = \"Behaviour\" class_id:s = \"Journal\" }");
    const Handle gate = make(gate_type.c_str());
    step(1);
    box(Vector3(0, 0, 0.5f), 0.25f);
    box(Vector3(0, 0, -0.5f), 0.25f);
    // The keeper stores an event before it calls the hook, so the event that triggers the kill is
    // still in the list.
    keeper.hook = [&](const Event& e) {
        if (e.id == ShortName("in"))
            kill(gate);
    };
    step(1);
    EXPECT_EQ(keeper.ids(), std::vector<std::string>{"in"});
    // The host has a Journal and is the target of "hello", so an empty journal shows that the
    // event goes out before the action and that the part looks again whether it is alive in
    // between.
    EXPECT_TRUE(contact_journal().empty());
    EXPECT_FALSE(game::IsEntityAlive(gate));
    // The entity update and two more physics steps show that nothing was left queued for the dead
    // part.
    game::UpdateEntities(0.0f);
    step(2);
    EXPECT_EQ(keeper.events.size(), 1u);
    EXPECT_TRUE(asserts.expressions.empty());
}

// Covers the two meanings of switching off: a phantom's object is disabled but remembers who was
// inside, while a solid one stays enabled and merely stops colliding.
TEST_F(Collider, a_phantom_switched_off_keeps_its_overlap_list_until_it_is_on_again)
{
    const std::string gate_type = collider_type("enter_event:s = \"in\" leave_event:s = \"out\"");
    const Handle gate = make(gate_type.c_str());
    step(1);
    phys::CollisionObject* a = box(Vector3(0, 0, 0.5f), 0.25f, phys::OwnerRigidBody, 0x1f000001u);
    box(Vector3(0, 0, -0.5f), 0.25f, phys::OwnerRigidBody, 0x1f000002u);
    step(1);
    ASSERT_EQ(keeper.ids(), (std::vector<std::string>{"in", "in"}));
    keeper.events.clear();
    ColliderPart::set_enabled(part(gate, "c"), false);
    EXPECT_FALSE(record(gate)->_object->is_enabled());
    move(a, far_away());
    step(2);
    EXPECT_TRUE(keeper.events.empty());
    // A left while the phantom was off, yet it is still listed. That is what lets the leave be
    // raised later.
    EXPECT_EQ(phys::Phantom::overlap_count(record(gate)->_phantom), 2u);
    ColliderPart::set_enabled(part(gate, "c"), true);
    step(1);
    // On return the kept list is compared with what is there now: A is gone and gives one leave,
    // while B is still inside and does not enter a second time.
    ASSERT_EQ(keeper.ids(), std::vector<std::string>{"out"});
    EXPECT_EQ(prop_handle(keeper.events[0], "object_part"), 0x1f000001u);

    // A solid collider stays in the world and collides with nothing while off.
    const std::string wall_type = collider_type("");
    const Handle wall = make(wall_type.c_str());
    ColliderPart::set_enabled(part(wall, "c"), false);
    EXPECT_TRUE(record(wall)->_object->is_enabled());
    phys::RayQuery q;
    q.from = Vector3(0, 5, 0);
    q.to = Vector3(0, -5, 0);
    phys::RayQueryResult r;
    // The gate's phantom shares the origin with the wall, so the check accepts a hit on another
    // object and rules out only the wall.
    EXPECT_FALSE(phys::world()->ray_test(q, r) && r.object == record(wall)->_object);
    ColliderPart::set_enabled(part(wall, "c"), true);
    EXPECT_TRUE(phys::world()->ray_test(q, r));
    EXPECT_EQ(r.object, record(wall)->_object);
}

// Takes the place of a skeletal mesh: one node that plays the bone, moved directly by the test.
struct Bone {
    viz3::NullNode node;
};

// Builds the table through which the collider attaches itself to a mesh. The lambdas capture
// nothing, so they convert to plain function pointers and find the bone through the mesh pointer
// they are passed. The locator name is ignored, so every locator leads to the same node.
game::SkeletalMeshOps bone_ops()
{
    game::SkeletalMeshOps ops{};
    ops.attach_child_to_bone = [](void* mesh, viz3::Node3D* child, const char*, u32, const Matrix4& offset) {
        game::node::attach_child(&static_cast<Bone*>(mesh)->node, child);
        game::node::set_xform(child, offset);
    };
    ops.remove_child = [](void* mesh, viz3::Node3D* child) {
        game::node::remove_child(&static_cast<Bone*>(mesh)->node, child);
    };
    return ops;
}

// Bone, not entity, decides where the volume is. The bone starts at (5, 0, 0) and the local offset
// adds z = 1, so the volume belongs at (5, 0, 1), although the entity is spawned at z = -20.
TEST_F(Collider, an_attached_collider_follows_its_bone_and_leaves_it_at_shutdown)
{
    FakePartClass& mesh_class = lasting_fake("SkeletalMesh", 22);
    Bone bone;
    mesh_class.mesh = &bone;
    const game::SkeletalMeshOps ops = bone_ops();
    // The table is handed over by address and lives on this stack frame, so the last line of the
    // test must take it back.
    game::set_skeletal_mesh_ops(&ops);
    game::node::set_xform(&bone.node, at(5, 0, 0));
    const std::string arm_type = collider_type("attach { locator:s = \"hand\" } local_xform { offset { z = 1 } }",
                                               "part { type:s = \"SkeletalMesh\" id:s = \"mesh\" }");
    const Handle arm = make(arm_type.c_str(), at(0, 0, -20));
    // The attachment is made while the entity is spawned, before any update.
    ASSERT_EQ(bone.node.children().count(), 1u);
    game::UpdateEntities(0.0f);
    Matrix4 m;
    record(arm)->_object->get_world_xform(m);
    EXPECT_NEAR(m.get_translation().x, 5.0f, 1e-4f);
    EXPECT_NEAR(m.get_translation().z, 1.0f, 1e-4f);
    // Moving the entity leaves the volume where the bone is; the bone's move shows at the update.
    game::SetEntityXform(arm, at(0, 0, 30));
    game::node::set_xform(&bone.node, at(0, 7, 0));
    record(arm)->_object->get_world_xform(m);
    EXPECT_NEAR(m.get_translation().x, 5.0f, 1e-4f);
    game::UpdateEntities(0.0f);
    record(arm)->_object->get_world_xform(m);
    EXPECT_NEAR(m.get_translation().x, 0.0f, 1e-4f);
    EXPECT_NEAR(m.get_translation().y, 7.0f, 1e-4f);
    EXPECT_NEAR(m.get_translation().z, 1.0f, 1e-4f);
    // Fetched before the kill, because the attach node is examined afterwards, when the entity can
    // no longer be asked for its part.
    ColliderPart* r = record(arm);
    kill(arm);
    // The link has to be gone from both ends. A child left behind in the bone's list would refer
    // to the node of a dead part.
    EXPECT_EQ(bone.node.children().count(), 0u);
    EXPECT_EQ(game::node::parent(&r->_attach_node), nullptr);
    game::set_skeletal_mesh_ops(nullptr);
}

// Both entities are scaled by 2 and placed at y = 10. The crate keeps its own local scale, the
// grown one takes the entity's. Bounds come as the three minima followed by the three maxima.
TEST_F(Collider, bounds_scale_and_local_transform_place_the_volume)
{
    const std::string crate_type = collider_type("local_xform { offset { x = 2 } scale { x = 2 y = 1 z = 1 } }");
    const std::string grown_type =
        collider_type("inherit_entity_scale:b = true local_xform { scale { x = 3 y = 3 z = 3 } }");
    Matrix4 big = Matrix4::scaling(2, 2, 2);
    big.set_translation(Vector3(0, 10, 0));
    const Handle crate = make(crate_type.c_str(), big);
    const Handle grown = make(grown_type.c_str(), big);
    float b[6];
    ColliderPart::get_bounds(part(crate, "c"), b);
    // Local scale 2 along x on a unit box at entity × local: centre (4, 10, 0).
    EXPECT_NEAR(b[0], 2.0f, 0.1f);
    EXPECT_NEAR(b[3], 6.0f, 0.1f);
    EXPECT_NEAR(b[1], 9.0f, 0.1f);
    EXPECT_NEAR(b[4], 11.0f, 0.1f);
    // With the entity's scale the local scale is not applied to the shape.
    ColliderPart::get_bounds(part(grown, "c"), b);
    // Half size 1 times the entity's 2 gives a width of 4. Had the local scale 3 been applied as
    // well, it would be 12.
    EXPECT_NEAR(b[3] - b[0], 4.0f, 0.1f);
    ColliderPart::set_local_xform(part(crate, "c"), Matrix4::make_translation(0, 0, -3));
    ColliderPart::get_bounds(part(crate, "c"), b);
    // The offset -3 is scaled to -6 and the half depth is 1, so the upper z is -5. The new
    // transform has no scale, so the width falls back from 4 to 2.
    EXPECT_NEAR(b[5], -5.0f, 0.1f);
    EXPECT_NEAR(b[3] - b[0], 2.0f, 0.1f);
}

// Reads a description from text, reloads it in place, and then fills a second one through dotted
// member paths.
TEST_F(Collider, a_description_reads_over_its_defaults_and_its_nested_names_work_as_paths)
{
    game::ColliderPartClass& c = game::ColliderPartClass::instance();
    const i32 uid = c.add_desc(parse("part { contact_event:s = \"abcdefghijklmnopqrstuvwxyz0123\" "
                                     "leave_behaviour { target_other_entity:b = true } "
                                     "behaviour { action:s = \"ignored\" } }",
                                     "part"));
    ASSERT_GE(uid, 0);
    const ColliderPart::Desc& d = *c.desc(u32(uid));
    EXPECT_FALSE(d.inherit_entity_scale);
    EXPECT_TRUE(d.collision_response_enabled);
    EXPECT_EQ(d.collision.shape.count(), 0u);
    // The name has 30 characters and the stored text keeps the first 27, but the id is the hash of
    // the full name. Two long names that are cut to the same text therefore still differ by id.
    EXPECT_STREQ(d.contact_event.c_str(), "abcdefghijklmnopqrstuvwxyz0");
    EXPECT_EQ(d.contact_event.id(), core::hash_string("abcdefghijklmnopqrstuvwxyz0123"));
    EXPECT_TRUE(d.leave_behaviour.target_other_entity);
    // The plain "behaviour" block is not a member of the description, and its action must not end
    // up in the enter behaviour.
    EXPECT_TRUE(d.enter_behaviour.action.is_empty());
    EXPECT_TRUE(d.raises_anything());
    // A reload without the member returns it to its default.
    ASSERT_TRUE(c.reload_desc(u32(uid), parse("part { }", "part")));
    // The reference taken before the reload still sees the new values, so the description is
    // rewritten where it stands and its users need not fetch it again.
    EXPECT_FALSE(d.leave_behaviour.target_other_entity);
    EXPECT_FALSE(d.raises_anything());

    // The description is built in memory the caller supplies, so the buffer needs both the size
    // and the alignment of the type.
    alignas(ColliderPart::Desc) unsigned char buffer[sizeof(ColliderPart::Desc)] = {};
    da::DataObject* o = c.create_desc(buffer, sizeof(buffer));
    ASSERT_NE(o, nullptr);
    auto& made = *reinterpret_cast<ColliderPart::Desc*>(buffer);
    EXPECT_TRUE(o->set_name32("enter_behaviour.action", "open"));
    EXPECT_STREQ(made.enter_behaviour.action.c_str(), "open");
    EXPECT_TRUE(o->set_bool("leave_behaviour.target_other_entity", true));
    EXPECT_TRUE(made.leave_behaviour.target_other_entity);
    io::MemOutputStream out;
    ASSERT_TRUE(da::TypeOf<ColliderPart::Desc>::get().write_text(&made, &out));
    const std::string text(reinterpret_cast<const char*>(out.data()), out.size());
    for (const char* block : {"part_Collider", "collision", "enter_behaviour", "leave_behaviour"})
        EXPECT_NE(text.find(block), std::string::npos) << block;
}

} // namespace collider_part_test
} // namespace tarnel::test
