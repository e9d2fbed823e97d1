// The row encounters' common stages: wait, bring one row in, follow it.
#pragma once
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounter.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlot.h"

namespace tarnel::vesk {

// The states of the row and slide encounters, in their order: waiting for the player, bringing
// the enemies in (a row, or a slide's lane measured), following them.
enum class EncounterState : i32 { Waiting = 0, Entering = 1, Following = 2 };

// An encounter that brings in one row of up to N enemies at once: Waiting for T::woken, Entering
// brings the row in (T::spawn_row gives the number of slots it used), Following follows it. It ends
// once none of the row is left to watch; T::present tells the enemies it still counts.
template <class T, u32 N>
class RowEncounter : public Encounter<T> {
public:
    static constexpr u32 SlotCount = N;

    void start(game::Handle entity) override
    {
        this->begin(entity);
        _enemy_count = 0;
        for (EncounterSlot& s : _enemy)
            s.clear();
        _state = EncounterState::Waiting;
        static_cast<T&>(*this).read_settings(entity);
    }
    void update(f32 dt) override
    {
        (void)dt;
        T& self = static_cast<T&>(*this);
        if (_enemy_count != 0 && !this->watch(_enemy, _enemy_count, T::present)) {
            this->end();
            return;
        }
        switch (_state) {
        case EncounterState::Waiting:
            if (self.woken())
                _state = EncounterState::Entering;
            break;
        case EncounterState::Entering:
            _enemy_count = self.spawn_row();
            _state = EncounterState::Following;
            if (!this->watch(_enemy, _enemy_count, T::present))
                this->end();
            break;
        default:
            if (!this->follow(_enemy, _enemy_count))
                this->end();
            break;
        }
    }

    u32 _enemy_count = 0;
    EncounterSlot _enemy[N];
    EncounterState _state = EncounterState::Waiting;

protected:
    void read_settings(game::Handle) {}
};

} // namespace tarnel::vesk
