// Shared by the tests of the game's zone, level and settings records: heap levels, text round
// trips over memory streams and the registration of the game's data types.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Core/io/io_MemStream.h"
#include "Core/io_TestSupport.h"
#include "Vesk/save/vesk_Level.h"
#include "Vesk/tuning/vesk_Param.h"
#include "Vesk/save/vesk_Settings.h"
#include "Vesk/save/vesk_Zone.h"

#include <memory>
#include <string>

namespace tarnel::test {

inline std::string data_file(const char* name)
{
    return std::string(TARNEL_SOURCE_DIR "/tests/Vesk/data/") + name;
}

// A value-initialised level on the heap (it holds the multi-megabyte shared level).
inline std::unique_ptr<vesk::Level> new_game_level()
{
    return std::make_unique<vesk::Level>();
}

inline std::unique_ptr<vesk::Level> defaulted_game_level()
{
    auto level = new_game_level();
    level->defaults();
    return level;
}

// The text block that save_as_text writes for the instance.
template <class T>
std::string block_of(const T& instance)
{
    io::MemOutputStream out;
    da::TypeOf<T>::get().write_text(&instance, &out);
    return out.size() ? std::string(reinterpret_cast<const char*>(out.data()), out.size()) : std::string();
}

// The member lines of the instance at level 0, as its descriptor prints them.
template <class T>
std::string members_of(const T& instance)
{
    io::MemOutputStream out;
    da::TypeOf<T>::get().print_instance(&instance, 0, &out);
    return out.size() ? std::string(reinterpret_cast<const char*>(out.data()), out.size()) : std::string();
}

template <class T>
bool load_block(T& instance, const std::string& text)
{
    io::MemInputStream in(text.data(), u32(text.size()));
    return instance.load_from_stream(&in);
}

class GameDataTest : public IoTest {
protected:
    void SetUp() override
    {
        IoTest::SetUp();
        vesk::register_param_types();
        vesk::register_data_types();
    }
};

} // namespace tarnel::test
