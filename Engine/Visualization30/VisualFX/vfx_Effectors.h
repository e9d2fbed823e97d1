// The effector types: "Kinematics", "Orbit", "Attract", the envelope effectors "AlphaEnvelope",
// "ColorEnvelope", "AngleEnvelope", "ScaleEnvelope", "VelocityEnvelope", and "ColorRandom".
// Envelopes are sampled at the particle's normalised age; each holds four keys and falls back to
// its type's default keys when a description gives none. Game code steers Attract through the
// effector pointer its effect hands out (the setters ignore a null effector).
#pragma once
#include "Core/math/Envelope.h"
#include "Engine/Visualization30/VisualFX/vfx_Component.h"

namespace tarnel::vfx {

class KinematicsEffector final : public Effector {
public:
    static constexpr const char* TypeName = "Kinematics";
    const char* type_name() const override { return TypeName; }
    void register_elements(Data::Layout& layout) override;
    void birth_first(u8* first, u32 stride, u32 count) override;
    void update(float dt, u8* record) override;
    TARNEL_VFX_UPDATE_RECORDS
    void reset() override { acceleration = Vector3(0.0f, 5.0f, 0.0f); }
    bool load(const da::Node* node) override;
    bool save(da::Tree* tree, u32 node_id) const override;
    TARNEL_VFX_EDIT

    i32 pos_at = -1;
    i32 vel_at = -1;
    Vector3 acceleration{0.0f, 5.0f, 0.0f};
};

class OrbitEffector final : public Effector {
public:
    static constexpr const char* TypeName = "Orbit";
    const char* type_name() const override { return TypeName; }
    void register_elements(Data::Layout& layout) override;
    void update(float dt, u8* record) override;
    TARNEL_VFX_UPDATE_RECORDS
    void reset() override { axis = 1; }
    bool load(const da::Node* node) override;
    bool save(da::Tree* tree, u32 node_id) const override;
    TARNEL_VFX_EDIT

    i32 pos_at = -1;
    i32 vel_at = -1;
    i32 axis = 1;
};

// Moves particles along a Bezier path from their birth position to the target.
class AttractEffector final : public Effector {
public:
    static constexpr const char* TypeName = "Attract";
    const char* type_name() const override { return TypeName; }
    void register_elements(Data::Layout& layout) override;
    void birth_second(u8* first, u32 stride, u32 count) override;
    void update(float dt, u8* record) override;
    TARNEL_VFX_UPDATE_RECORDS
    void reset() override;
    bool load(const da::Node* node) override;
    bool save(da::Tree* tree, u32 node_id) const override;
    TARNEL_VFX_EDIT

    static void set_target(AttractEffector* e, const Vector3& position, const Vector3& normal);
    static void set_midpoint_direction(AttractEffector* e, const Vector3& direction);
    static void set_midpoint(AttractEffector* e, float k, float offset);
    static void set_endpoint_offset(AttractEffector* e, float offset);
    static void set_endpoint_direction(AttractEffector* e, const Vector3& direction);

    i32 age_at = -1;
    i32 pos_at = -1;
    i32 start_at = -1;
    i32 vel_at = -1;
    float midpoint_k = 0.3f;
    float midpoint_offset = 0.3f;
    float endpoint_offset = 0.1f;
    float target_deviation = 0.1f;
    Vector3 target{5.0f, 1.0f, 5.0f};
    Vector3 target_normal{0.0f, -1.0f, 0.0f};
    Vector3 midpoint_direction;
    bool has_midpoint_direction = false;
    Vector3 endpoint_direction;
    bool has_endpoint_direction = false;
};

// The shared frame of the envelope effectors: four keys, read and written as "key" children.
template <class Env>
class EnvelopeEffector : public Effector {
public:
    EnvelopeEffector() : envelope(keys, KeyCount) {}
    EnvelopeEffector(const EnvelopeEffector&) = delete;
    EnvelopeEffector& operator=(const EnvelopeEffector&) = delete;
    ~EnvelopeEffector() override { delete editor; }

    void reset() override
    {
        envelope.clear();
        install_defaults();
        if (editor)
            editor->reattach();
    }
    bool load(const da::Node* node) override
    {
        envelope.read(node);
        if (envelope.count == 0)
            install_defaults();
        if (editor)
            editor->reattach();
        return true;
    }
    bool save(da::Tree* tree, u32 node_id) const override { return envelope.write(tree, node_id); }

