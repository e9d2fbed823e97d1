// The game object's life cycle: construction, start and the section states, begin_section,
// restart_progress, finish, shutdown and the status.
#include "Quarn/quarn_Game.h"
#include "Quarn/quarn_GameText.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Visualization30/v3_StaticScene.h"

#include <cstring>

namespace tarnel::quarn {

namespace detail {

void report_game_check(const char* expression, int line)
{
    core::report_assertion(expression, "", "quarn_Game", line, false);
}

u32 split_names(const char* text, ShortName* out, u32 max)
{
    u32 n = 0;
    const char* p = text;
    while (p != nullptr && *p != '\0' && n < max) {
        while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';')
            ++p;
        const char* begin = p;
        while (*p != '\0' && *p != ',' && *p != ';')
            ++p;
        const char* end = p;
        while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
            --end;
        if (end > begin) {
            char name[64];
            const size_t len = size_t(end - begin) < sizeof(name) - 1 ? size_t(end - begin) : sizeof(name) - 1;
            std::memcpy(name, begin, len);
            name[len] = '\0';
            out[n++] = ShortName(name);
        }
    }
    return n;
}

} // namespace detail

namespace {

// The used entries of a fixed-capacity array, each whole; the slots above keep what they held.
template <class A>
void copy_used(A& to, const A& from)
{
    to.set_count(from.count());
    for (u32 i = 0; i < from.count(); ++i)
        to[i] = from[i];
}

} // namespace

GameObjectBase::~GameObjectBase() = default;
GameLogChannel::~GameLogChannel() = default;

const ScriptTypeInfo& GameScriptable::type_info()
{
    static const ScriptTypeInfo info(ScriptTypeName);
    return info;
}

GameScriptable::GameScriptable()
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        ScriptableBase::register_type_info(&type_info());
    }
}

GameScriptable::~GameScriptable() = default;

Game::Game() = default;

Game::~Game()
{
    // At exit the visual and physics worlds are gone: the instances' objects are not touched
    // here (shutdown gives them back while the worlds run).
    delete_props_sets();
}

Game& game()
{
    static Game g;
    return g;
}

bool Game::start(const Level& level, u32 seed)
{
    // Each run says once which types it names that no prototype has.
    _unknown_types.clear();
    _cfg.reset();
    _cfg.start_pos = level.start_pos;
    _cfg.entity_placing = level.entity_placing;
    _cfg.world_limit = level.world_limit;
    copy_used(_cfg.env_prefab, level.env_prefab);
    copy_used(_cfg.entity_type_macro, level.entity_type_macro);
    _cfg.path = level.path;
    copy_used(_cfg.section, level.section);
    if (_cfg.section.count() == 0) {
        core::report_assertion("_cfg.section.count()", "", __FILE__, __LINE__, false);
        log::error(Channel, "level has no sections, not starting it\n");
        destroy_placed_tiles();
        _sections.clear();
        _current = nullptr;
        _completing = nullptr;
        _idle = true;
        return false;
    }
    clear_entity_type_macros();
    for (const Level::EntityTypeMacro& m : _cfg.entity_type_macro)
        add_entity_type_macro(m.name.c_str(), m.value.c_str());
    build_sections(seed);
    _idle = false;
    return true;
}

void Game::build_sections(u32 seed)
{
    _seed = seed;
    _placement_random.seed(seed);
    _section_random.seed(seed ^ 0x11111111u);
    _spotless_random.seed(seed ^ 0x22222222u);
    // The section states are rebuilt from scratch: placed tiles point into them.
    destroy_placed_tiles();
    _current = nullptr;
    _completing = nullptr;
    _sections.clear();
    // A spawn copies the variables, so nothing keeps a set of the previous build.
    _active.clear();
    _spawning = nullptr;
    free_props_sets();
    if (!_sections.resize(_cfg.section.count())) {
        log::error(Channel, "out of memory for %u sections\n", _cfg.section.count());
        return;
    }
    for (u32 i = 0; i < _sections.count(); ++i)
        build_section(_cfg.section[i], _sections[i], i);
    // The shapes are ready before the first tile.
    for (const SectionState& s : _sections)
        for (const EnvElement& e : s.env_elem) {
            if (!e.collision_world.is_empty())
                collision_shape(e.collision_world);
            if (!e.collision_ground.is_empty())
                collision_shape(e.collision_ground);
        }
    begin_section();
}

