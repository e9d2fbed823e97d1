// Component type registries, the built-in types, the effect description registry and its files.
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"

#include "Core/base/FixedHashTab.h"
#include "Core/base/HashTab.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/io/io_FileSystem.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Engine/Visualization30/VisualFX/vfx_Effect.h"
#include "Engine/Visualization30/VisualFX/vfx_Effectors.h"
#include "Engine/Visualization30/VisualFX/vfx_Emitters.h"
#include "Engine/Visualization30/VisualFX/vfx_Renderer_Billboard.h"
#include "Engine/Visualization30/VisualFX/vfx_Renderer_Ribbon.h"
#include "Engine/Visualization30/VisualFX/vfx_Renderers.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace tarnel::vfx {

namespace {

// Maps component type names to factories and effect uids to parsed description nodes. The built-in
// types are registered first; the create functions then look a name up by its hashed id and return
// null when it is unknown. Descriptions are read from files into trees kept here, and the uid
// table points straight into those trees, so a node found by uid lives only until the descriptions
// are cleared. The tables are shared by the whole process and take no lock.
template <class Factory>
struct TypeEntry {
    ShortName name;
    Factory factory;
};

// Lookup compares ids only; the stored name is not checked. Id 0 is refused by add, with an
// assertion where those are enabled and silently otherwise, and an unknown id yields a null
// factory.
template <class Factory, u32 N>
struct TypeTable {
    FixedHashTab<TypeEntry<Factory>, N> table;

    void add(const ShortName& name, Factory f)
    {
        TARNEL_ASSERT(name.id() != 0);
        if (name.id() != 0)
            table.insert(name.id(), TypeEntry<Factory>{name, f});
    }
    Factory find(const ShortName& name) const
    {
        const auto* b = table.find(name.id());
        return b != nullptr ? b->value.factory : nullptr;
    }
};

// A local static is built on first use, so a type may be registered from another file's static
// initialiser, whatever the order of initialisation.
TypeTable<EmitterFactory, 128>& emitters()
{
    static TypeTable<EmitterFactory, 128> t;
    return t;
}
TypeTable<EffectorFactory, 128>& effectors()
{
    static TypeTable<EffectorFactory, 128> t;
    return t;
}
TypeTable<RendererFactory, 16>& renderers()
{
    static TypeTable<RendererFactory, 16> t;
    return t;
}

// The descriptions by uid hash, and the trees that hold them.
struct Descriptions {
    // The values are borrowed from the trees below, which own the nodes.
    HashTab<const da::Node*> by_uid{64, mem::std_mem()};
    std::vector<da::Tree*> trees;

    ~Descriptions() { clear(); }
    void clear()
    {
        // The keys go first, so the table does not hold pointers into deleted trees.
        by_uid.clear_keys();
        for (da::Tree* t : trees)
            delete t;
        trees.clear();
    }
};

Descriptions& descriptions()
{
    static Descriptions d;
    return d;
}

// A failed allocation gives null instead of an exception, and the create functions pass it on to
// their caller.
template <class T, class Base>
Base* make()
{
    return new (std::nothrow) T;
}

} // namespace

void register_emitter(const ShortName& type, EmitterFactory factory)
{
    emitters().add(type, factory);
}
void register_effector(const ShortName& type, EffectorFactory factory)
{
    effectors().add(type, factory);
}
void register_renderer(const ShortName& type, RendererFactory factory)
{
    renderers().add(type, factory);
}

// The caller receives a new object that nothing here keeps track of. Null means an unknown type or
// no memory.
Emitter* create_emitter(const ShortName& type, Effect* effect, bool host_space)
{
    const EmitterFactory f = emitters().find(type);
    Emitter* e = f != nullptr ? f() : nullptr;
    if (e == nullptr)
        return nullptr;
    e->effect = effect;
    // The first step flag is set here so that the very first emit takes its starting position from
    // the effect; reset_common leaves the flags alone.
    e->flags = u8(Emitter::FirstStepBit | (host_space ? Emitter::HostSpaceBit : 0));
    e->reset_common();
    return e;
}

// Unlike create_emitter, this does not reset the object. An envelope effector installs its default
// keys only in reset or load, so one of them must follow before it is sampled.
Effector* create_effector(const ShortName& type, Effect* effect)
{
    const EffectorFactory f = effectors().find(type);
    Effector* e = f != nullptr ? f() : nullptr;
    if (e != nullptr)
        e->effect = effect;
    return e;
}

Renderer* create_renderer(const ShortName& type)
{
    const RendererFactory f = renderers().find(type);
    return f != nullptr ? f() : nullptr;
}

