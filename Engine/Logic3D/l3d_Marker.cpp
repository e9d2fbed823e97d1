// Logic3D markers: the "MarkerSet2" record, its writer, the lookups, transforms and the dump.
#include "Engine/Logic3D/l3d_Marker.h"

#include "Core/base/HandleCast.h"
#include "Core/base/StringUtil.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_PayloadRecord.h"
#include "Engine/Game/g_WorldSegmentRecord.h"
#include "Engine/Logic3D/l3d_Resource.h"

#include <cstring>

namespace tarnel::l3d {

namespace rec = game::rec;

namespace {

// name u64, id, group u64, 10 floats, variable count.
constexpr u32 MarkerFixedBytes = 8 + 4 + 8 + 40 + 4;

} // namespace

// Builds a matrix of rotation and position only. world_xform starts from this result, so whatever
// changes here also changes the scaled matrix.
void Marker::world_xform_unscaled(Matrix4* out) const
{
    Quaternion::to_matrix4(rotation, out);
    // Column vectors: the translation is the last column.
    out->m[3] = position.x;
    out->m[7] = position.y;
    out->m[11] = position.z;
}

// Multiplies the columns of the rotation part by the box's full edge lengths, which scales along
// the box's own axes before the rotation applies.
void Marker::world_xform(Matrix4* out) const
{
    world_xform_unscaled(out);
    // extent holds half sizes, and the source box runs from -0.5 to 0.5, hence the factor 2: with
    // extent.x = 3 the column is scaled by 6, and local x = 0.5 lands 3 units from the centre.
    const float s[3] = {2.0f * extent.x, 2.0f * extent.y, 2.0f * extent.z};
    // Only the first three entries of each row are scaled. Column 3 holds the position and must
    // keep its value.
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            out->m[r * 4 + c] *= s[c];
}

void Marker::dump(u32 indent) const
{
    TARNEL_ASSERT_SILENT(indent <= 16);
    // p holds 16 spaces and the terminator, so a larger indent is cut down before memset and the
    // final zero use it.
    if (indent > 16)
        indent = 16;
    char p[17];
    std::memset(p, ' ', indent);
    p[indent] = 0;
    log::print_local("%sMarker \"%s\" [%08X]\n", p, rec::text_or(name, "<unnamed>"), id);
    log::print_local("%s  group    = %s\n", p, group != nullptr && *group ? group : "<none>");
    log::print_local("%s  pos      = {%.2f, %.2f, %.2f}\n", p, double(position.x), double(position.y),
                     double(position.z));
    log::print_local("%s  extent   = {%.2f, %.2f, %.2f}\n", p, double(extent.x), double(extent.y), double(extent.z));
    float a = 0, b = 0, c = 0;
    Quaternion::to_euler(rotation, &a, &b, &c);
    // The angles are printed in the order second, third, first of what to_euler returns, converted
    // from radians to degrees.
    log::print_local("%s  rot-HBP  = {%.2f, %.2f, %.2f}\n", p, double(Mathf::rad_to_deg(b)),
                     double(Mathf::rad_to_deg(c)), double(Mathf::rad_to_deg(a)));
    log::print_local("%s  vars (%u)\n", p, _var_count);
    for (u32 i = 0; i < _var_count; ++i) {
        const Var& v = _var[i];
        log::print_local("%s    \"%s\" = ", p, rec::text_or(v.name, ""));
        switch (v.type) {
        case VarInt: log::print_local("%s%i (int)\n", p, var_int(i)); break;
        case VarFloat: log::print_local("%s%f (float)\n", p, double(var_float(i))); break;
        case VarBool: log::print_local("%s%s (bool)\n", p, v.value != 0 ? "true" : "false"); break;
        case VarString: log::print_local("%s\"%s\" (string)\n", p, rec::text_or(v.text, "")); break;
        default: break;
        }
    }
}

// ---- The set

MarkerSet::MarkerSet(const char* name_text)
    : rc::Resource(name_text), _names(mem::string_mem()), _markers(mem::tmp_mem()), _vars(mem::tmp_mem())
{}

MarkerSet::~MarkerSet()
{
    clear();
}

// The markers and variables hold texts taken from _names, so they are dropped before the table is
// reset. Pointers handed out by the find methods are stale after this.
void MarkerSet::clear()
{
    _markers.clear();
    _vars.clear();
    _names.reset();
}

// Reads the names first, then each marker with its variables, and links markers to variables in a
// last pass. Each failure after the head clears the set, so markers already read do not survive a
// later bad one.
bool MarkerSet::load(io::InputStream* in)
{
    clear();
    const char* res = name.c_str();
    if (!rec::read_head(in, res, DataVersion, LogChannel, _names))
        return false;
    u32 n = 0;
    // The count is checked before resize, so a broken count cannot ask for a huge array. This
    // check covers only the fixed part of each marker, 64 bytes.
    if (!rec::read_count(in, MarkerFixedBytes, &n, LogChannel, res, "markers") || !_markers.resize(n)) {
        clear();
        return false;
    }
    for (u32 i = 0; i < n; ++i) {
        Marker& m = _markers[i];
        m = Marker();
        // Variables of earlier markers use up bytes that the count check did not reckon with. With
        // 2 markers and 128 bytes the count passes, but one 20-byte variable on the first leaves
        // 44 for the second, which is refused here.
        if (rec::bytes_left(in) < MarkerFixedBytes) {
            log::error(LogChannel, "\"%s\": record ends inside marker %u, ignoring it\n", res, i);
            clear();
            return false;
        }
        m.name = _names.get(u32(read_u64_ordered(in)));
        m.id = in->StreamBase::read_u32();
        m.group = _names.get(u32(read_u64_ordered(in)));
        float f[10];
        // Ten floats in the order write_payload stores them: position 3, rotation 4, extent 3.
        for (float& x : f)
            x = in->StreamBase::read_f32();
        m.position = Vector3(f[0], f[1], f[2]);
        m.rotation = Quaternion(f[3], f[4], f[5], f[6]);
        m.extent = Vector3(f[7], f[8], f[9]);
        u32 nv = 0;
        if (!rec::read_count(in, VarRecordBytes, &nv, LogChannel, res, "marker variables")) {
            clear();
            return false;
        }
        // Remembers where this marker's run starts as an index, taken before the append. A pointer
        // would not do yet, since a later append may move the array.
        m._var_first = _vars.count();
        m._var_count = nv;
        if (_vars.append(nv) < 0) {
            clear();
            return false;
        }
        for (u32 k = 0; k < nv; ++k) {
            // The record is packed, with the 8-byte value at offset 12, so it is taken apart by
            // offset; a struct of the same fields would normally be padded to 24 bytes.
            u8 raw[VarRecordBytes];
            in->read(VarRecordBytes, raw);
            const u64 name_i = rec::load<u64>(raw);
            const u32 type = rec::load<u32>(raw + 8);
            const u64 value = rec::load<u64>(raw + 12);
            Marker::Var& v = _vars[m._var_first + k];
            v.name = _names.get(u32(name_i));
            v.type = type;
            v.value = value;
            // For a string the value is a name index. For other types it is the plain value and
            // must not be looked up.
            v.text = type == VarString ? _names.get(u32(value)) : nullptr;
        }
    }
    // _vars has its final size now, so pointers into it stay good until the next clear. Variable
    // counts of 2, 0 and 3 give first indexes 0, 2 and 2, and the second marker keeps a null
    // pointer.
    for (u32 i = 0; i < n; ++i)
        _markers[i]._var = _markers[i]._var_count ? &_vars[_markers[i]._var_first] : nullptr;
    return true;
}

// A null pattern finds nothing and unnamed markers are passed over. Matches are added behind
// whatever out already holds, as pointers into this set.
u32 MarkerSet::find_by_name(const char* pattern, Array<const Marker*>* out) const
{
    u32 found = 0;
    for (u32 i = 0; pattern != nullptr && i < _markers.count(); ++i) {
        const Marker& m = _markers[i];
        if (m.name == nullptr || !core::StringUtil::match_pattern_groups(pattern, m.name))
            continue;
        ++found;
        if (out)
            out->push_back(&m, 8);
    }
    return found;
}

u32 MarkerSet::find_by_group(const char* pattern, Array<const Marker*>* out) const
{
    if (pattern == nullptr)
        return 0;
    const size_t len = std::strlen(pattern);
    // Only a star at the very end is special; elsewhere it is compared literally. "door*" compares
    // 4 characters and finds "door" and "doorway", while "*" alone compares none and finds every
    // marker that has a group.
    const bool prefix = len > 0 && pattern[len - 1] == '*';
    const size_t cmp = prefix ? len - 1 : len;
    u32 found = 0;
    for (u32 i = 0; i < _markers.count(); ++i) {
        const Marker& m = _markers[i];
        if (m.group == nullptr)
            continue;
        if (prefix ? std::strncmp(m.group, pattern, cmp) != 0 : std::strcmp(m.group, pattern) != 0)
            continue;
        ++found;
        if (out)
            out->push_back(&m, 8);
    }
    return found;
}

void MarkerSet::dump(u32 level)
{
    (void)level;
    log::print_local("%s  \n%u marker(s) :\n", name.c_str(), _markers.count());
    for (u32 i = 0; i < _markers.count(); ++i)
        _markers[i].dump(2);
}

// Builds the markers in memory first, because the name table precedes them in the record but is
// complete only after the last marker. A refusal therefore leaves out untouched.
bool MarkerSet::write_payload(io::OutputStream* out, const MarkerSource* markers, u32 count)
{
    if (out == nullptr || (count && markers == nullptr))
        return false;
    NameTable names(mem::tmp_mem());
    auto index = [&](const char* t) { return names.add(t != nullptr ? t : ""); };
    io::MemOutputStream body;
    body.write_u32(count);
    for (u32 i = 0; i < count; ++i) {
        const MarkerSource& m = markers[i];
        if (m.var_count && !m.vars)
            return false;
        // A null name or group is stored as an index past the table, so it reads back as null.
        const u32 n = m.name ? index(m.name) : NameTable::Full, g = m.group ? index(m.group) : NameTable::Full;
        // Full is the wanted index for a null name or group, but for a given text it means the
        // table took no more.
        if ((m.name && n == NameTable::Full) || (m.group && g == NameTable::Full))
            return false;
        body.write_u64(n);
        body.write_u32(m.id);
        body.write_u64(g);
        for (float f : m.position)
            body.write_f32(f);
        for (float f : m.rotation)
            body.write_f32(f);
        for (float f : m.extent)
            body.write_f32(f);
        body.write_u32(m.var_count);
        for (u32 k = 0; k < m.var_count; ++k) {
            const MarkerSource::Var& v = m.vars[k];
            // Unlike the marker's own name, a null variable name or string is stored as the empty
            // text and does not read back as null.
            const u32 vn = index(v.name);
            const u64 value = v.type == VarString ? u64(index(v.text)) : v.value;
            // The value is compared with Full only for strings; an integer may have those same
            // bits by right.
            if (vn == NameTable::Full || (v.type == VarString && value == NameTable::Full))
                return false;
            body.write_u64(vn);
            body.write_u32(v.type);
            body.write_u64(value);
        }
    }
    names.write(out);
    out->write(body.data(), body.size());
    return true;
}

bool MarkerSet::write_record(io::OutputStream* out, const MarkerSource* markers, u32 count, u8 version)
{
    return rc::write_payload_record<MarkerSet>(out, version, markers, count);
}

// Answers 0 when the cache finds no such set; a null name is looked up as an empty one.
Handle MarkerSet::get(const char* set_name)
{
    return ResourceClass<MarkerSet>::get(set_name);
}
MarkerSet* MarkerSet::resolve(Handle ref)
{
    return resolve_handle_as<MarkerSet>(ref);
}
bool MarkerSet::register_class()
{
    return ResourceClass<MarkerSet>::register_class();
}
void MarkerSet::unregister_class()
{
    ResourceClass<MarkerSet>::unregister_class();
}
bool MarkerSet::is_registered()
{
    return ResourceClass<MarkerSet>::is_registered();
}

} // namespace tarnel::l3d
