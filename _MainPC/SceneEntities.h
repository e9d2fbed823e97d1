// The entities of the test scene: what the stage spawns from the prototypes in config/entity/, the
// console commands that spawn and kill entities by prototype name, and the pool figures that show
// a kill gave everything back.
//
// Contract: SpawnScenePrototype spawns any registered prototype by its type name at a position,
// turned about y; an unknown name logs an error on "Scene" and answers game::InvalidHandle.
// SpawnSceneEntities spawns the rows of SceneEntityTable in order (the same every run: the
// positions and turns are fixed, the effects seed their own randomness). The console commands
// are registered with the script environment once it runs:
//   g-spawn "<type>" <x> <y> <z> [<yaw>]
//                                  spawns one entity of that prototype there, turned by yaw
//                                  degrees (-360 .. 360, default 0) about y
//   g-kill-all                     kills every entity
//   g-pool-stats                   logs ScenePoolStats as one line
// The console hands the words to script as they are, so the prototype's name is quoted; a wrong
// argument list is refused with a warning naming the usage. Main thread only.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::vesk {

struct SceneEntityRow {
    const char* type;
    Vector3 position;
    f32 yaw_degrees;
};

// The scene's rows: the ground's body, the pillar, the falling crates, the figure, the animated
// billboard and the emitter.
const SceneEntityRow* SceneEntityTable(u32* count);

game::Handle SpawnScenePrototype(const char* type, const Vector3& position, f32 yaw_degrees);
// Spawns every row of the table; how many spawned.
u32 SpawnSceneEntities();

// "entities <n>, parts <class> <n> ..., particle systems <n>, resources <class> <n> ...": the
// live entities, the used records of every registered part class, the particle systems in use
// and the resources of the classes the prototypes draw on.
void ScenePoolStats(CharBuffer<1024>* out);

// Adds the natives and the console aliases; false (logged) while the script environment is not
// initialised.
bool RegisterSceneCommands();

} // namespace tarnel::vesk
