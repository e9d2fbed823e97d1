// Record writer of the class "WorldSegment" (level pieces with prototypes, spawners and links).
//
// Source: one item a line ('#' starts a comment):
//   uid 12                              the segment's id
//   prototypes crates.tc                a configuration file whose "entity_prototype" nodes the
//                                       segment carries (any configuration format; stored binary)
//   spawner <type> <name> x y z rx ry rz a spawner; the rotation in radians
//   var <name> float 2.5                a variable of the last spawner
//   var <name> string red
//   link <from> <to>                    spawners counted from 0 in source order
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game/g_WorldSegment.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <deque>

namespace tarnel::pkg {

bool build_world_segment(const std::string& source, std::vector<u8>* payload)
{
    SourceLines lines; // the texts the source structs point into
    if (!read_source_lines(source, &lines))
        return false;
    std::vector<game::WorldSegmentSource::Var> vars;
    std::vector<game::WorldSegmentSource::Spawner> spawners;
    std::vector<game::WorldSegmentSource::Link> links;
    da::Tree tree;
    bool have_tree = false;
    game::WorldSegmentSource seg;
    for (u32 line_no = 1; line_no <= lines.size(); ++line_no) {
        const std::vector<std::string>& w = lines[line_no - 1];
        if (w.empty())
            continue;
        if (w[0] == "uid") {
            if (w.size() != 2 || !word_u32(w[1], &seg.uid))
                return line_fail(source, line_no, "uid needs one number");
        } else if (w[0] == "prototypes") {
            da::DataParser parser;
            const std::string path = source_path(folder_of(source), w.size() == 2 ? w[1] : "");
            if (w.size() != 2 || have_tree || !parser.parse_file(path.c_str(), tree))
                return line_fail(source, line_no, "prototypes needs one readable configuration file, once");
            have_tree = true;
        } else if (w[0] == "spawner") {
            game::WorldSegmentSource::Spawner s;
            if (w.size() != 9 || spawners.size() >= 0xFFFF)
                return line_fail(source, line_no, "spawner needs a type, a name and six numbers");
            s.type = w[1].c_str();
            s.name = w[2].c_str();
            for (u32 k = 0; k < 6; ++k)
                if (!word_float(w[3 + k], k < 3 ? &s.position[k] : &s.rotation[k - 3]))
                    return line_fail(source, line_no, "spawner needs six finite numbers");
            s.first_var = u16(vars.size() > 0xFFFF ? 0xFFFF : vars.size());
            spawners.push_back(s);
        } else if (w[0] == "var") {
            game::WorldSegmentSource::Var v;
            if (spawners.empty() || w.size() != 4 || (w[2] != "float" && w[2] != "string"))
                return line_fail(source, line_no, "var needs a spawner before it, a name, float or string, a value");
            v.name = w[1].c_str();
            v.is_float = w[2] == "float";
            if (v.is_float ? !word_float(w[3], &v.value) : false)
                return line_fail(source, line_no, "a float variable needs a finite number");
            v.text = w[3].c_str();
            if (u32(spawners.back().first_var) + spawners.back().var_count != vars.size() ||
                spawners.back().var_count == 0xFFFF)
                return line_fail(source, line_no, "too many variables");
            vars.push_back(v);
            ++spawners.back().var_count;
        } else if (w[0] == "link") {
            u32 a = 0, b = 0;
            if (w.size() != 3 || !word_u32(w[1], &a) || !word_u32(w[2], &b) || a > 0xFFFF || b > 0xFFFF)
                return line_fail(source, line_no, "link needs two spawner numbers");
            links.push_back({u16(a), u16(b)});
        } else {
            return line_fail(source, line_no, "unknown item");
        }
    }
    seg.prototypes = have_tree ? &tree : nullptr;
    seg.vars = vars.data();
    seg.var_count = u32(vars.size());
    seg.spawners = spawners.data();
    seg.spawner_count = u32(spawners.size());
    seg.links = links.data();
    seg.link_count = u32(links.size());
    io::MemOutputStream out;
    if (!game::WorldSegmentData::write_payload(&out, seg))
        return line_fail(source, 0, "the segment does not make a record (a link past the spawners?)");
    payload->assign(out.data(), out.data() + out.size());
    return true;
}

} // namespace tarnel::pkg