    i32 age_at = -1;
    static constexpr u32 KeyCount = 4;
    typename Env::Key keys[KeyCount] = {};
    Env envelope;
    // The editing panel's key editor over the envelope, made on the first edit.
    EditState* editor = nullptr;

protected:
    virtual void install_defaults() = 0;
    // Each record sampled at its age and handed to put(record, cursor). The records are bytes,
    // which may alias anything: the walk samples a copy of the keys made here, which no record
    // write can reach, so the keys are not read again for every particle.
    template <class Put>
    void sample_records(u8* first, u32 stride, u32 count, Put put) const
    {
        typename Env::Key copy[KeyCount];
        const u32 n = envelope.count < KeyCount ? envelope.count : KeyCount;
        for (u32 k = 0; k < n; ++k)
            copy[k] = envelope.keys[k];
        Env local(copy, KeyCount);
        local.count = n;
        const i32 age = age_at;
        for (u32 i = 0; i < count; ++i) {
            u8* r = first + size_t(i) * stride;
            typename Env::Cursor c;
            local.begin(c);
            local.advance(rec_age(r, age), c);
            put(r, c);
        }
    }
};

// The scalar envelope effectors: their default keys run linearly from one value at birth to
// another at death.
class ScalarEnvelopeEffector : public EnvelopeEffector<Envelope> {
public:
    ScalarEnvelopeEffector(float birth, float death) : _birth(birth), _death(death) {}

protected:
    void install_defaults() override
    {
        envelope.add_key(Envelope::Linear, 0.0f, _birth);
        envelope.add_key(Envelope::Linear, 1.0f, _death);
    }

private:
    float _birth, _death;
};

// One envelope effector type: its name, the element it drives (field) and its construction. Its
// update of one record is its update_records over that record, so the two cannot differ.
#define TARNEL_VFX_ENVELOPE_EFFECTOR(Class, Name, Base, field, ...)                      \
    class Class final : public Base {                                                    \
    public:                                                                              \
        static constexpr const char* TypeName = Name;                                    \
        Class() : Base(__VA_ARGS__) {}                                                   \
        const char* type_name() const override { return TypeName; }                      \
        void register_elements(Data::Layout& layout) override;                           \
        void birth_first(u8* first, u32 stride, u32 count) override;                     \
        void update(float dt, u8* record) override { update_records(dt, record, 0, 1); } \
        void update_records(float dt, u8* first, u32 stride, u32 count) override;        \
        TARNEL_VFX_EDIT                                                                  \
        i32 field = -1;                                                                  \
    }

class ColorEnvelopeBase : public EnvelopeEffector<Envelope4> {
protected:
    // White at birth and death.
    void install_defaults() override
    {
        envelope.add_key(0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        envelope.add_key(1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    }
};

TARNEL_VFX_ENVELOPE_EFFECTOR(AlphaEnvelopeEffector, "AlphaEnvelope", ScalarEnvelopeEffector, alpha_at, 1.0f, 0.0f);
TARNEL_VFX_ENVELOPE_EFFECTOR(ColorEnvelopeEffector, "ColorEnvelope", ColorEnvelopeBase, color_at);
TARNEL_VFX_ENVELOPE_EFFECTOR(AngleEnvelopeEffector, "AngleEnvelope", ScalarEnvelopeEffector, angle_at, 0.0f, 0.0f);
TARNEL_VFX_ENVELOPE_EFFECTOR(ScaleEnvelopeEffector, "ScaleEnvelope", ScalarEnvelopeEffector, scale_at, 1.0f, 1.0f);
TARNEL_VFX_ENVELOPE_EFFECTOR(VelocityEnvelopeEffector, "VelocityEnvelope", ScalarEnvelopeEffector, vel_at, 1.0f, 1.0f);

class ColorRandomEffector final : public Effector {
public:
    static constexpr const char* TypeName = "ColorRandom";
    static constexpr u32 MaxColors = 4;
    const char* type_name() const override { return TypeName; }
    void register_elements(Data::Layout& layout) override;
    // An empty palette writes white.
    void birth_second(u8* first, u32 stride, u32 count) override;
    void activate(const Data::Layout&, u32 seed) override { random.seed(seed); }
    void reset() override;
    // A missing "color_count" keeps the palette.
    bool load(const da::Node* node) override;
    bool save(da::Tree* tree, u32 node_id) const override;
    TARNEL_VFX_EDIT

    i32 color_at = -1;
    u32 palette_count = 1;
    float palette[MaxColors][4] = {{1, 1, 1, 1}};
    Random random;
};

// The alpha byte of an envelope value: the integer part of 255 x value, modulo 256 (through a
// signed integer, so values below 0 wrap as well); 0 for a value that is not a number.
u8 alpha_byte(float value);

} // namespace tarnel::vfx
