// The end of a frame: executing the recorded command lists and presenting the swap chain.
//
// Contract: present closes the open frame batch, executes the oldest queued batch on the
// immediate context (every updater list of every scene first, then the main lists, both in
// scene-begin and list order), returns its command lists and scenes to their pools, presents
// the swap chain, serves a pending screenshot and then applies a pending swap-chain resize.
// Dynamic data moves to its next buffer and the const-buffer frame counter advances on every
// execution, also when nothing was queued; without a queued batch nothing is presented. A
// screenshot reaches its callback as tight rows (width x 4 bytes, top row first, blue, green,
// red, alpha), repacked when the mapped rows are longer; a staging copy that cannot be made
// keeps the request pending for the next present. Without a device present is reported
// ("_D3D11_ImmediateContext") and does nothing.
// Main thread only; the frame lock is taken only to read and remove the batch.
#pragma once
#include "Driver/RHI-Common/rhi_Module.h"

namespace tarnel::rhi {

void present();
// Executes the oldest queued batch and presents; called by present.
void execute_frame();
// Installs the one-shot screenshot callback served after the next presented frame; a request
// while one is pending is reported ("!_D3D11_PendingScreenshotCallback") and replaces it.
void request_screenshot(dx11::ScreenshotCallback callback);

} // namespace tarnel::rhi
