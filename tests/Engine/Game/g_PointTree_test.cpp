// The proximity tree and the entity radius queries: the 32 nearest, the boundary, the lazy
// rebuild, moved points taken again in the kept shape, the tag filter and the handles of reused
// slots.
#include "Engine/Game/g_EntityNode.h"
#include "Engine/Game/g_PointTree.h"
#include "g_EntityTestSupport.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace tarnel::test {
namespace {

using game::Handle;
using game::InvalidHandle;

// Coordinates in [-half, half) drawn from a seed, the same on every run.
struct Draws {
    u32 seed;
    f32 half = 100.0f;
    f32 operator()()
    {
        seed = seed * 1664525u + 1013904223u;
        return f32(seed >> 8) / f32(1u << 24) * 2.0f * half - half;
    }
};

TEST(PointTree, answers_the_nearest_inside_the_radius_nearest_first_and_misses_the_boundary)
{
    game::PointTree tree;
    tree.reset(6);
    const f32 xs[] = {5, -3, 1, 4, -2, 2};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(tree.insert(Vector3(xs[i], 0, 0), 5.0f, 100 + i), i);
    game::PointTree::Result out[3];
    EXPECT_EQ(tree.query_radius(Vector3(0, 0, 0), 4.0f, 3, out), 3u); // 4 and -4 are not inside
    EXPECT_EQ(out[0].node->payload, 102u);
    EXPECT_EQ(out[1].node->payload, 104u); // -2 before 2: equal distances in insertion order
    EXPECT_EQ(out[2].node->payload, 105u);
    EXPECT_EQ(out[0].distance_sq, 1.0f);
    EXPECT_EQ(tree.query_radius(Vector3(0, 0, 0), 2.0f, 3, out), 1u);
    // The reserved room is the limit.
    EXPECT_EQ(tree.insert(Vector3(), 5.0f, 0), game::PointTree::InvalidIndex);
}

TEST(PointTree, agrees_with_a_linear_scan_on_scattered_points)
{
    game::PointTree tree;
    tree.reset(500);
    std::vector<Vector3> points;
    Draws next{12345};
    for (u32 i = 0; i < 500; ++i) {
        points.emplace_back(next(), next(), next());
        tree.insert(points.back(), 5.0f, i);
    }
    for (int q = 0; q < 20; ++q) {
        const Vector3 c(next(), next(), next());
        const f32 r = 10.0f + f32(q) * 3.0f;
        std::vector<std::pair<f32, u32>> scan;
        for (u32 i = 0; i < points.size(); ++i) {
            const Vector3 d(c.x - points[i].x, c.y - points[i].y, c.z - points[i].z);
            if (r * r > d.length_sq())
                scan.push_back({d.length_sq(), i});
        }
        std::stable_sort(scan.begin(), scan.end(), [](auto& a, auto& b) { return a.first < b.first; });
        game::PointTree::Result out[32];
        const u32 n = tree.query_radius(c, r, 32, out);
        ASSERT_EQ(n, std::min<size_t>(scan.size(), 32)) << q;
        for (u32 i = 0; i < n; ++i)
            EXPECT_EQ(out[i].distance_sq, scan[i].first) << q << " " << i;
    }
}

TEST(PointTree, a_scan_of_added_points_answers_as_the_linked_tree_does)
{
    struct Case {
        u32 seed;
        u32 points;
        u32 max;
    };
    const Case cases[] = {{1, 1, 32}, {7, 40, 32}, {99, 300, 8}, {4242, 1000, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        Draws next{c.seed};
        game::PointTree tree;
        tree.reset(c.points);
        for (u32 i = 0; i < c.points; ++i)
            ASSERT_EQ(tree.add(Vector3(next(), next(), next()), 5.0f, i), i);
        EXPECT_FALSE(tree.linked());
        std::vector<Vector3> centres;
        for (int q = 0; q < 12; ++q)
            centres.emplace_back(next(), next(), next());
        std::vector<std::vector<u32>> scanned;
        for (u32 q = 0; q < centres.size(); ++q) {
            game::PointTree::Result out[32];
            const u32 n = tree.scan_radius(centres[q], 15.0f + f32(q) * 6.0f, c.max, out);
            std::vector<u32> got;
            for (u32 i = 0; i < n; ++i)
                got.push_back(out[i].node->payload);
            scanned.push_back(got);
        }
        tree.link();
        EXPECT_TRUE(tree.linked());
        for (u32 q = 0; q < centres.size(); ++q) {
            game::PointTree::Result out[32];
            const u32 n = tree.query_radius(centres[q], 15.0f + f32(q) * 6.0f, c.max, out);
            std::vector<u32> got;
            for (u32 i = 0; i < n; ++i)
                got.push_back(out[i].node->payload);
            EXPECT_EQ(got, scanned[q]) << q;
        }
    }
}

std::vector<u32> payloads(const game::PointTree::Result* out, u32 n)
{
    std::vector<u32> got;
    for (u32 i = 0; i < n; ++i)
        got.push_back(out[i].node->payload);
    return got;
}

TEST(PointTree, moved_points_answer_as_a_scan_in_the_kept_shape_and_once_placed_afresh)
{
    // Each round moves some points by up to `step` on each axis (a far step sends them across
    // the field), then the tree's answers are checked against the scan of the same points.
    struct Case {
        u32 seed;
        u32 points;
        u32 moved_per_round; // the points moved are the next ones, in a ring
        f32 step;
        u32 max;
    };
    const Case cases[] = {
        {3, 1, 1, 50.0f, 32},     // the root alone
        {5, 200, 20, 1.0f, 32},   // a tenth nudged each round
        {11, 200, 20, 150.0f, 8}, // a tenth thrown across the field, a short answer
        {17, 600, 600, 4.0f, 32}, // all of them
        {23, 300, 7, 0.0f, 32},   // moved to where they were
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        Draws next{c.seed};
        game::PointTree tree;
        tree.reset(c.points);
        std::vector<Vector3> points;
        for (u32 i = 0; i < c.points; ++i) {
            points.emplace_back(next(), next(), next());
            tree.insert(points.back(), 5.0f, i);
        }
        u32 ring = 0;
        for (u32 round = 0; round < 6; ++round) {
            for (u32 m = 0; m < c.moved_per_round; ++m, ring = (ring + 1) % c.points) {
                Vector3& p = points[ring];
                p = Vector3(p.x + next() * c.step / 100.0f, p.y + next() * c.step / 100.0f,
                            p.z + next() * c.step / 100.0f);
                tree.move(ring, p);
            }
            for (u32 pass = 0; pass < 2; ++pass) {
                // In the shape of the first places, then placed afresh: the answers stay the scan's.
                if (pass == 1)
                    tree.relink();
                for (u32 q = 0; q < 10; ++q) {
                    const Vector3 centre = q == 0 ? points[ring] : Vector3(next(), next(), next());
                    const f32 radius = q == 0 ? 0.5f : 5.0f + f32(q) * 9.0f;
                    game::PointTree::Result scanned[32], found[32];
                    const u32 ns = tree.scan_radius(centre, radius, c.max, scanned);
                    const u32 nf = tree.query_radius(centre, radius, c.max, found);
                    ASSERT_EQ(payloads(found, nf), payloads(scanned, ns))
                        << "round " << round << " pass " << pass << " query " << q;
                }
            }
        }
    }
}

class EntityProximity : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        game::RegisterEntityTag("enemy");
        ASSERT_EQ(define("entity\n{\n type:s = \"dot\"\n}\nentity\n{\n type:s = \"foe\"\n tags:s = \"enemy\"\n}\n"), 2);
    }
    static std::vector<Handle> near(const Vector3& c, f32 r)
    {
        Array<Handle> out;
        game::FindEntitiesInRadiusAll(c, r, out);
        return std::vector<Handle>(out.begin(), out.end());
    }
};

