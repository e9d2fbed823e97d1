// Record writer of the class "TriggerSet2" (volumes with enter and leave actions).
//
// Source: one item a line ('#' starts a comment); the items after a trigger belong to it:
//   trigger <name> sphere|box|<shape code>
//   pos x y z | scale x y z | rot x y z w       (defaults 0 0 0, 1 1 1, 0 0 0 1)
//   enter <action> [<int> [<text>]]              an action by its name (None, GameEvent, GameVarInc,
//   leave <action> [<int> [<text>]]              GameVarDec, GameVarSet, GameVarClear, ActorEvent0,
//                                                ActorSetTag, ActorClearTag, Script) or its code
//   flags [auto-reactivate] [activate-on-spawn]
//   tags <mask>                                  the actor-tag mask (0x hex or decimal)
//   var <name> int|float|bool|string <value>     at most 8 a trigger
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Logic3D/l3d_TriggerSet.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace tarnel::pkg {

namespace {

bool tsw_action(const std::vector<std::string>& w, u32* code, i32* param, const char** text)
{
    static const char* const names[] = {"None",         "GameEvent",   "GameVarInc",  "GameVarDec",    "GameVarSet",
                                        "GameVarClear", "ActorEvent0", "ActorSetTag", "ActorClearTag", "Script"};
    if (w.size() < 2 || w.size() > 4)
        return false;
    bool found = false;
    for (u32 i = 0; i < 10; ++i)
        if (w[1] == names[i]) {
            *code = i;
            found = true;
        }
    if (!found && !word_u32(w[1], code))
        return false;
    if (w.size() >= 3) {
        u32 type = 0;
        u64 bits = 0;
        if (!word_typed_value("int", w[2], &type, &bits))
            return false;
        *param = i32(u32(bits));
    }
    if (w.size() == 4)
        *text = w[3].c_str();
    return true;
}

} // namespace

bool build_trigger_set2(const std::string& source, std::vector<u8>* payload)
{
    SourceLines lines;
    if (!read_source_lines(source, &lines))
        return false;
    std::deque<std::vector<l3d::TriggerSource::Var>> vars;
    std::vector<l3d::TriggerSource> triggers;
    for (u32 line_no = 1; line_no <= lines.size(); ++line_no) {
        const std::vector<std::string>& w = lines[line_no - 1];
        if (w.empty())
            continue;
        if (w[0] == "trigger") {
            l3d::TriggerSource t;
            if (w.size() != 3)
                return line_fail(source, line_no, "trigger needs a name and a shape");
            t.name = w[1].c_str();
            if (w[2] == "sphere")
                t.shape = 0;
            else if (w[2] == "box")
                t.shape = 1;
            else if (!word_u32(w[2], &t.shape))
                return line_fail(source, line_no, "the shape is sphere, box or a code");
            triggers.push_back(t);
            vars.emplace_back();
            continue;
        }
        if (triggers.empty())
            return line_fail(source, line_no, "an item before the first trigger");
        l3d::TriggerSource& t = triggers.back();
        bool ok = true;
        if (w[0] == "pos") {
            ok = words_floats(w, t.position, 3);
        } else if (w[0] == "scale") {
            ok = words_floats(w, t.scale, 3);
        } else if (w[0] == "rot") {
            ok = words_floats(w, t.orientation, 4);
        } else if (w[0] == "enter") {
            ok = tsw_action(w, &t.enter_action, &t.enter_int, &t.enter_text);
        } else if (w[0] == "leave") {
            ok = tsw_action(w, &t.leave_action, &t.leave_int, &t.leave_text);
        } else if (w[0] == "flags") {
            for (size_t k = 1; k < w.size(); ++k) {
                if (w[k] == "auto-reactivate")
                    t.flags |= l3d::Trigger::FlagAutoReactivate;
                else if (w[k] == "activate-on-spawn")
                    t.flags |= l3d::Trigger::FlagActivateOnSpawn;
                else
                    ok = false;
            }
        } else if (w[0] == "tags") {
            ok = w.size() == 2 && word_u32(w[1], &t.actor_tags);
        } else if (w[0] == "var") {
            if (w.size() != 4)
                return line_fail(source, line_no, "var needs a name, a type and a value");
            l3d::TriggerSource::Var v;
            u64 bits = 0;
            ok = vars.back().size() < l3d::Trigger::MaxVars && word_typed_value(w[2], w[3], &v.type, &bits);
            v.name = w[1].c_str();
            v.value = u32(bits);
            v.text = v.type == l3d::VarString ? w[3].c_str() : nullptr;
            vars.back().push_back(v);
        } else {
            return line_fail(source, line_no, "unknown item");
        }
        if (!ok)
            return line_fail(source, line_no, "bad numbers, action, flag or variable (at most 8)");
    }
    return write_items_with_vars<l3d::TriggerSet>(source, triggers, vars, "the triggers", payload);
}

} // namespace tarnel::pkg
