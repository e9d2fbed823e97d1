// The three kinds of effect components (emitters, effectors, renderers) and what the effect hands
// them: the part they belong to, the render context and the read range of live records.
//
// Contract: components are created by registered type name (vfx_Registry.h), reset, given their
// elements, loaded, activated and deleted by their effect (vfx_Effect.h); each keeps only the
// element offsets its part's layout gave it and addresses records as raw bytes. load reads the
// keys a node holds (a missing key keeps the current value) and answers false, keeping the old
// value, for a value it refuses; save writes every key. edit draws the component's editing panel
// in the current Dear ImGui window and answers whether it changed something: the panels live in
// the debug UI's library (vfx_EditPanels.h), which installs one per type; until then, and in
// programs without it, every edit answers false. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/ShortName.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Random.h"
#include "Engine/Visualization30/VisualFX/vfx_Data.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace tarnel::da {
class Node;
class Tree;
} // namespace tarnel::da
namespace tarnel::rhi {
struct Packet;
}

namespace tarnel::vfx {

class Effect;
struct EffectPart;

using PacketList = Array<rhi::Packet>;

// The effect's world matrix; the identity for a component without an effect.
const Matrix4& effect_world_matrix(const Effect* effect);

// What every renderer of a part receives for one pass.
struct RenderContext {
    const Matrix4* world = nullptr; // the effect node's world matrix
    bool host_space = false;
    float alpha = 1.0f;
    ShortName pass;
    PacketList* opaque = nullptr;
    PacketList* blended = nullptr;
};

// The live records of a part.
struct RecordRange {
    const u8* begin;
    const u8* end;
    u32 stride;
    u32 count;
};

// Reads and writes of record elements at byte offsets (records are packed, so unaligned).
template <class T>
inline T rec_get(const u8* r, i32 offset)
{
    T v;
    std::memcpy(&v, r + offset, sizeof(T));
    return v;
}
template <class T>
inline void rec_set(u8* r, i32 offset, const T& v)
{
    std::memcpy(r + offset, &v, sizeof(T));
}
// Length and direction of particle vectors, which may hold anything a description led to: a
// value that is not a number passes through instead of being reported per particle.
inline float particle_length(const Vector3& v)
{
    return std::sqrt(v.length_sq());
}
// v / |v| when |v| > 1e-6, else v.
inline Vector3 particle_direction(const Vector3& v)
{
    const float l = particle_length(v);
    return l > 1e-6f ? v * (1.0f / l) : v;
}
inline bool is_finite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline float rec_age(const u8* r, i32 offset)
{
    return float(rec_get<u16>(r, offset)) * (1.0f / 65535.0f);
}

// The editing panel of a component type, installed by the debug UI's library; none by default.
template <class T>
struct EditPanel {
    static inline bool (*draw)(T&) = nullptr;
};

// What a panel keeps between frames for its component: made by the panel on the first edit, owned
// and deleted by the component, which reattaches it when its values were replaced (load, reset)
// so that the panel shows the new ones.
class EditState {
public:
    virtual ~EditState() = default;
    virtual void reattach() = 0;
};

// The edit operation of a final component type: the panel installed for it.
#define TARNEL_VFX_EDIT                                                                             \
    bool edit() override                                                                            \
    {                                                                                               \
        using Self = std::remove_reference_t<decltype(*this)>;                                      \
        return ::tarnel::vfx::EditPanel<Self>::draw && ::tarnel::vfx::EditPanel<Self>::draw(*this); \
    }

class Emitter {
public:
    virtual ~Emitter() = default;
    const char* name() const { return type_name(); }
    virtual const char* type_name() const = 0;
    virtual void register_elements(Data::Layout&) {}
    // Finishes count new records from first, stride bytes apart.
    virtual void init_particles(u8* /*first*/, u32 /*stride*/, u32 /*count*/) {}
    virtual void activate(u32 /*seed*/) {}
    virtual void reset() {}
    virtual bool load(const da::Node*) { return true; }
    virtual bool save(da::Tree*, u32 /*node_id*/) const { return true; }
    virtual bool edit() { return false; }

