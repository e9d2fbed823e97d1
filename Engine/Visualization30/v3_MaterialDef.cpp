// Member lists of the material definition records.
#include "Engine/Visualization30/v3_MaterialDef.h"

#include "Core/base/NameTable.h"
#include "Core/base/Stream.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"

namespace tarnel::viz3 {

// The third argument of each add is the default that set_defaults writes, which stream_in relies
// on for its starting state. The string is the member's name in the reflection machinery, so
// renaming one changes its member path.
void MaterialDef::Options::da_describe(da::TypeOf<Options>& t)
{
    t.add("wireframe", &Options::wireframe, false);
}

void MaterialDef::Pass::da_describe(da::TypeOf<Pass>& t)
{
    t.add("uid", &Pass::uid, "default");
    t.add("vprog_src", &Pass::vprog_src, "");
    t.add("fprog_src", &Pass::fprog_src, "");
    t.add_struct(&Pass::options);
}

void MaterialDef::Value::da_describe(da::TypeOf<Value>& t)
{
    t.add("define", &Value::define, "");
    t.add("display_name", &Value::display_name, "");
}

void MaterialDef::Pin::da_describe(da::TypeOf<Pin>& t)
{
    t.add("uid", &Pin::uid, "");
    t.add("display_name", &Pin::display_name, "");
    t.add("def_value", &Pin::def_value, "");
    t.add_array(&Pin::value);
}

void MaterialDef::da_describe(da::TypeOf<MaterialDef>& t)
{
    t.add("uid", &MaterialDef::uid, "");
    t.add_array(&MaterialDef::pass);
    t.add_array(&MaterialDef::pin);
}

// ---- material-set record ---------------------------------------------------------------------------------------

namespace {

const char* const mdef_channel = "viz3.MaterialSet";

// Bytes left to read. The comparison comes first because the subtraction is unsigned: a position
// past the end gives 0, not a huge count.
u32 mdef_left(io::InputStream* in)
{
    return in->size() > in->position() ? in->size() - in->position() : 0;
}

// A short name by index: empty (hash 0) for an index past the table.
void mdef_short(io::InputStream* in, const NameTable& names, ShortName& out)
{
    const char* text = names.get(in->read_u32());
    out = text != nullptr ? ShortName(text) : ShortName();
}

// A longer text by index: kept as it was for an index past the table.
template <u32 N>
void mdef_text(io::InputStream* in, const NameTable& names, CharBuffer<N>& out)
{
    // The index word is consumed even when the look-up fails, so the reads after it stay in step.
    if (const char* text = names.get(in->read_u32()))
        out.assign(text);
}

// Checks a count before it sizes an array. The limit is tested first, which keeps the product
// small; entry_bytes is the fixed part of one entry, so 3 pins at 24 bytes need at least 72 bytes
// left.
bool mdef_fits(io::InputStream* in, u32 count, u32 limit, u32 entry_bytes, const char* what)
{
    if (count > limit || mdef_left(in) < count * entry_bytes) {
        log::error(mdef_channel, "material record: %u %s refused (at most %u, %u bytes left)\n", count, what, limit,
                   mdef_left(in));
        return false;
    }
    return true;
}

} // namespace

bool MaterialDef::stream_in(io::InputStream* in)
{
    // Runs before any check, so a failed read leaves the defaults plus whatever was read up to the
    // failure, not the former definition.
    set_defaults();
    if (in == nullptr)
        return false;
    NameTable names(mem::tmp_mem());
    if (!names.read(in)) {
        log::error(mdef_channel, "material record: bad name table\n");
        return false;
    }
    // Three words follow: one skipped, the name index of uid and the pass count.
    if (mdef_left(in) < 12) {
        log::error(mdef_channel, "material record ends in its header\n");
        return false;
    }
    in->read_u32();
    mdef_short(in, names, uid);
    const u32 passes = in->read_u32();
    if (!mdef_fits(in, passes, pass.max_size(), 20, "passes"))
        return false;
    pass.set_count(passes);
    for (u32 i = 0; i < passes; ++i) {
        Pass& p = pass[i];
        in->read_u32();
        // An index past the table leaves this uid empty, not "default".
        mdef_short(in, names, p.uid);
        mdef_text(in, names, p.vprog_src);
        mdef_text(in, names, p.fprog_src);
        // Only the bit of value 4 counts: 6 gives true, 3 gives false.
        p.options.wireframe = (in->read_u32() & 4u) != 0;
    }
    const u32 pins = in->read_u32();
    if (!mdef_fits(in, pins, pin.max_size(), 24, "pins"))
        return false;
    pin.set_count(pins);
    for (u32 i = 0; i < pins; ++i) {
        Pin& p = pin[i];
        in->read_u32();
        mdef_short(in, names, p.uid);
        mdef_text(in, names, p.display_name);
        in->read_u32();
        mdef_short(in, names, p.def_value);
        const u32 values = in->read_u32();
        // The pins' check covered six words per pin and not the values, which lie between one pin
        // and the next, so each pin checks its own. A refusal here leaves the pin count already
        // set and the later pins at their defaults.
        if (!mdef_fits(in, values, p.value.max_size(), 12, "pin values"))
            return false;
        p.value.set_count(values);
        for (u32 j = 0; j < values; ++j) {
            in->read_u32();
            mdef_short(in, names, p.value[j].define);
            mdef_text(in, names, p.value[j].display_name);
        }
    }
    return true;
}

} // namespace tarnel::viz3
