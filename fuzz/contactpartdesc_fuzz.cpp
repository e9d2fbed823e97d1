// Fuzz target: Collider and Projectile part descriptions in configuration text (any format the
// front detects), each read over its defaults from its own block, then written by the text
// writer and read back; kinds, names, point lists and tags must survive. Seeds: descriptions
// written by that writer.
#include "Core/da/da_Enum.h"
#include "Core/da/da_Reflect.h"
#include "Core/da/da_TagSet.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPart_Collider.h"
#include "Engine/Game/g_EntityPart_Projectile.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

using namespace tarnel;

// What the physics world's and the entity system's starts register.
void register_names()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    da::TagSet::register_type("CollisionGroup");
    for (const char* g : {"trigger", "body", "shot"})
        da::TagSet::register_tag("CollisionGroup", g);
    da::Enum::register_type("CollisionSurface");
    da::Enum::register_item("CollisionSurface", 0, "default");
    phys::register_shape_types();
    game::EnsureEntityTagSet();
    for (const char* t : {"enemy", "target"})
        game::RegisterEntityTag(t);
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
    // Names compare by their kept text: a cut name's hash is that of the longer text it came from.
    const auto same_text = [](const ShortName& a, const ShortName& b) { return std::strcmp(a.c_str(), b.c_str()) == 0; };
    round_trip<game::ColliderPart::Desc>(data, size, [&](const auto& a, const auto& b) {
        return a.raises_anything() == b.raises_anything() && same_text(a.enter_event, b.enter_event) &&
               same_text(a.leave_behaviour.action, b.leave_behaviour.action) &&
               a.collision_response_enabled == b.collision_response_enabled &&
               a.collision.shape.count() == b.collision.shape.count();
    });
    round_trip<game::ProjectilePart::Desc>(data, size, [&](const auto& a, const auto& b) {
        return a.decay.point.count() == b.decay.point.count() && same_text(a.contact_event, b.contact_event) &&
               a.targeting.entity_tags.mask() == b.targeting.entity_tags.mask() &&
               a.die_on_contact == b.die_on_contact && a.targeting.enabled == b.targeting.enabled;
    });
    return 0;
}
