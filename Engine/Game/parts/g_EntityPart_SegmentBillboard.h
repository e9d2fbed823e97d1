// The SegmentBillboard part: an atlas image drawn as a band of a width along a segment, either a
// fixed one of a length centred on the entity (along its z axis) or the one between two sockets
// of the entity's skeletal mesh, followed every frame.
//
// Contract: the part record is the scene node (viz3::SegmentBillboard), constructed once with
// the pool's storage and reused; init sets all the state the part relies on, the bound state
// included, so a reused record never follows a former part's sockets. attach.locator names the
// two sockets (separated by a comma, a semicolon or a blank; other counts are logged on
// "game.SegmentBillboard" and the fixed segment is drawn) on the SkeletalMesh part attach.target
// names, or the entity's first one; the part binds only when both resolve at init. The node
// always hangs from the entity's node with an identity local transform. Widths of at most 1e-6
// are raised to MinWidth with a warning. The part offers "scale" (the fixed segment's length
// factor; a bound band ignores it) and "color" like the Billboard part; "SetAnimationData" only
// stores the block, which the next update applies; a null or missing "data" stops the reading.
// set_opacity (alias set_fade) takes a part handle and refuses handles that are not live
// SegmentBillboard parts. The description ("part_SegmentBillboard") has the nested types "size"
// and "animation", whose names the Billboard description registered first. Main thread only.
#pragma once
#include "Engine/Game/parts/g_EntityPart_Billboard.h"
#include "Engine/Visualization30/v3_SegmentBillboard.h"

namespace tarnel::game {

struct SegmentBillboardPart final : AnimatedBillboardPart<SegmentBillboardPart, viz3::SegmentBillboard> {
    struct Desc : da::Serializable<Desc, PartDesc> {
        struct Size : da::Serializable<Size> {
            TARNEL_REFLECT(Size, "size", "size");
            f32 width;
            f32 length; // of the fixed segment
        };
        struct Animation : da::Serializable<Animation> {
            TARNEL_REFLECT(Animation, "animation", "animation");
            f32 frame_rate; // frames per second of a looping animation; 0: a still image
        };

        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_SegmentBillboard", "game.EntityPart.SegmentBillboard.Desc");
        ShortName image;        // "atlas.image" or a texture name
        da::EnumValue blending; // "Blending"
        u32 color;              // packed
        i32 priority;           // render order - 10000
        Size size;
        Animation animation;
        // A frame rate below 0 (or not a number) is said and taken as 0.
        void check_values(const char* part_class);

        // The create functions of the three types, description first.
        static void register_types();
    };

    static constexpr u32 TypeCode = SegmentBillboardTypeCode;
    static constexpr const char* ClassName = "SegmentBillboard";
    static constexpr const char* Channel = "game.SegmentBillboard";
    static constexpr bool AppliesAtOnce = false;
    static constexpr f32 MinWidth = 1e-3f;
    enum Flags : u8 { Bound = 1 };

    void init(const Desc& d, viz3::Node3D* entity_node, EntityScene* scene);
    // A bound band takes the sockets' places; then the block (when there is one) sets the fixed
    // segment's length and the colour.
    void part_update();
    void dump(u32 indent);

    Handle handle() const;
    bool is_bound() const { return (flags & Bound) != 0; }
    static void set_opacity(Handle part, f32 value);
    static void set_fade(Handle part, f32 value) { set_opacity(part, value); }

    const Desc* desc = nullptr;
    u8 flags = 0;
    Handle mesh_part = InvalidHandle;
    i32 locators[2] = {-1, -1};
    f32 width = MinWidth; // the description's width, raised to MinWidth when it is too small

private:
    void bind_locators(const Desc& d);
    void set_fixed_segment(f32 length);
};

class SegmentBillboardPartClass final : public BillboardPartClassOf<SegmentBillboardPart> {
public:
    static SegmentBillboardPartClass& instance();
};

using SegmentBillboardPool = SegmentBillboardPartClass::Pool;

} // namespace tarnel::game
