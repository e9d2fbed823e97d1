// The particle-system manager: classes, sub-classes and their files, spawning, recycling and the
// re-load of changed files; the module services.
#include "Engine/Visualization30/Effect/ps_Manager.h"

#include "Core/base/Allocator.h"
#include "Core/base/CoreObject.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/io/io_FileSystem.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/mt/mt_StaticLockGuard.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Engine/Visualization30/cam_Camera.h"

#include <algorithm>
#include <cstring>

namespace tarnel::ps {

namespace {

// Keeps the particle-system classes, the sub-class settings read from files and a pool of
// instances for each class. A class must be registered before sub-classes can be added, and spawn
// needs both: it reuses or creates an instance, applies the settings and restarts it. update steps
// the claimed instances nobody holds, frees those that have ended and re-reads changed files. A
// class is kept twice, in _class_list with its instances and in _records with its sub-classes,
// joined by the hash of its name.
struct ModuleState {
    // Not owned; after init it points at default_camera until set_current_camera replaces it.
    cam::Camera* current = nullptr;
    std::unique_ptr<cam::Camera> default_camera;
};

ModuleState& module_state()
{
    static ModuleState s;
    return s;
}

const char* const OrientationEnum = "Visualization.Effect.ParticleOrientation";

// The file's settings, or null (logged).
std::unique_ptr<da::Tree> psm_read_settings(const char* path)
{
    da::Tree parsed;
    da::DataParser parser;
    parser.set_flags(1);
    if (!parser.parse_file(path, parsed) || parsed.root() == nullptr) {
        log::error(Manager::Channel, "can't read particle-system config \"%s\"\n", path);
        return nullptr;
    }
    // settings_from copies the node it needs, so the parsed tree may end with this function.
    return settings_from(parsed, path);
}

u64 psm_file_time(const char* path)
{
    io::FileSystem* fs = io::FileSystem::get(3);
    // A time of 0 is never later than a stored one, so reload leaves the sub-class alone when the
    // file system is missing.
    return fs != nullptr ? fs->file_time(path, 2).value() : 0;
}

} // namespace

Manager::ClassRecord::ClassRecord() : subclasses(16, mem::tmp_mem()) {}

Manager& Manager::instance()
{
    mt::StaticLockGuard guard;
    // Allocated once and never deleted, so no destructor runs at program exit; shutdown empties it
    // instead. The guard keeps two first callers from racing.
    static Manager* m = new Manager();
    return *m;
}

Manager::Manager() : _class_table(64, mem::tmp_mem()) {}

void Manager::init()
{
    ModuleState& s = module_state();
    // A repeated init keeps the default camera and whatever camera is current by then.
    if (!s.default_camera) {
        s.default_camera = std::make_unique<cam::Camera>();
        s.default_camera->set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 0));
        s.current = s.default_camera.get();
    }
    register_orientation_enum();
}

// Null for an unregistered class. The pointer leads into _class_list, which shutdown clears, so
// use it at once and don't store it.
Manager::ClassEntry* Manager::entry_of(u32 class_hash)
{
    for (ClassEntry& e : _class_list)
        if (e.class_hash == class_hash)
            return &e;
    return nullptr;
}

// Finds the claim byte by the system's address: instances and in_use are parallel, so both must
// grow together. The result is null for a system that isn't in this manager's pool. The system
// must still exist, because its class_hash is read.
u8* Manager::flags_of(const System* system)
{
    if (system == nullptr)
        return nullptr;
    ClassEntry* e = entry_of(system->class_hash);
    if (e == nullptr)
        return nullptr;
    for (size_t i = 0; i < e->instances.size(); ++i)
        if (e->instances[i] == system)
            return &e->in_use[i];
    return nullptr;
}

bool Manager::register_class(const char* name, Creator creator)
{
    const ShortName n(name != nullptr ? name : "");
    if (n.is_empty() || creator == nullptr) {
        log::error(Channel, "can't register particle-system class \"%s\" without %s\n", name != nullptr ? name : "",
                   creator == nullptr ? "creator" : "name");
        return false;
    }
    // Registering a known name only replaces its creator; pooled instances and sub-classes stay,
    // and the new creator serves the next instance that has to be made.
    if (ClassEntry* e = entry_of(n.id())) {
        e->creator = creator;
        return true;
    }
    auto record = std::make_unique<ClassRecord>();
    record->name = n;
    // The table stores a plain pointer and _records owns the object. Inserting first means a
    // failed insert simply drops the record, with no class entry made.
    if (_class_table.insert(n.id(), record.get()) < 0)
        return false;
    _records.push_back(std::move(record));
    ClassEntry e;
    e.creator = creator;
    e.class_hash = n.id();
    _class_list.push_back(std::move(e));
    return true;
}

