// The emitter types "Point", "Ray", "Line", "Omni", "Cylinder" and "Cone": where particles are born
// and how fast they leave. Every type but Point writes Position and Velocity at birth and draws
// from its own generator, seeded by the effect's activation seed (an effect activated twice with
// the same seed repeats its particles). Angles in degrees.
#pragma once
#include "Engine/Visualization30/VisualFX/vfx_Component.h"

namespace tarnel::vfx {

class PointEmitter final : public Emitter {
public:
    static constexpr const char* TypeName = "Point";
    const char* type_name() const override { return TypeName; }
};

// The operations every shaped type has of its own.
#define TARNEL_VFX_SHAPED_EMITTER(Name)                             \
    static constexpr const char* TypeName = Name;                   \
    const char* type_name() const override                          \
    {                                                               \
        return TypeName;                                            \
    }                                                               \
    void init_particles(u8* first, u32 stride, u32 count) override; \
    void reset() override;                                          \
    bool load(const da::Node* node) override;                       \
    bool save(da::Tree* tree, u32 node_id) const override;          \
    TARNEL_VFX_EDIT

// The shared head of the shaped types: Position and Velocity offsets and the generator.
class ShapedEmitter : public Emitter {
public:
    void register_elements(Data::Layout& layout) override;
    void activate(u32 seed) override { random.seed(seed); }

    i32 pos_at = -1;
    i32 vel_at = -1;
    Random random;
};

class RayEmitter final : public ShapedEmitter {
public:
    TARNEL_VFX_SHAPED_EMITTER("Ray");

    float offset = 0.0f;
    float min_velocity = 0.0f;
    float max_velocity = 0.01f;
    Vector3 hpb;
    Matrix4 local_rotation;
};

class LineEmitter final : public ShapedEmitter {
public:
    TARNEL_VFX_SHAPED_EMITTER("Line");

    float length = 1.0f;
    float min_velocity = 0.0f;
    float max_velocity = 0.01f;
    Vector3 hpb;
    float local_offset = 0.0f;
    Matrix4 local_rotation;
};

class OmniEmitter final : public ShapedEmitter {
public:
    TARNEL_VFX_SHAPED_EMITTER("Omni");

    float min_velocity = 1.0f;
    float max_velocity = 1.5f;
    float offset = 0.0f;
};

class CylinderEmitter final : public ShapedEmitter {
public:
    TARNEL_VFX_SHAPED_EMITTER("Cylinder");

    float min_velocity = 1.0f;
    float max_velocity = 1.5f;
    float radius = 1.0f;
    float length = 1.0f;
    float thickness = 0.0f;
    i32 axis = 2;
};

class ConeEmitter final : public ShapedEmitter {
public:
    TARNEL_VFX_SHAPED_EMITTER("Cone");

    float angle = 30.0f;
    float min_velocity = 1.0f;
    float max_velocity = 1.5f;
    float offset = 0.0f;
};

// R = heading about Y, then pitch about X, then bank about Z (degrees).
Matrix4 local_rotation_hpb(const Vector3& hpb);

} // namespace tarnel::vfx
