// Timed-value animation and the tree form of key tables.
#include "Core/da/TimedValue.h"

#include "Core/log/Log.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"

#include <cmath>

namespace tarnel::core {

namespace {

// Moves a float between two ends at a constant rate per step unit, and converts key tables to and
// from tree nodes. setup() or set_range() fixes the ends and the rate, restart() rewinds and
// enables the value, and update() then advances it until its type says to stop. The two key table
// types share one pair of templates for the child nodes and supply only the fields of a key. This
// threshold decides when two ends count as equal and when a remaining movement is too small to
// apply.
constexpr f32 kTimedEpsilon = 1e-6f;

} // namespace

// set_range() must come last: it divides by the duration stored here and may replace the type just
// stored with AnimationNone.
void TimedValue::setup(f32 from, f32 to, i32 animation_type, u32 duration_ms, i32 delay_ms)
{
    type = animation_type;
    duration = duration_ms;
    delay = delay_ms;
    set_range(from, to);
}

// The rate is signed: 0 to 10 over 500 ms gives 0.02 per ms, and 10 to 0 gives -0.02. The elapsed
// time is not reset here; restart() does that.
void TimedValue::set_range(f32 from, f32 to)
{
    start_value = from;
    end_value = to;
    // A zero duration would make the rate infinite; such a value does not move.
    rate = duration > 0 ? (to - from) / f32(duration) : 0.0f;
    if (std::fabs(to - from) < kTimedEpsilon) {
        log::warning("Animation", "begin == end, no animation\n");
        type = AnimationNone;
    }
    current = from;
}

void TimedValue::restart()
{
    elapsed = 0;
    current = start_value;
    set_enabled(type != AnimationNone);
}

void TimedValue::update(float step)
{
    switch (type) {
    case AnimationNone:
        current = start_value;
        set_enabled(false);
        break;
    case AnimationOnce: {
        // A negative step adds no time, because converting it to an unsigned number would not give
        // a usable count.
        elapsed += step > 0.0f ? u32(step) : 0u;
        current += rate * step;
        const bool rising = end_value >= start_value;
        // When the time is up the value is set to the end exactly, so rounding in the summed steps
        // leaves no gap. This is also how a zero duration, whose rate is 0, reaches its end on the
        // first update.
        if (elapsed >= duration) {
            current = end_value;
            set_enabled(false);
        }
        // The sum can pass the end before the time runs out, so it is clamped on the side that
        // matches the direction.
        if (rising ? current > end_value : current < end_value)
            current = end_value;
        break;
    }
    case AnimationLoop: {
        // With ends 0 and 10, a value of 9 moved by 3 reaches 12 and wraps to 0 + fmod(12, 10) =
        // 2. Falling from 10 to 0, a value of -2 wraps to 10 + fmod(-12, -10) = 8, since fmod
        // keeps the sign of its first argument.
        current += rate * step;
        const f32 span = end_value - start_value;
        // One wrap by the remainder: a long step never loops for long.
        if (rate > 0.0f && current > end_value)
            current = start_value + std::fmod(current - start_value, span);
        else if (rate <= 0.0f && current < end_value && span != 0.0f)
            current = start_value + std::fmod(current - start_value, span);
        break;
    }
    case AnimationLoopBack: update_loop_back(rate * step); break;
    default: // LoopWithDelay and unknown kinds stand still
        break;
    }
}

// Consumes the movement in pieces, turning at each end. With ends 0 and 10, current 8 and change
// 5, 2 units reach the end, the ends swap, and the remaining 3 run back to 7. The swap stays in
// start_value and end_value, so after an odd number of turns restart() begins at the former end.
void TimedValue::update_loop_back(f32 change)
{
    const f32 span = std::fabs(end_value - start_value);
    // The negated comparison also rejects NaN, which would fail a plain "too large" test; fmod of
    // an infinite change would itself give NaN.
    if (span < kTimedEpsilon || !(std::fabs(change) < 3.0e38f))
        return;
    // Whole round trips change nothing.
    change = std::fmod(change, 2.0f * span);
    while (std::fabs(change) >= kTimedEpsilon) {
        const f32 to_end = end_value - current;
        if (std::fabs(change) < std::fabs(to_end)) {
            current += change;
            break;
        }
        const f32 left = std::fabs(change) - std::fabs(to_end);
        set_range(end_value, start_value); // turns: rate reversed, current at the new start
        // The sign comes from the rate that set_range() has just reversed, so the leftover
        // distance heads for the new end.
        change = rate >= 0.0f ? left : -left;
    }
    // Start and end may be in either order after a turn, so they are sorted before the final clamp
    // against rounding.
    const f32 lo = start_value < end_value ? start_value : end_value;
    const f32 hi = start_value < end_value ? end_value : start_value;
    if (current < lo)
        current = lo;
    if (current > hi)
        current = hi;
}

void register_animation_type_enum()
{
    if (da::Enum::is_registered("AnimationType"))
        return;
    da::Enum::register_type("AnimationType");
    da::Enum::register_item("AnimationType", AnimationNone, "None");
    da::Enum::register_item("AnimationType", AnimationOnce, "Once");
    da::Enum::register_item("AnimationType", AnimationLoop, "Loop");
    da::Enum::register_item("AnimationType", AnimationLoopBack, "LoopBack");
    da::Enum::register_item("AnimationType", AnimationLoopWithDelay, "LoopWithDelay");
}

// ---------------------------------------------------------------------------------------------
// Key tables

namespace {

// One child "key" per key of the table (at most its capacity), filled by write_key(child id,
// key); the number written.
template <class Table, class WriteKey>
u32 timed_write_keys(const Table& table, const da::Node* node, da::Tree& tree, WriteKey&& write_key)
{
    const u32 id = tree.node_id(node);
    u32 written = 0;
    for (u32 i = 0; i < table.count && i < table.capacity; ++i) {
        const u32 key = tree.add_node(id, "key");
        // A failed node ends the loop; the keys already written stay in the tree, and the result
        // is then lower than the table's count.
        if (key == da::Tree::InvalidId)
            break;
        write_key(key, table.keys[i]);
        ++written;
    }
    return written;
}

// Fills the table from the "key" children (at most its capacity) through read_key(child, key);
// the count read.
template <class Table, class ReadKey>
u32 timed_read_keys(Table& table, const da::Node* node, ReadKey&& read_key)
{
    // Without a node or storage the table's old count stays as it was, although 0 is returned.
    if (!node || !table.keys)
        return 0;
    Array<da::Node*> found;
    node->find_children("key", found);
    // Five "key" children and a capacity of 3 give a count of 3, taken from the first three found.
    table.count = found.count() < table.capacity ? found.count() : table.capacity;
    for (u32 i = 0; i < table.count; ++i)
        read_key(found[i], table.keys[i]);
    return table.count;
}

} // namespace

u32 KeyTable::write_keys(const KeyTable& table, const da::Node* node, da::Tree& tree)
{
    return timed_write_keys(table, node, tree, [&](u32 key, const ScalarKey& k) {
        da::Utility::set_int(&tree, key, "type", k.type);
        da::Utility::set_float(&tree, key, "time", k.time);
        da::Utility::set_float(&tree, key, "val", k.value);
    });
}

u32 KeyTable::read_keys(KeyTable& table, const da::Node* node)
{
    return timed_read_keys(table, node, [](const da::Node* child, ScalarKey& k) {
        // The local starts at 0 so that a missing "type" does not keep the slot's old value,
        // unlike the time and value read straight into the key.
        i32 type = 0;
        da::Utility::get_int(child, "type", &type);
        k.type = type;
        da::Utility::get_float(child, "time", &k.time);
        da::Utility::get_float(child, "val", &k.value);
    });
}

u32 ColorKeyTable::write_keys(const ColorKeyTable& table, const da::Node* node, da::Tree& tree)
{
    return timed_write_keys(table, node, tree, [&](u32 key, const ColorKey& k) {
        da::Utility::set_float(&tree, key, "time", k.time);
        da::Utility::set_float(&tree, key, "r", k.r);
        da::Utility::set_float(&tree, key, "g", k.g);
        da::Utility::set_float(&tree, key, "b", k.b);
        da::Utility::set_float(&tree, key, "a", k.a);
    });
}

// Every field is read straight into the key, so storage that is reused should be initialised by
// its owner before a node with missing channels is read.
u32 ColorKeyTable::read_keys(ColorKeyTable& table, const da::Node* node)
{
    return timed_read_keys(table, node, [](const da::Node* child, ColorKey& k) {
        da::Utility::get_float(child, "time", &k.time);
        da::Utility::get_float(child, "r", &k.r);
        da::Utility::get_float(child, "g", &k.g);
        da::Utility::get_float(child, "b", &k.b);
        da::Utility::get_float(child, "a", &k.a);
    });
}

} // namespace tarnel::core