    // The common head: defaults, then the type's reset.
    void reset_common();
    // "rate", "burst_count", "min_life_duration", "max_life_duration", "single_shot",
    // "initial_color", then the type's keys. Life durations at or below 0, above what a half
    // float holds, or not finite, are refused (logged, false, the old value kept).
    bool load_common(const da::Node* node);
    bool save_common(da::Tree* tree, u32 node_id) const;
    // Position and Color, the lookup of Seed, then the type's elements.
    void register_common(Data::Layout& layout);
    // Re-arms the emission for an activation of the effect.
    void rearm(const Data::Layout& layout, bool host_space);
    // One emission step of dt seconds into the part's block; the number of particles created.
    u32 emit(float dt, EffectPart& part);

    const Matrix4& effect_matrix() const;
    bool host_space() const { return (flags & HostSpaceBit) != 0; }
    // The direction frame: unit axes in host space, else the effect matrix's axes as they stand.
    void frame(Vector3& x, Vector3& y, Vector3& z) const;

    static constexpr u8 FirstStepBit = 1;
    static constexpr u8 HostSpaceBit = 2;

    Effect* effect = nullptr;
    Vector3 prev_pos;
    u8 flags = FirstStepBit;
    float rate = 1.0f;
    u32 burst_count = 1;
    bool single_shot = false;
    float min_life_duration = 1.0f;
    float max_life_duration = 1.5f;
    float initial_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    i32 position_offset = -1;
    i32 color_offset = -1;
    i32 seed_offset = -1;
    float accumulator = 0.0f;
    float period = 1.0f;

private:
    u32 burst(EffectPart& part, const Vector3& origin);
};

class Effector {
public:
    virtual ~Effector() = default;
    const char* name() const { return type_name(); }
    virtual const char* type_name() const = 0;
    virtual void register_elements(Data::Layout&) {}
    // Before the emitters finish a new batch, and after them.
    virtual void birth_first(u8* /*first*/, u32 /*stride*/, u32 /*count*/) {}
    virtual void birth_second(u8* /*first*/, u32 /*stride*/, u32 /*count*/) {}
    // Once per live particle and step, after its age moved on.
    virtual void update(float /*dt*/, u8* /*record*/) {}
    // update for count records from first: the effect's step calls this once per effector after
    // ageing the part (the types run their update over the records without a call per record).
    virtual void update_records(float dt, u8* first, u32 stride, u32 count)
    {
        for (u32 i = 0; i < count; ++i)
            update(dt, first + size_t(i) * stride);
    }
    virtual void activate(const Data::Layout&, u32 /*seed*/) {}
    virtual void reset() {}
    virtual bool load(const da::Node*) { return true; }
    virtual bool save(da::Tree*, u32 /*node_id*/) const { return true; }
    virtual bool edit() { return false; }

    const Matrix4& effect_matrix() const;

    Effect* effect = nullptr;
};

// The update_records of a final effector type: its own update on every record, called directly.
#define TARNEL_VFX_UPDATE_RECORDS                                            \
    void update_records(float dt, u8* first, u32 stride, u32 count) override \
    {                                                                        \
        for (u32 i = 0; i < count; ++i)                                      \
            update(dt, first + size_t(i) * stride);                          \
    }

class Renderer {
public:
    virtual ~Renderer() = default;
    const char* name() const { return type_name(); }
    virtual const char* type_name() const = 0;
    virtual void reset() {}
    virtual bool load(const da::Node*) { return true; }
    virtual bool save(da::Tree*, u32 /*node_id*/) const { return true; }
    virtual bool edit() { return false; }
    virtual void register_elements(Data::Layout&) {}
    virtual void activate(const Data::Layout&) {}
    virtual void render(const RecordRange&, const RenderContext&) {}
};

} // namespace tarnel::vfx