bool Manager::add_subclass(const char* class_name, const char* subclass_name, const char* path)
{
    const ShortName cls(class_name != nullptr ? class_name : "");
    const ShortName sub(subclass_name != nullptr ? subclass_name : "");
    ClassRecord* const* rec = !cls.is_empty() ? _class_table.find_value(cls.id()) : nullptr;
    if (rec == nullptr || sub.is_empty() || path == nullptr) {
        log::error(Channel, "can't add sub-class \"%s\" to particle-system class \"%s\"\n", sub.c_str(), cls.c_str());
        return false;
    }
    // The file is read before the record is touched, so an unreadable file leaves an existing
    // sub-class as it was.
    std::unique_ptr<da::Tree> tree = psm_read_settings(path);
    if (!tree)
        return false;
    ClassRecord& r = **rec;
    SubClass* s = nullptr;
    // A known sub-class is updated in place, so its entry in the table stays valid. Unlike reload,
    // this does not apply the new settings to existing instances.
    if (SubClass* const* found = r.subclasses.find_value(sub.id())) {
        s = *found;
    } else {
        r.owned.push_back(std::make_unique<SubClass>());
        s = r.owned.back().get();
        // Ownership is taken before the insert, so a failed insert has to undo it, or the list
        // would keep a nameless sub-class for reload to visit.
        if (r.subclasses.insert(sub.id(), s) < 0) {
            r.owned.pop_back();
            return false;
        }
    }
    s->hash = sub.id();
    s->name = sub;
    s->path = path;
    s->file_time = psm_file_time(path);
    s->tree = std::move(tree);
    return true;
}

u32 Manager::add_subclasses(const char* class_name, const char* pattern)
{
    io::NameList files;
    io::FileSystem* fs = io::FileSystem::get(0);
    if (pattern == nullptr || fs == nullptr || !fs->list_files(pattern, &files))
        return 0;
    std::vector<std::string> sorted;
    for (const Array<char>& f : files)
        sorted.emplace_back(f.c_str());
    // Sorting makes the order independent of the file system's listing. When two paths yield the
    // same stem, the later one in sorted order wins.
    std::sort(sorted.begin(), sorted.end());
    u32 added = 0;
    for (const std::string& path : sorted) {
        const size_t slash = path.find_last_of("/\\");
        std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1);
        const size_t dot = stem.rfind('.');
        // Only the last extension goes: "fx/smoke.big.xml" gives "smoke.big". A dot in first place
        // is kept, since cutting there would leave an empty name.
        if (dot != std::string::npos && dot > 0)
            stem.resize(dot);
        // A file that fails is skipped and not counted; the rest are still added.
        if (add_subclass(class_name, stem.c_str(), path.c_str()))
            ++added;
    }
    return added;
}

const Manager::SubClass* Manager::find_subclass(u32 class_hash, u32 subclass_hash) const
{
    ClassRecord* const* rec = _class_table.find_value(class_hash);
    const bool cls = rec != nullptr;
    TARNEL_ASSERT(cls);
    // A sub-class hash of 0 counts as unknown without a lookup.
    SubClass* const* sub =
        rec != nullptr && subclass_hash != 0 ? (*rec)->subclasses.find_value(subclass_hash) : nullptr;
    if (sub == nullptr) {
        log::error(Channel, "unknown subclass [%08X].[%08X] requested\n", class_hash, subclass_hash);
        return nullptr;
    }
    return *sub;
}

