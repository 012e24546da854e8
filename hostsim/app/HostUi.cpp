#include "app/HostUi.h"

#include <imgui.h>

#include <cstdint>
#include <stdexcept>

namespace hostsim {

HostUi::HostUi(PluginHost& pluginHost) : host(pluginHost), imguiContext(nullptr) {
    ImGuiContext* const previous = ImGui::GetCurrentContext();
    imguiContext = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui::SetCurrentContext(previous != nullptr ? previous : imguiContext);
}

HostUi::~HostUi() {
    ImGui::SetCurrentContext(imguiContext);
    renderer.reset();
    ImGui::DestroyContext(imguiContext);
}

void HostUi::setDisplaySize(int width, int height) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("the display size must be positive");
    }
    displayWidth = width;
    displayHeight = height;
}

void HostUi::setMouse(float x, float y, bool leftDown) {
    mouseX = x;
    mouseY = y;
    mouseDown = leftDown;
}

void HostUi::frame() {
    ImGui::SetCurrentContext(imguiContext);
    host.beginFrame();
    if (!renderer) {
        renderer = std::make_unique<HeadlessRenderer>(displayWidth, displayHeight);
    } else if (renderer->width() != displayWidth || renderer->height() != displayHeight) {
        renderer->resize(displayWidth, displayHeight);
    }
    renderer->newFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    io.MousePos = ImVec2(mouseX, mouseY);
    io.MouseDown[0] = mouseDown;
    ImGui::NewFrame();

    BakkesMod::Plugin::PluginWindow* const window = host.window();
    BakkesMod::Plugin::PluginSettingsWindow* const settings = host.settingsWindow();
    // Handed over on every frame, so a plugin loaded since the last one draws on it too.
    const auto address = reinterpret_cast<std::uintptr_t>(imguiContext);
    if (window != nullptr) {
        window->setUiContext(address);
    } else if (settings != nullptr) {
        settings->setUiContext(address);
    }
    if (window != nullptr && host.windowOpen()) {
        window->renderWindow();
    }
    if (settingsShown && settings != nullptr) {
        ImGui::SetNextWindowPos(ImVec2(settingsWindowX, settingsWindowY), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(settingsWindowWidth, settingsWindowHeight),
                                 ImGuiCond_Always);
        if (ImGui::Begin(settingsWindowTitle, nullptr, ImGuiWindowFlags_NoCollapse)) {
            settings->renderSettingsPanel();
        }
        ImGui::End();
    }
    ImGui::Render();
}

Image HostUi::picture() {
    if (!renderer) {
        throw std::logic_error("there is no frame to render yet");
    }
    ImGui::SetCurrentContext(imguiContext);
    return renderer->render(ImGui::GetDrawData(), backdrop);
}

} // namespace hostsim