void Game::begin_section()
{
    destroy_placed_tiles();
    release_all_tiles();
    for (SectionState& s : _sections) {
        s.activated = false;
        s.spawn_once_done = false;
    }
    _first_update = true;
    _probe_attempts = 0;
    _distance = 0.0f;
    _current = _sections.count() ? &_sections[0] : nullptr;
    _completing = nullptr;
    _placed_length = 0.0f;
    reset_spawning();
}

void Game::restart_progress()
{
    _finished = false;
    _first_update = true;
    _probe_attempts = 0;
    _placed_length = 0.0f;
    _distance = 0.0f;
    _last_ref = Vector3(0.0f, 0.0f, 0.0f);
    // A complete level restarts at the section that completed it.
    if (_current == nullptr && _completing != nullptr) {
        _current = _completing;
        _completing = nullptr;
    }
    reset_spawning();
    destroy_placed_tiles();
    release_all_tiles();
    if (_current != nullptr)
        log::print("section %u\n", index_of(_current));
}

void Game::finish()
{
    _finished = true;
    destroy_placed_tiles();
    release_all_tiles();
}

void Game::destroy_placed_tiles()
{
    for (PlacedTile& p : _placed)
        for (u32 v = 0; v < p.visual_count; ++v)
            if (p.visual[v] != nullptr)
                p.visual[v]->set_enabled(false);
    _placed.clear();
}

void Game::destroy_instance(TileInstance& t)
{
    for (u32 v = 0; v < MaxVisuals; ++v) {
        delete t.visual[v];
        t.visual[v] = nullptr;
    }
    t.visual_count = 0;
    phys::CollisionObject::destroy(t.world_object);
    phys::CollisionObject::destroy(t.ground_object);
    t.world_object = nullptr;
    t.ground_object = nullptr;
    delete t.path_curve;
    t.path_curve = nullptr;
    t.path_graph = nullptr;
}

void Game::shutdown()
{
    destroy_placed_tiles();
    for (TileInstance& t : _instances)
        destroy_instance(t);
    _instances.clear();
    free_props_sets();
    _active.clear();
    _spawning = nullptr;
    _sections.clear();
    _current = nullptr;
    _completing = nullptr;
    // The level left has no progress: what reads the distance next (a results page without a
    // run) reads none, not the last level's.
    _distance = 0.0f;
    _placed_length = 0.0f;
    _idle = true;
}

void Game::free_collision_shapes()
{
    for (ShapeEntry& e : _shapes)
        delete e.shape;
    _shapes.clear();
}

u32 Game::index_of(const SectionState* s) const
{
    return s != nullptr && _sections.count() ? u32(s - _sections.data()) : _sections.count();
}

u32 Game::current_section_index() const
{
    return index_of(_current);
}

void Game::get_status(Status* out) const
{
    if (out == nullptr)
        return;
    out->tile_instance_count = _instances.count();
    out->placed_tile_count = _placed.count();
    out->section_index = current_section_index();
    out->placed_length = _placed_length;
    out->section_length = _current != nullptr ? _current->length : 0.0f;
    if (_placed.count() == 0)
        return;
    const PlacedTile& last = _placed[_placed.count() - 1];
    const char* visual = last.element != nullptr && last.element->visual_count ? last.element->visual[0].c_str() : "";
    out->text.format("{%03u} %s", u32(last.key), visual);
}

} // namespace tarnel::quarn