// The result is claimed but not held, so update steps it. If it is neither held, running nor alive
// by the next update, its slot is freed for reuse; a caller who keeps it must call hold or start
// it before then.
System* Manager::spawn(u32 class_hash, u32 subclass_hash, const Matrix4& xform)
{
    ClassEntry* e = entry_of(class_hash);
    if (e == nullptr) {
        log::error(Channel, "can't spawn particle-system of unknown class [%08X]\n", class_hash);
        return nullptr;
    }
    System* system = nullptr;
    // Takes the first free slot. Its class_hash was set when the instance was created, so only the
    // sub-class changes.
    for (size_t i = 0; i < e->instances.size(); ++i)
        if (e->in_use[i] == 0) {
            e->in_use[i] = ClassEntry::InUse;
            system = e->instances[i];
            system->subclass_hash = subclass_hash;
            break;
        }
    if (system == nullptr) {
        const Creator creator = e->creator;
        TARNEL_ASSERT(creator);
        System* ps = creator != nullptr ? creator(class_hash) : nullptr;
        TARNEL_ASSERT(ps);
        if (ps == nullptr)
            return nullptr;
        system = ps;
        system->class_hash = class_hash;
        system->subclass_hash = subclass_hash;
        e->instances.push_back(system);
        e->in_use.push_back(ClassEntry::InUse);
    }
    // The slot is already claimed here. On failure the system is released but its claim stays, and
    // a later update frees the slot once the system is neither running nor alive.
    const SubClass* sub = find_subclass(class_hash, subclass_hash);
    if (sub == nullptr) {
        log::error(Channel, "can't spawn particle-system of unknown sub-class [%08X].[%08X]\n", class_hash,
                   subclass_hash);
        system->set_active(false, SpawnInactiveMs);
        system->release();
        return nullptr;
    }
    apply_settings(system, *sub->tree);
    // A recycled instance may still carry the stop request that ended its previous use, which
    // would stop the new one as well.
    system->flags = u8(system->flags & ~System::StopRequestedBit);
    system->set_local_xform(xform);
    system->restart();
    return system;
}

void Manager::hold(const System* system)
{
    // InUse is set along with Held so that spawn, which looks for 0, can't hand the instance out.
    // unhold clears Held alone, which passes the instance to update to run out.
    if (u8* f = flags_of(system))
        *f = u8(*f | ClassEntry::InUse | ClassEntry::Held);
}

void Manager::unhold(const System* system)
{
    if (u8* f = flags_of(system))
        *f = u8(*f & ~ClassEntry::Held);
}

bool Manager::is_claimed(const System* system) const
{
    // The cast only lets this const method share the lookup in flags_of; nothing is written
    // through the pointer.
    const u8* f = const_cast<Manager*>(this)->flags_of(system);
    return f != nullptr && *f != 0;
}

void Manager::reload(ClassRecord& record, SubClass& sub)
{
    const u64 t = psm_file_time(sub.path.c_str());
    // Only a strictly newer file is read again; an equal, older or zero time changes nothing.
    if (!(sub.file_time < t))
        return;
    std::unique_ptr<da::Tree> tree = psm_read_settings(sub.path.c_str());
    if (!tree)
        return; // the old time stays: tried again after the next period
    sub.tree = std::move(tree);
    sub.file_time = t;
    for (ClassEntry& e : _class_list) {
        if (e.class_hash != record.name.id())
            continue;
        // Every pooled instance last used with this sub-class gets the new settings, free ones
        // included. For an EffectSystem this ends a running effect, because its load_settings
        // stops it before loading the named one.
        for (System* s : e.instances)
            if (s->subclass_hash == sub.hash)
                apply_settings(s, *sub.tree);
    }
    log::note("ParticleSystem", "re-loaded config for \"%s\".\"%s\"\n", record.name.c_str(), sub.name.c_str());
}

void Manager::update(float dt)
{
    for (ClassEntry& e : _class_list)
        for (size_t i = 0; i < e.instances.size(); ++i) {
            // A held instance is left to its owner, as stepping it here too would advance it
            // twice.
            if (e.in_use[i] == 0 || (e.in_use[i] & ClassEntry::Held))
                continue;
            // Let go by its owner, the instance is in no scene that would advance it: it runs
            // here until it has stopped (its particles faded), then it is free again.
            System* s = e.instances[i];
            if (s->is_running() || s->alive())
                s->update(dt);
            // The state is asked again after the step, so an instance that ended in it is free at
            // once.
            e.in_use[i] = (s->is_running() || s->alive()) ? ClassEntry::InUse : 0;
        }
    if (!core::core().autoreload())
        return;
    // The countdown runs only while autoreload is on, so switching it off pauses the wait and
    // doesn't reset it.
    _reload_countdown -= dt;
    if (!(_reload_countdown < 0.0f))
        return;
    for (const std::unique_ptr<ClassRecord>& r : _records)
        for (const std::unique_ptr<SubClass>& s : r->owned)
            reload(*r, *s);
    _reload_countdown = _reload_period;
}

// Deletes all instances, held ones too, so owners must have dropped their pointers before. Classes
// and sub-classes have to be registered again afterwards; the default camera stays.
void Manager::shutdown()
{
    for (ClassEntry& e : _class_list)
        for (System* s : e.instances)
            delete s;
    _class_list.clear();
    // The table points at objects owned by _records, so it is emptied first.
    _class_table.clear_keys();
    _records.clear();
    // With the countdown at 0, the next update with a positive dt and autoreload on checks the
    // files straight away.
    _reload_countdown = 0.0f;
}

