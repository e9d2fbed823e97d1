// The visual world: module start, scenes and their names, update, culling, the sorted collect
// with its packet copies, and the per-view constants.
#include "v3_SceneTestSupport.h"

#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_VisualList.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace tarnel::test {
namespace {

using viz3::Scene3D;
using viz3::VisualEntry;
using viz3::VisualList;
using viz3::VisualWorld3D;

// Every value the world handed to the global-parameter setter, by name.
std::map<std::string, std::vector<float>>& world_params()
{
    static std::map<std::string, std::vector<float>> params;
    return params;
}

std::vector<std::string>& world_param_order()
{
    static std::vector<std::string> order;
    return order;
}

bool world_record_param(const char* name, const void* value)
{
    world_param_order().push_back(name);
    const u32 n = std::string(name) == "ViewProjection" ? 16 : 4;
    const float* f = static_cast<const float*>(value);
    world_params()[name] = std::vector<float>(f, f + n);
    return true;
}

class VisualWorld : public V3Test {
protected:
    void SetUp() override
    {
        V3Test::SetUp();
        ASSERT_EQ(world().scene_count(), 0u) << "a test left scenes behind";
    }
    void TearDown() override
    {
        while (world().scene_count() != 0)
            world().remove_scene(world().scene(0));
        VisualWorld3D::set_global_param_setter(nullptr);
        V3Test::TearDown();
    }
    static VisualWorld3D& world() { return VisualWorld3D::instance(); }

    // A camera at the origin looking along +z, far plane beyond the visible range.
    static void aim(cam::Camera& camera)
    {
        camera.set_fov(90.0f);
        camera.set_clip_planes(1.0f, 20000.0f);
    }
    // The tags of the collected packets, in list order.
    static std::vector<u32> tags(const Array<rhi::Packet>& list)
    {
        std::vector<u32> out;
        for (const rhi::Packet& p : list)
            out.push_back(p.words[0]);
        return out;
    }
    static std::vector<viz3::Node3D*> visible_nodes()
    {
        std::vector<viz3::Node3D*> out;
        for (const VisualEntry& e : VisualList::shared())
            out.push_back(e.node);
        return out;
    }
};

TEST_F(VisualWorld, is_the_module_named_v3_visual_world_3d)
{
    EXPECT_STREQ(world().name(), "v3.VisualWorld3D");
    EXPECT_TRUE(world().active_by_default());
    EXPECT_TRUE(world().stop());
}

TEST_F(VisualWorld, start_takes_finite_sizes_and_refuses_the_rest)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        bool given;
        float value;
        u32 particle;
        bool warned;
    };
    const Case cases[] = {
        {"absent", false, 0.0f, 1048576u, false},
        {"zero", true, 0.0f, 0u, false},
        {"plain", true, 4096.0f, 4096u, false},
        {"2^31", true, 2147483648.0f, 2147483648u, false},
        {"above 2^31", true, 4294967296.0f, 1048576u, true},
        {"negative", true, -1.0f, 1048576u, true},
        {"NaN", true, nan, 1048576u, true},
        {"infinite", true, inf, 1048576u, true},
    };
    for (const Case& c : cases) {
        da::Tree tree;
        tree.create_root();
        const u32 node = tree.add_node(tree.root_id(), "v3.VisualWorld3D");
        if (c.given) {
            da::Utility::set_float(&tree, node, "particle_mem_size", c.value);
            da::Utility::set_float(&tree, node, "vfx_mem_size", c.value);
        }
        forget();
        ASSERT_TRUE(world().start(tree.node(node))) << c.what;
        EXPECT_EQ(world().particle_mem_size(), c.particle) << c.what;
        EXPECT_EQ(world().vfx_mem_size(), c.warned || !c.given ? 2097152u : c.particle) << c.what;
        EXPECT_EQ(texts('W').size(), c.warned ? 2u : 0u) << c.what;
    }
    // A text value is no number; a null node counts as both keys absent.
    da::Tree tree;
    tree.create_root();
    const u32 node = tree.add_node(tree.root_id(), "v3.VisualWorld3D");
    da::Utility::set_string(&tree, node, "vfx_mem_size", "lots");
    forget();
    ASSERT_TRUE(world().start(tree.node(node)));
    EXPECT_EQ(world().vfx_mem_size(), 2097152u);
    EXPECT_TRUE(logged('W', "vfx_mem_size"));
    EXPECT_TRUE(asserts.expressions.empty());
    ASSERT_TRUE(world().start(nullptr));
    EXPECT_EQ(world().particle_mem_size(), 1048576u);
}

