// Logic3D triggers: the "TriggerSet2" record, its writer, the accessors and the dump.
#include "Engine/Logic3D/l3d_TriggerSet.h"

#include "Core/io/io_MemStream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Engine/Game/g_WorldSegmentRecord.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Logic3D/l3d_Resource.h"

#include <cstring>

namespace tarnel::l3d {

namespace rec = game::rec;

namespace {

const char* const TriggerActionNames[] = {"None",         "GameEvent",    "GameVarInc",    "GameVarDec",
                                          "GameVarSet",   "GameVarClear", "ActorEvent0",   "ActorSetTag",
                                          "ActorClearTag", "Script"};

const char* trigger_action(u32 code) { return code < 10 ? TriggerActionNames[code] : ""; }

u32 trigger_word(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
float trigger_float(const u8* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

const Trigger::Var* Trigger::var_at(u32 var_i) const
{
    if (var_i >= _var_count) {
        TARNEL_ASSERT_SILENT(var_i < _var_count);
        return nullptr;
    }
    return &vars[var_i];
}
const char* Trigger::var_name(u32 var_i) const
{
    const Var* v = var_at(var_i);
    return v ? v->name : nullptr;
}
u32 Trigger::var_type(u32 var_i) const
{
    const Var* v = var_at(var_i);
    return v ? v->type : 0;
}
i32 Trigger::var_int(u32 var_i) const
{
    const Var* v = var_at(var_i);
    return v ? i32(v->value) : 0;
}
float Trigger::var_float(u32 var_i) const
{
    const Var* v = var_at(var_i);
    float f = 0.0f;
    if (v)
        std::memcpy(&f, &v->value, 4);
    return f;
}
bool Trigger::var_bool(u32 var_i) const
{
    const Var* v = var_at(var_i);
    return v && v->value != 0;
}
const char* Trigger::var_string(u32 var_i) const
{
    const Var* v = var_at(var_i);
    return v ? v->text : nullptr;
}

TriggerSet::TriggerSet(const char* name_text)
    : rc::Resource(name_text), _names(mem::string_mem()), _triggers(mem::tmp_mem())
{
}

TriggerSet::~TriggerSet() { unload(); }

bool TriggerSet::unload()
{
    _triggers.clear();
    _names.reset();
    return true;
}

bool TriggerSet::load(io::InputStream* in)
{
    unload();
    const char* res = name.c_str();
    if (!rc::read_record_header(in, res, DataVersion, LogChannel))
        return false;
    if (!_names.read(in)) {
        log::error(LogChannel, "\"%s\": bad name table, ignoring it\n", res);
        return false;
    }
    if (rec::bytes_left(in) < 4) {
        log::error(LogChannel, "\"%s\": record ends before its trigger count, ignoring it\n", res);
        unload();
        return false;
    }
    const u32 n = in->read_u32();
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
        t._var_count = trigger_word(r + 84);
        if (t._var_count > Trigger::MaxVars) {
            log::error(LogChannel, "\"%s\": trigger %u has %u variables, at most %u fit, ignoring it\n", res, i,
                       t._var_count, Trigger::MaxVars);
            unload();
            return false;
        }
        t.name = _names.get(trigger_word(r));
        t.position = Vector3(trigger_float(r + 4), trigger_float(r + 8), trigger_float(r + 12));
        t.scale = Vector3(trigger_float(r + 16), trigger_float(r + 20), trigger_float(r + 24));
        t.orientation = Quaternion(trigger_float(r + 28), trigger_float(r + 32), trigger_float(r + 36),
                                   trigger_float(r + 40));
        t.enter_int = i32(trigger_word(r + 44));
        t.enter_text = _names.get(trigger_word(r + 48));
        t.leave_int = i32(trigger_word(r + 52));
        t.leave_text = _names.get(trigger_word(r + 56));
        t.shape = trigger_word(r + 60);
        t.enter_action = trigger_word(r + 64);
        t.leave_action = trigger_word(r + 68);
        t.flags = trigger_word(r + 72);
        t.actor_tags = trigger_word(r + 76);
        t.extra = _names.get(trigger_word(r + 80));
        for (u32 k = 0; k < t._var_count; ++k) {
            const u8* v = r + 88 + 12 * k;
            Trigger::Var& var = t.vars[k];
            var.name = _names.get(trigger_word(v));
            var.type = trigger_word(v + 4);
            var.value = trigger_word(v + 8);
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
        log::print_local("  orientation  : {%.3f %.3f %.3f %.3f}\n", double(t.orientation.x),
                         double(t.orientation.y), double(t.orientation.z), double(t.orientation.w));
        log::print_local("  shape        : %s\n", t.shape == 0 ? "Sphere" : t.shape == 1 ? "Box" : "<unknown>");
        log::print_local("  enter-action : %s\n", trigger_action(t.enter_action));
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

bool TriggerSet::write_payload(io::OutputStream* out, const TriggerSource* triggers, u32 count)
{
    if (out == nullptr || (count && triggers == nullptr))
        return false;
    NameTable names(mem::tmp_mem());
    bool full = false;
    auto index = [&](const char* t) {
        const u32 i = names.add(t != nullptr ? t : "");
        full = full || i == NameTable::Full;
        return i;
    };
    io::MemOutputStream body;
    body.write_u32(count);
    for (u32 i = 0; i < count; ++i) {
        const TriggerSource& t = triggers[i];
        if (t.var_count > Trigger::MaxVars || (t.var_count && !t.vars))
            return false;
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
        for (u32 k = 0; k < Trigger::MaxVars; ++k) {
            if (k >= t.var_count) {
                body.fill(12, 0);
                continue;
            }
            const TriggerSource::Var& v = t.vars[k];
            body.write_u32(index(v.name));
            body.write_u32(v.type);
            body.write_u32(v.type == VarString ? index(v.text) : v.value);
        }
    }
    if (full)
        return false;
    names.write(out);
    out->write(body.data(), body.size());
    return true;
}

bool TriggerSet::write_record(io::OutputStream* out, const TriggerSource* triggers, u32 count, u8 version)
{
    io::MemOutputStream payload;
    if (!write_payload(&payload, triggers, count))
        return false;
    return rec::write_record(out, ClassName, version, payload.data(), payload.size());
}

bool TriggerSet::register_class() { return ResourceClass<TriggerSet>::register_class(); }
void TriggerSet::unregister_class() { ResourceClass<TriggerSet>::unregister_class(); }
bool TriggerSet::is_registered() { return ResourceClass<TriggerSet>::is_registered(); }

} // namespace tarnel::l3d
