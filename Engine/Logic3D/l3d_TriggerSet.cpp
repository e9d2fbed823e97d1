// Logic3D triggers: the "TriggerSet2" record, its writer, the accessors and the dump.
#include "Engine/Logic3D/l3d_TriggerSet.h"

#include "Core/io/io_MemStream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_PayloadRecord.h"
#include "Engine/Game/g_WorldSegmentRecord.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Logic3D/l3d_Resource.h"

#include <cstring>

namespace tarnel::l3d {

namespace rec = game::rec;

namespace {

// The position in the table is the action code stored in the record, so code 4 prints as
// "GameVarSet". Reordering entries would mislabel dumps.
const char* const TriggerActionNames[] = {"None",         "GameEvent",   "GameVarInc",  "GameVarDec",    "GameVarSet",
                                          "GameVarClear", "ActorEvent0", "ActorSetTag", "ActorClearTag", "Script"};

const char* trigger_action(u32 code)
{
    // The bound must match the table's length. Codes past it print as an empty text.
    return code < 10 ? TriggerActionNames[code] : "";
}

} // namespace

TriggerSet::TriggerSet(const char* name_text)
    : rc::Resource(name_text), _names(mem::string_mem()), _triggers(mem::tmp_mem())
{}

TriggerSet::~TriggerSet()
{
    unload();
}

// The triggers go before the name table that their texts come from. load calls this at its start
// and on each refusal after the head, so one bad trigger drops those read before it.
bool TriggerSet::unload()
{
    _triggers.clear();
    _names.reset();
    return true;
}

// Trigger records have a fixed size whatever their variable count, so one check of the count
// against the bytes left covers the whole loop, and no trigger needs its own check as markers do.
bool TriggerSet::load(io::InputStream* in)
{
    unload();
    const char* res = name.c_str();
    if (!rec::read_head(in, res, DataVersion, LogChannel, _names))
        return false;
    // The count itself takes 4 bytes, which must be there before it is read.
    if (rec::bytes_left(in) < 4) {
        log::error(LogChannel, "\"%s\": record ends before its trigger count, ignoring it\n", res);
        unload();
        return false;
    }
    const u32 n = in->read_u32();
    // Comes before resize, so a count the record cannot hold never reaches the allocation.
    if (!rec::fits(in, n, Trigger::RecordBytes)) {
        log::error(LogChannel, "\"%s\" claims %u triggers, more than its record holds, ignoring it\n", res, n);
        unload();
        return false;
    }
    if (!_triggers.resize(n)) {
        unload();
        return false;
    }
    for (u32 i = 0; i < n; ++i) {
        u8 r[Trigger::RecordBytes];
        in->read(Trigger::RecordBytes, r);
        Trigger& t = _triggers[i];
        t = Trigger();
        // The variable count sits at offset 84, behind the other fixed fields, but is read first:
        // the loop below uses it to index both r and t.vars, and a count above MaxVars would run
        // past them.
        t._var_count = rec::load<u32>(r + 84);
        if (t._var_count > Trigger::MaxVars) {
            log::error(LogChannel, "\"%s\": trigger %u has %u variables, at most %u fit, ignoring it\n", res, i,
                       t._var_count, Trigger::MaxVars);
            unload();
            return false;
        }
        t.name = _names.get(rec::load<u32>(r));
        t.position = Vector3(rec::load<float>(r + 4), rec::load<float>(r + 8), rec::load<float>(r + 12));
        t.scale = Vector3(rec::load<float>(r + 16), rec::load<float>(r + 20), rec::load<float>(r + 24));
        t.orientation = Quaternion(rec::load<float>(r + 28), rec::load<float>(r + 32), rec::load<float>(r + 36),
                                   rec::load<float>(r + 40));
        // The signed parameters are stored as their unsigned bits; FFFFFFFF becomes -1.
        t.enter_int = i32(rec::load<u32>(r + 44));
        t.enter_text = _names.get(rec::load<u32>(r + 48));
        t.leave_int = i32(rec::load<u32>(r + 52));
        t.leave_text = _names.get(rec::load<u32>(r + 56));
        t.shape = rec::load<u32>(r + 60);
        t.enter_action = rec::load<u32>(r + 64);
        t.leave_action = rec::load<u32>(r + 68);
        t.flags = rec::load<u32>(r + 72);
        t.actor_tags = rec::load<u32>(r + 76);
        t.extra = _names.get(rec::load<u32>(r + 80));
        // Only the used slots are read, and the others keep the defaults set above. Slots start at
        // 88 and take 12 bytes each, so variable 2 has its name at 112, its type at 116 and its
        // value at 120.
        for (u32 k = 0; k < t._var_count; ++k) {
            const u8* v = r + 88 + 12 * k;
            Trigger::Var& var = t.vars[k];
            var.name = _names.get(rec::load<u32>(v));
            var.type = rec::load<u32>(v + 4);
            var.value = rec::load<u32>(v + 8);
            // A string's value stays in var.value as the name index, with the looked-up text
            // beside it; an index outside the table gives null.
            var.text = var.type == VarString ? _names.get(var.value) : nullptr;
        }
    }
    return true;
}

void TriggerSet::dump(u32 level)
{
    (void)level;
    log::print_local("%s  \n%u trigger(s) :\n", name.c_str(), _triggers.count());
    for (u32 i = 0; i < _triggers.count(); ++i) {
        const Trigger& t = _triggers[i];
        log::print_local("  [%u] \"%s\" \n", i, rec::text_or(t.name, ""));
        log::print_local("  position     : {%.3f %.3f %.3f}\n", double(t.position.x), double(t.position.y),
                         double(t.position.z));
        log::print_local("  scale        : {%.3f %.3f %.3f}\n", double(t.scale.x), double(t.scale.y),
                         double(t.scale.z));
        log::print_local("  orientation  : {%.3f %.3f %.3f %.3f}\n", double(t.orientation.x), double(t.orientation.y),
                         double(t.orientation.z), double(t.orientation.w));
        log::print_local("  shape        : %s\n", t.shape == 0 ? "Sphere" : t.shape == 1 ? "Box" : "<unknown>");
        log::print_local("  enter-action : %s\n", trigger_action(t.enter_action));
        // The integer is shown both signed and as hex bits, so -1 prints as "-1 FFFFFFFF". The
        // text and the integer are printed whatever the action is.
        log::print_local("    param      : \"%s\" (%i %08X)\n", rec::text_or(t.enter_text, ""), t.enter_int,
                         u32(t.enter_int));
        log::print_local("  leave-action : %s\n", trigger_action(t.leave_action));
        log::print_local("    param      : \"%s\" (%i %08X)\n", rec::text_or(t.leave_text, ""), t.leave_int,
                         u32(t.leave_int));
        log::print_local("  flags\n");
        log::print_local("    auto-reactivate   : %s\n", t.auto_reactivate() ? "yes" : "no");
        log::print_local("    activate-on-spawn : %s\n", t.activate_on_spawn() ? "yes" : "no");
        log::print_local("  actor-tags (%08X)\n", t.actor_tags);
        log::print_local("  vars (%u)\n", t._var_count);
        for (u32 k = 0; k < t._var_count; ++k) {
            const Trigger::Var& v = t.vars[k];
            log::print_local("    \"%s\" = ", rec::text_or(v.name, ""));
            // The type codes are the VarType values declared with the markers, so both sets share
            // one numbering. Numbers go through the typed readers, while a bool is true for any
            // value but 0.
            switch (v.type) {
            case VarInt: log::print_local("%i (int)\n", t.var_int(k)); break;
            case VarFloat: log::print_local("%f (float)\n", double(t.var_float(k))); break;
            case VarBool: log::print_local("%s (bool)\n", v.value != 0 ? "true" : "false"); break;
            case VarString: log::print_local("\"%s\" (string)\n", rec::text_or(v.text, "")); break;
            default: break;
            }
        }
    }
}

// Collects the names while the triggers are written to memory, then puts out the table followed by
// the triggers, the order in which load takes them. Since out is written last, a refusal leaves
// nothing in it.
bool TriggerSet::write_payload(io::OutputStream* out, const TriggerSource* triggers, u32 count)
{
    if (out == nullptr || (count && triggers == nullptr))
        return false;
    NameTable names(mem::tmp_mem());
    bool full = false;
    // A failed add is noted in full instead of being tested at each call, so the loop runs on and
    // the result is judged once at the end. A null text is stored as the empty text.
    auto index = [&](const char* t) {
        const u32 i = names.add(t != nullptr ? t : "");
        full = full || i == NameTable::Full;
        return i;
    };
    io::MemOutputStream body;
    body.write_u32(count);
    for (u32 i = 0; i < count; ++i) {
        const TriggerSource& t = triggers[i];
        // Applies the same variable limit as load, so no trigger is written that load would refuse
        // for its count.
        if (t.var_count > Trigger::MaxVars || (t.var_count && !t.vars))
            return false;
        // From here to the variable count the fields must keep the order and width of the offsets
        // in load: 21 values of 4 bytes put the count at 84 and the first variable at 88.
        body.write_u32(index(t.name));
        for (float f : t.position)
            body.write_f32(f);
        for (float f : t.scale)
            body.write_f32(f);
        for (float f : t.orientation)
            body.write_f32(f);
        body.write_u32(u32(t.enter_int));
        body.write_u32(index(t.enter_text));
        body.write_u32(u32(t.leave_int));
        body.write_u32(index(t.leave_text));
        body.write_u32(t.shape);
        body.write_u32(t.enter_action);
        body.write_u32(t.leave_action);
        body.write_u32(t.flags);
        body.write_u32(t.actor_tags);
        body.write_u32(index(t.extra));
        body.write_u32(t.var_count);
        // Runs over all MaxVars slots, not just the used ones, to keep the record size fixed.
        // Without the 12 zero bytes for each free slot, load would read the next trigger from the
        // wrong place.
        for (u32 k = 0; k < Trigger::MaxVars; ++k) {
            if (k >= t.var_count) {
                body.fill(12, 0);
                continue;
            }
            const TriggerSource::Var& v = t.vars[k];
            body.write_u32(index(v.name));
            body.write_u32(v.type);
            // For a string the source's value field is ignored and the index of its text is stored
            // instead.
            body.write_u32(v.type == VarString ? index(v.text) : v.value);
        }
    }
    // Must come before the first write to out, as some stored indexes may be Full rather than real
    // entries.
    if (full)
        return false;
    names.write(out);
    out->write(body.data(), body.size());
    return true;
}

bool TriggerSet::write_record(io::OutputStream* out, const TriggerSource* triggers, u32 count, u8 version)
{
    return rc::write_payload_record<TriggerSet>(out, version, triggers, count);
}

bool TriggerSet::register_class()
{
    // ResourceClass is the template of this namespace; it inherits registration from
    // rc::ResourceClass and adds the lookup by name.
    return ResourceClass<TriggerSet>::register_class();
}
void TriggerSet::unregister_class()
{
    ResourceClass<TriggerSet>::unregister_class();
}
bool TriggerSet::is_registered()
{
    return ResourceClass<TriggerSet>::is_registered();
}

} // namespace tarnel::l3d
