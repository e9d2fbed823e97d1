// vfx::Effect: a visual effect of up to four independent particle simulations ("parts"), each
// made of emitters, effectors and renderers sharing one block of particle records.
//
// Contract: an effect loads its description from a configuration node (or by uid through the
// description registry, vfx_Registry.h), is activated with a life time and a seed, is stepped with
// the frame time and fades out when deactivated (emission stops, particles live out their lives,
// blocks return to the pool when the last one dies). Structural changes to a running effect
// restart it. No allocation happens per step: blocks are taken at activation. The effect is a
// scene node: its world matrix places it, prepare hands the renderers' packets to a pass, its
// bounds are a sphere of its radius (10 by default) around its position. update is the node's
// per-frame update: an effect in a scene is stepped by the scene, so its owner does not step it
// again. Bad part or component indices are reported and answered with null or nothing. Main
// thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/math/Random.h"
#include "Engine/Visualization30/VisualFX/vfx_Component.h"
#include "Engine/Visualization30/v3_Node3D.h"

namespace tarnel::vfx {

constexpr u32 InvalidHandle = 0xFFFFFFFFu;

struct EffectPart {
    static constexpr u32 MaxEmitters = 4;
    static constexpr u32 MaxEffectors = 8;
    static constexpr u32 MaxRenderers = 4;
    static constexpr u32 DefaultMaxParticles = 1024;

    // Part flags.
    static constexpr u8 OwnElementsBit = 1;
    static constexpr u8 AllocatedBit = 2;
    static constexpr u8 AllocFailedBit = 4; // this activation could not have a block: no retry

    CArray<Emitter*, MaxEmitters> emitters;
    CArray<Effector*, MaxEffectors> effectors;
    CArray<Renderer*, MaxRenderers> renderers;
    Data particles;
    u32 max_particle_count = DefaultMaxParticles;
    Data::Layout layout;
    i32 age_offset = 0;
    i32 life_offset = 2;
    i32 color_offset = 16;
    Random random;
    i32 sort_mode = 0;
    float alpha = 1.0f;
    bool host_space = false;
    u8 flags = 0;

    void set_defaults();
    // Age, LifeDuration, Position, Color (once per part).
    void register_own_elements();
    // Configured with the capacity and layout and allocated, unless already so.
    void ensure_block();
    void free_block();
    void delete_components();
};

class Effect : public viz3::Node3D {
public:
    static constexpr u32 MaxParts = 4;
    static constexpr u8 ActiveBit = 1;
    static constexpr u8 FadingBit = 2;
    static constexpr u8 SuspendedBit = 4;

    Effect();
    ~Effect() override;

    // "vfx.Effect".
    const HString& type_name() const override;
    void prepare(const ShortName& pass, Array<rhi::Packet>* opaque, Array<rhi::Packet>* blended) override
    {
        render(pass, opaque, blended);
    }
    void bounding_sphere(core::Sphere& out) override;
    void bounding_box(AABB& out) override;

    // Clears, then reads the parts of the node. False when a component node lacks "type" (the rest
    // of that list is skipped) or a value is refused; what was read stays usable. A "type" that
    // names no registered component and parts beyond four are skipped with a warning.
    bool load(const da::Node* node);
    // Writes the description (the keys load reads) into the node.
    bool save(da::Tree* tree, u32 node_id) const;

    // life <= 1e-6: unlimited (1,000,000 s).
    void activate(float life, u32 seed);
    void deactivate(bool immediately);
    void update(float dt) override;
    // Every renderer of every part, for one pass.
    void render(const ShortName& pass, PacketList* opaque, PacketList* blended);

    void set_alpha(float alpha);
    void set_radius(float r);
    float radius() const { return _radius; }
    u32 live_count() const;
    bool is_active() const { return (_flags & ActiveBit) != 0; }
    bool is_fading() const { return (_flags & FadingBit) != 0; }
    void clear();

    // Appends a default part (at most four); false when full.
    bool add_part();
    // A new component of a registered type in part part_i, or null (unknown type, full list,
    // layout refused).
    Emitter* add_emitter(u32 part_i, const ShortName& type);
    Effector* add_effector(u32 part_i, const ShortName& type);
    Renderer* add_renderer(u32 part_i, const ShortName& type);

    u32 part_count() const { return _part_count; }
    EffectPart* part(u32 part_i);
    const EffectPart* part(u32 part_i) const;
    Effector* effector(u32 part_i, u32 effector_i) const;

    // The pool for all effects (once, at the visual world's start).
    static void reserve_particle_memory(u32 bytes);

    float life_remaining() const { return _life; }

private:
    template <class C, class List, class Prepare>
    C* attach(EffectPart& p, C* c, List& list, bool keep_own_bit, Prepare prepare);
    void suspend();
    void resume();
    void free_blocks();
    void update_part(EffectPart& p, float dt);

    EffectPart _part[MaxParts];
    u32 _part_count = 0;
    float _life = 0.0f;
    float _radius = 10.0f;
    u8 _flags = 0;
};

} // namespace tarnel::vfx
