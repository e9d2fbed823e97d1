// MaterialSet3 records over any payload on the null device: the set's own framing, then every
// material record through the definition reader and every preset record through the preset
// reader against a material of no passes and one pin. The register flag is cleared first, so
// nothing enters the global tables and no program source is ever opened.
#include "Core/io/io_MemStream.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "fuzz/RecordFuzz.h"

#include <cstring>

using namespace tarnel;

namespace {

void materialset_fuzz_material()
{
    static const bool made = [] {
        viz3::Material* m = viz3::Material::create();
        viz3::MaterialDef& d = m->definition();
        d.uid = "fuzz_mat";
        d.pass.set_count(0);
        d.pin.set_count(1);
        d.pin[0].uid = "LOOK";
        d.pin[0].def_value = "PLAIN";
        d.pin[0].value.set_count(2);
        d.pin[0].value[0].define = "PLAIN";
        d.pin[0].value[1].define = "SHINY";
        return viz3::Material::add(m);
    }();
    (void)made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    fuzz::null_device();
    materialset_fuzz_material();
    std::string bytes =
        fuzz::versioned_record(viz3::MaterialSet::ClassName, viz3::MaterialSet::DataVersion, data, size);
    if (bytes.size() >= 24)
        std::memset(&bytes[20], 0, 4);
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    viz3::MaterialSet set("fuzz");
    if (set.load(&in)) {
        for (u32 i = 0; i < set.material_record_count(); ++i) {
            io::MemInputStream r(set.material_record(i).data, set.material_record(i).size);
            viz3::MaterialDef def;
            def.stream_in(&r);
        }
        for (u32 i = 0; i < set.preset_record_count(); ++i) {
            io::MemInputStream r(set.preset_record(i).data, set.preset_record(i).size);
            viz3::MaterialPreset preset;
            if (preset.stream_in(&r))
                preset.resolve();
            preset.clear();
        }
    }
    set.unload();
    return 0;
}