TEST_F(VisualWorld, numbers_unnamed_scenes_by_the_scenes_before_them)
{
    Scene3D* a = world().add_scene(nullptr);
    Scene3D* b = world().add_scene("terrain");
    Scene3D* c = world().add_scene("");
    EXPECT_STREQ(a->name(), "scene#00");
    EXPECT_STREQ(b->name(), "terrain");
    EXPECT_STREQ(c->name(), "scene#02");
    EXPECT_TRUE(a->is_enabled());
    EXPECT_EQ(a->user_value(), 500.0f);

    // After a removal the count is smaller: the next number may already be taken.
    world().remove_scene(a);
    Scene3D* d = world().add_scene(nullptr);
    EXPECT_STREQ(d->name(), "scene#02");
    ASSERT_EQ(world().scene_count(), 3u);
    EXPECT_EQ(world().scene(0), b);
    EXPECT_EQ(world().scene(2), d);

    // Long names are cut to 27 characters; removing a scene twice is ignored.
    Scene3D* e = world().add_scene("a-name-much-longer-than-twenty-seven");
    EXPECT_EQ(std::string(e->name()).size(), 27u);
    Scene3D stranger("elsewhere");
    world().remove_scene(&stranger);
    EXPECT_EQ(world().scene_count(), 4u);
}

TEST_F(VisualWorld, updates_every_scene_also_disabled_ones_in_seconds)
{
    SceneTestNode n1, n2;
    Scene3D* on = world().add_scene("on");
    Scene3D* off = world().add_scene("off");
    on->add_renderable(&n1);
    on->add_renderable(&n1); // once only
    off->add_renderable(&n2);
    off->set_enabled(false);
    EXPECT_EQ(on->node_count(), 1u);
    world().update(250.0f);
    EXPECT_EQ(n1.updates, 1u);
    EXPECT_EQ(n2.updates, 1u);
    EXPECT_FLOAT_EQ(n2.last_seconds, 0.25f);

    // Removing an absent node changes nothing; removing a present one stops its updates.
    on->remove_renderable(&n2);
    on->remove_renderable(&n1);
    world().update(16.0f);
    EXPECT_EQ(n1.updates, 1u);
    EXPECT_EQ(n2.updates, 2u);
}

