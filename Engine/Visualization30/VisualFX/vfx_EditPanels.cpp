// The panels of the emitter and effector types and their installation.
#include "Engine/Visualization30/VisualFX/vfx_EditPanels.h"

#include "Engine/Visualization30/VisualFX/vfx_EditEnvelope.h"
#include "Engine/Visualization30/VisualFX/vfx_EditRenderers.h"
#include "Engine/Visualization30/VisualFX/vfx_EditWidgets.h"
#include "Engine/Visualization30/VisualFX/vfx_Effectors.h"
#include "Engine/Visualization30/VisualFX/vfx_Emitters.h"
#include "Engine/Visualization30/VisualFX/vfx_Renderer_Billboard.h"
#include "Engine/Visualization30/VisualFX/vfx_Renderer_Ribbon.h"

#include <algorithm>
#include <cstdio>

namespace tarnel::vfx {

namespace {

using namespace widgets;

// Draws an ImGui panel for each emitter, effector and renderer type and makes it reachable through
// EditPanel<T>::draw. install_edit_panels stores the function pointers; a call through one passes
// with_context, then the edit function for that type, which updates the component and answers
// whether a value changed. Later rows are written with the call on the left of "|| changed",
// because the other order would skip drawing a row once an earlier one had changed. Envelope
// effectors also hold a heap-allocated key editor that carries over between frames.
constexpr ImGuiWindowFlags CurveRegionFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

// ---- Rows several emitters share

bool velocity_rows(float& lo, float& hi)
{
    // Both fields have a floor of 0, so a typed -5 is stored as 0. The step buttons move by 1, or
    // by 10 for the fast step.
    bool changed = number_row("Velocity Min", "##minv", &lo, 1.0f, 10.0f, 0.0f);
    changed = number_row("Velocity Max", "##maxv", &hi, 1.0f, 10.0f, 0.0f) || changed;
    return changed;
}

bool rotation_row(Vector3& hpb)
{
    static const char* const names[3] = {"H", "P", "B"};
    static const char* const ids[3] = {"##h", "##p", "##b"};
    // columns_row takes one pointer per column, so the three fields write straight into the
    // vector. The zero steps passed below leave out the step buttons.
    float* const v[3] = {&hpb.x, &hpb.y, &hpb.z};
    return columns_row("Rotation", 3, names, ids, v, 0.0f, 0.0f);
}

// The caller picks the floor: the ray, omni and cone panels pass 0, while the line panel passes
// -3.0e38 so that negative offsets can be entered.
bool offset_row(float& offset, float floor)
{
    return number_row("Offset", "##off", &offset, 0.1f, 1.0f, floor);
}

bool axis_row(i32& axis)
{
    const float width = row("Axis");
    int a = axis;
    // The chooser sizes its buttons from an argument, so the width from row is handed on
    // explicitly. It works on an int copy, and the component's axis is written only after a
    // change.
    if (!axis_chooser("##axis", &a, width))
        return false;
    axis = a;
    return true;
}

// ---- Emitters

bool edit_ray(RayEmitter& e)
{
    gap();
    bool changed = velocity_rows(e.min_velocity, e.max_velocity);
    gap();
    changed = rotation_row(e.hpb) || changed;
    changed = offset_row(e.offset, 0.0f) || changed;
    // local_rotation is derived from hpb and has to be rebuilt when the angles change. The test
    // covers the whole panel, so a velocity edit recomputes it too, with the same result.
    if (changed)
        e.local_rotation = local_rotation_hpb(e.hpb);
    return changed;
}

bool edit_line(LineEmitter& e)
{
    gap();
    bool changed = number_row("Length", "##len", &e.length, 0.1f, 1.0f, 0.01f);
    gap();
    changed = velocity_rows(e.min_velocity, e.max_velocity) || changed;
    gap();
    changed = offset_row(e.local_offset, -3.0e38f) || changed;
    changed = rotation_row(e.hpb) || changed;
    if (changed)
        e.local_rotation = local_rotation_hpb(e.hpb);
    return changed;
}

bool edit_omni(OmniEmitter& e)
{
    gap();
    bool changed = velocity_rows(e.min_velocity, e.max_velocity);
    changed = offset_row(e.offset, 0.0f) || changed;
    return changed;
}

bool edit_cylinder(CylinderEmitter& e)
{
    gap();
    bool changed = axis_row(e.axis);
    changed = slider_row("Radius", "##rr", &e.radius, 0.01f, 10.0f) || changed;
    changed = slider_row("Length", "##ll", &e.length, 0.01f, 10.0f) || changed;
    changed = slider_row("Thickness", "##ct", &e.thickness, 0.0f, 3.0f) || changed;
    gap();
    changed = velocity_rows(e.min_velocity, e.max_velocity) || changed;
    return changed;
}

bool edit_cone(ConeEmitter& e)
{
    gap();
    // The slider also clamps typed values, so an angle entered here stays within 1..89 and never
    // reaches 0 or 90.
    bool changed = slider_row("Angle", "##ca", &e.angle, 1.0f, 89.0f);
    gap();
    changed = velocity_rows(e.min_velocity, e.max_velocity) || changed;
    changed = offset_row(e.offset, 0.0f) || changed;
    return changed;
}

// ---- Effectors

bool edit_kinematics(KinematicsEffector& e)
{
    static const char* const names[3] = {"x", "y", "z"};
    static const char* const ids[3] = {"##x", "##y", "##z"};
    float* const v[3] = {&e.acceleration.x, &e.acceleration.y, &e.acceleration.z};
    gap();
    return columns_row("Acceleration", 3, names, ids, v, 0.01f, 0.1f);
}

bool edit_orbit(OrbitEffector& e)
{
    gap();
    return axis_row(e.axis);
}

bool edit_attract(AttractEffector& e)
{
    gap();
    bool changed = slider_row("Mid-Point t", "##mpk", &e.midpoint_k, 0.1f, 1.0f);
    changed = slider_row("Mid-Point Offset", "##mpoff", &e.midpoint_offset, 0.1f, 5.0f) || changed;
    changed = slider_row("End-Point Offset", "##epoff", &e.endpoint_offset, 0.1f, 10.0f) || changed;
    changed = slider_row("Target Deviation", "##eptd", &e.target_deviation, 0.0f, 3.0f) || changed;
    return changed;
}

// The key editor of an envelope effector, made on the first edit, in its own region `rows` frame
// heights with spacing tall.
template <class Editor, class Env, class Setup>
bool envelope_region(EnvelopeEffector<Env>& e, const char* region, float rows, Setup setup)
{
    // The limits are set before the editor is attached to the envelope. Since this runs only while
    // the component has no editor, a different setup passed on a later call has no effect.
    if (!e.editor) {
        Editor* editor = new Editor;
        setup(*editor);
        editor->attach(&e.envelope);
        e.editor = editor;
    }
    gap();
    ImGui::BeginChild(region, ImVec2(0.0f, rows * ImGui::GetFrameHeightWithSpacing()), false, CurveRegionFlags);
    // The cast is valid only while a given effector type always comes here with the same Editor
    // type: scalar envelopes with ScalarEnvelopeEditor, the colour envelope with
    // ColorEnvelopeEditor.
    const bool changed = static_cast<Editor*>(e.editor)->draw();
    // ImGui needs EndChild whatever BeginChild answered, so the result is held back until the
    // region is closed.
    ImGui::EndChild();
    return changed;
}

// A scalar envelope over the normalised age with values from lo to hi.
bool scalar_curve(EnvelopeEffector<Envelope>& e, const char* region, float lo, float hi)
{
    // The lambda captures lo and hi by reference, which is fine because envelope_region runs it,
    // if at all, before returning.
    return envelope_region<ScalarEnvelopeEditor>(e, region, 5.0f, [&](ScalarEnvelopeEditor& ed) {
        ed.set_time_limits(0.0f, 1.0f);
        ed.set_value_limits(lo, hi);
    });
}

bool edit_color_envelope(ColorEnvelopeEffector& e)
{
    return envelope_region<ColorEnvelopeEditor>(e, "color-curve", 3.0f,
                                                [](ColorEnvelopeEditor& ed) { ed.set_time_limits(0.0f, 1.0f); });
}

bool edit_color_random(ColorRandomEffector& e)
{
    gap();
    bool changed = false;
    // A clicked remove button only records its index. The palette is shifted after the loop, so
    // the rows of this frame are all drawn from an unshifted array.
    i32 removed = -1;
    const float fh = ImGui::GetFrameHeight();
    // Remove buttons appear from two colours up, so removing one here leaves at least one.
    const bool removable = e.palette_count >= 2;
    for (u32 i = 0; i < e.palette_count; ++i) {
        char label[32], id[32];
        std::snprintf(label, sizeof label, "Color %u", i + 1);
        std::snprintf(id, sizeof id, "##clr%u", i + 1);
        const float width = row(label);
        // Replaces the full width that row has set, leaving space on the line for a square button
        // and the spacing before it.
        if (removable)
            ImGui::SetNextItemWidth(std::max(width - fh - ImGui::GetStyle().ItemSpacing.x, 1.0f));
        changed = ImGui::ColorEdit3(id, e.palette[i], ImGuiColorEditFlags_NoAlpha) || changed;
        if (!removable)
            continue;
        ImGui::SameLine();
        char button[32];
        std::snprintf(button, sizeof button, "%s##cd%i", IconRemove, int(i));
        if (ImGui::Button(button, ImVec2(fh, fh)))
            removed = i32(i);
    }
    if (removed >= 0) {
        // Closes the hole by moving each later colour down one place, all four components
        // included. With 3 colours and index 0 removed, 1 goes to 0 and 2 goes to 1, then the
        // count drops to 2.
        for (u32 i = u32(removed); i + 1 < e.palette_count; ++i)
            for (int c = 0; c < 4; ++c)
                e.palette[i][c] = e.palette[i + 1][c];
        --e.palette_count;
        changed = true;
    }
    // The count is tested before the slot is written, so the index stays below MaxColors. A new
    // colour starts with every component at 1.
    if (e.palette_count < ColorRandomEffector::MaxColors && ImGui::Button("Add Color")) {
        for (float& c : e.palette[e.palette_count])
            c = 1.0f;
        ++e.palette_count;
        changed = true;
    }
    return changed;
}

bool edit_alpha_envelope(AlphaEnvelopeEffector& e)
{
    return scalar_curve(e, "alpha-curve", 0.0f, 1.0f);
}
bool edit_angle_envelope(AngleEnvelopeEffector& e)
{
    return scalar_curve(e, "angle-curve", -1000.0f, 1000.0f);
}
bool edit_scale_envelope(ScaleEnvelopeEffector& e)
{
    return scalar_curve(e, "scale-curve", 0.0f, 10.0f);
}
bool edit_velocity_envelope(VelocityEnvelopeEffector& e)
{
    return scalar_curve(e, "linv-curve", -10000000.0f, 10000000.0f);
}

// A panel drawn only where there is a debug UI to draw into.
template <class T, bool (*Draw)(T&)>
bool with_context(T& component)
{
    // The context test comes first and short-circuits, so without a context no ImGui drawing call
    // is made and the answer is false.
    return ImGui::GetCurrentContext() != nullptr && Draw(component);
}

template <class T, bool (*Draw)(T&)>
void put()
{
    // Each pair of type and function gets its own with_context instance, whose plain address fits
    // the pointer without any captured state.
    EditPanel<T>::draw = &with_context<T, Draw>;
}

} // namespace

// Each type must be paired with the function that takes it, which the template parameter checks at
// compile time. A new component type needs its line here to get a panel.
void install_edit_panels()
{
    put<RayEmitter, edit_ray>();
    put<LineEmitter, edit_line>();
    put<OmniEmitter, edit_omni>();
    put<CylinderEmitter, edit_cylinder>();
    put<ConeEmitter, edit_cone>();
    put<KinematicsEffector, edit_kinematics>();
    put<OrbitEffector, edit_orbit>();
    put<AttractEffector, edit_attract>();
    put<AlphaEnvelopeEffector, edit_alpha_envelope>();
    put<AngleEnvelopeEffector, edit_angle_envelope>();
    put<ScaleEnvelopeEffector, edit_scale_envelope>();
    put<VelocityEnvelopeEffector, edit_velocity_envelope>();
    put<ColorEnvelopeEffector, edit_color_envelope>();
    put<ColorRandomEffector, edit_color_random>();
    put<BillboardRenderer, edit_billboard>();
    put<RibbonRenderer, edit_ribbon>();
}

} // namespace tarnel::vfx