TEST_F(EntityProximity, forty_in_range_give_the_32_nearest_nearest_first)
{
    std::vector<Handle> made;
    for (int i = 0; i < 40; ++i)
        made.push_back(spawn(i % 2 ? "foe" : "dot", at(f32(40 - i), 0, 0)));
    game::SetEntityPosition(made[0], Vector3(40, 0, 0)); // marks the tree stale
    const std::vector<Handle> all = near(Vector3(0, 0, 0), 100.0f);
    ASSERT_EQ(all.size(), 32u);
    for (u32 i = 0; i < 32; ++i)
        EXPECT_EQ(all[i], made[39 - i]) << i;
    // The tag filter runs on the 32 nearest: 16 foes among them, not all 20.
    Array<Handle> foes;
    EXPECT_EQ(game::FindEntitiesInRadius(Vector3(0, 0, 0), 100.0f, game::ParseEntityTags("enemy"), foes), 16u);
    EXPECT_EQ(foes[0], made[39]);
}

TEST_F(EntityProximity, queries_after_a_move_answer_alike_before_and_after_the_tree_is_placed)
{
    std::vector<Handle> made;
    for (int i = 0; i < 60; ++i)
        made.push_back(spawn(i % 3 ? "dot" : "foe", at(f32((i * 37) % 61) - 30.0f, f32((i * 11) % 7), 0)));
    game::SetEntityPosition(made[0], Vector3(3, 1, 0));
    // The first queries after the move scan the taken positions, the later ones use the tree.
    const std::vector<Handle> first = near(Vector3(0, 0, 0), 12.0f);
    ASSERT_FALSE(first.empty());
    for (int q = 0; q < 40; ++q)
        ASSERT_EQ(near(Vector3(0, 0, 0), 12.0f), first) << q;
    game::SetEntityPosition(made[0], Vector3(100, 0, 0));
    const std::vector<Handle> moved = near(Vector3(0, 0, 0), 12.0f);
    EXPECT_EQ(std::count(moved.begin(), moved.end(), made[0]), 0);
    game::RebuildEntityTree();
    EXPECT_EQ(near(Vector3(0, 0, 0), 12.0f), moved);
}

