// ps::Manager: the one pool of class-based particle systems (ps_System.h), by class and
// sub-class hash, with the module services the systems share: the orientation enumeration, the
// camera they orient against, the named textures and their radius and settings.
//
// Contract: a class comes in by register_class (name, creator); its sub-classes by add_subclass
// (class name, sub-class name, configuration file) or add_subclasses (class name, wildcard: one
// sub-class per file, named by the file's name without folder and extension). A sub-class keeps a
// copy of its file's "/particle_system" node; a file that does not parse or has no such node is
// refused with a log line. Spawn takes the first free instance of the class (else a new one from
// its creator), gives it the sub-class's settings, the transform and a restart; an unknown class or
// sub-class logs and answers null (the instance of an unknown sub-class is released and recycled).
// An instance stays claimed while it runs, while it is alive, or while someone holds it (hold ..
// unhold: the ParticleSystem part between its spawn and its teardown); the per-frame update frees
// the others for the next spawn. With the core's auto-reload on, the update re-reads every 2.5 s
// the sub-class files whose modification time moved on and applies them to the instances of that
// sub-class ("re-loaded config for ..."); a file that fails keeps the old settings and is tried
// again. Instances are never removed: they belong to the manager for the process's life and are
// deleted by shutdown only. Main thread only.
#pragma once
#include "Core/base/HashTab.h"
#include "Core/base/ShortName.h"
#include "Core/math/Matrix4.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Engine/Visualization30/Effect/ps_System.h"

#include <memory>
#include <string>
#include <vector>

namespace tarnel::cam {
class Camera;
}
namespace tarnel::da {
class Tree;
}

namespace tarnel::ps {

using Creator = System* (*)(u32 class_hash);

class Manager {
public:
    static constexpr const char* Channel = "viz3.ParticleSystem";
    static constexpr float ReloadPeriod = 2.5f;
    static constexpr u32 SpawnInactiveMs = 86400000u;

    struct SubClass {
        u32 hash = 0;
        ShortName name;
        std::string path;
        u64 file_time = 0;
        std::unique_ptr<da::Tree> tree;
    };
    struct ClassRecord {
        ShortName name;
        HashTab<SubClass*> subclasses;
        std::vector<std::unique_ptr<SubClass>> owned;
        ClassRecord();
    };
    struct ClassEntry {
        static constexpr u8 InUse = 1;
        static constexpr u8 Held = 2;
        Creator creator = nullptr;
        u32 class_hash = 0;
        std::vector<System*> instances;
        std::vector<u8> in_use;
    };

    static Manager& instance();

    // The module's start: the default camera (made current) and the orientation enumeration.
    void init();
    // Advances the instances their owners let go until they have stopped, frees the stopped
    // ones and re-reads changed files (auto-reload only).
    void update(float dt);
    System* spawn(u32 class_hash, u32 subclass_hash, const Matrix4& xform);
    // Asserts "cls" for a class without record; logs an unknown sub-class.
    const SubClass* find_subclass(u32 class_hash, u32 subclass_hash) const;

    // False (logged) for an empty name or a null creator; a second registration of a name
    // replaces its creator.
    bool register_class(const char* name, Creator creator);
    // False (logged) for an unknown class, an unreadable file or one without "/particle_system".
    bool add_subclass(const char* class_name, const char* subclass_name, const char* path);
    // The number of sub-classes added from the files the wildcard matches (disk).
    u32 add_subclasses(const char* class_name, const char* pattern);

    // Keeps a spawned instance claimed until unhold, whatever it runs or shows.
    void hold(const System* system);
    void unhold(const System* system);
    // Claimed: handed out and not yet freed by an update.
    bool is_claimed(const System* system) const;

    const std::vector<ClassEntry>& classes() const { return _class_list; }
    float reload_countdown() const { return _reload_countdown; }

    // Deletes every instance and forgets every class (tests, process end).
    void shutdown();

private:
    Manager();
    ClassEntry* entry_of(u32 class_hash);
    u8* flags_of(const System* system);
    void reload(ClassRecord& record, SubClass& sub);

    HashTab<ClassRecord*> _class_table;
    std::vector<std::unique_ptr<ClassRecord>> _records;
    std::vector<ClassEntry> _class_list;
    float _reload_period = ReloadPeriod;
    float _reload_countdown = 0.0f;
};

// The settings a sub-class keeps of a parsed file: its "/particle_system" node (or a root of that
// name) copied into a tree of its own; null, logged with the name, when there is none.
std::unique_ptr<da::Tree> settings_from(const da::Tree& parsed, const char* name);
// The common keys of a sub-class file under parent: a "particle_system" node with
// "animation_enabled", "animation_fps" and "particle_lighting"; its node id, or da::Tree's invalid
// id. Classes add their own keys to that node.
u32 write_settings(da::Tree* tree, u32 parent, bool animation_enabled, float animation_fps, bool particle_lighting);

// Registers "Visualization.Effect.ParticleOrientation" unless it is registered.
void register_orientation_enum();
// The camera the systems orient against (the visual world sets its view camera).
void set_current_camera(cam::Camera* camera);
cam::Camera* current_camera();
// Asserts "r > Mathf::Epsilon" (and keeps the old radius) for r not above 1e-6.
void set_radius(System* system, float r);
// "animation_enabled" with "animation_fps" (both or neither), "particle_lighting", then the
// class's own keys.
void apply_settings(System* system, const da::Tree& tree);
// The render pipeline publishes its depth buffer as "Depth" (one table with rhi::set_named_texture).
void register_named_texture(const char* name, rhi::Handle texture);

} // namespace tarnel::ps