// Which nodes one collect keeps, case by case.
TEST_F(VisualWorld, collect_keeps_only_the_visible_nodes_of_enabled_scenes)
{
    SceneWindow window(1280, 720);
    cam::Camera camera;
    aim(camera);
    Scene3D* scene = world().add_scene("main");
    Scene3D* second = world().add_scene("second");
    Scene3D* disabled = world().add_scene("disabled");
    disabled->set_enabled(false);

    struct Case {
        const char* what;
        Vector3 at;
        Scene3D* where;
        bool hidden;
        u32 layers;
        u32 times; // how often it is collected
    };
    const Case cases[] = {
        {"in front", Vector3(0, 0, 50), scene, false, ~0u, 1},
        {"hidden", Vector3(0, 0, 50), scene, true, ~0u, 0},
        {"layer mask without bit 0", Vector3(0, 0, 50), scene, false, ~1u, 0},
        {"layer mask 0", Vector3(0, 0, 50), scene, false, 0u, 0},
        {"disabled scene", Vector3(0, 0, 50), disabled, false, ~0u, 0},
        {"exactly at 10000", Vector3(0, 0, 10000), scene, false, ~0u, 0},
        {"just inside 10000", Vector3(0, 0, 9999.5f), scene, false, ~0u, 1},
        {"behind the camera", Vector3(0, 0, -50), scene, false, ~0u, 0},
        {"far to the left", Vector3(-500, 0, 50), scene, false, ~0u, 0},
        {"above the view", Vector3(0, 500, 50), scene, false, ~0u, 0},
        {"touching the left plane", Vector3(-50.5f, 0, 50), scene, false, ~0u, 1},
    };
    std::vector<std::unique_ptr<SceneTestNode>> nodes;
    for (const Case& c : cases) {
        nodes.push_back(std::make_unique<SceneTestNode>(c.what));
        SceneTestNode& n = *nodes.back();
        n.place(c.at.x, c.at.y, c.at.z);
        n.set_hidden(c.hidden);
        n.set_layer_mask(c.layers);
        c.where->add_renderable(&n);
    }
    // One node in two scenes is collected once per scene.
    SceneTestNode twice("twice");
    twice.place(0, 0, 60);
    scene->add_renderable(&twice);
    second->add_renderable(&twice);

    world().collect("default", camera, nullptr, nullptr);
    const std::vector<viz3::Node3D*> seen = visible_nodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(u32(std::count(seen.begin(), seen.end(), nodes[i].get())), cases[i].times) << cases[i].what;
        EXPECT_EQ(nodes[i]->before_draws, cases[i].times) << cases[i].what;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), &twice), 2);
    EXPECT_EQ(twice.prepares, 2u);
}

TEST_F(VisualWorld, an_unbuilt_frustum_measures_the_range_from_the_origin)
{
    Scene3D* scene = world().add_scene("main");
    SceneTestNode behind, far_away, near_edge;
    behind.place(0, 0, -9000);
    far_away.place(6000, 0, 8000); // exactly 10000 from the origin
    near_edge.place(0, -9999.0f, 0);
    for (SceneTestNode* n : {&behind, &far_away, &near_edge})
        scene->add_renderable(n);
    VisualList list;
    const Frustum never_built;
    scene->cull(Matrix4::make_translation(0, 0, 5), never_built, 0, list);
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list[0].node, &behind);
    EXPECT_FLOAT_EQ(list[0].depth, -8995.0f); // the view's third row applied to the position
    EXPECT_EQ(list[0].order, 10000u);
    EXPECT_EQ(list[1].node, &near_edge);

    // Layer 3 needs bit 3.
    list.clear();
    behind.set_layer_mask(1u << 3);
    scene->cull(Matrix4(), never_built, 3, list);
    EXPECT_EQ(list.count(), 2u);
    list.clear();
    scene->cull(Matrix4(), never_built, 40, list);
    EXPECT_EQ(list.count(), 0u);
}

