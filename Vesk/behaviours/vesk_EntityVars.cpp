/*
 * Reads an entity's position, parts and variables, and turns each stored value into the type a
 * behaviour needs. The numeric readers all end in var_number, which turns away absent and
 * non-finite values; var_count and var_int add saturation, and var_flag takes its bit from
 * var_int. Text comes through var_text, from which var_short_name makes its copy. Nothing is kept
 * between calls.
 */
#include "Vesk/behaviours/vesk_EntityVars.h"

#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/parts/g_EntityPart_Billboard.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tarnel::vesk {

Vector3 entity_position(game::Handle entity)
{
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    return m.get_translation();
}

game::Handle find_part(game::Handle entity, const char* class_name)
{
    game::Handle part = game::InvalidHandle;
    game::FindPartByClass(&part, entity, ShortName(class_name));
    return part;
}

void report_requirement(const char* text)
{
    // The location recorded is this line whoever calls, so the text alone has to identify the
    // check.
    core::report_assertion(text, "", __FILE__, __LINE__, false);
}

void show_letter(game::Handle entity, char letter)
{
    const game::Handle bb = find_part(entity, "Billboard");
    if (bb == game::InvalidHandle) {
        report_requirement("bb.is_valid()");
        return;
    }
    char image[16];
    std::snprintf(image, sizeof(image), "celestial.%c", letter);
    game::BillboardPart::set_image(bb, image);
}

f32 var_number(game::Handle entity, const char* name, f32 fallback)
{
    f32 value = fallback;
    if (!game::GetEntityVar(entity, core::hash_string(name), &value) || !std::isfinite(value))
        return fallback;
    return value;
}

u32 var_count(game::Handle entity, const char* name, u32 fallback)
{
    // NaN marks "absent" because var_number never returns a stored NaN, while the caller's
    // fallback could equal a real value.
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 v = var_number(entity, name, nan);
    if (std::isnan(v))
        return fallback;
    if (v <= 0.0f)
        return 0;
    // 4294967040 is the largest float below 2^32. From there the result saturates, since
    // converting an out-of-range float is undefined; 2.9 gives 2.
    return v >= 4294967040.0f ? 0xFFFFFFFFu : u32(v);
}

i32 var_int(game::Handle entity, const char* name, i32 fallback)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 v = var_number(entity, name, nan);
    if (std::isnan(v))
        return fallback;
    if (v <= -2147483648.0f)
        return std::numeric_limits<i32>::min();
    // The largest float below 2^31, so the cast below stays in range; -2.7 gives -2.
    if (v >= 2147483520.0f)
        return std::numeric_limits<i32>::max();
    return i32(v);
}

bool var_flag(game::Handle entity, const char* name, bool fallback)
{
    // 3 and -1 read as true, 2 and 0.9 as false.
    return (var_int(entity, name, fallback ? 1 : 0) & 1) != 0;
}

const char* var_text(game::Handle entity, const char* name, const char* fallback)
{
    const char* text = fallback;
    if (!game::GetEntityVarText(entity, core::hash_string(name), &text) || text == nullptr)
        return fallback;
    return text;
}

void var_short_name(game::Handle entity, const char* name, ShortName* inout)
{
    // With a null fallback, null means there is no text, and inout keeps what the caller put
    // there.
    const char* text = var_text(entity, name, nullptr);
    if (text == nullptr)
        return;
    if (std::strlen(text) > ShortName::capacity())
        log::warning(BehaviourChannel, "variable \"%s\" cut to %u characters\n", name, ShortName::capacity());
    *inout = ShortName(text);
}

} // namespace tarnel::vesk
