// Shared by the editing-panel tests: a headless Dear ImGui context (default font atlas, no
// backend) whose frames a test drives with synthetic mouse and key state, drawing one panel
// window, and the lookup of a widget's screen position by its identifier.
#pragma once
#include "Engine/Visualization30/VisualFX/vfx_EditPanels.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tarnel::test {

// Base is the fixture the panel tests build on (what the components need besides the debug UI).
template <class Base = ::testing::Test>
class ImGuiPanelFixture : public Base {
protected:
    static constexpr float PanelWidth = 480.0f;
    static constexpr float PanelHeight = 420.0f;
    static constexpr int EnterKey = 13;
    static constexpr float Step = 1.0f / 60.0f;

    using Draw = std::function<bool()>;

    void SetUp() override
    {
        Base::SetUp();
        _previous = ImGui::GetCurrentContext();
        _context = ImGui::CreateContext();
        ImGui::SetCurrentContext(_context);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800.0f, 600.0f);
        io.DeltaTime = Step;
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.KeyMap[ImGuiKey_Enter] = EnterKey;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        vfx::install_edit_panels();
    }
    void TearDown() override
    {
        ImGui::DestroyContext(_context);
        ImGui::SetCurrentContext(_previous);
        Base::TearDown();
    }

    // One frame with the current input: the panel window holding what draw draws. Answers draw's
    // result, which is also kept in `reports`.
    bool frame(const Draw& draw)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.KeyCtrl = ctrl;
        io.KeyAlt = alt;
        io.KeyShift = false;
        io.KeysDown[EnterKey] = enter;
        for (char c : typed)
            io.AddInputCharacter(unsigned(c));
        typed.clear();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(PanelWidth, PanelHeight));
        ImGui::Begin("panel", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        const bool changed = draw();
        ImGui::End();
        ImGui::Render();
        reports.push_back(changed);
        return changed;
    }
    void frames(const Draw& draw, int n)
    {
        for (int i = 0; i < n; ++i)
            frame(draw);
    }
    // How many frames so far reported a change.
    int changes() const
    {
        int n = 0;
        for (bool r : reports)
            n += r;
        return n;
    }

    // Mouse moved to p, pressed and released, one frame each; answers whether any reported a change.
    bool click(const Draw& draw, ImVec2 p)
    {
        mouse = p;
        bool changed = frame(draw);
        down = true;
        changed = frame(draw) || changed;
        down = false;
        return frame(draw) || changed;
    }
    bool double_click(const Draw& draw, ImVec2 p)
    {
        frames(draw, 30); // an earlier click is no half of this one
        bool changed = click(draw, p);
        down = true;
        changed = frame(draw) || changed;
        down = false;
        return frame(draw) || changed;
    }
    // Presses at from, holds past the drag delay, moves to to and keeps holding there.
    void drag(const Draw& draw, ImVec2 from, ImVec2 to)
    {
        mouse = from;
        frame(draw);
        down = true;
        frames(draw, 8);
        mouse = to;
        frames(draw, 2);
    }
    void release(const Draw& draw)
    {
        down = false;
        frame(draw);
    }

    // The window whose own name (after its parent's) starts with part ("panel" for null).
    static ImGuiWindow* window(const char* part)
    {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        for (ImGuiWindow* w : g.Windows) {
            if (!part) {
                if (std::strcmp(w->Name, "panel") == 0)
                    return w;
                continue;
            }
            const char* own = std::strrchr(w->Name, '/');
            own = own ? own + 1 : w->Name;
            if (std::strncmp(own, part, std::strlen(part)) == 0 && own[std::strlen(part)] == '_')
                return w;
        }
        return nullptr;
    }
    // The identifier of id in the window named by part (null: the panel), inside scope when given.
    static ImGuiID id_of(const char* part, const char* id, const char* scope = nullptr)
    {
        ImGuiWindow* w = window(part);
        if (!w)
            return 0;
        return scope ? ImHashStr(id, 0, w->GetIDNoKeepAlive(scope)) : w->GetIDNoKeepAlive(id);
    }
    // A point over the widget with identifier id, found by hovering the panel; false when none.
    bool locate(const Draw& draw, ImGuiID id, ImVec2& at)
    {
        for (float y = 2.0f; y < PanelHeight; y += 4.0f)
            for (float x = 2.0f; x < PanelWidth; x += 10.0f) {
                mouse = ImVec2(x, y);
                frame(draw);
                if (id && ImGui::GetCurrentContext()->HoveredId == id) {
                    at = mouse;
                    return true;
                }
            }
        return false;
    }
    // Clicks the text field id (Ctrl-clicks: a drag field turns into a text field so), types text
    // and, when asked, presses Enter.
    void type_into(const Draw& draw, ImGuiID id, const char* text, bool press_enter, bool ctrl_click = false)
    {
        ImVec2 at;
        ASSERT_TRUE(locate(draw, id, at)) << "no widget " << id;
        ctrl = ctrl_click;
        click(draw, at);
        ctrl = false;
        typed = text;
        frame(draw);
        if (press_enter) {
            enter = true;
            frame(draw);
            enter = false;
            frame(draw);
        }
    }

    ImVec2 mouse{-100.0f, -100.0f};
    bool down = false;
    bool ctrl = false;
    bool alt = false;
    bool enter = false;
    std::string typed;
    std::vector<bool> reports;

private:
    ImGuiContext* _context = nullptr;
    ImGuiContext* _previous = nullptr;
};

using ImGuiPanelTest = ImGuiPanelFixture<>;

} // namespace tarnel::test
