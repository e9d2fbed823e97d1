// Fuzz target: RigidBody and FixedConstraint part descriptions in configuration text (any format
// the front detects), each read over its defaults from its own block, then written by the text
// writer and read back (names by their kept text). Seeds: descriptions written by that writer.
#include "Core/da/da_Enum.h"
#include "Core/da/da_Reflect.h"
#include "Core/da/da_TagSet.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game/g_EntityPart_FixedConstraint.h"
#include "Engine/Game/g_EntityPart_RigidBody.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

using namespace tarnel;

// What the physics world's start registers: groups, surfaces, shape and body types.
void register_names()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    da::TagSet::register_type("CollisionGroup");
    for (const char* g : {"static", "dynamic", "player"})
        da::TagSet::register_tag("CollisionGroup", g);
    da::Enum::register_type("CollisionSurface");
    da::Enum::register_item("CollisionSurface", 0, "default");
    phys::register_shape_types();
    da::Enum::register_type("RigidBody.Type");
    da::Enum::register_item("RigidBody.Type", 1, "bodyStatic");
    da::Enum::register_item("RigidBody.Type", 2, "bodyDynamic");
    da::Enum::register_item("RigidBody.Type", 3, "bodyKinematic");
}

// A description as the part class makes it: zeroed, constructed, reset.
template <class D>
struct Made {
    alignas(D) unsigned char storage[sizeof(D)];
    D* desc;
    Made()
    {
        std::memset(storage, 0, sizeof(storage));
        desc = new (storage) D();
        desc->set_defaults();
    }
    ~Made() { desc->~D(); }
};

// Reads the description, writes it and reads the text back; the enum and names must survive.
template <class D, class Same>
void round_trip(const uint8_t* data, size_t size, Same same)
{
    Made<D> first;
    io::MemInputStream in(data, u32(size));
    if (!first.desc->load_from_stream(&in))
        return;
    io::MemOutputStream out;
    if (!da::TypeOf<D>::get().write_text(first.desc, &out))
        return;
    Made<D> back;
    io::MemInputStream again(out.data(), u32(out.size()));
    if (!back.desc->load_from_stream(&again) || !same(*first.desc, *back.desc))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    register_names();
    round_trip<game::RigidBodyPart::Desc>(data, size, [](const auto& a, const auto& b) {
        return a.body.type.value() == b.body.type.value() && a.collision.shape.count() == b.collision.shape.count() &&
               a.inherit_entity_scale == b.inherit_entity_scale;
    });
    round_trip<game::FixedConstraintPart::Desc>(data, size, [](const auto& a, const auto& b) {
        // A name longer than its holder keeps the id of the whole text, which the written text
        // cannot carry: what must survive is the text that was kept.
        return std::strcmp(a.part1.c_str(), b.part1.c_str()) == 0 && std::strcmp(a.part2.c_str(), b.part2.c_str()) == 0;
    });
    return 0;
}
