// The state of a run after a fixed step (see the header's contract).
#include "Quarn/quarn_StateRecord.h"

#include "Core/app/CommandLine.h"
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Entity.h"
#include "Quarn/quarn_ClassRandom.h"

#include <cstdlib>

namespace tarnel::quarn {

namespace {

struct StateHasher {
    u64 value = 14695981039346656037ull;
    void add(const void* bytes, size_t size)
    {
        const u8* p = static_cast<const u8*>(bytes);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 1099511628211ull;
    }
};

} // namespace

void StateRecord::take(u32 step_done, game::Handle player_entity, i64 score_now)
{
    step = step_done;
    player = Matrix4();
    if (player_entity != game::InvalidHandle && game::IsEntityAlive(player_entity))
        game::GetEntityXform(&player, player_entity);
    score = score_now;
    entities.clear();
    for (auto it = game::EntityPool::active().begin(); it != game::EntityPool::active().end(); ++it) {
        // The slot and type, not the generation: a slot's generation counts its earlier
        // occupants, which a run that follows another in the same game has had more of.
        EntityXform e{it.handle() & ~game::handleGenerationMask, Matrix4()};
        game::GetEntityXform(&e.xform, it.handle());
        entities.push_back(e);
    }
    entity_count = entities.count();
    next_draws.clear();
    // A generator still unseeded draws as one not yet made (whose static's first use is still to
    // come): neither is listed.
    for (u32 i = 0; i < ClassRandom::count(); ++i) {
        if (!ClassRandom::at(i)->is_seeded())
            continue;
        Random copy = *ClassRandom::at(i);
        next_draws.push_back(copy.next_u32());
    }
}

u64 StateRecord::player_hash() const
{
    StateHasher h;
    h.add(player.m, sizeof(player.m));
    return h.value;
}

u64 StateRecord::entities_hash() const
{
    StateHasher h;
    for (const EntityXform& e : entities) {
        h.add(&e.handle, sizeof(e.handle));
        h.add(e.xform.m, sizeof(e.xform.m));
    }
    return h.value;
}

u64 StateRecord::draws_hash() const
{
    StateHasher h;
    for (u32 d : next_draws)
        h.add(&d, sizeof(d));
    return h.value;
}

u64 StateRecord::hash() const
{
    StateHasher h;
    const u64 parts[3] = {player_hash(), entities_hash(), draws_hash()};
    h.add(&step, sizeof(step));
    h.add(&score, sizeof(score));
    h.add(&entity_count, sizeof(entity_count));
    h.add(parts, sizeof(parts));
    return h.value;
}

void log_state_hash(const char* channel, u32 step, game::Handle player_entity, i64 score)
{
    // The test seam: the player (else the first live entity) moved 1 mm along x at the step
    // "--perturb_step" names, once in the process: a repeated run goes unmoved.
    static bool moved_once = false;
    const CommandLine* cl = core::core().command_line();
    const char* perturbed = cl != nullptr ? cl->option_value("perturb_step") : nullptr;
    if (!moved_once && perturbed != nullptr && std::strtoul(perturbed, nullptr, 10) == step) {
        moved_once = true;
        auto first = game::EntityPool::active().begin();
        game::Handle moved = game::IsEntityAlive(player_entity) ? player_entity : game::InvalidHandle;
        if (moved == game::InvalidHandle && first != game::EntityPool::active().end())
            moved = first.handle();
        if (moved != game::InvalidHandle) {
            Vector3 at;
            game::GetEntityPosition(&at, moved);
            game::SetEntityPosition(moved, at + Vector3(0.001f, 0.0f, 0.0f));
            log::note(channel, "perturbed step %u\n", step);
        }
    }
    quarn::StateRecord record;
    record.take(step, player_entity, score);
    log::note(
        channel, "state hash at step %u: %016llx (player %016llx, score %lld, entities %u at %016llx, draws %016llx)\n",
        step, (unsigned long long)record.hash(), (unsigned long long)record.player_hash(), (long long)record.score,
        record.entity_count, (unsigned long long)record.entities_hash(), (unsigned long long)record.draws_hash());
}

} // namespace tarnel::quarn
