// The visual block of the parameter database: up to 16 lighting set-ups, each a complete lighting
// configuration of the render pipeline ("param") and a name. A level names its set-up by index.
//
// Contract: plain records, the member lists in vesk_ParamVisual.cpp; "param" is read, written and
// printed through the drp::Lighting descriptor. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/da/da_Attribute.h"
#include "Engine/Visualization30/drp_Lighting.h"

namespace tarnel::vesk::tuning {

struct Lighting : da::Serializable<Lighting> {
    TARNEL_REFLECT(Lighting, "lighting", "lighting");
    drp::Lighting param;
    CharBuffer<64> ui_name;
};

struct Visual : da::Serializable<Visual> {
    TARNEL_REFLECT(Visual, "visual", "visual");
    CArray<Lighting, 16> lighting;
};

} // namespace tarnel::vesk::tuning
