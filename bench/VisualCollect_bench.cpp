// The visual world's collect of 2,000 visible nodes, each with three packets in each of the
// passes "shadow", "gbuffer" and "default" (two opaque, one blended), run for the three passes,
// against the same work by hand, and against the floor of the sort and the copies alone. The
// collect culls every node (its sphere against the view distance and the frustum), keys the
// visible ones by order and depth, sorts them and gathers each one's packets of the pass from the
// node: the hand side does all of that as plain code would (each node's flags, layer mask, view
// distance, sphere and order in an array, the same view test as the cull's (the frustum's planes
// and its cone), std::sort, each node's packets of the pass in their own vectors, appended node
// by node). The floor skips the cull and gathers from one block: std::sort of the same
// visible entries in the cull's order and memcpy of the same packets into the same two lists.
#include "Core/math/Random.h"
#include "Core/math/Frustum.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/v3_Node3D.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_VisualList.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 Nodes = 2000;
constexpr u32 OpaquePerPass = 2;
constexpr u32 BlendedPerPass = 1;
const char* const Passes[] = {"shadow", "gbuffer", "default"};

class BenchNode : public viz3::Node3D {
public:
    const HString& type_name() const override
    {
        static const HString name("Bench");
        return name;
    }
    void bounding_sphere(core::Sphere& out) override { out = core::Sphere(world_position(), 1.0f); }
};

struct CollectScene {
    std::vector<std::unique_ptr<BenchNode>> nodes;
    viz3::Scene3D* scene = nullptr;
    cam::Camera camera;
    // The same entries (in the cull's order, unsorted) and packets for the baseline, pass by pass.
    std::vector<viz3::VisualEntry> entries;
    std::vector<rhi::Packet> opaque_src[3];
    std::vector<rhi::Packet> blended_src[3];
    // The hand side's scene: each node's sphere and order, and its packets pass by pass.
    struct HandNode {
        core::Sphere sphere;
        u32 order = 0;
        u8 flags = 0;
        u32 layer_mask = 0;
        float range = 0.0f;
        std::vector<rhi::Packet> opaque[3];
        std::vector<rhi::Packet> blended[3];
    };
    std::vector<HandNode> hand;

    CollectScene()
    {
        camera.set_fov(90.0f);
        camera.set_clip_planes(1.0f, 5000.0f);
        scene = viz3::VisualWorld3D::instance().add_scene("bench");
        Random rng;
        for (u32 i = 0; i < Nodes; ++i) {
            auto node = std::make_unique<BenchNode>();
            const float z = 10.0f + rng.next_float(1000.0f);
            node->set_local_xform(Matrix4::make_translation(rng.range(-0.5f, 0.5f) * z, rng.range(-0.5f, 0.5f) * z, z));
            node->set_render_order(i32(rng.next_int(4)));
            for (u32 p = 0; p < 3; ++p) {
                viz3::PassRange r;
                r.name = ShortName(Passes[p]);
                r.first = node->packets().count();
                r.count = OpaquePerPass + BlendedPerPass;
                r.opaque_count = OpaquePerPass;
                node->pass_table().push_back(r);
                for (u32 k = 0; k < r.count; ++k) {
                    rhi::Packet packet;
                    packet.words[0] = i * 16 + p * 4 + k;
                    packet.primitive_count = 1;
                    node->packets().push_back(packet);
                }
            }
            scene->add_renderable(node.get());
            HandNode h;
            h.sphere = core::Sphere(node->world_position(), 1.0f);
            h.order = u32(node->render_order());
            h.flags = node->flags();
            h.layer_mask = node->layer_mask();
            h.range = node->max_visible_distance();
            for (u32 p = 0; p < 3; ++p) {
                const auto op = node->opaque_packets(Passes[p]);
                const auto bp = node->blended_packets(Passes[p]);
                h.opaque[p].assign(op.packets, op.packets + op.count);
                h.blended[p].assign(bp.packets, bp.packets + bp.count);
            }
            hand.push_back(std::move(h));
            nodes.push_back(std::move(node));
        }
        // What the collect sees: every node is visible, in the scene's order before the sort.
        viz3::VisualList culled;
        scene->cull(camera.get_view_matrix(), camera.get_frustum(), 0, culled);
        entries.assign(culled.begin(), culled.end());
        std::vector<viz3::VisualEntry> sorted = entries;
        std::sort(sorted.begin(), sorted.end(), viz3::VisualList::before);
        for (u32 p = 0; p < 3; ++p) {
            for (const viz3::VisualEntry& e : sorted) {
                const viz3::Node3D* n = e.node;
                const auto op = n->opaque_packets(Passes[p]);
                const auto bp = n->blended_packets(Passes[p]);
                opaque_src[p].insert(opaque_src[p].end(), op.packets, op.packets + op.count);
                blended_src[p].insert(blended_src[p].end(), bp.packets, bp.packets + bp.count);
            }
        }
    }
    ~CollectScene() { viz3::VisualWorld3D::instance().remove_scene(scene); }
};

