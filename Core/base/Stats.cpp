/*
 * Keeps a growing table of named counters in which a counter's id is its index. Registration
 * appends to the table and then publishes its address and length in detail::g_counters and
 * detail::g_counter_count, which the inline add in the header uses to bump a counter directly. The
 * operations by id defined here go through stats_at, whose bounds check turns an unknown id into
 * null.
 */
#include "Core/base/Stats.h"

#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include <cstring>

namespace tarnel::stats {

namespace detail {
Counter* g_counters = nullptr;
u32 g_counter_count = 0;
} // namespace detail

namespace {

Array<Counter>& stats_table()
{
    // Built on first use, so counters registered by static initialisers elsewhere find it ready
    // whatever order those run in.
    static Array<Counter> table(mem::tmp_mem());
    return table;
}

u32 stats_register(const char* name, const char* label, i32 group, u8 flags)
{
    Array<Counter>& t = stats_table();
    Counter c;
    c.name.assign(name != nullptr ? name : "");
    c.label.assign(label != nullptr ? label : "");
    c.group = group;
    c.flags = flags;
    const i32 at = t.push_back(c, 16);
    // push_back may move the buffer; without this refresh the inline add would write through the
    // old address.
    detail::g_counters = t.data();
    detail::g_counter_count = t.count();
    return at < 0 ? t.count() : u32(at);
}

Counter* stats_at(u32 id)
{
    Array<Counter>& t = stats_table();
    return id < t.count() ? &t[id] : nullptr;
}

} // namespace

u32 register_counter(const char* name, const char* label, i32 group)
{
    return stats_register(name, label, group, 0);
}

u32 register_counter2(const char* name, const char* label, i32 group)
{
    return stats_register(name, label, group, Counter::Persistent);
}

void set(u32 id, u32 v, u64 sum)
{
    if (Counter* c = stats_at(id)) {
        c->value = v;
        c->sum = sum;
    }
}

void sub(u32 id, u32 n, u64 amount)
{
    if (Counter* c = stats_at(id)) {
        // Unsigned subtraction would wrap: taking 5 from 3 gives 0 here, not 4294967294.
        c->value = c->value < n ? 0 : c->value - n;
        c->sum += amount;
    }
}

u32 value(u32 id)
{
    const Counter* c = stats_at(id);
    return c ? c->value : 0;
}

const char* name(u32 id)
{
    const Counter* c = stats_at(id);
    return c ? c->name.c_str() : "<invalid id>";
}

const u32* find(const char* pattern, i32 group, Array<u32>* out)
{
    if (out == nullptr)
        return nullptr;
    out->clear();
    Array<Counter>& t = stats_table();
    for (u32 id = 0; id < t.count(); ++id) {
        const Counter& c = t[id];
        // The group has to be equal, so -1 selects counters registered under -1 and is no wildcard
        // as in reset_frame. A null pattern matches nothing.
        if (c.group == group && pattern != nullptr && core::StringUtil::match_pattern_groups(pattern, c.name.c_str()))
            out->push_back(id, 8);
    }
    return out->end();
}

void reset_frame(i32 group)
{
    for (Counter& c : stats_table()) {
        if ((c.flags & Counter::Persistent) != 0)
            continue;
        if (group != -1 && c.group != group)
            continue;
        c.value = 0;
        c.sum = 0;
    }
}

void dump()
{
    Array<Counter>& t = stats_table();
    u32 width = 0;
    for (const Counter& c : t)
        if (c.name.length() > width)
            width = c.name.length();
    for (const Counter& c : t) {
        // Names are at most 59 characters, so the padded one always fits.
        char padded[64];
        u32 n = c.name.length();
        std::memcpy(padded, c.name.c_str(), n);
        while (n < width && n < sizeof(padded) - 1)
            padded[n++] = ' ';
        padded[n] = 0;
        if (c.sum != 0)
            log::print_local("%s = %u (%llu)\n", padded, c.value, (unsigned long long)c.sum);
        else
            log::print_local("%s = %u\n", padded, c.value);
    }
}

u32 counter_count()
{
    return stats_table().count();
}

const Counter* counter(u32 id)
{
    return stats_at(id);
}

} // namespace tarnel::stats