TEST_F(VisualWorld, collect_copies_packets_in_draw_order_then_prepares)
{
    SceneWindow window(1280, 720);
    cam::Camera camera;
    aim(camera);
    Scene3D* scene = world().add_scene("main");
    SceneJournal journal;
    SceneTestNode near_node("near", &journal), far_node("far", &journal), late("late", &journal),
        bare("bare", &journal);
    near_node.place(0, 0, 10);
    far_node.place(0, 0, 100);
    late.place(0, 0, 5);
    bare.place(0, 0, 20);
    near_node.add_pass("default", 2, 1, 1);
    far_node.add_pass("default", 1, 1, 2);
    late.add_pass("default", 1, 0, 3);
    late.add_pass("shadow", 1, 0, 4);
    late.set_render_order(1); // a higher order is drawn first
    for (SceneTestNode* n : {&near_node, &far_node, &late, &bare})
        scene->add_renderable(n);

    Array<rhi::Packet> opaque, blended;
    rhi::Packet stale;
    stale.words[0] = 999;
    blended.push_back(stale, 1);
    world().collect("default", camera, &opaque, &blended);
    EXPECT_EQ(tags(opaque), (std::vector<u32>{300, 200, 100, 101}));
    EXPECT_EQ(tags(blended), (std::vector<u32>{201, 102}));
    EXPECT_EQ(journal.calls,
              (std::vector<std::string>{"late.before_draw", "late.prepare", "far.before_draw", "far.prepare",
                                        "bare.before_draw", "bare.prepare", "near.before_draw", "near.prepare"}));
    EXPECT_EQ(bare.last_pass, "default");
    EXPECT_EQ(bare.saw_opaque, &opaque);
    EXPECT_EQ(bare.saw_blended, &blended);

    // The lists grow by 1024 packets and keep their storage from one collect to the next.
    EXPECT_EQ(opaque.capacity(), 1024u);
    const rhi::Packet* storage = opaque.data();
    world().collect("shadow", camera, &opaque, nullptr);
    EXPECT_EQ(tags(opaque), (std::vector<u32>{400}));
    EXPECT_EQ(opaque.data(), storage);
    EXPECT_EQ(VisualList::shared().capacity() % 8, 0u);

    // With both lists null every visible node still gets its two calls.
    journal.calls.clear();
    world().collect("gbuffer", camera, nullptr, nullptr);
    EXPECT_EQ(journal.calls.size(), 8u);
    EXPECT_EQ(bare.saw_opaque, nullptr);
    EXPECT_EQ(bare.saw_blended, nullptr);
    EXPECT_EQ(bare.last_pass, "gbuffer");

    // No scenes: the lists are emptied and nothing is added.
    world().remove_scene(scene);
    blended.push_back(stale);
    world().collect("default", camera, &opaque, &blended);
    EXPECT_EQ(opaque.count(), 0u);
    EXPECT_EQ(blended.count(), 0u);
    EXPECT_EQ(VisualList::shared().count(), 0u);
}

// The packets a collect gives for a pass, walked out plainly from the public node interface:
// every enabled scene's nodes in order, kept when shown, in layer 0, in range and in the
// frustum, sorted by before(), each one's first record of the pass cut to its packet array.
void plain_collect(const ShortName& pass, const Frustum& frustum, const Matrix4& view, std::vector<u32>& opaque,
                   std::vector<u32>& blended)
{
    std::vector<VisualEntry> visible;
    for (u32 s = 0; s < VisualWorld3D::instance().scene_count(); ++s) {
        Scene3D* scene = VisualWorld3D::instance().scene(s);
        if (!scene->is_enabled())
            continue;
        for (viz3::Node3D* node : scene->nodes()) {
            if (node->is_hidden() || !node->in_layer(0))
                continue;
            const Vector3 p = node->world_position();
            const float range = node->max_visible_distance();
            if (!(range * range > (p - frustum.eye_position()).length_sq()) ||
                frustum.test_sphere(node->world_sphere()) == 0)
                continue;
            VisualEntry e;
            e.node = node;
            e.depth = view.m[8] * p.x + view.m[9] * p.y + view.m[10] * p.z + view.m[11];
            e.order = node->render_order();
            visible.push_back(e);
        }
    }
    std::sort(visible.begin(), visible.end(), VisualList::before);
    opaque.clear();
    blended.clear();
    for (const VisualEntry& e : visible) {
        const viz3::PassRange* record = nullptr;
        for (const viz3::PassRange& r : e.node->pass_table())
            if (record == nullptr && r.name.id() == pass.id())
                record = &r;
        if (record == nullptr)
            continue;
        const u64 total = e.node->packets().count();
        const u64 split = u64(record->first) + std::min(record->opaque_count, record->count);
        const u64 end = u64(record->first) + record->count;
        for (u64 k = record->first; k < end && k < total; ++k)
            (k < split ? opaque : blended).push_back(e.node->packets()[u32(k)].words[0]);
    }
}

