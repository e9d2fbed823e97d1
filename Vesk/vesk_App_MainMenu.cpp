/*
 * Gives the menu stage empty handlers: entering, updating and drawing do nothing.
 */
#include "Vesk/vesk_App_MainMenu.h"

namespace tarnel::vesk {

void MainMenuStage::enter() {}

void MainMenuStage::update(float milliseconds)
{
    (void)milliseconds;
}

void MainMenuStage::draw() {}

} // namespace tarnel::vesk
