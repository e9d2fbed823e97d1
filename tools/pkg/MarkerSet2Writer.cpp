// Record writer of the class "MarkerSet2" (named, oriented boxes with typed variables).
//
// Source: one item a line ('#' starts a comment); the items after a marker belong to it:
//   marker <name> <id> [<group>]          a marker (id decimal or 0x hex)
//   pos x y z | rot x y z w | extent x y z its position, rotation quaternion and half-size
//                                          (defaults 0 0 0, 0 0 0 1, 0.5 0.5 0.5)
//   var <name> int|float|bool|string <value>
#include "Engine/Logic3D/l3d_Marker.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <deque>

namespace tarnel::pkg {

bool build_marker_set2(const std::string& source, std::vector<u8>* payload)
{
    SourceLines lines;
    if (!read_source_lines(source, &lines))
        return false;
    std::deque<std::vector<l3d::MarkerSource::Var>> vars;
    std::vector<l3d::MarkerSource> markers;
    for (u32 line_no = 1; line_no <= lines.size(); ++line_no) {
        const std::vector<std::string>& w = lines[line_no - 1];
        if (w.empty())
            continue;
        if (w[0] == "marker") {
            l3d::MarkerSource m;
            if ((w.size() != 3 && w.size() != 4) || !word_u32(w[2], &m.id))
                return line_fail(source, line_no, "marker needs a name, an id and maybe a group");
            m.name = w[1].c_str();
            m.group = w.size() == 4 ? w[3].c_str() : nullptr;
            markers.push_back(m);
            vars.emplace_back();
            continue;
        }
        if (markers.empty())
            return line_fail(source, line_no, "an item before the first marker");
        l3d::MarkerSource& m = markers.back();
        bool ok = true;
        if (w[0] == "pos")
            ok = words_floats(w, m.position, 3);
        else if (w[0] == "rot")
            ok = words_floats(w, m.rotation, 4);
        else if (w[0] == "extent")
            ok = words_floats(w, m.extent, 3);
        else if (w[0] == "var") {
            if (w.size() != 4)
                return line_fail(source, line_no, "var needs a name, a type and a value");
            l3d::MarkerSource::Var v;
            ok = word_typed_value(w[2], w[3], &v.type, &v.value);
            v.name = w[1].c_str();
            v.text = v.type == l3d::VarString ? w[3].c_str() : nullptr;
            vars.back().push_back(v);
        } else {
            return line_fail(source, line_no, "unknown item");
        }
        if (!ok)
            return line_fail(source, line_no, "bad numbers or variable");
    }
    return write_items_with_vars<l3d::MarkerSet>(source, markers, vars, "the markers", payload);
}

} // namespace tarnel::pkg