// Scenes of a few hundred nodes (long enough for the key-byte sort) with mixed passes: records
// of several sizes, a repeated name, records past the packet array, hidden nodes, other layers,
// nodes out of range or out of view, one node in two scenes and a disabled scene; each pass
// collected into both lists, one or none, then again after the scenes grew and shrank.
TEST_F(VisualWorld, collect_gives_each_pass_the_packets_of_a_plain_walk)
{
    SceneWindow window(1280, 720);
    cam::Camera camera;
    aim(camera);
    Scene3D* first = world().add_scene("first");
    Scene3D* second = world().add_scene("second");
    Scene3D* disabled = world().add_scene("disabled");
    disabled->set_enabled(false);
    std::mt19937 rng(41);
    const char* const names[] = {"shadow", "gbuffer", "default"};
    std::vector<std::unique_ptr<SceneTestNode>> nodes;
    auto make_node = [&](Scene3D* scene) {
        nodes.push_back(std::make_unique<SceneTestNode>());
        SceneTestNode& n = *nodes.back();
        const u32 id = u32(nodes.size());
        // Distinct depths: no two entries the sort cannot tell apart.
        const float z = float(id) * 20.0f - 2000.0f;
        n.place(float(i32(rng() % 2001) - 1000) * (std::abs(z) / 1000.0f), float(i32(rng() % 601) - 300), z);
        n.set_render_order(i32(rng() % 3));
        n.set_hidden(rng() % 13 == 0);
        n.set_layer_mask(rng() % 11 == 0 ? 2u : ~0u);
        for (u32 p = 0; p < 3; ++p)
            if (rng() % 4 != 0)
                n.add_pass(names[rng() % 3], rng() % 3, rng() % 3, id * 10 + p);
        if (rng() % 9 == 0 && n.pass_table().count() != 0)
            n.pass_table()[0].count += 4; // reaches past the packet array
        scene->add_renderable(&n);
        return &n;
    };
    for (u32 i = 0; i < 500; ++i)
        make_node(rng() % 5 == 0 ? second : first);
    for (u32 i = 0; i < 12; ++i)
        make_node(disabled);
    for (u32 i = 0; i < 500; i += 17)
        second->add_renderable(nodes[i].get());

    struct Case {
        const char* pass;
        bool opaque_list;
        bool blended_list;
    };
    const Case cases[] = {
        {"shadow", true, true},   {"gbuffer", true, true},  {"default", true, true},  {"unknown", true, true},
        {"default", true, false}, {"gbuffer", false, true}, {"shadow", false, false},
    };
    Array<rhi::Packet> opaque, blended;
    std::vector<u32> want_opaque, want_blended;
    for (u32 round = 0; round < 2; ++round) {
        if (round == 1) {
            // More nodes than the list held before, and some gone.
            for (u32 i = 0; i < 400; ++i)
                make_node(rng() % 2 == 0 ? second : first);
            for (u32 i = 3; i < 500; i += 7)
                first->remove_renderable(nodes[i].get());
        }
        for (const Case& c : cases) {
            world().collect(c.pass, camera, c.opaque_list ? &opaque : nullptr, c.blended_list ? &blended : nullptr);
            plain_collect(c.pass, camera.get_frustum(), camera.get_view_matrix(), want_opaque, want_blended);
            if (c.opaque_list) {
                EXPECT_EQ(tags(opaque), want_opaque) << c.pass << ", round " << round;
            }
            if (c.blended_list) {
                EXPECT_EQ(tags(blended), want_blended) << c.pass << ", round " << round;
            }
        }
        EXPECT_GT(VisualList::shared().count(), VisualList::DigitSortMin) << "round " << round;
    }
    EXPECT_GT(want_opaque.size() + want_blended.size(), 0u);
}

