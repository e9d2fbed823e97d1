/*
 * Gives the mission stage empty handlers; update discards its time step.
 */
#include "Vesk/vesk_App_Mission.h"

namespace tarnel::vesk {

void MissionStage::enter() {}

void MissionStage::update(float milliseconds)
{
    (void)milliseconds;
}

void MissionStage::draw() {}

} // namespace tarnel::vesk
