// The object a handle stands for, as the class that registered it (a HandleObject derived first).
#pragma once
#include "Core/base/Handle.h"

namespace tarnel {

template <class T>
T* resolve_handle_as(Handle ref)
{
    void* object = core::HandleTable::resolve(ref);
    return object != nullptr ? static_cast<T*>(static_cast<HandleObject*>(object)) : nullptr;
}

} // namespace tarnel
