#include "Vesk/vesk_WorldMapStage.h"

namespace tarnel::vesk {

void WorldMapStage::enter() {}

void WorldMapStage::update(float milliseconds)
{
    (void)milliseconds;
}

void WorldMapStage::draw() {}

} // namespace tarnel::vesk
