// The weapon part ("quarn.Weapon", type code 202): spawns projectile entities from the barrels of
// its owner on a trigger press, in one of four firing modes (1 single, 2 burst, 3 auto, 4 blast),
// with optional per-shot deviations, an aim point, a muzzle effect and a shot event per shot.
//
// Contract: barrels are the sockets of the owner's first SkeletalMesh part named like the barrel
// locator (set_barrels's name, else the desc's shot.attach_locator.name), or the owner's own
// transform when no locator is named. Barrel modes: 1 every barrel fires each volley, 2 one
// barrel a volley in turn, 3 one barrel a volley at random (never the same twice running unless
// 10 draws hit it). The barrels are read at the first volley after creation, at set_barrels and
// again at every volley while none is found (with an error line). Single shots wait for the
// single-mode interval at a press; bursts, streams and blasts start at once whenever the firing
// flag is clear. The timed volleys of bursts and streams keep their interval whatever the frame
// time: the cooldown carries its overshoot, so one long update fires every volley due in it (at
// most MaxVolleysPerUpdate). A burst ends once its shot count reaches burst_mode.count (a count of 1 or less
// fires one volley a press). A shot whose barrel socket cannot be found flies from the owner's
// world transform. Non-finite deviations, spreads and projectile offsets count as 0, a negative
// interval as 0 and a negative blast count as 0. Shot events ("weapon" = the part's handle, and
// "blast_count" for a blast) go at once to the world's listeners, one per projectile of modes
// 1-3 and one per blast. The operations take the handle of a live weapon part (InvalidHandle is
// ignored and reads as Mode::None). Prototypes: load_part_prototypes enters every "/part" node of the
// files matching a wildcard by its "uid" text (the first file of a uid keeps it) and
// find_part_prototype answers the desc UID of a uid hash, -1 when unknown. Main thread only.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Quarn/quarn_EntityPart_WeaponDesc.h"

namespace tarnel::quarn {

struct WeaponPart {
    using Desc = WeaponDesc;
    static constexpr u32 TypeCode = 202;
    static constexpr const char* ClassName = "quarn.Weapon";

    // The firing mode; None is what a handle that names no weapon reads.
    enum class Mode : i32 { None = 0, Single = 1, Burst = 2, Auto = 3, Blast = 4 };
    enum BarrelMode : i32 { BarrelsAll = 1, BarrelsInTurn = 2, BarrelsRandom = 3 };
    static constexpr u8 FlagFiring = 1u << 0;
    static constexpr u8 FlagHasTarget = 1u << 1;
    static constexpr u32 MaxVolleysPerUpdate = 16;

    void init(const Desc& desc, viz3::Node3D* node, game::EntityScene* scene);
    void update(f32 dt);
    void dump(u32 indent);

    // The barrel count from the owner's skeletal mesh (1 without one).
    void read_barrels();
    // The world transform of a shot from the current barrel.
    Matrix4 barrel_transform();
    // One volley of projectiles (modes 1-3).
    void fire();
    // The muzzle effect of a shot transform.
    void spawn_shot_fx(const Matrix4& shot);
    // One blast (mode 4).
    void fire_blast();
    // The barrel socket name: set_barrels's when set, else the desc's.
    const char* barrel_locator_name() const;

    static void press_trigger(game::Handle part);
    static void release_trigger(game::Handle part);
    static void set_mode(game::Handle part, Mode mode);
    static Mode mode(game::Handle part);
    static void set_barrels(game::Handle part, const char* locator, i32 barrel_mode);
    static void set_target_point(game::Handle part, f32 x, f32 y, f32 z);
    static void set_shot_event(game::Handle part, const ShortName& event);

    // Enters the part prototypes of the files matching wildcard; answers how many.
    static u32 load_part_prototypes(const char* wildcard);
    // The desc UID of the prototype whose uid text has that hash, -1 when none.
    static i32 find_part_prototype(u32 uid_hash);

    const Desc* _cfg = nullptr;
    u32 _barrel_count = 0;
    Mode _mode = Mode::Single;
    i32 _barrel_mode = BarrelsAll;
    CharBuffer<32> _barrel_locator;
    ShortName _shot_event;
    Random _random;
    Vector3 _target_point{0.0f, 0.0f, 0.0f};
    u32 _barrel_index = 0;
    u32 _shot_count = 0;
    f32 _cooldown = 0.0f;
    u8 _flags = 0;

private:
    game::Handle self() const;
    game::Handle owner() const;
    void advance_barrel();
    void notify_shot(i32 blast_count, bool with_count);
};

class WeaponPartClass final : public game::EntityImpl<WeaponPart> {
public:
    static WeaponPartClass& instance();
};

} // namespace tarnel::quarn
