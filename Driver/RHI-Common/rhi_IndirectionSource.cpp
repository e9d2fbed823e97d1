// Indirection sources: parameter listing, evaluation and the registry.
#include "Driver/RHI-Common/rhi_IndirectionSource.h"

#include "Core/base/HashTab.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"


namespace tarnel::rhi {
namespace {

// The registry lives for the process; it owns only its buckets.
HashTab<IndirectionSource*>& indirection_table()
{
    // Built on the first call, so a source may be registered at any point without depending on the
    // order of static initialisation.
    static HashTab<IndirectionSource*> table(64, mem::tmp_mem());
    return table;
}

} // namespace

u32 indirection_value_to_u32(f32 value)
{
    // A plain cast is undefined outside [0, 2^32); the signed cast loses 2^31 and above.
    if (!(value > 0.0f))
        return 0; // NaN, zero and negative values
    // The bound is 2^32, which f32 holds exactly; the next smaller f32 is 4294967040 and still
    // converts below.
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    // The fraction is cut off: 2.9 gives 2 and 0.5 gives 0, while 3000000000.0 passes through u64
    // unchanged.
    return static_cast<u32>(static_cast<u64>(value));
}

u32 IndirectionSource::list_params(Array<IndirectionParam>& out) const
{
    out.clear();
    const u32 colors = _desc.color_param.count();
    const u32 scalars = _desc.float1_param.count();
    // Room for all entries is made in one step, so the write pointer taken below stays valid
    // through both loops. With the description's limits that is at most 4 + 8 = 12 entries.
    if (out.append(colors + scalars, nullptr, 16) < 0) {
        log::error("rhi.Indirection", "no memory to list the %u parameters of \"%s\"\n", colors + scalars,
                   _desc.uid.c_str());
        return 0;
    }
    IndirectionParam* at = out.data();
    for (const viz3::MaterialPropertyIndirection::ColorParam& c : _desc.color_param) {
        *at = IndirectionParam();
        at->name = c.name;
        at->kind = IndirectionParam::kindColor;
        // Takes the bytes from the lowest up: 0xFF0080FF gives 1.0, 128 / 255 (about 0.502), 0.0
        // and 1.0.
        for (u32 i = 0; i < 4; ++i)
            at->value[i] = f32((c.def_value >> (8 * i)) & 0xFF) / 255.0f;
        ++at;
    }
    for (const viz3::MaterialPropertyIndirection::Float1Param& f : _desc.float1_param) {
        *at = IndirectionParam();
        at->name = f.name;
        at->kind = IndirectionParam::kindScalar;
        // The other three components stay 0 from the reset at the top of the loop body.
        at->value[0] = f.def_value;
        ++at;
    }
    return colors + scalars;
}

u32 IndirectionSource::evaluate(const IndirectionParam* params, u32 count) const
{
    if (_evaluator == nullptr) {
        log::warning("rhi.Indirection", "indirection \"%s\" has no evaluator\n", _desc.uid.c_str());
        return 0;
    }
    // An empty list reaches the evaluator as null with count 0, whatever pointer the caller
    // passed.
    return indirection_value_to_u32(_evaluator->evaluate(count > 0 ? params : nullptr, count));
}

IndirectionSource* IndirectionRegistry::find(const ShortName& name)
{
    // Id 0 counts as no name; add refuses it too, so such a key never enters the table.
    if (name.id() == 0)
        return nullptr;
    IndirectionSource* const* found = indirection_table().find_value(name.id());
    return found != nullptr ? *found : nullptr;
}

bool IndirectionRegistry::add(IndirectionSource* source)
{
    if (source == nullptr || source->desc().uid.is_empty() || source->desc().uid.id() == 0) {
        log::error("rhi.Indirection", "indirection source without a name, ignoring it\n");
        return false;
    }
    const ShortName& uid = source->desc().uid;
    // The key is the hash alone, so two different names with the same hash also collide and the
    // second is refused. The table stores the bare pointer: a source must be removed before it is
    // destroyed, and its uid must not change while it is registered, because remove looks it up by
    // the current uid.
    if (find(uid) != nullptr) {
        log::error("rhi.Indirection", "indirection \"%s\" (%08X) is registered already, ignoring the second\n",
                   uid.c_str(), uid.id());
        return false;
    }
    return indirection_table().insert(uid.id(), source) >= 0;
}

void IndirectionRegistry::remove(IndirectionSource* source)
{
    // Comparing the pointer keeps a source that add refused as a duplicate from removing the one
    // that holds the key.
    if (source != nullptr && find(source->desc().uid) == source)
        indirection_table().remove(source->desc().uid.id());
}

u32 IndirectionRegistry::count()
{
    return indirection_table().count();
}

void register_indirection_types()
{
    da::register_types<viz3::MaterialPropertyIndirection, viz3::MaterialPropertyIndirection::Float1Param,
                       viz3::MaterialPropertyIndirection::ColorParam>();
}

} // namespace tarnel::rhi