// A node's own bounds call may add nodes to its scene or take them out: the cull sees the list
// as it is at each step, the added nodes included.
TEST_F(VisualWorld, a_cull_follows_nodes_added_and_removed_during_it)
{
    class Spawner : public SceneTestNode {
    public:
        void bounding_sphere(core::Sphere& out) override
        {
            SceneTestNode::bounding_sphere(out);
            if (scene != nullptr) {
                for (SceneTestNode* n : add)
                    scene->add_renderable(n);
                if (drop != nullptr)
                    scene->remove_renderable(drop);
                scene = nullptr;
            }
        }
        Scene3D* scene = nullptr;
        std::vector<SceneTestNode*> add;
        SceneTestNode* drop = nullptr;
    };
    SceneWindow window(1280, 720);
    cam::Camera camera;
    aim(camera);
    Scene3D* scene = world().add_scene("main");
    Spawner spawner;
    SceneTestNode before, dropped, added[3];
    for (SceneTestNode* n : {&before, &dropped, &added[0], &added[1], &added[2]})
        n->place(0, 0, 50);
    spawner.place(0, 0, 50);
    scene->add_renderable(&before);
    scene->add_renderable(&spawner);
    scene->add_renderable(&dropped);
    spawner.scene = scene;
    spawner.add = {&added[0], &added[1], &added[2]};
    spawner.drop = &dropped;
    VisualList list;
    scene->cull(camera.get_view_matrix(), camera.get_frustum(), 0, list);
    std::vector<viz3::Node3D*> seen;
    for (const VisualEntry& e : list)
        seen.push_back(e.node);
    EXPECT_EQ(seen, (std::vector<viz3::Node3D*>{&before, &spawner, &added[0], &added[1], &added[2]}));
}

// Depths of both signs and lists long and short give the order of before() for distinct entries.
TEST_F(VisualWorld, sort_orders_distinct_entries_as_before_for_depths_of_both_signs)
{
    SceneTestNode node;
    std::mt19937 rng(11);
    for (u32 n : {2u, 5u, 13u, 40u, 700u}) {
        VisualList list;
        for (u32 i = 0; i < n; ++i) {
            VisualEntry e;
            e.node = &node;
            e.order = rng() % 3;
            e.depth = (float(i) - float(n) / 2.0f) * 0.75f + 0.125f; // distinct, negative and positive
            list.push_back(e);
        }
        std::shuffle(list.begin(), list.end(), rng);
        std::vector<VisualEntry> expected(list.begin(), list.end());
        std::stable_sort(expected.begin(), expected.end(), VisualList::before);
        VisualList::sort(list);
        ASSERT_EQ(list.count(), n);
        for (u32 i = 0; i < n; ++i) {
            EXPECT_EQ(list[i].order, expected[i].order) << n << " entries, at " << i;
            EXPECT_EQ(list[i].depth, expected[i].depth) << n << " entries, at " << i;
        }
    }
}

TEST_F(VisualWorld, sort_puts_higher_unsigned_orders_first_and_farther_first_within_one)
{
    SceneTestNode n[6];
    const struct {
        i32 order;
        float depth;
    } spec[] = {{0, 5.0f}, {-10000, 50.0f}, {-10001, 1.0f}, {0, 9.0f}, {3, -4.0f}, {0, 7.0f}};
    VisualList list;
    for (int i = 0; i < 6; ++i) {
        n[i].set_render_order(spec[i].order);
        VisualEntry e;
        e.node = &n[i];
        e.depth = spec[i].depth;
        e.order = n[i].render_order();
        list.push_back(e);
    }
    VisualList::sort(list);
    std::vector<viz3::Node3D*> got;
    for (const VisualEntry& e : list)
        got.push_back(e.node);
    // -10001 wraps to the largest stored order; -10000 stores 0, the smallest.
    EXPECT_EQ(got, (std::vector<viz3::Node3D*>{&n[2], &n[4], &n[3], &n[5], &n[0], &n[1]}));

    // Large lists with many ties come out ordered; NaN depths neither hang nor leave the range.
    std::mt19937 rng(7);
    VisualList big;
    for (u32 i = 0; i < 5000; ++i) {
        VisualEntry e;
        e.node = &n[i % 6];
        e.order = 9998u + rng() % 5;
        e.depth = float(rng() % 50);
        big.push_back(e);
    }
    VisualList::sort(big);
    for (u32 i = 1; i < big.count(); ++i)
        ASSERT_FALSE(VisualList::before(big[i], big[i - 1])) << i;
    for (u32 i = 0; i < big.count(); i += 3)
        big[i].depth = std::nanf("");
    VisualList::sort(big);
    for (u32 i = 1; i < big.count(); ++i)
        ASSERT_GE(big[i - 1].order, big[i].order) << i;
    VisualList one;
    one.push_back(VisualEntry{});
    VisualList::sort(one);
    EXPECT_EQ(one.count(), 1u);
}

