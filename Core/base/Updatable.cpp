#include "Core/base/Updatable.h"

#include "Core/base/Array.h"

namespace tarnel {

namespace {

// A member the walk visits: its place in the main list and itself (null: a hole left by a
// member that left during a walk, closed at the next compaction).
struct WalkEntry {
    u32 slot;
    Updatable* member;
};

struct UpdatableWalkState {
    Array<Updatable*> main{mem::tmp_mem()};
    Array<Updatable*> pending{mem::tmp_mem()};
    // The members of the main list that the walk visits, in list order: every plain member and
    // the sparse ones while enabled.
    Array<WalkEntry> walk{mem::tmp_mem()};
    u32 walk_holes = 0;
    u32 cursor = 0; // the walk's position in walk while walking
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

namespace {

// First entry of the walk whose slot is not below slot.
u32 walk_lower_bound(const UpdatableWalkState& s, u32 slot)
{
    u32 lo = 0;
    u32 hi = s.walk.count();
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (s.walk[mid].slot < slot)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

struct UpdatableAccess {
    static void join(Updatable* u)
    {
        UpdatableWalkState& s = updatable_state();
        if (u->_slot == ~0u)
            return; // pending: placed by the next compaction
        const u32 at = walk_lower_bound(s, u->_slot);
        if (at < s.walk.count() && s.walk[at].slot == u->_slot) {
            if (s.walk[at].member == nullptr) {
                s.walk[at].member = u;
                --s.walk_holes;
            }
            return;
        }
        const WalkEntry e{u->_slot, u};
        s.walk.insert(at, 1, &e, 64);
        if (s.walking && at <= s.cursor)
            ++s.cursor;
    }

    static void leave(Updatable* u)
    {
        UpdatableWalkState& s = updatable_state();
        if (u->_slot == ~0u)
            return;
        const u32 at = walk_lower_bound(s, u->_slot);
        if (at < s.walk.count() && s.walk[at].slot == u->_slot && s.walk[at].member == u) {
            s.walk[at].member = nullptr;
            ++s.walk_holes;
        }
    }

    // After the main list changed: every member's slot and the walk again.
    static void rebuild_walk()
    {
        UpdatableWalkState& s = updatable_state();
        s.walk.clear();
        s.walk_holes = 0;
        for (u32 i = 0; i < s.main.count(); ++i) {
            Updatable* u = s.main[i];
            u->_slot = i;
            if (u->sparse == 0 || u->active != 0) {
                const WalkEntry e{i, u};
                s.walk.push_back(e, 64);
            }
        }
    }

    static void close_walk_holes()
    {
        UpdatableWalkState& s = updatable_state();
        u32 out = 0;
        for (u32 i = 0; i < s.walk.count(); ++i)
            if (s.walk[i].member != nullptr)
                s.walk[out++] = s.walk[i];
        s.walk.resize(out);
        s.walk_holes = 0;
    }
};

Updatable::Updatable()
{
    UpdatableWalkState& s = updatable_state();
    Updatable* self = this;
    if (s.walking) {
        s.pending.push_back(self, 8);
    } else {
        _slot = s.main.count();
        s.main.push_back(self, 8);
        const WalkEntry e{_slot, self};
        s.walk.push_back(e, 64);
    }
}

Updatable::~Updatable()
{
    UpdatableWalkState& s = updatable_state();
    if (_slot != ~0u && _slot < s.main.count() && s.main[_slot] == this) {
        UpdatableAccess::leave(this);
        s.main[_slot] = nullptr;
        ++s.removed_count;
    }
    for (Updatable*& u : s.pending)
        if (u == this)
            u = nullptr;
}

void Updatable::set_sparse(bool flag)
{
    if ((sparse != 0) == flag)
        return;
    sparse = flag;
    if (active == 0) {
        if (flag)
            UpdatableAccess::leave(this);
        else
            UpdatableAccess::join(this);
    }
}

void Updatable::set_sparse_enabled(bool flag)
{
    active = flag;
    if (flag)
        UpdatableAccess::join(this);
    else
        UpdatableAccess::leave(this);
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
    // New members go to the pending list and destroyed ones leave null; a sparse member enabled
    // during the walk is inserted in place (the cursor moves past it when it is behind).
    const bool frozen = s.frozen_flag != nullptr && *s.frozen_flag != 0;
    const float scaled = s.update_scale * step;
    s.walking = true;
    // The walk's array may grow during a call (a sparse member enabled): read again each time.
    if (!frozen) {
        for (s.cursor = 0; s.cursor < s.walk.count(); ++s.cursor) {
            Updatable* u = s.walk.data()[s.cursor].member;
            if (u != nullptr && u->active)
                u->update(u->unscaled ? step : scaled);
        }
    } else {
        for (s.cursor = 0; s.cursor < s.walk.count(); ++s.cursor) {
            Updatable* u = s.walk.data()[s.cursor].member;
            if (u != nullptr && u->active && u->runs_while_frozen)
                u->update(u->unscaled ? step : scaled);
        }
    }
    s.walking = false;
    compact();
}

void Updatable::compact()
{
    UpdatableWalkState& s = updatable_state();
    bool changed = false;
    for (Updatable* u : s.pending) {
        if (u != nullptr) {
            s.main.push_back(u, 8);
            changed = true;
        }
    }
    // Every null entry is a hole the destructor counted: one pass closes them in order.
    if (s.removed_count != 0) {
        u32 out = 0;
        u32 left = s.removed_count;
        for (u32 i = 0; i < s.main.count(); ++i) {
            if (s.main[i] == nullptr && left != 0) {
                --left;
                continue;
            }
            s.main[out++] = s.main[i];
        }
        s.main.resize(out);
        changed = true;
    }
    s.pending.clear();
    s.removed_count = 0;
    if (!s.sorted) {
        if (s.main.count() >= 2)
            updatable_sort(s.main.data(), 0, int(s.main.count()) - 1);
        s.sorted = true;
        changed = true;
    }
    if (changed)
        UpdatableAccess::rebuild_walk();
    else if (s.walk_holes != 0)
        UpdatableAccess::close_walk_holes();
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
