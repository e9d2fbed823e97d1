// The game's one parameter database ParamDB, its start-up and the safe reads of its lists.
//
// Contract: ParamDB is constructed at program start with zeros, empty texts and empty lists;
// nothing touches a descriptor before init_param_db, which gives it its defaults, binds its data
// object to the file at the node "/vesk_Param" (loaded now and, while the Core's auto-reload flag
// is on, again about once a second after the file changes; a reload applies no override again)
// and reports what the loaded values lack through check_param_db. The game reads the fields of
// ParamDB directly; an index that comes from outside the database (a level's lighting_i, the
// configured difficulty) goes through lighting_setup or difficulty_level, which never read past
// the list: out of range they give element 0, and with an empty list a record at the declared
// defaults, each time with a warning on the channel "vesk". Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Vesk/tuning/vesk_Param.h"

namespace tarnel::vesk {

// The database (large: static storage).
extern Param ParamDB;

// Defaults, data object and file binding of ParamDB, then check_param_db.
void init_param_db(const char* path);

// The lighting configuration of set-up i of ParamDB.
const drp::Lighting& lighting_setup(i32 i);
// The difficulty of index d of ParamDB.
const Param::DifficultyLevel& difficulty_level(i32 d);

// The number of problems of the database, each logged as a warning on the channel "vesk_Param":
// fewer difficulty levels than the game's four, no lighting set-up, an item drop row that can drop
// with no candidate or with weights that sum to 0 or less.
u32 check_param_db(const Param& param);

} // namespace tarnel::vesk