// True when the lists hold the packets of the pass in the collect's order (each packet's first
// word names its node, pass and place).
bool same_packets(const Array<rhi::Packet>& got, const std::vector<rhi::Packet>& want)
{
    if (got.count() != want.size())
        return false;
    for (u32 i = 0; i < got.count(); ++i)
        if (got[i].words[0] != want[i].words[0])
            return false;
    return true;
}

CollectScene& collect_scene()
{
    static CollectScene s;
    return s;
}

void BM_Collect_ThreePasses(benchmark::State& state)
{
    CollectScene& s = collect_scene();
    const ShortName passes[] = {Passes[0], Passes[1], Passes[2]};
    Array<rhi::Packet> opaque, blended;
    for (auto _ : state) {
        for (const ShortName& pass : passes) {
            viz3::VisualWorld3D::instance().collect(pass, s.camera, &opaque, &blended);
            benchmark::DoNotOptimize(opaque.data());
            benchmark::DoNotOptimize(blended.data());
        }
    }
    if (viz3::VisualList::shared().count() != Nodes || !same_packets(opaque, s.opaque_src[2]) ||
        !same_packets(blended, s.blended_src[2]))
        state.SkipWithError("the collect gave other packets than the plain walk");
    state.SetItemsProcessed(state.iterations() * 3 * Nodes);
}
BENCHMARK(BM_Collect_ThreePasses);

void BM_SortAndMemcpy_ThreePasses(benchmark::State& state)
{
    CollectScene& s = collect_scene();
    std::vector<viz3::VisualEntry> sorted;
    sorted.reserve(s.entries.size());
    Array<rhi::Packet> opaque, blended;
    for (auto _ : state) {
        for (u32 p = 0; p < 3; ++p) {
            sorted.assign(s.entries.begin(), s.entries.end());
            std::sort(sorted.begin(), sorted.end(), viz3::VisualList::before);
            opaque.clear();
            blended.clear();
            opaque.append(u32(s.opaque_src[p].size()), nullptr, 1024);
            blended.append(u32(s.blended_src[p].size()), nullptr, 1024);
            std::memcpy(static_cast<void*>(opaque.data()), s.opaque_src[p].data(),
                        s.opaque_src[p].size() * sizeof(rhi::Packet));
            std::memcpy(static_cast<void*>(blended.data()), s.blended_src[p].data(),
                        s.blended_src[p].size() * sizeof(rhi::Packet));
            benchmark::DoNotOptimize(sorted.data());
            benchmark::DoNotOptimize(opaque.data());
            benchmark::DoNotOptimize(blended.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * 3 * Nodes);
}
BENCHMARK(BM_SortAndMemcpy_ThreePasses);

void BM_ByHand_ThreePasses(benchmark::State& state)
{
    CollectScene& s = collect_scene();
    const Frustum& frustum = s.camera.get_frustum();
    const float* v = s.camera.get_view_matrix().m + 8;
    const Vector3 eye = frustum.eye_position();
    struct Visible {
        u32 node;
        float depth;
        u32 order;
    };
    std::vector<Visible> visible;
    visible.reserve(s.hand.size());
    Array<rhi::Packet> opaque, blended;
    for (auto _ : state) {
        for (u32 p = 0; p < 3; ++p) {
            visible.clear();
            for (u32 i = 0; i < s.hand.size(); ++i) {
                const CollectScene::HandNode& h = s.hand[i];
                if ((h.flags & viz3::Node3D::FlagHidden) != 0 || (h.layer_mask & 1u) == 0)
                    continue;
                const core::Sphere& sp = h.sphere;
                if (!(h.range * h.range > (sp.center - eye).length_sq()) || frustum.test_sphere(sp) == 0)
                    continue;
                const Vector3& c = sp.center;
                visible.push_back({i, v[0] * c.x + v[1] * c.y + v[2] * c.z + v[3], h.order});
            }
            std::sort(visible.begin(), visible.end(), [](const Visible& a, const Visible& b) {
                return a.order > b.order || (a.order == b.order && a.depth > b.depth);
            });
            opaque.clear();
            blended.clear();
            for (const Visible& e : visible) {
                const CollectScene::HandNode& n = s.hand[e.node];
                opaque.append(u32(n.opaque[p].size()), n.opaque[p].data(), 1024);
                blended.append(u32(n.blended[p].size()), n.blended[p].data(), 1024);
            }
            benchmark::DoNotOptimize(opaque.data());
            benchmark::DoNotOptimize(blended.data());
        }
    }
    if (!same_packets(opaque, s.opaque_src[2]) || !same_packets(blended, s.blended_src[2]))
        state.SkipWithError("the hand side gathered other packets than the collect");
    state.SetItemsProcessed(state.iterations() * 3 * Nodes);
}
BENCHMARK(BM_ByHand_ThreePasses);

} // namespace

BENCHMARK_MAIN();