TEST_F(EntityProximity, a_point_on_the_radius_is_not_a_hit)
{
    const Handle h = spawn("dot", at(0, 0, 5));
    game::SetEntityPosition(h, Vector3(0, 0, 5));
    EXPECT_TRUE(near(Vector3(0, 0, 0), 5.0f).empty());
    EXPECT_EQ(near(Vector3(0, 0, 0), 5.001f), std::vector<Handle>{h});
}

TEST_F(EntityProximity, the_tree_is_rebuilt_only_after_a_transform_was_set)
{
    const Handle a = spawn("dot", at(1, 0, 0));
    game::SetEntityPosition(a, Vector3(1, 0, 0));
    EXPECT_EQ(near(Vector3(0, 0, 0), 10.0f), std::vector<Handle>{a});
    // Spawning does not mark the tree stale: the second query answers from the first build.
    const Handle b = spawn("dot", at(2, 0, 0));
    EXPECT_EQ(near(Vector3(0, 0, 0), 10.0f), std::vector<Handle>{a});
    game::SetEntityPosition(a, Vector3(50, 0, 0));
    EXPECT_EQ(near(Vector3(0, 0, 0), 10.0f), std::vector<Handle>{b});
}

// An entity given the transform it has notes no move for the tree; one moved still does, and
// the query follows it.
TEST_F(EntityProximity, an_entity_set_where_it_stands_notes_no_move_and_a_moved_one_does)
{
    const Handle a = spawn("dot", at(1, 0, 0));
    const Handle b = spawn("dot", at(2, 0, 0));
    game::SetEntityPosition(a, Vector3(1, 0, 0));
    EXPECT_EQ(near(Vector3(0, 0, 0), 10.0f), (std::vector<Handle>{a, b}));
    ASSERT_EQ(game::detail::g_moved_count, 0u);
    Matrix4 m;
    game::GetEntityXform(&m, a);
    game::SetEntityXform(a, m);
    EXPECT_EQ(game::detail::g_moved_count, 0u);
    game::SetEntityXform(b, at(30, 0, 0));
    EXPECT_EQ(game::detail::g_moved_count, 1u);
    EXPECT_EQ(near(Vector3(0, 0, 0), 10.0f), std::vector<Handle>{a});
}

TEST_F(EntityProximity, a_reused_slot_does_not_answer_for_the_entity_the_tree_was_built_with)
{
    const Handle old = spawn("dot", at(1, 0, 0));
    game::SetEntityPosition(old, Vector3(1, 0, 0));
    EXPECT_EQ(near(Vector3(0, 0, 0), 10.0f), std::vector<Handle>{old});
    game::KillEntity(old);
    game::UpdateEntities(0.0f);
    const Handle fresh = spawn("foe", at(500, 0, 0));
    ASSERT_EQ(game::handle_index(fresh), game::handle_index(old));
    // The tree still holds the dead entity's place: it answers the dead handle, never the new one.
    const std::vector<Handle> found = near(Vector3(0, 0, 0), 10.0f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], old);
    EXPECT_FALSE(game::IsEntityAlive(found[0]));
    Array<Handle> foes;
    EXPECT_EQ(game::FindEntitiesInRadius(Vector3(0, 0, 0), 10.0f, game::ParseEntityTags("enemy"), foes), 0u);
}

