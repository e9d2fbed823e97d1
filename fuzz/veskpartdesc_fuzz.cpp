// Fuzz target: the game's part descriptions (flight control, movement, shield, attack, proximity) in
// configuration
// text (any format the front detects). Each is read over its defaults from its own block, written
// by the text writer and read back: names, colours, flags and the detail list must survive. The root's
// first child is also read as an entity prototype's part node into each of them. Seeds: the
// hand-written default files of the tests and the part blocks in fuzz/corpus/veskpartdesc.
#include "Core/base/ShortName.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_Reflect.h"
#include "Core/da/da_TagSet.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Vesk/parts/vesk_EntityPart_Attack.h"
#include "Vesk/parts/vesk_EntityPart_Proximity.h"
#include "Vesk/parts/vesk_FlyCtrlDesc.h"
#include "Vesk/parts/vesk_MovementDesc.h"
#include "Vesk/parts/vesk_ShieldDesc.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PartDescFuzz.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace tarnel;

// The collision names the physics world's start registers.
void register_names()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    da::TagSet::register_type("CollisionGroup");
    for (const char* g : {"static", "player", "enemy"})
        da::TagSet::register_tag("CollisionGroup", g);
    da::Enum::register_type("CollisionSurface");
    da::Enum::register_item("CollisionSurface", 0, "default");
    da::Enum::register_item("CollisionSurface", 1, "ice");
}

bool same_details(const vesk::FlyCtrlDesc& a, const vesk::FlyCtrlDesc& b)
{
    const auto& x = a.movement.detail;
    const auto& y = b.movement.detail;
    if (x.count() != y.count() || x.count() > vesk::FlyCtrlDesc::MaxDetails)
        return false;
    for (u32 i = 0; i < x.count(); ++i)
        if (!fuzz::same_text(x[i].motion, y[i].motion) || !fuzz::same_text(x[i].target_part, y[i].target_part))
            return false;
    return true;
}

// The first block of the input read as a part node.
void read_part_node(const uint8_t* data, size_t size)
{
    da::Tree tree;
    io::MemInputStream in(data, u32(size));
    if (!da::parse_stream(&in, tree) || !tree.root())
        return;
    const da::Node* node = tree.root()->child(0);
    if (!node)
        return;
    fuzz::MadeDesc<vesk::FlyCtrlDesc> fly;
    fuzz::MadeDesc<vesk::MovementDesc> move;
    fuzz::MadeDesc<vesk::ShieldDesc> shield;
    fuzz::MadeDesc<vesk::AttackPart::Desc> attack;
    fuzz::MadeDesc<vesk::ProximityPart::Desc> near;
    if (fly.desc->read_from_node(node) && fly.desc->movement.detail.count() > vesk::FlyCtrlDesc::MaxDetails)
        __builtin_trap();
    move.desc->read_from_node(node);
    shield.desc->read_from_node(node);
    attack.desc->read_from_node(node);
    near.desc->read_from_node(node);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    register_names();
    fuzz::desc_round_trip<vesk::FlyCtrlDesc>(data, size, [](const auto& a, const auto& b) {
        return same_details(a, b) && fuzz::same_text(a.movement.motion, b.movement.motion) &&
               fuzz::same_text(a.hit_response.motion, b.hit_response.motion) &&
               fuzz::same_text(a.death_fall.out.motion, b.death_fall.out.motion) &&
               a.collision.shape.count() == b.collision.shape.count() &&
               a.collision.surface.value() == b.collision.surface.value();
    });
    fuzz::desc_round_trip<vesk::MovementDesc>(
        data, size, [](const auto& a, const auto& b) { return fuzz::same_text(a.idle.motion, b.idle.motion); });
    fuzz::desc_round_trip<vesk::ShieldDesc>(
        data, size, [](const auto& a, const auto& b) { return a.color1 == b.color1 && a.color2 == b.color2; });
    fuzz::desc_round_trip<vesk::ProximityPart::Desc>(
        data, size, [](const auto& a, const auto& b) { return a.is_primary_target == b.is_primary_target; });
    fuzz::desc_round_trip<vesk::AttackPart::Desc>(data, size, [](const auto&, const auto&) { return true; });
    read_part_node(data, size);
    return 0;
}