// Until this has run, the create functions return null for the built-in names. A new built-in type
// needs a line here, under the same TypeName that type_name returns.
void register_types()
{
    register_emitter(PointEmitter::TypeName, make<PointEmitter, Emitter>);
    register_emitter(RayEmitter::TypeName, make<RayEmitter, Emitter>);
    register_emitter(LineEmitter::TypeName, make<LineEmitter, Emitter>);
    register_emitter(OmniEmitter::TypeName, make<OmniEmitter, Emitter>);
    register_emitter(CylinderEmitter::TypeName, make<CylinderEmitter, Emitter>);
    register_emitter(ConeEmitter::TypeName, make<ConeEmitter, Emitter>);
    register_effector(AlphaEnvelopeEffector::TypeName, make<AlphaEnvelopeEffector, Effector>);
    register_effector(ColorEnvelopeEffector::TypeName, make<ColorEnvelopeEffector, Effector>);
    register_effector(ColorRandomEffector::TypeName, make<ColorRandomEffector, Effector>);
    register_effector(AngleEnvelopeEffector::TypeName, make<AngleEnvelopeEffector, Effector>);
    register_effector(ScaleEnvelopeEffector::TypeName, make<ScaleEnvelopeEffector, Effector>);
    register_effector(VelocityEnvelopeEffector::TypeName, make<VelocityEnvelopeEffector, Effector>);
    register_effector(KinematicsEffector::TypeName, make<KinematicsEffector, Effector>);
    register_effector(OrbitEffector::TypeName, make<OrbitEffector, Effector>);
    register_effector(AttractEffector::TypeName, make<AttractEffector, Effector>);
    register_renderer(DebugRenderer::TypeName, make<DebugRenderer, Renderer>);
    register_renderer(BillboardRenderer::TypeName, make<BillboardRenderer, Renderer>);
    register_renderer(RibbonRenderer::TypeName, make<RibbonRenderer, Renderer>);
}

void register_particle_types(u32 pool_bytes)
{
    Effect::reserve_particle_memory(pool_bytes);
    register_types();
}

// Returns how many descriptions were inserted, counting a repeated uid each time: two files that
// both define "smoke" add 2 to the result. Earlier registrations stay, since nothing is cleared
// here.
u32 register_effects_from_config(const char* pattern)
{
    if (pattern == nullptr)
        return 0;
    io::NameList files;
    u8 parser_flags = 1;
    io::FileSystem* fs = io::FileSystem::get(3);
    // The fallback is all or nothing. One file listed by the first file system is enough to ignore
    // the second, even if that file then fails to parse.
    if (fs == nullptr || !fs->list_files(pattern, &files) || files.count() == 0) {
        files.clear();
        parser_flags = 0;
        fs = io::FileSystem::get(0);
        if (fs == nullptr || !fs->list_files(pattern, &files))
            return 0;
    }
    // Listings come in no particular order: name order makes "the later file wins" hold.
    std::vector<const char*> sorted;
    // These pointers borrow the strings in files, which must stay unchanged until the loop over
    // the paths is done.
    for (const Array<char>& f : files)
        sorted.push_back(f.c_str());
    // The order is by bytes, not by number: "fx_10" sorts before "fx_2", so on a shared uid the
    // latter wins.
    std::sort(sorted.begin(), sorted.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });

    Descriptions& d = descriptions();
    u32 registered = 0;
    for (const char* path : sorted) {
        da::Tree* tree = new da::Tree;
        da::DataParser parser;
        parser.set_flags(parser_flags);
        if (!parser.parse_file(path, *tree) || tree->root() == nullptr) {
            delete tree;
            continue;
        }
        Array<da::Node*> effects;
        if (tree->root()->find_children("effect", effects) == 0) {
            delete tree;
            continue;
        }
        // From here the tree belongs to the registry. It has to outlive the nodes inserted below,
        // so it is kept even if later files replace its descriptions.
        d.trees.push_back(tree);
        for (const da::Node* n : effects) {
            const da::Attribute* uid = n->find_attribute("uid");
            // An effect without a usable string uid could not be looked up; it is skipped without
            // affecting its siblings.
            if (uid == nullptr || uid->type() != da::typeString || uid->as_string() == nullptr)
                continue;
            const u32 key = ShortName(uid->as_string()).id();
            if (key == 0)
                continue;
            d.by_uid.insert(key, n);
            ++registered;
        }
    }
    return registered;
}

// The node stays owned by the registry, and clear_effect_descriptions invalidates it. An unknown
// uid gives null.
const da::Node* find_effect_description(const ShortName& uid)
{
    const da::Node* const* n = descriptions().by_uid.find_value(uid.id());
    return n != nullptr ? *n : nullptr;
}

// For an unknown uid the effect is left untouched; otherwise the result is that of its own load.
bool load_effect_by_type(Effect& effect, const ShortName& uid)
{
    const da::Node* n = find_effect_description(uid);
    if (n == nullptr) {
        log::error("viz3.vfx", "can't load unkonwn Effect-type \"%s\"\n", uid.c_str());
        return false;
    }
    return effect.load(n);
}

// Deletes the trees, so pointers obtained from find_effect_description must be dropped beforehand.
// The type registries are not affected.
void clear_effect_descriptions()
{
    descriptions().clear();
}

// Writes the same "effect" node with a "uid" that registration looks for directly under the root.
// A failure part way leaves the node already added in the tree.
bool write_effect_description(da::Tree* tree, u32 parent_id, const char* uid, const Effect& effect)
{
    const u32 id = tree->add_node(parent_id, "effect");
    return id != da::Tree::InvalidId && da::Utility::set_string(tree, id, "uid", uid) && effect.save(tree, id);
}

} // namespace tarnel::vfx
