// The member lists of the game's level description, its defaults, its check and the reader of a
// level file; the registration of the game's data types.
#include "Vesk/save/vesk_Level.h"

#include "Core/log/Log.h"
#include "Vesk/save/vesk_Settings.h"
#include "Vesk/save/vesk_Zone.h"

#include <cmath>
#include <type_traits>

namespace tarnel::vesk {

// Drops and the sky move as raw bytes.
static_assert(std::is_trivially_copyable_v<Level::MaterialDrop> && std::is_trivially_copyable_v<Level::Sky>);

// The zeros in the struct are only what a constructed Background holds. The values listed here
// arrive when defaults are applied, so one that has had neither defaults nor a read has no image
// and intensity 0, not "sky-default" at 0.1.
void Level::Background::da_describe(da::TypeOf<Background>& t)
{
    t.add("image", &Background::image, "sky-default", "", "2D texture, expected to have 2:1 aspect ratio");
    t.add_color("color", &Background::color, 0xFFFFFFFFu);
    t.add("color_intensity", &Background::color_intensity, 0.1f);
}

void Level::Sky::da_describe(da::TypeOf<Sky>& t)
{
    t.add("irradiance", &Sky::irradiance, "sky-01--irradiance", "", "cubemap texture");
    t.add_struct(&Sky::background);
    // The two objects share one template and one member list, and only N gives them the separate
    // block names "object1" and "object2". With a common name a file could not tell them apart.
    t.add_struct(&Sky::object1);
    t.add_struct(&Sky::object2);
}

void Level::MaterialDrop::da_describe(da::TypeOf<MaterialDrop>& t)
{
    t.add("type", &MaterialDrop::type, 0);
    t.add("weight", &MaterialDrop::weight, 100.0f);
}

void Level::Gameplay::da_describe(da::TypeOf<Gameplay>& t)
{
    t.add("distance_limit", &Gameplay::distance_limit, 100000.0f);
    t.add("key_word", &Gameplay::key_word, "danach");
    t.add("hardcore_mode", &Gameplay::hardcore_mode, 0);
}

void Level::da_describe(da::TypeOf<Level>& t)
{
    // The default is empty on purpose: load_level() takes a zone that is still empty after the
    // read as a file that names none. Any other default here would defeat that test.
    t.add("zone", &Level::zone, "");
    t.add("lighting_i", &Level::lighting_i, 0);
    t.add_struct(&Level::sky);
    t.add_array(&Level::material_drop);
    t.add_struct(&Level::gameplay);
}

// Only slots below count() are looked at. Weights of 50, -3 and NaN come out as 50, 0 and 0: NaN
// fails isfinite(), -3 fails the comparison, and a plain 0 passes untouched. The mended value is
// 0, not the declared default of 100, so a bad entry does not gain weight.
void Level::da_check(Level& level)
{
    for (u32 i = 0; i < level.material_drop.count(); ++i) {
        f32& weight = level.material_drop[i].weight;
        if (std::isfinite(weight) && weight >= 0.0f)
            continue;
        // Logged before the assignment, because weight is a reference into the array and the value
        // read would be gone afterwards.
        log::warning("vesk", "material_drop[%u].weight = %g is negative or not finite, using 0\n", i, double(weight));
        weight = 0.0f;
    }
}

void Level::defaults()
{
    apply_defaults();
    const da::Type& drop = da::TypeOf<MaterialDrop>::get();
    // The count is 0 at this point, so the loop goes through data() and runs to the capacity.
    // Without it, a slot brought into use by raising the count would not be sure to start with the
    // declared weight of 100.
    for (u32 i = 0; i < MaxMaterialDrops; ++i)
        drop.set_defaults(material_drop.data() + i);
}

bool load_level(Level& level, const char* path)
{
    // Defaults come before the path test, so even a null path leaves the level at its defaults and
    // a member the file omits keeps its declared value. After a later failure the level may hold
    // part of the file.
    level.defaults();
    if (!path || !level.load_from_file(path)) {
        log::error("vesk", "can't load level \"%s\", ignoring it\n", path ? path : "");
        return false;
    }
    if (level.zone.is_empty()) {
        log::error("vesk", "level \"%s\" names no zone, ignoring it\n", path);
        return false;
    }
    return true;
}

void register_data_types()
{
    // The settings' four types are registered here although the save data holds them, so
    // register_save_data_types() leaves them out.
    da::register_types<Zone, Level, Level::Sky, Level::Background, Level::Object1, Level::Object2, Level::MaterialDrop,
                       Level::Gameplay, Settings, Settings::Video, Settings::Input, Settings::Audio>();
}

} // namespace tarnel::vesk
