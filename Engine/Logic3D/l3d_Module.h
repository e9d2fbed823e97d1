// The Logic3D engine module: while initialised it keeps the level-logic resource classes
// "MarkerSet2", "GraphSet2" and "TriggerSet2" registered with the resource cache. It does no
// per-frame work. One instance, made on first use; main thread only.
#pragma once
#include "Core/app/g_Module.h"

namespace tarnel::l3d {

class Module final : public tarnel::Module {
public:
    static Module& instance();

    const char* name() const override { return "Logic3D"; }
    bool initialize(const da::Node* node) override;
    bool uninitialize() override;
};

} // namespace tarnel::l3d
