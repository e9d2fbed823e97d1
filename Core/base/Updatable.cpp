#include "Core/base/Updatable.h"

#include "Core/base/Array.h"

namespace tarnel {

namespace {

struct UpdatableWalkState {
    Array<Updatable*> main{mem::tmp_mem()};
    Array<Updatable*> pending{mem::tmp_mem()};
    u32 removed_count = 0;
    bool walking = false;
    bool sorted = false;
    float update_scale = 1.0f;
    const volatile u8* frozen_flag = nullptr;
};

// Built on first use so that members constructed during static initialisation find it.
UpdatableWalkState& updatable_state()
{
    static UpdatableWalkState state;
    return state;
}

// Quicksort by descending priority. The exact steps fix where equal priorities end up, and
// the walk order of the game depends on that.
void updatable_sort(Updatable** e, int lo, int hi)
{
    for (;;) {
        const i32 pivot = e[(lo + hi) / 2]->priority;
        int i = lo;
        int j = hi;
        do {
            while (e[i]->priority > pivot)
                ++i;
            while (pivot > e[j]->priority)
                --j;
            if (i <= j) {
                if (i != j) {
                    Updatable* t = e[i];
                    e[i] = e[j];
                    e[j] = t;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j)
            updatable_sort(e, lo, j);
        if (i >= hi)
            return;
        lo = i;
    }
}

} // namespace

Updatable::Updatable()
{
    UpdatableWalkState& s = updatable_state();
    Updatable* self = this;
    if (s.walking)
        s.pending.push_back(self, 8);
    else
        s.main.push_back(self, 8);
}

Updatable::~Updatable()
{
    UpdatableWalkState& s = updatable_state();
    for (Updatable*& u : s.main) {
        if (u == this) {
            u = nullptr;
            ++s.removed_count;
        }
    }
    for (Updatable*& u : s.pending)
        if (u == this)
            u = nullptr;
}

void Updatable::set_priority(i32 value)
{
    priority = value;
    updatable_state().sorted = false;
}

void Updatable::set_frozen_flag(const volatile u8* flag)
{
    updatable_state().frozen_flag = flag;
}

void Updatable::update_all(float step)
{
    UpdatableWalkState& s = updatable_state();
    // New members go to the pending list and destroyed ones leave null, so the range holds.
    Updatable** it = s.main.begin();
    Updatable** end = s.main.end();
    const bool frozen = s.frozen_flag != nullptr && *s.frozen_flag != 0;
    const float scaled = s.update_scale * step;
    s.walking = true;
    for (; it != end; ++it) {
        Updatable* u = *it;
        if (u == nullptr || !u->active)
            continue;
        if (frozen && !u->runs_while_frozen)
            continue;
        u->update(u->unscaled ? step : scaled);
    }
    s.walking = false;
    compact();
}

void Updatable::compact()
{
    UpdatableWalkState& s = updatable_state();
    for (Updatable* u : s.pending)
        if (u != nullptr)
            s.main.push_back(u, 8);
    for (u32 r = 0; r < s.removed_count; ++r) {
        for (u32 i = 0; i < s.main.count(); ++i) {
            if (s.main[i] == nullptr) {
                s.main.erase(i);
                break;
            }
        }
    }
    s.pending.clear();
    s.removed_count = 0;
    if (!s.sorted) {
        if (s.main.count() >= 2)
            updatable_sort(s.main.data(), 0, int(s.main.count()) - 1);
        s.sorted = true;
    }
}

u32 Updatable::member_count()
{
    return updatable_state().main.count();
}

Updatable* Updatable::member_at(u32 index)
{
    UpdatableWalkState& s = updatable_state();
    return index < s.main.count() ? s.main[index] : nullptr;
}

} // namespace tarnel
