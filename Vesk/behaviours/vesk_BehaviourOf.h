// What every game behaviour class is built from: the per-class template (registry name, the
// three empty static lists, the zero-filling factory), the shared destroy function, the
// behaviours' log channel and the UID that names no description.
#pragma once
#include "Engine/Game/g_Behaviour.h"

#include <cstring>
#include <new>

namespace tarnel::vesk {

inline constexpr const char* BehaviourChannel = "vesk.bhv";
inline constexpr u32 InvalidDescUid = 0xFFFFFFFFu;

// The part of every game behaviour class that its class supplies: the registry name, the three
// (always empty) static lists, the zero-filling factory. A class derives from
// BehaviourOf<Itself> and declares `static constexpr const char* RegistryName`.
template <class T>
class BehaviourOf : public game::Behaviour {
public:
    const char* class_name() const override { return T::RegistryName; }
    ListView extra_list_1() override { return {&_lists[0], 0}; }
    ListView extra_list_2() override { return {&_lists[1], 0}; }
    ListView extra_list_3() override { return {&_lists[2], 0}; }

    // A zero-filled object, then its constructor.
    static game::Behaviour* create()
    {
        void* memory = ::operator new(sizeof(T));
        std::memset(memory, 0, sizeof(T));
        return ::new (memory) T();
    }

private:
    static inline game::Handle _lists[3] = {};
};

// Shared by every class: deletes through the destructor; nothing for null.
inline void destroy_behaviour(game::Behaviour* behaviour)
{
    delete behaviour;
}

} // namespace tarnel::vesk
