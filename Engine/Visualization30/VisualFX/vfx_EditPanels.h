// The editing panels of the effect components for the debug UI: what each emitter, effector and
// renderer type shows, drawn with Dear ImGui into the current window by the component's edit
// operation, which answers true in the frame that changed one of its values.
//
// Contract: install_edit_panels gives every type its panel (calling it again changes nothing);
// before that, and in programs that do not link this library, edit answers false. The panels edit
// the component in place; the envelope effectors keep their key editor (vfx_EditEnvelope.h) from
// the first edit on. The icon glyphs of the toggles and remove buttons come from the debug UI's
// font (widgets::add_icon_glyphs). Main thread only, inside the debug UI's frame.
#pragma once

namespace tarnel::vfx {

void install_edit_panels();

} // namespace tarnel::vfx
