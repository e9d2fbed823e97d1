// The Animation part: description, binding the targets' parameters at creation, the
// per-frame advance, and telling the targets when the values go away.
#include "Engine/Game/parts/g_EntityPart_Animation.h"

#include "Core/base/CharBuffer.h"
#include "Core/log/Log.h"
#include "Engine/Game/g_AnimationParamBinding.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalTracker.h"
#include "Engine/Game/parts/g_EntityPart_XformAnimation.h"

#include <cstdio>

namespace tarnel::game {

void AnimationPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("rc_name", &Desc::rc_name, "", "", "generic-animation resource name");
    t.add("looped", &Desc::looped, false);
    t.add_struct(&Desc::initial_state);
    t.add_array(&Desc::target);
}

void AnimationPart::Desc::InitialState::da_describe(da::TypeOf<InitialState>& t)
{
    t.add("play", &InitialState::play, false);
}

void AnimationPart::Desc::Target::da_describe(da::TypeOf<Target>& t)
{
    t.add("id", &Target::id, "", "", "part-ID");
}

void AnimationPart::Desc::register_types()
{
    da::register_types<Desc, InitialState, Target>();
}

AnimationPartClass& AnimationPartClass::instance()
{
    static AnimationPartClass part_class;
    return part_class;
}

Handle AnimationPart::handle() const
{
    return AnimationPool::handle_of(this);
}

namespace {

// The working data of one binding pass: the records the targets write and their names.
struct AnimationBindings {
    // Records of accepted targets lie back to back in target order, so the next target writes at
    // records + count.
    AnimationParamBinding records[AnimationPart::MaxBindings];
    // Backing text for the records' name pointers. It lives on init's stack, so those pointers
    // must not be used after init returns.
    CharBuffer<32> names[AnimationPart::MaxBindings];
    u32 count = 0;  // records taken
    u32 values = 0; // values reserved
};

// Asks one target for its records and appends them; the target's first value index, or -1 when
// it is left out.
i64 bind_target(AnimationBindings& b, Handle part, const ShortName& id)
{
    Event count_query(QueryBindingCountName());
    // A part that was not found is never queried and counts as 0, so it ends in the same warning
    // as a part that offers nothing.
    const u32 n = part != InvalidHandle ? QueryIntValue(QueryPart(part, count_query)) : 0;
    if (n == 0) {
        log::warning(AnimationPart::Channel, "entity-part \"%s\" has no bindings for animation\n", id.c_str());
        return -1;
    }
    // b.count never exceeds MaxBindings, so the subtraction cannot wrap, whereas b.count + n could
    // for a huge n.
    if (n > AnimationPart::MaxBindings - b.count) {
        log::warning(AnimationPart::Channel, "entity-part \"%s\" has %u bindings, %u left, ignoring it\n", id.c_str(),
                     n, AnimationPart::MaxBindings - b.count);
        return -1;
    }
    // The slots are cleared first because a refused target may have left its records here. A
    // record the target does not fill then has count 0 and adds no values.
    AnimationParamBinding* at = b.records + b.count;
    for (u32 j = 0; j < n; ++j)
        at[j] = AnimationParamBinding{nullptr, 0, 0, {0, 0, 0, 0}};
    Event records_query(QueryBindingsName());
    records_query.set_userdata(BindingPropId(), "binding", at);
    QueryPart(part, records_query);
    // The target's values must fit the animation's array: its records' offsets and counts lie
    // within the sum of their counts.
    u64 values = 0;
    for (u32 j = 0; j < n; ++j)
        values += at[j].count;
    // The sum is kept in 64 bits so that large counts from a target cannot wrap into a small total
    // that passes.
    bool fits = values <= AnimationPart::MaxValues - b.values;
    for (u32 j = 0; j < n && fits; ++j)
        fits = at[j].count <= 4 && u64(at[j].offset) + at[j].count <= values;
    // b.count and b.values are still unchanged here, so a refusal takes no space and the next
    // target reuses the same slots.
    if (!fits) {
        log::warning(AnimationPart::Channel, "entity-part \"%s\" needs %llu values, %u of %u left, ignoring it\n",
                     id.c_str(), static_cast<unsigned long long>(values), AnimationPart::MaxValues - b.values,
                     AnimationPart::MaxValues);
        return -1;
    }
    const u32 base = b.values;
    for (u32 j = 0; j < n; ++j) {
        CharBuffer<32>& name = b.names[b.count + j];
        char text[64];
        std::snprintf(text, sizeof(text), "%s.%s", id.c_str(), at[j].name != nullptr ? at[j].name : "");
        // The terminator at index 26 cuts longer names; a shorter one already ends earlier and is
        // unaffected. A record without a name becomes the ID followed by a dot.
        text[AnimationPart::NameCapacity] = '\0';
        name.assign(text);
        // Targets number their values from 0, so offsets are shifted to the target's slice. Two
        // billboards of 5 floats each get bases 0 and 5, and the second one's colour moves from
        // offset 1 to 6.
        at[j].offset += base;
        at[j].name = name.c_str();
    }
    b.count += n;
    b.values += u32(values);
    return base;
}

} // namespace

