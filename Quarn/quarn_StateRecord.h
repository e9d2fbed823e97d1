// quarn::StateRecord: what a fixed step leaves of a run that a repeat of the run with the same
// inputs must leave the same, bit for bit: the player's transform, the score, the entity count,
// every live entity's transform (in the pool's slot order, with its handle's slot and type) and
// the next draw of every seeded class-wide generator (taken from a copy, so the generators are
// not moved).
//
// Contract: take reads the world and the generators (main thread); hash folds a record into 64
// bits (FNV-1a over the fields' bytes), and the part hashes fold one field each, so that two
// logs of them name the field too.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::quarn {

struct StateRecord {
    struct EntityXform {
        game::Handle handle;
        Matrix4 xform;
    };

    u32 step = 0;
    Matrix4 player;
    i64 score = 0;
    u32 entity_count = 0;
    Array<EntityXform> entities;
    Array<u32> next_draws;

    // The world's state after step; player may be the invalid handle (then the identity).
    void take(u32 step_done, game::Handle player_entity, i64 score_now);
    // The whole record, and its parts: the player's transform, the entities' handles and
    // transforms, the generators' next draws.
    u64 hash() const;
    u64 player_hash() const;
    u64 entities_hash() const;
    u64 draws_hash() const;
};

// In a fixed-step run, after each step: "state hash at step <n>: <16 hex digits> (player <hash>,
// score <n>, entities <count> at <hash>, draws <hash>)" on the channel, which two runs with the
// same inputs must log alike. A test seam: with "--perturb_step=<n>" the player (else the first
// live entity) is moved 1 mm along x before step n's record, the first time a run reaches step n
// (a run repeated in the same process is not moved).
void log_state_hash(const char* channel, u32 step, game::Handle player_entity, i64 score);

} // namespace tarnel::quarn
