// Effects: parts and their components, loading and saving descriptions, activation, the step with
// emission, ageing and removal, and the render walk.
#include "Engine/Visualization30/VisualFX/vfx_Effect.h"

#include "Core/base/StringUtil.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/log/Log.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"

#include <cmath>

namespace tarnel::vfx {

namespace {
// Runs particle effects from description to packets, with the bits in _flags deciding what a step
// may do. load and the add calls go through attach, which lets each component extend the part's
// record layout. activate takes a block sized from that layout and prepares the components; update
// then emits, ages and runs the effectors over the shared records, and render offers the same
// records to the renderers. A changed layout makes the block stale, so structural edits sit
// between suspend and resume. Fading lasts from the end of emission to the death of the last
// particle, when the blocks are freed.
constexpr const char* EffectLog = "vfx.Effect";
constexpr u32 RestartSeed = 0xDEADBABEu;
// The life still counts down, but floats just below 1,000,000 are 0.0625 apart, so subtracting a
// step shorter than 0.03125 s rounds back to the same value.
constexpr float UnlimitedLife = 1000000.0f;
} // namespace

// ---- EffectPart

void EffectPart::set_defaults()
{
    host_space = false;
    max_particle_count = DefaultMaxParticles;
    sort_mode = 0;
    alpha = 1.0f;
    flags = 0;
}

// The order fixes the offsets: in an empty layout age takes bytes 0 to 1, life 2 to 3 and position
// 4 to 15, so colour starts at 16, matching the defaults in EffectPart. attach calls this before
// the component registers its own elements.
void EffectPart::register_own_elements()
{
    if (flags & OwnElementsBit)
        return;
    age_offset = i32(layout.element(SemAge, 0, UShort, 1));
    life_offset = i32(layout.element(SemLifeDuration, 0, Half, 1));
    layout.element(SemPosition, 0, Float, 3);
    color_offset = i32(layout.element(SemColor, 0, UByte, 4));
    flags |= OwnElementsBit;
}

// Either outcome bit ends the call early, so update_part can call this on each step without
// retrying a failed allocation. activate and free_block clear AllocFailedBit and so allow a new
// try.
void EffectPart::ensure_block()
{
    if (flags & (AllocatedBit | AllocFailedBit))
        return;
    // Widened before multiplying: 100,000,000 particles of 64 bytes need 6,400,000,000 bytes, more
    // than 32 bits can hold.
    const u64 bytes = u64(max_particle_count) * layout.stride();
    if (bytes > Data::pool_size()) {
        char a[64], b[64];
        log::error(EffectLog, "part needs %s bytes for its particles, the pool holds %s; it shows nothing\n",
                   core::StringUtil::format_grouped(i64(bytes), '\'', a),
                   core::StringUtil::format_grouped(i64(Data::pool_size()), '\'', b));
        flags |= AllocFailedBit;
        return;
    }
    particles.configure(max_particle_count, layout);
    if (!particles.is_allocated() && !particles.alloc()) {
        flags |= AllocFailedBit;
        return;
    }
    flags |= AllocatedBit;
}

void EffectPart::free_block()
{
    particles.free();
    flags &= u8(~(AllocatedBit | AllocFailedBit));
}

void EffectPart::delete_components()
{
    for (Emitter* e : emitters)
        delete e;
    for (Effector* e : effectors)
        delete e;
    for (Renderer* r : renderers)
        delete r;
    emitters.clear();
    effectors.clear();
    renderers.clear();
}

// Without an effect the caller gets the identity, whose translation is zero, instead of having to
// test for null.
const Matrix4& effect_world_matrix(const Effect* e)
{
    static const Matrix4 identity;
    // The node refreshes its cached world matrix on the way: the effect itself does not change.
    return e != nullptr ? const_cast<Effect*>(e)->world_matrix() : identity;
}

// ---- Effect

Effect::Effect()
{
    clear();
}

const HString& Effect::type_name() const
{
    static const HString name("vfx.Effect");
    return name;
}

// Only the translation of the world matrix is used, so scaling the node does not change the
// radius.
void Effect::bounding_sphere(core::Sphere& out)
{
    out = core::Sphere(world_matrix().get_translation(), _radius);
}

void Effect::bounding_box(AABB& out)
{
    out = AABB::from_center_extents(world_matrix().get_translation(), Vector3(_radius, _radius, _radius));
}

Effect::~Effect()
{
    clear();
}

EffectPart* Effect::part(u32 part_i)
{
    TARNEL_ASSERT(part_i < _part_count);
    return part_i < _part_count ? &_part[part_i] : nullptr;
}

const EffectPart* Effect::part(u32 part_i) const
{
    return const_cast<Effect*>(this)->part(part_i);
}

// Returns null for a bad index without the assert that part raises. The part keeps ownership, so
// the pointer dangles once clear or load has deleted the components.
Effector* Effect::effector(u32 part_i, u32 effector_i) const
{
    if (part_i >= _part_count || effector_i >= _part[part_i].effectors.count())
        return nullptr;
    return _part[part_i].effectors[effector_i];
}

// Also runs from the constructor, when there are no parts yet, and from the destructor. Parts live
// in a fixed array, so each used slot is put back to its defaults for add_part to hand out again.
void Effect::clear()
{
    for (u32 i = 0; i < _part_count; ++i) {
        EffectPart& p = _part[i];
        p.free_block();
        p.delete_components();
        p.layout.clear();
        p.set_defaults();
    }
    _part_count = 0;
    _flags = 0;
    _radius = 10.0f;
}

void Effect::free_blocks()
{
    for (u32 i = 0; i < _part_count; ++i)
        _part[i].free_block();
}

// A running effect is restarted so that the new part is activated with the others; the particles
// alive at that moment are lost.
bool Effect::add_part()
{
    if (_part_count >= MaxParts)
        return false;
    suspend();
    _part[_part_count].set_defaults();
    _part[_part_count].layout.clear();
    ++_part_count;
    resume();
    return true;
}

// Stops a running effect for a structural change and marks it for restart. The bit is set again
// after deactivate because deactivate clears it. An idle or fading effect drops the bit, so the
// matching resume does nothing.
void Effect::suspend()
{
    if (_flags & ActiveBit) {
        _flags |= SuspendedBit;
        deactivate(true);
        _flags |= SuspendedBit;
    } else {
        _flags &= u8(~SuspendedBit);
    }
}

void Effect::resume()
{
    // A life of 0 makes activate choose UnlimitedLife for the restarted run.
    if (_flags & SuspendedBit)
        activate(0.0f, RestartSeed);
}

// Takes ownership of c and either lists it or deletes it. A null component or a full list returns
// before suspend and leaves a running effect undisturbed; a layout refusal is known only after
// registering, so it costs a restart.
template <class C, class List, class Prepare>
C* Effect::attach(EffectPart& p, C* c, List& list, bool keep_own_bit, Prepare prepare)
{
    if (c == nullptr)
        return nullptr;
    if (list.is_full()) {
        TARNEL_ASSERT(list.count() < list.max_size());
        delete c;
        return nullptr;
    }
    suspend();
    // A full copy, because prepare may add several elements before one is refused, and none of
    // them may stay behind.
    const Data::Layout before = p.layout;
    const u8 own_before = p.flags & EffectPart::OwnElementsBit;
    p.register_own_elements();
    prepare(c, p.layout);
    // With the bit cleared, the next register_own_elements asks the layout for the four elements
    // again and refreshes the offsets.
    if (!keep_own_bit)
        p.flags &= u8(~EffectPart::OwnElementsBit);
    if (p.layout.refused) {
        log::error(EffectLog, "\"%s\" does not fit the part's particle layout, ignoring it\n", c->type_name());
        p.layout = before;
        p.flags = u8((p.flags & ~EffectPart::OwnElementsBit) | own_before);
        delete c;
        resume();
        return nullptr;
    }
    list.push_back(c);
    // suspend has already freed the block of a running effect, so this serves a fading one: its
    // block has the old stride and must be configured anew by ensure_block.
    if (p.flags & EffectPart::AllocatedBit)
        p.free_block();
    resume();
    return c;
}

Emitter* Effect::add_emitter(u32 part_i, const ShortName& type)
{
    if (part_i >= _part_count)
        return nullptr;
    EffectPart& p = _part[part_i];
    return attach(p, create_emitter(type, this, p.host_space), p.emitters, true, [](Emitter* e, Data::Layout& l) {
        e->reset_common();
        e->register_common(l);
    });
}

Effector* Effect::add_effector(u32 part_i, const ShortName& type)
{
    if (part_i >= _part_count)
        return nullptr;
    EffectPart& p = _part[part_i];
    return attach(p, create_effector(type, this), p.effectors, false, [](Effector* e, Data::Layout& l) {
        e->reset();
        e->register_elements(l);
    });
}

Renderer* Effect::add_renderer(u32 part_i, const ShortName& type)
{
    if (part_i >= _part_count)
        return nullptr;
    EffectPart& p = _part[part_i];
    return attach(p, create_renderer(type), p.renderers, false, [](Renderer* r, Data::Layout& l) {
        r->reset();
        r->register_elements(l);
    });
}

namespace {

// The component nodes of one kind: each needs a "type"; a missing one ends the list (false).
template <class AddFn, class LoadFn>
bool load_components(const da::Node* part_node, const char* kind, AddFn add, LoadFn load)
{
    bool ok = true;
    for (u32 i = 0; i < part_node->child_count(); ++i) {
        const da::Node* n = part_node->child(i);
        if (std::strcmp(n->name(), kind) != 0)
            continue;
        CharBuffer<32> type;
        if (!da::Utility::get_string(n, "type", &type)) {
            log::error(EffectLog, "%s without \"type\", ignoring the rest of the part's %ss\n", kind, kind);
            return false;
        }
        auto* c = add(ShortName(type.c_str()));
        if (c == nullptr) {
            log::warning(EffectLog, "can't add %s \"%s\" (unknown type or no room), ignoring it\n", kind, type.c_str());
            continue;
        }
        // load stands left of && so that it runs even when an earlier component has failed.
        ok = load(c, n) && ok;
    }
    return ok;
}

} // namespace

bool Effect::load(const da::Node* node)
{
    clear();
    if (node == nullptr)
        return false;
    bool ok = true;
    bool warned = false;
    for (u32 i = 0; i < node->child_count(); ++i) {
        const da::Node* pn = node->child(i);
        if (std::strcmp(pn->name(), "part") != 0)
            continue;
        if (!add_part()) {
            if (!warned)
                log::warning(EffectLog, "an effect holds at most %u parts, ignoring the rest\n", MaxParts);
            warned = true;
            continue;
        }
        const u32 pi = _part_count - 1;
        EffectPart& p = _part[pi];
        p.set_defaults();
        // Read before the emitters, because add_emitter passes host_space on to create_emitter.
        da::Utility::get_bool(pn, "host_space", &p.host_space);
        da::Utility::get_uint(pn, "max_particle_count", &p.max_particle_count);
        da::Utility::get_int(pn, "sort_mode", &p.sort_mode);
        ok = load_components(
                 pn, "emitter", [&](const ShortName& t) { return add_emitter(pi, t); },
                 [](Emitter* e, const da::Node* n) {
                     e->reset_common();
                     return e->load_common(n);
                 }) &&
             ok;
        ok = load_components(
                 pn, "effector", [&](const ShortName& t) { return add_effector(pi, t); },
                 [](Effector* e, const da::Node* n) {
                     e->reset();
                     return e->load(n);
                 }) &&
             ok;
        ok = load_components(
                 pn, "renderer", [&](const ShortName& t) { return add_renderer(pi, t); },
                 [](Renderer* r, const da::Node* n) {
                     r->reset();
                     return r->load(n);
                 }) &&
             ok;
        // The block size is refused here, before any activation tries it.
        p.register_own_elements();
        // The components are registered by now, so the stride is complete. An oversized count
        // falls back to 1024 and makes load return false, but the part is kept, and a later save
        // writes 1024.
        const u64 bytes = u64(p.max_particle_count) * p.layout.stride();
        if (bytes > Data::pool_size()) {
            char a[64];
            log::error(EffectLog,
                       "max_particle_count %u needs %s bytes, more than the particle pool holds; "
                       "using %u\n",
                       p.max_particle_count, core::StringUtil::format_grouped(i64(bytes), '\'', a),
                       EffectPart::DefaultMaxParticles);
            p.max_particle_count = EffectPart::DefaultMaxParticles;
            ok = false;
        }
    }
    // A node without parts still yields one default part, while a null node has returned earlier
    // and leaves none.
    if (_part_count == 0)
        add_part();
    return ok;
}

namespace {

template <class List, class SaveFn>
bool save_components(da::Tree* tree, u32 part_id, const char* kind, const List& list, SaveFn save)
{
    bool ok = true;
    for (auto* c : list) {
        const u32 id = tree->add_node(part_id, kind);
        ok =
            id != da::Tree::InvalidId && da::Utility::set_string(tree, id, "type", c->type_name()) && save(c, id) && ok;
    }
    return ok;
}

} // namespace

// Writes the description only: radius, alpha and remaining life are not saved. A part node that
// can't be added ends the save; a failed component makes the result false but the following ones
// are still written.
bool Effect::save(da::Tree* tree, u32 node_id) const
{
    bool ok = true;
    for (u32 i = 0; i < _part_count; ++i) {
        const EffectPart& p = _part[i];
        const u32 id = tree->add_node(node_id, "part");
        if (id == da::Tree::InvalidId)
            return false;
        ok = da::Utility::set_bool(tree, id, "host_space", p.host_space) &&
             da::Utility::set_uint(tree, id, "max_particle_count", p.max_particle_count) &&
             da::Utility::set_int(tree, id, "sort_mode", p.sort_mode) && ok;
        ok = save_components(tree, id, "emitter", p.emitters,
                             [&](const Emitter* e, u32 n) { return e->save_common(tree, n); }) &&
             ok;
        ok = save_components(tree, id, "effector", p.effectors,
                             [&](const Effector* e, u32 n) { return e->save(tree, n); }) &&
             ok;
        ok = save_components(tree, id, "renderer", p.renderers,
                             [&](const Renderer* r, u32 n) { return r->save(tree, n); }) &&
             ok;
    }
    return ok;
}

void Effect::activate(float life, u32 seed)
{
    const bool _is_active = is_active();
    TARNEL_ASSERT(!_is_active);
    // Reactivating during a fade drops the old particles, so the new run starts with fresh blocks.
    if (_flags & FadingBit)
        free_blocks();
    for (u32 i = 0; i < _part_count; ++i) {
        EffectPart& p = _part[i];
        p.flags &= u8(~EffectPart::AllocFailedBit);
        // Must come before ensure_block, which takes the block size from the layout's stride.
        p.register_own_elements();
        p.ensure_block();
        p.random.seed(seed);
        // Discards an earlier set_alpha, so a caller has to set alpha after activation.
        p.alpha = 1.0f;
        for (Emitter* e : p.emitters) {
            e->activate(seed);
            e->rearm(p.layout, p.host_space);
        }
        for (Effector* e : p.effectors)
            e->activate(p.layout, seed);
        for (Renderer* r : p.renderers)
            r->activate(p.layout);
    }
    _flags = ActiveBit;
    // A NaN life also ends up unlimited, since the comparison is false for it.
    _life = life > 1e-6f ? life : UnlimitedLife;
}

// An immediate stop frees the blocks with their particles. Otherwise the blocks stay, and update
// goes on ageing the particles until it can free them.
void Effect::deactivate(bool immediately)
{
    const bool _is_active = is_active();
    TARNEL_ASSERT(_is_active);
    if (immediately) {
        free_blocks();
        _flags &= u8(~(ActiveBit | FadingBit));
    } else {
        _flags = u8((_flags & ~ActiveBit) | FadingBit);
    }
    _flags &= u8(~SuspendedBit);
}

// Births come before ageing, so a particle emitted in this step is aged by the full dt at once.
void Effect::update_part(EffectPart& p, float dt)
{
    p.ensure_block();
    Data& d = p.particles;
    if (!d.is_allocated())
        return;
    const u32 stride = d.stride;
    if (_flags & ActiveBit) {
        for (Emitter* e : p.emitters) {
            const u32 n = e->emit(dt, p);
            if (n == 0)
                continue;
            u8* first = d.newest(n);
            // birth_first writes defaults such as a zero velocity, init_particles may then replace
            // them, and birth_second works from the result, as AttractEffector does when it stores
            // the start position.
            for (Effector* f : p.effectors)
                f->birth_first(first, stride, n);
            for (Emitter* m : p.emitters)
                m->init_particles(first, stride, n);
            for (Effector* f : p.effectors)
                f->birth_second(first, stride, n);
        }
    }
    const i32 age_at = p.age_offset, life_at = p.life_offset;
    for (Data::Iterator it(d); !it.done(); it.advance()) {
        u8* r = it.record();
        const float life = Mathf::half_to_float(rec_get<u16>(r, life_at));
        // Age is a fraction of life: a step of 0.1 s in a life of 2 s adds 0.05. A NaN, as from 0
        // / 0, fails both tests below and becomes 1, so the particle is marked dead.
        float age = rec_age(r, age_at) + dt / life;
        // A negative step or a bad life never takes the age below birth.
        if (!(age >= 0.0f))
            age = age < 0.0f ? 0.0f : 1.0f;
        // The product is truncated: 0.5 is stored as 32767, and the largest float below 1 as
        // 65534.
        rec_set<u16>(r, age_at, age < 1.0f ? u16(age * 65535.0f) : DeadAge);
    }
    // Effectors change each particle on its own, so running each over the aged records gives what
    // running all of them per record would, without the dead ones.
    for (Effector* f : p.effectors)
        f->update_records(dt, d.begin(), stride, d._alive_count);
    if (p.sort_mode == 1)
        d.sort_by_age();
}

// Parts are stepped before the life is reduced, so the step that ends the life still emits. With a
// life of 1 s and steps of 0.25 s the fourth step leaves exactly 0, and the fifth starts the fade.
void Effect::update(float dt)
{
    if (!(_flags & (ActiveBit | FadingBit)))
        return;
    for (u32 i = 0; i < _part_count; ++i)
        update_part(_part[i], dt);
    if (_flags & ActiveBit) {
        _life -= dt;
        if (_life < 0.0f)
            deactivate(false);
    }
    // Tested in the same call that may start the fade, so an effect with no particles left frees
    // its blocks without waiting a step.
    if ((_flags & FadingBit) && live_count() == 0) {
        free_blocks();
        _flags &= u8(~(FadingBit | ActiveBit));
    }
}

void Effect::render(const ShortName& pass, PacketList* opaque, PacketList* blended)
{
    RenderContext ctx;
    ctx.world = &world_matrix();
    ctx.pass = pass;
    ctx.opaque = opaque;
    ctx.blended = blended;
    for (u32 i = 0; i < _part_count; ++i) {
        EffectPart& p = _part[i];
        ctx.host_space = p.host_space;
        ctx.alpha = p.alpha;
        const Data& d = p.particles;
        const RecordRange range{d.begin(), d.end(), d.stride, d._alive_count};
        for (Renderer* r : p.renderers)
            r->render(range, ctx);
    }
}

void Effect::set_alpha(float alpha)
{
    for (u32 i = 0; i < _part_count; ++i)
        _part[i].alpha = Mathf::clamp(alpha, 0.0f, 1.0f);
}

// A refused radius, NaN included, leaves the old one in place.
void Effect::set_radius(float r)
{
    TARNEL_ASSERT(r > Mathf::Epsilon);
    if (r > Mathf::Epsilon)
        _radius = r;
    update_world_sphere();
    update_world_box();
}

u32 Effect::live_count() const
{
    u32 n = 0;
    for (u32 i = 0; i < _part_count; ++i)
        n += _part[i].particles._alive_count;
    return n;
}

// load and ensure_block check block sizes against this pool, so it has to be set before effects
// are loaded.
void Effect::reserve_particle_memory(u32 bytes)
{
    Data::set_pool_size(bytes);
    char grouped[64];
    log::note(EffectLog, "reserved %s bytes for particles\n",
              core::StringUtil::format_grouped(i64(bytes), '\'', grouped));
}

} // namespace tarnel::vfx