// A table of frames: each moves entities as the game does (one by one, a parent carrying its
// child, by ApplyEntityXform, which alone does not mark the tree), or spawns, kills or attaches
// some, then sets one transform and queries, once or eight times. Every answer must be what a scan of every live
// entity's position finds: the 32 nearest inside the radius, equal distances in slot order.
TEST_F(EntityProximity, queries_after_each_frame_of_moves_answer_as_a_scan_of_the_live_entities)
{
    enum Kind : u8 { Move, MoveParent, ApplyOnly, Spawn, Kill, Attach, Detach };
    struct Frame {
        Kind kind;
        u32 first;
        u32 count;
        f32 step;
    };
    const Frame frames[] = {
        {Move, 0, 20, 2.0f},                              // a tenth, nudged
        {Move, 20, 20, 2.0f},                             // the next tenth
        {Move, 0, 200, 3.0f},                             // all of them
        {Move, 5, 1, 90.0f},                              // one thrown far
        {Attach, 10, 3, 0.0f},                            // three hung on the entity before them
        {MoveParent, 9, 1, 5.0f},                         // their parent moves them unseen
        {ApplyOnly, 40, 10, 6.0f},                        // moved without marking, then one marked move
        {Spawn, 0, 5, 0.0f},                              // five new ones in the thick of it
        {Move, 100, 20, 2.0f},     {Kill, 60, 4, 0.0f},   // four gone
        {Move, 120, 30, 4.0f},     {Detach, 10, 3, 0.0f}, // the hung ones on their own again
        {Move, 9, 4, 3.0f},        {Move, 150, 60, 1.0f}, // many small moves, far past the moves that place afresh
        {Move, 0, 60, 1.0f},       {Move, 60, 60, 1.0f},  {Move, 120, 60, 1.0f}, {Move, 180, 60, 1.0f},
        {Move, 40, 60, 1.0f},      {Move, 100, 60, 1.0f}, {Move, 160, 60, 1.0f}, {Move, 20, 60, 1.0f},
    };
    Draws next{99, 30.0f};
    std::vector<Handle> made;
    for (u32 i = 0; i < 200; ++i)
        made.push_back(spawn(i % 3 ? "dot" : "foe", at(next(), next(), next())));
    auto shift = [&](Handle h, f32 step) {
        const Vector3 p = position(h);
        return Vector3(p.x + next() * step / 30.0f, p.y + next() * step / 30.0f, p.z + next() * step / 30.0f);
    };
    for (u32 f = 0; f < std::size(frames); ++f) {
        SCOPED_TRACE(f);
        const Frame& fr = frames[f];
        for (u32 i = fr.first; i < fr.first + fr.count; ++i) {
            const Handle h = made[i % made.size()];
            switch (fr.kind) {
            case Move:
            case MoveParent: game::SetEntityPosition(h, shift(h, fr.step)); break;
            case ApplyOnly: {
                game::Entity* e = game::EntityPool::get(h);
                const Vector3 p = shift(h, fr.step);
                game::ApplyEntityXform(*e, Matrix4::make_translation(p.x, p.y, p.z));
                break;
            }
            case Spawn: made.push_back(spawn("foe", at(next() * 0.1f, next() * 0.1f, next() * 0.1f))); break;
            case Kill: game::KillEntity(h); break;
            case Attach: game::AttachEntityInPlace(made[i - 1], h); break;
            case Detach: game::DetachEntity(*game::EntityPool::get(h), true); break;
            }
        }
        // One marked move ends every frame, as the game's moves do.
        game::SetEntityPosition(made[199], shift(made[199], 1.0f));

        // Frames of one query between frames of eight: after one, a tenth's moves are scanned
        // past instead of mended; after eight, mended.
        const u32 queries = f % 4 == 1 || f % 4 == 2 ? 1 : 8;
        for (u32 q = 0; q < queries; ++q) {
            const Vector3 c(next(), next(), next());
            const f32 r = 4.0f + f32(q) * 4.0f;
            std::vector<std::pair<f32, Handle>> scan;
            for (auto it = game::EntityPool::active().begin(); it != game::EntityPool::active().end(); ++it) {
                const Vector3 p = game::node::world_position(it->node);
                const Vector3 d(c.x - p.x, c.y - p.y, c.z - p.z);
                if (r * r > d.length_sq())
                    scan.push_back({d.length_sq(), it.handle()});
            }
            std::stable_sort(scan.begin(), scan.end(), [](auto& a, auto& b) { return a.first < b.first; });
            std::vector<Handle> expected;
            for (u32 i = 0; i < scan.size() && i < 32; ++i)
                expected.push_back(scan[i].second);
            ASSERT_EQ(near(c, r), expected) << "query " << q;
        }
    }
}

} // namespace
} // namespace tarnel::test
