// The Billboard part: one camera-facing quad of an atlas image on an entity, with blending,
// colour, size, vertical pivot, offset, drawing priority, an optional material preset with up
// to four parameter overrides, and frame animation.
//
// Contract: the part record is the scene node (viz3::Billboard); records are constructed once
// with the pool's storage and reused, so init sets every piece of node state the part relies on.
// Init hangs the node from the entity's node with the description's local offset and scale, or
// from the SkeletalMesh locator attach.locator names (which replaces the local transform); when
// that attach cannot be made the node hangs from the entity's node instead of staying at the
// world origin. The part offers the animated parameters "scale" (the size factor) and "color"
// through the queries of g_AnimationParamBinding.h; "SetAnimationData" applies the block at
// once, and every update applies it again until a null or missing "data" stops the reading.
// Destroy detaches the node, takes it out of the scene, stops its frame animation and gives up
// its image frames and preset. set_opacity (alias set_fade) and set_image take a part handle and
// refuse handles that are not live Billboard parts (the pool reports them). The description
// ("part_Billboard") and its nested types "material", "prop", "size", "pivot" and "animation"
// are reflected types; their create functions are offered before the segment billboard's, so
// the factory table's "size" and "animation" are this description's. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"
#include "Engine/Game/g_AnimationParamBinding.h"
#include "Engine/Game/g_BlendName.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Visualization30/v3_Billboard.h"

namespace tarnel::game {

// The two parameters both billboard parts offer an Animation part, in this order: "scale" at
// float 0 (one component, default 1) and "color" at floats 1-4 (the description's colour).
constexpr u32 BillboardParamCount = 2;
constexpr u32 BillboardParamFloats = 5;
void WriteBillboardParamBindings(AnimationParamBinding* out, u32 packed_color);
// A material parameter from a prop value: up to eight tokens at blanks and commas, the first
// four read as numbers; a missing token and one that is not a number give 0.
void ParseBillboardPropValue(const char* text, f32 out[4]);
// The two dump lines of a billboard part: image and blend mode, then the configured size.
void DumpBillboardPart(u32 indent, const ShortName& image, u32 blending, f32 size_a, f32 size_b);

// What the two billboard part records share: the Animation part's block and the answers to the
// animation queries. Self holds `desc` (its description, with a packed `color`) and says with
// AppliesAtOnce whether "SetAnimationData" applies the block before the next update.
template <class Self, class Node>
struct AnimatedBillboardPart : Node {
    const f32* animation_data = nullptr;

    // The node follows the node it hangs from: the entity's transforms are not its own. (This
    // also keeps the part class from taking the node's own set_xform for the part's.)
    void set_xform(const Matrix4& world) { (void)world; }
    static constexpr bool SetXformPlacesOnly = true;

    // Out of the entity's node and the scene, its animation stopped and its block forgotten; an
    // idle record then holds no texture (nor preset) of a package that may be unloaded before the
    // record is used again.
    void release(EntityScene* scene);

    void* query(Event& request)
    {
        Self& self = static_cast<Self&>(*this);
        if (request.id == QueryBindingCountName())
            return QueryIntAnswer(BillboardParamCount);
        if (request.id == QueryBindingsName()) {
            auto* out = static_cast<AnimationParamBinding*>(request.get_userdata(BindingPropId()));
            if (out != nullptr && self.desc != nullptr)
                WriteBillboardParamBindings(out, self.desc->color);
            return nullptr;
        }
        if (request.id == QueryAnimationDataName()) {
            animation_data = static_cast<const f32*>(request.get_userdata(AnimationDataPropId()));
            if constexpr (Self::AppliesAtOnce)
                self.apply_animation_data();
            return nullptr;
        }
        return nullptr;
    }
};

struct BillboardPart final : AnimatedBillboardPart<BillboardPart, viz3::Billboard> {
    struct Desc : da::Serializable<Desc, PartDesc> {
        struct Prop : da::Serializable<Prop> {
            TARNEL_REFLECT(Prop, "prop", "prop");
            ShortName uid;        // the preset parameter
            CharBuffer<64> value; // up to four numbers separated by blanks or commas
        };
        struct Material : da::Serializable<Material> {
            TARNEL_REFLECT(Material, "material", "material");
            ShortName material_uid; // material set; empty: the built-in billboard material
            ShortName preset_uid;
            CArray<Prop, 4> prop;
        };
        struct Size : da::Serializable<Size> {
            TARNEL_REFLECT(Size, "size", "size");
            f32 width;
            f32 height;
        };
        struct Pivot : da::Serializable<Pivot> {
            TARNEL_REFLECT(Pivot, "pivot", "pivot");
            f32 y;
        };
        struct Animation : da::Serializable<Animation> {
            TARNEL_REFLECT(Animation, "animation", "animation");
            bool play_once;
            f32 frame_rate; // frames per second; 0: a still image
        };

        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_Billboard", "game.EntityPart.Billboard.Desc");
        ShortName image;        // "atlas.image" or a texture name
        da::EnumValue blending; // "Blending"
        u32 color;              // packed
        i32 priority;           // render order - 10000
        f32 offset;
        Material material;
        Size size;
        Pivot pivot;
        Animation animation;
        // A frame rate below 0 (or not a number) is said and taken as 0.
        void check_values(const char* part_class);

        // The create functions of the six types, description first.
        static void register_types();
    };

    static constexpr u32 TypeCode = BillboardTypeCode;
    static constexpr const char* ClassName = "Billboard";
    static constexpr bool AppliesAtOnce = true;

    void init(const Desc& d, viz3::Node3D* entity_node, EntityScene* scene);
    // Per frame, from the part class (not the node's own update, which the visual scene calls).
    void part_update();
    void dump(u32 indent);
    // The block's scale times the configured size, and its colour clamped to 0..1; nothing
    // without a block. The opacity is not touched.
    void apply_animation_data();

    Handle handle() const;
    // Shows another image (the frame animation keeps its range); refused for a dead handle.
    static void set_image(Handle part, const char* name);
    // The node's opacity, clamped to 0..1; the colour stays.
    static void set_opacity(Handle part, f32 value);
    static void set_fade(Handle part, f32 value) { set_opacity(part, value); }

    const Desc* desc = nullptr;
};

// The part class of a billboard record: its per-frame hook is part_update, because a record's
// update is the scene node's own (Node3D::update, called by the visual scene).
template <class T>
class BillboardPartClassOf : public EntityImpl<T> {
public:
    void update(f32 dt) override
    {
        (void)dt;
        for (T& record : EntityImpl<T>::Pool::active())
            record.part_update();
    }
};

class BillboardPartClass final : public BillboardPartClassOf<BillboardPart> {
public:
    static BillboardPartClass& instance();
};

using BillboardPool = BillboardPartClass::Pool;

// Provides the Billboard and SegmentBillboard classes to the entity system (their description
// types first, Billboard's before SegmentBillboard's).
void ProvideBillboardPartClasses();

} // namespace tarnel::game
