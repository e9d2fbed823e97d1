// Shared by the level tests: heap Levels, the two-section Level of the golden text, and text
// helpers over memory streams.
#pragma once
#include "Core/da_ReflectFixture.h"
#include "Core/io/io_MemStream.h"
#include "Quarn/quarn_ConfigTypes.h"
#include "Quarn/quarn_Level.h"

#include <cstring>
#include <memory>
#include <string>

namespace tarnel::test {

using quarn::Level;

// A value-initialised Level on the heap (zeros, counts 0).
inline std::unique_ptr<Level> new_level()
{
    return std::make_unique<Level>();
}

// A reset Level on the heap.
inline std::unique_ptr<Level> reset_level()
{
    auto level = new_level();
    level->reset();
    return level;
}

inline std::string data_path(const char* name)
{
    return std::string(TARNEL_SOURCE_DIR) + "/tests/Quarn/data/" + name;
}

// One env prefab "tile-a", one entity-type macro and two sections, the first with one
// environment ("tile-a", weight 2) and one spawner with one spawn type "drone" holding the
// variable hp = 3. The Level is reset first.
inline void fill_two_sections(Level& level)
{
    level.reset();
    level.env_prefab.set_count(1);
    level.env_prefab[0].uid = "tile-a";
    level.entity_type_macro.set_count(1);
    level.entity_type_macro[0].name = "flyers";
    level.entity_type_macro[0].value = "drone;wasp";
    level.section.set_count(2);
    Level::Section& first = level.section[0];
    first.environment.set_count(1);
    first.environment[0].prefab = "tile-a";
    first.environment[0].weight = 2;
    first.entity.set_count(1);
    Level::SpawnType& type = *first.entity[0].type.insert(0);
    type.id = "drone";
    type.var.set_count(1);
    type.var[0].name = "hp";
    type.var[0].value = 3.0f;
}

template <class T>
std::string text_of(const T& record)
{
    io::MemOutputStream out;
    da::TypeOf<T>::get().write_text(&record, &out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Loads the text's block named after T into the record.
template <class T>
bool load_text(T& record, const std::string& text)
{
    io::MemInputStream in(text.data(), u32(text.size()));
    return da::TypeOf<T>::get().load_from_stream(&record, &in);
}

// Byte-wise equality of two records (every slot at every depth, names with their hashes).
template <class T>
bool same_bytes(const T& a, const T& b)
{
    return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(T)) == 0;
}

class LevelTest : public ReflectTest {
protected:
    void SetUp() override
    {
        ReflectTest::SetUp();
        quarn::register_config_types();
    }
};

} // namespace tarnel::test
