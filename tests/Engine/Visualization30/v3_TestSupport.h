// Shared by the visualisation-layer tests: a recorded log session with the texture and shading
// enums and the reflected types registered as the game's start-up does, and text helpers.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Core/io/io_MemStream.h"
#include "Core/io_TestSupport.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Engine/Visualization30/v3_ShadingEnums.h"
#include "Engine/Visualization30/v3_Types.h"

#include <new>
#include <string>

namespace tarnel::test {

class V3Test : public IoTest {
protected:
    void SetUp() override
    {
        IoTest::SetUp();
        rhi::register_enums();
        viz3::register_shading_enums();
        viz3::register_types();
        forget();
    }
};

// The text block that save_as_text writes for instance.
template <class T>
std::string text_of(const T& instance)
{
    io::MemOutputStream out;
    da::TypeOf<T>::get().write_text(&instance, &out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Loads instance from a text holding its block.
template <class T>
bool load_text(T& instance, const std::string& text)
{
    io::MemInputStream in(text.data(), u32(text.size()));
    return instance.load_from_stream(&in);
}

// A record made by the factory registered under a name, destroyed with the helper.
template <class T>
class FactoryMade {
public:
    explicit FactoryMade(const char* registry_name)
    {
        if (da::CreateFunction create = da::Serializable<>::find_factory(registry_name))
            object = create();
        record = object ? static_cast<T*>(object->instance()) : nullptr;
    }
    ~FactoryMade()
    {
        if (!record)
            return;
        record->~T();
        ::operator delete(record, std::align_val_t(alignof(T)));
    }
    FactoryMade(const FactoryMade&) = delete;
    FactoryMade& operator=(const FactoryMade&) = delete;

    da::DataObject* object = nullptr;
    T* record = nullptr;
};

// A block of n elements, each a block "element" naming itself "e<i>" in its member "key".
inline std::string element_blocks(const char* element, const char* key, u32 n)
{
    std::string s;
    for (u32 i = 0; i < n; ++i)
        s += std::string(element) + "\n{\n" + key + ":s = \"e" + std::to_string(i) + "\"\n}\n";
    return s;
}

} // namespace tarnel::test
