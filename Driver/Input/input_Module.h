// The least engine-module interface the input system needs: a named updatable with
// initialize, configure and uninitialize operations.
//
// Contract: the module manager calls initialize once with the module's configuration node (null
// when there is none), update once per frame through the updatable list, and uninitialize once
// at shutdown; guarding against double calls and timing belong to the manager. A module reports
// itself active by default. Main thread only.
#pragma once
#include "Core/Types.h"
#include "Core/Updatable.h"

namespace tarnel::da {
class Node;
}

namespace tarnel::input {

class Module : public Updatable {
public:
    ~Module() override = default;

    // The module's name, also its log channel.
    virtual const char* name() const = 0;
    virtual bool active_by_default() const { return true; }
    virtual bool initialize(const da::Node* node) { (void)node; return true; }
    virtual void configure(const da::Node* node) { (void)node; }
    virtual bool uninitialize() { return true; }
    // milliseconds of the frame.
    void update(float milliseconds) override { (void)milliseconds; }
};

} // namespace tarnel::input
