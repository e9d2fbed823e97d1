// World segments: the "WorldSegment" record, its writer, its dump and its pool.
#include "Engine/Game/g_WorldSegment.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Writer_TCB.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PayloadRecord.h"
#include "Core/rc/rc_ResourceClass.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_WorldSegmentRecord.h"

#include <cstring>
#include <new>

namespace tarnel::game {

namespace {

// A stored variable is two u32: the key, holding the name index and the kind bit, then the value.
constexpr u32 SegVarBytes = 8;
// Type and name index take 4 + 4 bytes, position and rotation 12 + 12, a stretch that load does
// not read 12, variable count and first variable 2 + 2: 48 in all.
constexpr u32 SegSpawnerBytes = 48;
// Two u16 spawner indices, from and to.
constexpr u32 SegLinkBytes = 4;


Vector3 seg_vec(const u8* p)
{
    return Vector3(rec::load<float>(p), rec::load<float>(p + 4), rec::load<float>(p + 8));
}

} // namespace

// Reinterprets the stored bits, it does not convert the integer: a value of 0x3F800000 answers
// 1.0. Meaningful only when is_float() holds; otherwise value is a name index.
float WorldSegmentData::Var::as_float() const
{
    float f;
    std::memcpy(&f, &value, 4);
    return f;
}

WorldSegmentData::WorldSegmentData(const char* name_text)
    : rc::Resource(name_text), _names(mem::string_mem()), _vars(mem::tmp_mem()), _spawners(mem::tmp_mem()),
      _links(mem::tmp_mem())
{}

WorldSegmentData::~WorldSegmentData() = default;

// Takes the fields in the order write_payload emits them. Variables come before spawners and
// spawners before links because the ranges and indices of the later arrays are checked against the
// counts of the earlier ones.
bool WorldSegmentData::load(io::InputStream* in)
{
    const char* res = name.c_str();
    if (!rec::read_head(in, res, DataVersion, LogChannel, _names))
        return false;
    if (rec::bytes_left(in) < 8) {
        log::error(LogChannel, "\"%s\": record ends before its uid, ignoring it\n", res);
        return false;
    }
    _uid = in->StreamBase::read_u32();
    // Passes over the zero word that write_payload puts after the uid.
    in->skip(4);
    // Only the binary form records where it ends; any other form would run over the arrays behind it.
    if (rec::bytes_left(in) < 4 || da::DataParser::detect_format(in) != da::DataParser::FormatBinary) {
        log::error(LogChannel, "\"%s\": the prototype document is not in the binary form, ignoring it\n", res);
        return false;
    }
    da::Tree tree;
    da::DataParser parser;
    if (!parser.parse_stream(in, res, tree, da::DataParser::FormatBinary))
        return false;

    u32 nv = 0, ns = 0, nl = 0;
    if (!rec::read_count(in, SegVarBytes, &nv, LogChannel, res, "variables"))
        return false;
    Array<u8> vraw(mem::tmp_mem());
    if (!rec::read_block(in, nv * SegVarBytes, vraw))
        return false;
    const u8* vbytes = vraw.data();
    Array<Var> vars(mem::tmp_mem());
    if (!vars.resize(nv))
        return false;
    for (u32 i = 0; i < nv; ++i) {
        Var& v = vars[i];
        v.key = rec::load<u32>(vbytes + i * SegVarBytes);
        v.value = rec::load<u32>(vbytes + i * SegVarBytes + 4);
        // The kind bit shares the key with the name index and must be masked off first: index 3 of
        // a float variable is stored as 3 | VarKindFloat and looked up as 3.
        v.name = _names.get(v.key & ~VarKindFloat);
        // For a float, value holds the number's bits, which would be a meaningless name index, so
        // text stays null.
        v.text = v.is_float() ? nullptr : _names.get(v.value);
    }
    if (!rec::read_count(in, SegSpawnerBytes, &ns, LogChannel, res, "spawners"))
        return false;
    Array<u8> sraw(mem::tmp_mem());
    if (!rec::read_block(in, ns * SegSpawnerBytes, sraw))
        return false;
    const u8* sbytes = sraw.data();
    Array<Spawner> spawners(mem::tmp_mem());
    if (!spawners.resize(ns))
        return false;
    for (u32 i = 0; i < ns; ++i) {
        const u8* p = sbytes + i * SegSpawnerBytes;
        Spawner& s = spawners[i];
        s.type = _names.get(rec::load<u32>(p));
        s.name = _names.get(rec::load<u32>(p + 4));
        s.position = seg_vec(p + 8);
        s.rotation = seg_vec(p + 20);
        // Bytes 32 to 43 lie between the rotation and this count and are not read. The count comes
        // before the first index, in the writer too.
        s.var_count = rec::load<u16>(p + 44);
        s.first_var = rec::load<u16>(p + 46);
        // The end of the range may equal nv: with 5 variables, first 3 and count 2 pass, while
        // first 3 and count 3 reach 6 and refuse the record. A spawner without variables may have
        // first_var equal to nv.
        if (u32(s.first_var) + s.var_count > nv) {
            log::error(LogChannel, "\"%s\": spawner %u uses variables %u..%u of %u, ignoring it\n", res, i, s.first_var,
                       u32(s.first_var) + s.var_count, nv);
            return false;
        }
    }
    if (!rec::read_count(in, SegLinkBytes, &nl, LogChannel, res, "links"))
        return false;
    Array<u8> lraw(mem::tmp_mem());
    if (!rec::read_block(in, nl * SegLinkBytes, lraw))
        return false;
    const u8* lbytes = lraw.data();
    Array<Link> links(mem::tmp_mem());
    if (!links.resize(nl))
        return false;
    for (u32 i = 0; i < nl; ++i) {
        links[i].from = rec::load<u16>(lbytes + i * SegLinkBytes);
        links[i].to = rec::load<u16>(lbytes + i * SegLinkBytes + 2);
        // Links name spawners by position in the array just read, so with 4 spawners the highest
        // index is 3, and with none a single link refuses the record.
        if (links[i].from >= ns || links[i].to >= ns) {
            log::error(LogChannel, "\"%s\": link %u joins spawners %u and %u of %u, ignoring it\n", res, i,
                       links[i].from, links[i].to, ns);
            return false;
        }
    }

    // The whole record is good: register the prototypes, then keep the arrays.
    if (const da::Node* root = tree.root()) {
        // Prototypes go to the entity system, outside this resource, so they are registered only
        // after the last link has passed its check.
        Array<da::Node*> protos(mem::tmp_mem());
        root->find_children("entity_prototype", protos);
        for (u32 i = 0; i < protos.count(); ++i)
            AddPrototype(protos[i]);
    }
    _vars.clear();
    _spawners.clear();
    _links.clear();
    // The entries are copied with their text pointers, which come from _names; that table is a
    // member so that it lives as long as the arrays.
    _vars.append(nv, vars.data());
    _spawners.append(ns, spawners.data());
    _links.append(nl, links.data());
    return true;
}

void WorldSegmentData::dump(u32 level)
{
    (void)level;
    log::print_local("  \"%s\"\n", name.c_str());
    log::print_local("    uid : %u\n", _uid);
    log::print_local("    spawners (%u) : \n", _spawners.count());
    for (u32 i = 0; i < _spawners.count(); ++i) {
        const Spawner& s = _spawners[i];
        log::print_local("      [%u] \"%s\"\n", i, rec::text_or(s.name, ""));
        log::print_local("        type  :  \"%s\"\n", rec::text_or(s.type, ""));
        // Rotations are held in radians and printed in degrees: 1.571 shows as about 90.
        log::print_local("        xform :  pos= {%.3f, %.3f, %.3f}  rot= {%.3f, %.3f, %.3f}\n", s.position.x,
                         s.position.y, s.position.z, Mathf::rad_to_deg(s.rotation.x), Mathf::rad_to_deg(s.rotation.y),
                         Mathf::rad_to_deg(s.rotation.z));
        log::print_local("        vars (%u) :\n", s.var_count);
        // first_var and var_count select a run of the shared variable array; the spawner holds no
        // variables itself.
        for (u32 k = s.first_var; k < u32(s.first_var) + s.var_count && k < _vars.count(); ++k) {
            const Var& v = _vars[k];
            if (v.is_float())
                log::print_local("          %s = %f\n", rec::text_or(v.name, ""), double(v.as_float()));
            else
                log::print_local("          %s = %s\n", rec::text_or(v.name, ""), rec::text_or(v.text, ""));
        }
    }
    log::print_local("    spawner-links (%u) : \n", _links.count());
    for (u32 i = 0; i < _links.count(); ++i)
        log::print_local("      [%u] -> [%u]\n", _links[i].from, _links[i].to);
}

bool WorldSegmentData::write_payload(io::OutputStream* out, const WorldSegmentSource& s)
{
    if (out == nullptr || (s.var_count && !s.vars) || (s.spawner_count && !s.spawners) || (s.link_count && !s.links))
        return false;
    NameTable names(mem::tmp_mem());
    auto index = [&](const char* text) { return names.add(text != nullptr ? text : ""); };
    // The arrays go to a buffer because writing them is what fills the name table, yet the table
    // has to stand before them in the record.
    io::MemOutputStream arrays;
    arrays.write_u32(s.var_count);
    for (u32 i = 0; i < s.var_count; ++i) {
        const WorldSegmentSource::Var& v = s.vars[i];
        const u32 n = index(v.name);
        if (n == NameTable::Full)
            return false;
        // Name index and kind bit are packed into one word, which load takes apart with the same
        // VarKindFloat mask.
        arrays.write_u32(n | (v.is_float ? VarKindFloat : 0u));
        if (v.is_float) {
            arrays.write_f32(v.value);
        } else {
            const u32 t = index(v.text);
            if (t == NameTable::Full)
                return false;
            arrays.write_u32(t);
        }
    }
    arrays.write_u32(s.spawner_count);
    for (u32 i = 0; i < s.spawner_count; ++i) {
        const WorldSegmentSource::Spawner& sp = s.spawners[i];
        // The same range rule as in load, so a source whose spawner runs past the variables fails
        // here and not when the record is read back.
        if (u32(sp.first_var) + sp.var_count > s.var_count)
            return false;
        const u32 t = index(sp.type), n = index(sp.name);
        if (t == NameTable::Full || n == NameTable::Full)
            return false;
        arrays.write_u32(t);
        arrays.write_u32(n);
        for (float f : sp.position)
            arrays.write_f32(f);
        for (float f : sp.rotation)
            arrays.write_f32(f);
        // Fills bytes 32 to 43, so that the two u16 that follow land at offsets 44 and 46, where
        // load expects them. Changing a field's size here means changing SegSpawnerBytes and the
        // offsets in load.
        arrays.fill(12, 0);
        arrays.write_u16(sp.var_count);
        arrays.write_u16(sp.first_var);
    }
    arrays.write_u32(s.link_count);
    for (u32 i = 0; i < s.link_count; ++i) {
        // Mirrors the link check in load: both ends must be below the spawner count.
        if (s.links[i].from >= s.spawner_count || s.links[i].to >= s.spawner_count)
            return false;
        arrays.write_u16(s.links[i].from);
        arrays.write_u16(s.links[i].to);
    }
    io::MemOutputStream doc;
    da::Tree empty;
    const da::Tree* tree = s.prototypes;
    if (tree == nullptr) {
        // load insists on a document in the binary form, so a source without prototypes still gets
        // one, holding a bare root under which load finds nothing to register.
        empty.create_root();
        tree = &empty;
    }
    if (!da::WriterTCB::write(*tree, &doc, 0))
        return false;
    // Nothing reaches out before this point: a full name table, a bad range or a failed document
    // has already returned false. From here the order is fixed by load: names, uid, zero word,
    // document, arrays.
    names.write(out);
    out->write_u32(s.uid);
    out->write_u32(0);
    out->write(doc.data(), doc.size());
    out->write(arrays.data(), arrays.size());
    return true;
}

bool WorldSegmentData::write_record(io::OutputStream* out, const WorldSegmentSource& source, u8 version)
{
    return rc::write_payload_record<WorldSegmentData>(out, version, source);
}

// World::start calls this before it loads the package "Game", and World::stop undoes it through
// unregister_class.
bool WorldSegmentData::register_class()
{
    return rc::ResourceClass<WorldSegmentData>::register_class();
}

void WorldSegmentData::unregister_class()
{
    rc::ResourceClass<WorldSegmentData>::unregister_class();
}

bool WorldSegmentData::is_registered()
{
    return rc::ResourceClass<WorldSegmentData>::is_registered();
}

} // namespace tarnel::game