// ---- Sub-class files

std::unique_ptr<da::Tree> settings_from(const da::Tree& parsed, const char* name)
{
    // Two layouts are accepted: "particle_system" as a child of the root, which is tried first, or
    // as the root itself.
    const da::Node* root = parsed.root();
    const da::Node* node = root != nullptr ? root->find_child("particle_system") : nullptr;
    if (node == nullptr && root != nullptr && root->name() != nullptr &&
        std::strcmp(root->name(), "particle_system") == 0)
        node = root;
    if (node == nullptr) {
        log::error(Manager::Channel, "\"%s\" has no \"/particle_system\" node\n", name);
        return nullptr;
    }
    auto tree = std::make_unique<da::Tree>();
    tree->create_root();
    // The copy goes below a fresh root, so either layout ends up at "/particle_system", the path
    // that apply_settings and EffectSystem::load_settings look up.
    if (!tree->copy_node(node, tree->root_id(), true)) {
        log::error(Manager::Channel, "can't copy the settings of \"%s\"\n", name);
        return nullptr;
    }
    return tree;
}

// Returns the new node's id so that a class can add its own keys to it, as
// EffectSystem::write_settings does with "effect". The writes stop at the first failure and the
// call then gives InvalidId, though the node stays in the tree.
u32 write_settings(da::Tree* tree, u32 parent, bool animation_enabled, float animation_fps, bool particle_lighting)
{
    const u32 id = tree->add_node(parent, "particle_system");
    if (id == da::Tree::InvalidId)
        return id;
    const bool ok = da::Utility::set_bool(tree, id, "animation_enabled", animation_enabled) &&
                    da::Utility::set_float(tree, id, "animation_fps", animation_fps) &&
                    da::Utility::set_bool(tree, id, "particle_lighting", particle_lighting);
    return ok ? id : da::Tree::InvalidId;
}

// ---- Module services

void register_orientation_enum()
{
    // Makes repeated calls harmless, as init comes here each time.
    if (da::Enum::is_registered(OrientationEnum))
        return;
    da::Enum::register_type(OrientationEnum);
    da::Enum::register_item(OrientationEnum, 1, "Camera");
    da::Enum::register_item(OrientationEnum, 4, "Velocity");
    da::Enum::register_item(OrientationEnum, 2, "Horizontal");
    da::Enum::register_item(OrientationEnum, 3, "Vertical");
}

void set_current_camera(cam::Camera* camera)
{
    module_state().current = camera;
}
// Null until init has run or a camera has been set; the caller doesn't own the result.
cam::Camera* current_camera()
{
    return module_state().current;
}

void set_radius(System* system, float r)
{
    TARNEL_ASSERT(r > Mathf::Epsilon);
    // Repeats the assertion's test for builds where asserts do nothing. Written as a negated
    // comparison, it also refuses a NaN radius.
    if (system == nullptr || !(r > Mathf::Epsilon))
        return;
    system->bounding_radius = r;
    // Both world bounds are refreshed after the radius is stored, so neither is left at the old
    // size.
    system->update_world_sphere();
    system->update_world_box();
}

void apply_settings(System* system, const da::Tree& tree)
{
    if (system == nullptr)
        return;
    const da::Node* node = tree.find_node("/particle_system");
    if (node != nullptr) {
        bool enabled = false;
        float fps = 0.0f;
        const bool has_enabled = da::Utility::get_bool(node, "animation_enabled", &enabled);
        const bool has_fps = da::Utility::get_float(node, "animation_fps", &fps);
        // The two animation keys count only as a pair: if one is missing, both the flag and the
        // rate keep their values.
        if (has_enabled && has_fps) {
            system->animation_flags = enabled ? u8(system->animation_flags | System::AnimationEnabledBit)
                                              : u8(system->animation_flags & ~System::AnimationEnabledBit);
            // Negative rates are refused, with a small tolerance around 0, and so is NaN; the
            // enabled flag has been applied by then regardless.
            if (fps > -0.000001f)
                system->animation_fps = fps;
        }
        da::Utility::get_bool(node, "particle_lighting", &system->particle_lighting);
    }
    // The class's own keys come last, after the common ones, and are loaded even when the node is
    // missing.
    system->load_settings(tree);
}

void register_named_texture(const char* name, rhi::Handle texture)
{
    rhi::set_named_texture(name, texture);
}

} // namespace tarnel::ps
