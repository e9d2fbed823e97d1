// What the Logic3D resource classes share: the pool of a class, made and entered with the cache
// once and taken out again, and the u64 of a record in the stream's byte order.
#pragma once
#include "Core/base/Handle.h"
#include "Core/base/HString.h"
#include "Core/base/ShortName.h"
#include "Core/base/Stream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourceClass.h"

namespace tarnel::l3d {

template <class T>
class ResourceClass : public rc::ResourceClass<T> {
public:
    // The registered-object handle of the loaded resource of that name, or 0.
    static Handle get(const char* name)
    {
        static const ShortName class_name(T::ClassName);
        HString key;
        key.refer(name != nullptr ? name : "");
        rc::Resource* r = rc::cache().find_resource(class_name, key);
        return r != nullptr ? static_cast<T*>(r)->HandleObject::handle() : 0;
    }
};

inline u64 read_u64_ordered(io::InputStream* in)
{
    const u32 a = in->StreamBase::read_u32();
    const u32 b = in->StreamBase::read_u32();
    return in->byte_order == io::ByteOrderSwapped ? (u64(a) << 32) | b : (u64(b) << 32) | a;
}

} // namespace tarnel::l3d
