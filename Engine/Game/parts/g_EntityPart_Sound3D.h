// The Sound3D part: a positional mono sound (audio::Sound3D) on an entity. Its description
// chooses the sound: one AudioBuffer by name (rc_name), one drawn at random from a list
// (rc_name_list, separated by ',' or ';', at most 32 names, the same sequence in every run), or a
// variant of initial_semantic from an AudioBufferSet (audio_set), picked through a state of the
// part's own or one shared by every part of the same set and audio_set_cookie, so that they avoid
// each other's repeats. The sound follows a node under the entity's node. When its entity goes
// while it plays, it fades out over 0.25 s where the entity was and then gives its slot back.
//
// Contract: init starts from nothing (no buffer, no source), whatever the slot held before.
// Refused with an error line, the part then silent: initial_semantic without audio_set, an
// audio_set that names no loaded set, rc_name beside rc_name_list (the list wins). Shared states
// are keyed by set and cookie and live until the class's shutdown. No queries, no dump. Messages
// go to "game.Sound3D". play and stop let an owner start and end the sound later (a looped one
// plays until stopped); a stop fades out and gives the source back, and a part that is not
// there or has no buffer is left alone. Main thread only.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/HashTab.h"
#include "Core/da/da_Attribute.h"
#include "Engine/Audio/audio_BufferSet.h"
#include "Engine/Audio/audio_Sound3D.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Visualization30/v3_NullNode.h"

namespace tarnel::game {

struct Sound3DPart final : audio::Sound3D, audio::SoundPlacement {
    struct Desc : da::Serializable<Desc, PartDesc> {
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_Sound3D", "game.EntityPart.Sound3D.Desc");
        ShortName audio_set;
        ShortName audio_set_cookie;
        ShortName rc_name;
        CharBuffer<256> rc_name_list;
        bool auto_play;
        bool is_looped;
        bool is_static;
        f32 initial_volume;
        ShortName initial_semantic;
        f32 min_distance;
        f32 max_distance;
    };

    static constexpr u32 TypeCode = Sound3DTypeCode;
    static constexpr const char* ClassName = "Sound3D";
    static constexpr const char* Channel = "game.Sound3D";
    static constexpr float FadeSeconds = 0.25f;
    static constexpr u32 MaxListNames = 32;
    enum Flags : u8 { OwnsState = 1, FadingOut = 2, ReleasePending = 4 };

    Sound3DPart() { set_placement(this); }
    ~Sound3DPart() override = default;

    void init(const Desc& desc, viz3::Node3D* node, EntityScene* scene);
    void update(f32 dt);
    // The class's destroy_part for this record.
    void destroy(Handle self, EntityScene* scene);
    // Starts the part's sound from its beginning; false without a buffer or a free source.
    static bool play(Handle part);
    // Fades the part's sound out over fade seconds (at once below 1e-6), then frees its source.
    static void stop(Handle part, f32 fade);
    Vector3 world_position() const override { return const_cast<viz3::NullNode&>(node).world_position(); }

    // The names of a list in order (at most MaxListNames); their count.
    static u32 split_names(const char* list, CharBuffer<32>* out);
    // The state every part of that set and cookie shares.
    static audio::AudioBufferSet::State* cookie_state(Handle set, const ShortName& set_name, const ShortName& cookie);
    static void shutdown_states();
    static u32 shared_state_count();
    // The generator of the list draws (its sequence starts anew).
    static void reset_name_picker();

    Handle handle() const;

    Handle _audio = InvalidHandle;
    audio::AudioBufferSet::State* _audio_state = nullptr;
    u8 _flags = 0;
    viz3::NullNode node;
};

class Sound3DPartClass final : public EntityImpl<Sound3DPart> {
public:
    static Sound3DPartClass& instance();
    void shutdown() override { Sound3DPart::shutdown_states(); }
    void destroy_part(Handle part, EntityScene* scene) override;
};

using Sound3DPool = Sound3DPartClass::Pool;

} // namespace tarnel::game
