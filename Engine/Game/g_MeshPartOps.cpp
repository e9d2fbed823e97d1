/*
 * Builds the one shared table, entries null, on first use.
 */
#include "Engine/Game/g_MeshPartOps.h"

namespace tarnel::game {

MeshPartOps& mesh_part_ops()
{
    static MeshPartOps ops;
    return ops;
}

} // namespace tarnel::game