// Works in two passes over the targets. The first collects records and reserves value slices,
// after which the animation is bound once with all of them; the second hands out the slice
// addresses. The passes cannot be merged, because the binding needs the complete record list.
void AnimationPart::init(const Desc& d, viz3::Node3D*, EntityScene*)
{
    const Handle entity = GetPartOwnerV(handle());
    _bound_count = 0;
    AnimationBindings b;
    i64 bases[16];
    // Bounded by the 16 entries of bases and _bound, which are indexed without further checks.
    const u32 targets = d.target.count() < 16 ? d.target.count() : 16;
    for (u32 i = 0; i < targets; ++i) {
        Handle part = InvalidHandle;
        GetPart(&part, entity, d.target[i].id);
        bases[i] = bind_target(b, part, d.target[i].id);
    }
    ani2::ParamBinding records[MaxBindings];
    for (u32 k = 0; k < b.count; ++k)
        records[k] = ani2::ParamBinding{
            b.records[k].name,
            b.records[k].offset,
            b.records[k].count,
            {b.records[k].defaults[0], b.records[k].defaults[1], b.records[k].defaults[2], b.records[k].defaults[3]}};
    _animation.set_data(d.rc_name.c_str());
    _animation.bind_params(b.count, records);
    _animation.reset();
    _animation.set_looped(d.looped);

    // The values stay in this record (the pool never moves it); each target reads its slice.
    f32* values = const_cast<f32*>(_animation.values().data());
    // Runs after bind_params and reset because a Billboard target reads the block inside this very
    // query, not at its next update.
    for (u32 i = 0; i < targets; ++i) {
        if (bases[i] < 0)
            continue;
        Handle part = InvalidHandle;
        GetPart(&part, entity, d.target[i].id);
        Event data(QueryAnimationDataName());
        data.set_userdata(AnimationDataPropId(), "data", values + bases[i]);
        QueryPart(part, data);
        // Handles are kept rather than IDs, so release can reach exactly the parts that received
        // an address without looking them up again.
        _bound[_bound_count++] = part;
    }
    // Assigned rather than or-ed, so no flag from an earlier use of the record survives.
    _flags = d.initial_state.play ? Playing : 0;
}

// The flag is tested before advancing and cleared after it, so the step that finishes the
// animation still updates the values. Targets keep their address and go on reading the last
// values.
void AnimationPart::update(f32 dt)
{
    if (!is_playing())
        return;
    _animation.update(dt);
    if (_animation.is_finished())
        _flags &= u8(~Playing);
}

// Targets are told before the animation is unbound, so that none still holds an address into the
// values by then. Resetting the count makes a second release send nothing.
void AnimationPart::release(EntityScene*)
{
    // Parts of an entity being killed no longer answer; they are destroyed with it.
    for (u32 i = 0; i < _bound_count; ++i) {
        Event data(QueryAnimationDataName());
        data.set_userdata(AnimationDataPropId(), "data", nullptr);
        QueryPart(_bound[i], data);
    }
    _bound_count = 0;
    _animation.unbind();
    _flags = 0;
}

void AnimationPart::dump(u32 indent)
{
    DumpAnimationDataName(indent, _animation);
}

void ProvideAnimationPartClasses()
{
    XformAnimationPart::Desc::register_types();
    AnimationPart::Desc::register_types();
    SkeletalTrackerPart::Desc::register_types();
    ProvidePartClass("XformAnimation", XformAnimationPartClass::instance());
    ProvidePartClass("Animation", AnimationPartClass::instance());
    ProvidePartClass("SkeletalTracker", SkeletalTrackerPartClass::instance());
}

} // namespace tarnel::game
