// The entity configuration reader over any bytes: the document (any configuration format) is
// read as entity prototypes, read again as their reload, its pool sizes applied, and every type
// it defined spawned and killed.
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/parts/g_EntityPart_VisualFX.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    static const bool started = [] {
        game::ProvideFrameworkPartClasses();
        game::ProvideEffectPartClasses();
        vfx::register_particle_types(64 * 1024);
        game::StartEntitySystem(nullptr);
        return true;
    }();
    (void)started;
    io::MemInputStream in(data, u32(size));
    da::Tree tree;
    if (!da::parse_stream(&in, tree) || tree.root() == nullptr)
        return 0;
    const da::Node* root = tree.root();
    game::RegisterPrototypes(tree);
    for (u32 i = 0; i < root->child_count(); ++i) {
        const da::Node* node = root->child(i);
        if (std::strcmp(node->name(), "entity") != 0)
            continue;
        game::UpdatePrototype(node);
        game::ApplyPartPoolSizes(node);
        if (const da::Attribute* type = node->find_attribute("type"))
            if (type->type() == da::typeString) {
                game::Handle h = game::InvalidHandle;
                game::SpawnEntityAt(&h, ShortName(type->as_string()), Matrix4());
            }
    }
    game::KillAllEntities();
    game::UpdateEntities(0.0f);
    return 0;
}