// The quicksort itself, step by step (Hoare partition around the middle entry, recursion into
// the left part), comparing with before(): where equal entries must end.
void reference_quicksort(VisualEntry* a, i32 lo, i32 hi)
{
    while (lo < hi) {
        const VisualEntry pivot = a[lo + (hi - lo) / 2];
        i32 i = lo;
        i32 j = hi;
        while (i <= j) {
            while (VisualList::before(a[i], pivot))
                ++i;
            while (VisualList::before(pivot, a[j]))
                --j;
            if (i <= j) {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        }
        if (lo < j)
            reference_quicksort(a, lo, j);
        lo = i;
    }
}

// Long lists leave every entry, equal ones included, where the quicksort puts it: with all keys
// distinct, with one pair equal among them, with many ties, and with every key the same, one
// list sorted again and again as it grows and shrinks.
TEST_F(VisualWorld, long_lists_end_in_the_quicksort_order_equal_entries_included)
{
    const auto nodes = std::make_unique<SceneTestNode[]>(3000);
    struct Case {
        const char* name;
        u32 n;
        u32 depth_values; // 0: distinct depths
        u32 orders;
    } cases[] = {
        {"distinct", 2000, 0, 4},
        {"distinct, one order", VisualList::DigitSortMin, 0, 1},
        {"distinct, short", VisualList::DigitSortMin - 1, 0, 2},
        {"one pair equal", 1500, 0, 1},
        {"many ties", 3000, 40, 3},
        {"all equal", 800, 1, 1},
        {"distinct after ties", 2500, 0, 2},
    };
    std::mt19937 rng(23);
    VisualList list;
    for (const Case& c : cases) {
        list.clear();
        for (u32 i = 0; i < c.n; ++i) {
            VisualEntry e;
            e.node = &nodes[i];
            e.order = 10000u + rng() % c.orders;
            e.depth = c.depth_values == 0 ? float(i) * 0.5f - 300.0f : float(rng() % c.depth_values);
            list.push_back(e);
        }
        if (std::string(c.name) == "one pair equal")
            list[c.n - 1].depth = list[7].depth;
        std::shuffle(list.begin(), list.end(), rng);
        std::vector<VisualEntry> expected(list.begin(), list.end());
        reference_quicksort(expected.data(), 0, i32(expected.size()) - 1);
        VisualList::sort(list);
        ASSERT_EQ(list.count(), c.n) << c.name;
        for (u32 i = 0; i < c.n; ++i)
            ASSERT_EQ(list[i].node, expected[i].node) << c.name << ", at " << i;
    }
}

// A list sorted again gets the quicksort's order of the entries it holds now: the same entries
// as a sort before, or ones that differ from them only in one place (a depth, a node, the length),
// while other lists are sorted between.
TEST_F(VisualWorld, a_list_sorted_again_ends_in_the_order_of_its_entries_now)
{
    const auto nodes = std::make_unique<SceneTestNode[]>(1200);
    std::mt19937 rng(31);
    std::vector<VisualEntry> first(1000), other(900);
    for (u32 i = 0; i < first.size(); ++i)
        first[i] = VisualEntry{&nodes[i], float(rng() % 30), 10000u + u32(rng() % 2)}; // many ties
    for (u32 i = 0; i < other.size(); ++i)
        other[i] = VisualEntry{&nodes[i], float(i) * 0.25f, 10000u};
    using Change = void (*)(std::vector<VisualEntry>&);
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"the same", [](std::vector<VisualEntry>&) {}},
        {"the last depth", [](std::vector<VisualEntry>& v) { v.back().depth += 1.0f; }},
        {"the first depth", [](std::vector<VisualEntry>& v) { v.front().depth -= 0.5f; }},
        {"the last node", [](std::vector<VisualEntry>& v) { v.back().node = v[0].node + 1100; }},
        {"two nodes of one key swapped",
         [](std::vector<VisualEntry>& v) {
             for (u32 i = u32(v.size()) - 1; i > 0; --i)
                 for (u32 j = 0; j < i; ++j)
                     if (v[j].order == v[i].order && v[j].depth == v[i].depth) {
                         std::swap(v[i].node, v[j].node);
                         return;
                     }
         }},
        {"the last order", [](std::vector<VisualEntry>& v) { v.back().order ^= 1u; }},
        {"one entry fewer", [](std::vector<VisualEntry>& v) { v.pop_back(); }},
    };
    VisualList list;
    auto sorted = [&list](const std::vector<VisualEntry>& given) {
        list.clear();
        for (const VisualEntry& e : given)
            list.push_back(e);
        VisualList::sort(list);
        return std::vector<VisualEntry>(list.begin(), list.end());
    };
    for (const auto& c : cases) {
        for (u32 round = 0; round < 2; ++round) {
            sorted(first);
            sorted(other);
            std::vector<VisualEntry> given = first;
            c.change(given);
            std::vector<VisualEntry> expected = given;
            reference_quicksort(expected.data(), 0, i32(expected.size()) - 1);
            const std::vector<VisualEntry> got = sorted(given);
            ASSERT_EQ(got.size(), expected.size()) << c.name;
            for (u32 i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i].node, expected[i].node) << c.name << ", round " << round << ", at " << i;
                ASSERT_EQ(got[i].order, expected[i].order) << c.name << ", round " << round << ", at " << i;
                ASSERT_EQ(got[i].depth, expected[i].depth) << c.name << ", round " << round << ", at " << i;
            }
        }
    }
}

