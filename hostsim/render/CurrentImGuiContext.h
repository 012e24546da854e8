// Makes a Dear ImGui context current for a scope and then restores the one before it, so that
// the host's code can work on its own context without disturbing whoever called it.
#pragma once

#include <imgui.h>

namespace hostsim {

class CurrentImGuiContext {
public:
    explicit CurrentImGuiContext(ImGuiContext* context) : previous(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~CurrentImGuiContext() { ImGui::SetCurrentContext(previous); }
    CurrentImGuiContext(const CurrentImGuiContext&) = delete;
    CurrentImGuiContext& operator=(const CurrentImGuiContext&) = delete;

private:
    ImGuiContext* previous;
};

} // namespace hostsim
