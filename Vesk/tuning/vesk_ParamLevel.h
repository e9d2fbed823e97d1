// The level list of the parameter database: up to 64 entries, each a level's uid, the name of its
// configuration file and up to eight target levels by uid. The root's list "level".
//
// Contract: plain records, the member lists in vesk_ParamLevel.cpp. No game rule reads the list;
// the world map keeps its own. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::vesk::tuning {

struct TargetLevel : da::Serializable<TargetLevel> {
    TARNEL_REFLECT(TargetLevel, "target_level", "target_level");
    i32 uid = 0;
};

struct Level : da::Serializable<Level> {
    TARNEL_REFLECT(Level, "level", "level");
    i32 uid = 0;
    CharBuffer<256> cfg_file;
    CArray<TargetLevel, 8> target_level;
};

} // namespace tarnel::vesk::tuning