TEST_F(VisualWorld, view_constants_take_the_chosen_projection_and_the_world_light)
{
    SceneWindow window(1280, 720);
    VisualWorld3D::set_global_param_setter(&world_record_param);
    cam::Camera camera;
    camera.set_position(Vector3(3, 4, 5));
    camera.look_at(Vector3(10, 4, 30));
    for (bool reversed : {false, true}) {
        world_params().clear();
        world_param_order().clear();
        world().set_view_constants(camera, reversed);
        // The view-projection first, the camera-facing constants, the world's light last.
        const std::vector<std::string>& order = world_param_order();
        ASSERT_GE(order.size(), 4u);
        EXPECT_EQ(order.front(), "ViewProjection");
        EXPECT_EQ(std::vector<std::string>(order.end() - 3, order.end()),
                  (std::vector<std::string>{"DominantLightDir", "DominantLightColor", "AmbientColor"}))
            << testing::PrintToString(order);
        EXPECT_GT(order.size(), 4u);
        const Matrix4& p = reversed ? camera.get_reversed_projection() : camera.get_projection_matrix();
        const Matrix4 want = Matrix4::multiplied(p, camera.get_view_matrix());
        ASSERT_EQ(world_params()["ViewProjection"].size(), 16u);
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(world_params()["ViewProjection"][i], want.m[i]) << reversed << " " << i;
        EXPECT_EQ(world_params()["DominantLightDir"], (std::vector<float>{0, 0, 1, 0}));
        EXPECT_EQ(world_params()["DominantLightColor"], (std::vector<float>{1, 1, 1, 0}));
        EXPECT_EQ(world_params()["AmbientColor"], (std::vector<float>{0.25f, 0.25f, 0.25f, 0}));
    }
    // A point ahead on the view axis lands in the middle of the screen at depth between 0 and 1.
    const Vector4 clip =
        scene_apply(Matrix4::multiplied(camera.get_projection_matrix(), camera.get_view_matrix()), Vector3(10, 4, 30));
    EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-5f);
    EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-5f);
    EXPECT_GT(clip.z / clip.w, 0.0f);
    EXPECT_LT(clip.z / clip.w, 1.0f);
}

} // namespace
} // namespace tarnel::test
