// The pool of one resource class, made and entered with the cache once and taken out again.
//
// Contract: register_class makes the pool of T and enters it with the cache (a second call does
// nothing; out of memory or a refused class answers false and keeps nothing); unregister_class
// takes it out, deletes it and forgets it. find answers the loaded resource of a name (null for
// none or a null name). Main thread only.
#pragma once
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourcePool.h"

#include <new>

namespace tarnel::rc {

template <class T>
class ResourceClass {
public:
    static bool register_class()
    {
        if (_pool != nullptr)
            return true;
        _pool = new (std::nothrow) ResourcePoolOf<T>();
        if (_pool != nullptr && !cache().register_class(_pool)) {
            delete _pool;
            _pool = nullptr;
        }
        return _pool != nullptr;
    }
    static void unregister_class()
    {
        if (_pool == nullptr)
            return;
        cache().unregister_class(_pool);
        delete _pool;
        _pool = nullptr;
    }
    static bool is_registered() { return _pool != nullptr; }
    static T* find(const char* name)
    {
        static const ShortName class_name(T::ClassName);
        if (name == nullptr)
            return nullptr;
        return static_cast<T*>(cache().find_resource(class_name, HString(name)));
    }

private:
    static inline ResourcePoolOf<T>* _pool = nullptr;
};

} // namespace tarnel::rc
