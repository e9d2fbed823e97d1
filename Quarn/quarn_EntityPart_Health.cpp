#include "Quarn/quarn_EntityPart_Health.h"

#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Engine/Game/g_PartCollisionShape.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/g_PartField.h"

namespace tarnel::quarn {

namespace {

i32 health_current_of(i32 max_value)
{
    return max_value > 0 ? max_value : 0;
}

} // namespace

HealthPartClass& HealthPartClass::instance()
{
    static HealthPartClass the_class;
    return the_class;
}

void HealthPart::init(const Desc& desc, viz3::Node3D*, game::EntityScene*)
{
    _desc = &desc;
    _max_hp = desc.max_hp;
    _hp = health_current_of(desc.max_hp);
}

void HealthPart::dump(u32 indent)
{
    char pad[128];
    game::MakeDumpIndent(indent, pad);
    log::print_local("%sHP = %i / %i\n", pad, _hp, _max_hp);
}

i32 HealthPart::hp(game::Handle part)
{
    return game::part_field<HealthPartClass>(part, &HealthPart::_hp, 0);
}

i32 HealthPart::max_hp(game::Handle part)
{
    return game::part_field<HealthPartClass>(part, &HealthPart::_max_hp, 0);
}

i32 HealthPart::damage(game::Handle part, i32 amount)
{
    HealthPart* p = HealthPartClass::resolve(part);
    if (p == nullptr)
        return 0;
    // Widened: a large heal or hit must not wrap.
    const i64 left = i64(p->_hp) - i64(amount);
    p->_hp = left < 0 ? 0 : (left > 0x7fffffff ? 0x7fffffff : i32(left));
    if (p->_hp == 0) {
        static const u32 part_prop = core::hash_string("part");
        game::Event e("quarn.HPDepleted");
        e.add_object_prop(part_prop, "part", part);
        game::World::instance().listeners().notify(e);
        // A listener may have changed the values; the record stays in place (a part ended in
        // the broadcast is a zombie until the next collection).
    }
    return p->_hp;
}

void HealthPart::set_max_hp(game::Handle part, i32 value)
{
    HealthPart* p = HealthPartClass::resolve(part);
    if (p == nullptr)
        return;
    p->_max_hp = value;
    p->_hp = health_current_of(value);
}

} // namespace tarnel::quarn
