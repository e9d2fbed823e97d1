// core::TimedValue: a float animated from a start to an end value over a duration, once, in a
// loop or back and forth, advanced by the per-frame walk; and the key tables' tree form.
//
// Contract: a timed value is a sparse Updatable (disabled until start or restart); its owner reads
// `current` after each update. Durations and steps are in the Core's step unit (milliseconds).
// A start equal to the end (within 1e-6) only warns on "Animation" and leaves the value at start;
// a zero duration moves nothing (Once jumps to its end). Whatever the step, Loop and LoopBack
// keep current between start and end. Key tables are bounded arrays owned by the curve code;
// their keys are stored as child nodes named "key" of a tree node. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Core/base/Updatable.h"

namespace tarnel::da {
class Node;
class Tree;
} // namespace tarnel::da

namespace tarnel::core {

// The enumeration "AnimationType".
enum AnimationType : i32 {
    AnimationNone = 0,
    AnimationOnce = 1,
    AnimationLoop = 2,
    AnimationLoopBack = 3,
    AnimationLoopWithDelay = 4, // registered; the update does nothing for it
};

class TimedValue : public Updatable {
public:
    // Sparse: an idle timed value costs the per-frame walk nothing.
    TimedValue() { set_sparse(true); }
    ~TimedValue() override = default;

    // Stores type, duration and delay, then set_range(start, end).
    void setup(f32 start_value, f32 end_value, i32 animation_type, u32 duration_ms, i32 delay_ms);
    // New ends and rate; current = start. Equal ends warn and switch the type to None.
    void set_range(f32 start_value, f32 end_value);
    // From the start again; enabled unless the type is None.
    void restart();
    void start() { set_enabled(true); }
    void stop() { set_enabled(false); }

    void update(float step) override;

    bool is_running() const { return active != 0; }

    i32 type = AnimationNone;
    u32 duration = 0;
    i32 delay = 0;
    u32 elapsed = 0;
    f32 current = 0.0f;
    f32 start_value = 0.0f;
    f32 end_value = 0.0f;
    f32 rate = 0.0f;

private:
    void update_loop_back(f32 change);
};

// Registers "AnimationType" with its five items unless it is registered already.
void register_animation_type_enum();

struct ScalarKey {
    f32 time;
    f32 value;
    i32 type;
};
static_assert(sizeof(ScalarKey) == 12);

struct ColorKey {
    f32 time;
    f32 r;
    f32 g;
    f32 b;
    f32 a;
};
static_assert(sizeof(ColorKey) == 20);

// A bounded array of keys in the owner's storage: count used of capacity.
struct KeyTable {
    ScalarKey* keys = nullptr;
    u32 count = 0;
    u32 capacity = 0;

    // One child "key" per key with "type", "time", "val"; the number written.
    static u32 write_keys(const KeyTable& table, const da::Node* node, da::Tree& tree);
    // Fills the table from the "key" children (at most its capacity; the rest is ignored):
    // missing "type" gives 0, missing "time" and "val" keep the key's values. The count read.
    static u32 read_keys(KeyTable& table, const da::Node* node);
};

struct ColorKeyTable {
    ColorKey* keys = nullptr;
    u32 count = 0;
    u32 capacity = 0;

    // One child "key" per key with "time", "r", "g", "b", "a"; the number written.
    static u32 write_keys(const ColorKeyTable& table, const da::Node* node, da::Tree& tree);
    static u32 read_keys(ColorKeyTable& table, const da::Node* node);
};

} // namespace tarnel::core
