// Shared by the fuzz targets of the record classes: the null render device attached as the
// render device, and one record streamed into a fresh resource of a class.
#pragma once
#include "Core/io/io_MemStream.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Platform/d3d11/NullDevice.h"
#include "fuzz/FuzzSupport.h"

namespace tarnel::fuzz {

// The null device, attached once; its call list is emptied for every input.
inline d3d::NullDevice& null_device()
{
    static d3d::NullDevice* device = [] {
        auto* d = new d3d::NullDevice();
        rhi::dx11::set_device(d);
        return d;
    }();
    device->clear_calls();
    return *device;
}

// A material of that uid without passes in the material table (made once per uid), so that preset
// records naming it resolve without opening any program source.
inline void passless_material(const char* uid)
{
    if (viz3::Material::find(ShortName(uid)) != nullptr)
        return;
    viz3::Material* m = viz3::Material::create();
    m->definition().uid = uid;
    m->definition().pass.set_count(0);
    m->definition().pin.set_count(0);
    viz3::Material::add(m);
}

// The input is read as versioned_record makes it, into a fresh resource of the class.
template <class Resource>
void stream_record(const char* class_name, u8 version, const uint8_t* data, size_t size)
{
    quiet();
    null_device();
    const std::string bytes = versioned_record(class_name, version, data, size);
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    Resource resource("fuzz");
    resource.load(&in);
    resource.unload();
}

} // namespace tarnel::fuzz
