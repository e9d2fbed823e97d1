/*
 * Registers the Logic3D resource classes when the module is initialised and takes them out again
 * when it is uninitialised. The single instance is created on the first call and is never deleted.
 */
#include "Engine/Logic3D/l3d_Module.h"

#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Logic3D/l3d_TriggerSet.h"

namespace tarnel::l3d {

Module& Module::instance()
{
    static Module* module = new Module();
    return *module;
}

bool Module::initialize(const da::Node* node)
{
    (void)node;
    MarkerSet::register_class();
    GraphSet::register_class();
    TriggerSet::register_class();
    Graph::dummy();
    return true;
}

bool Module::uninitialize()
{
    TriggerSet::unregister_class();
    MarkerSet::unregister_class();
    GraphSet::unregister_class();
    return true;
}

} // namespace tarnel::l3d
