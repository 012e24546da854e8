/*
 * Runs UI frames on a Dear ImGui context that HostUi owns: the plugin draws first, the host's
 * windows last, and the draw data goes to the presenter in use. Input set between frames waits for
 * the next one, the mouse and display size in the headless presenter, keys and text in the
 * context's io. The headless presenter only keeps the draw data, and picture() renders it on
 * request, so a frame must have run before.
 */
#include "app/HostUi.h"

#include "render/CurrentImGuiContext.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <stdexcept>

namespace hostsim {

void HeadlessPresenter::setDisplaySize(int width, int height) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("the display size must be positive");
    }
    displayWidth = width;
    displayHeight = height;
}

void HeadlessPresenter::setMouse(float x, float y, bool leftDown) {
    mouseX = x;
    mouseY = y;
    mouseDown = leftDown;
}

void HeadlessPresenter::newFrame() {
    // The renderer takes the size set last, so several size changes between two frames cost at
    // most one resize.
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
    // Starting a new frame invalidates the old draw data, so picture() throws until present()
    // hands over the next.
    lastFrame = nullptr;
}

void HeadlessPresenter::present(ImDrawData* drawData) {
    lastFrame = drawData;
}

Image HeadlessPresenter::picture() {
    if (!renderer || lastFrame == nullptr) {
        throw std::logic_error("there is no frame to render yet");
    }
    return renderer->render(lastFrame, backdrop);
}

HostUi::HostUi(PluginHost& pluginHost)
    : host(pluginHost), imguiContext(nullptr),
      headlessPresenter(std::make_unique<HeadlessPresenter>()), presenter(headlessPresenter.get()) {
    // Dear ImGui makes a new context current only when none is; the set-up leaves that as it is.
    imguiContext = ImGui::CreateContext();
    const CurrentImGuiContext current(imguiContext);
    // A null name stops Dear ImGui from loading or saving window settings, so no run affects the
    // next.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
}

HostUi::~HostUi() {
    // Not a CurrentImGuiContext: the one it would restore may be this very context, gone after.
    ImGui::SetCurrentContext(imguiContext);
    // The presenter, with its renderer, goes while the context still exists and is current.
    headlessPresenter.reset();
    ImGui::DestroyContext(imguiContext);
}

bool HostUi::popupOpen() const {
    return !imguiContext->OpenPopupStack.empty();
}

void HostUi::setKey(Key key, bool down) {
    // Only the press is held back; letting Escape go still reaches Dear ImGui, as does a press
    // with no popup open.
    if (key == Key::Escape && down && popupOpen()) {
        closePopups = true;
        return;
    }
    const CurrentImGuiContext current(imguiContext);
    hostsim::setKey(ImGui::GetIO(), key, down);
}

void HostUi::typeText(std::string_view text) {
    const CurrentImGuiContext current(imguiContext);
    hostsim::typeText(ImGui::GetIO(), text);
}

void HostUi::usePresenter(Presenter* newPresenter) {
    presenter = newPresenter != nullptr ? newPresenter : headlessPresenter.get();
}

void HostUi::frame() {
    ImGui::SetCurrentContext(imguiContext);
    host.beginFrame();
    presenter->newFrame();
    ImGui::NewFrame();
    // Read after the presenter's newFrame, which decides the size for this frame.
    display = {ImGui::GetIO().DisplaySize.x, ImGui::GetIO().DisplaySize.y};

    BakkesMod::Plugin::PluginWindow* const window = host.window();
    BakkesMod::Plugin::PluginSettingsWindow* const settings = host.settingsWindow();
    // Handed over on every frame, so a plugin loaded since the last one draws on it too.
    const auto address = reinterpret_cast<std::uintptr_t>(imguiContext);
    // A plugin that has both interfaces gets the context once, through its window.
    if (window != nullptr) {
        window->setUiContext(address);
    } else if (settings != nullptr) {
        settings->setUiContext(address);
    }
    if (window != nullptr && host.windowOpen()) {
        window->renderWindow();
    }
    // Cleared first, so a hidden or collapsed page never counts as typing.
    settingsTyping = false;
    if (settingsShown && settings != nullptr) {
        ImGui::SetNextWindowPos(ImVec2(settingsWindowX, settingsWindowY), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(settingsWindowWidth, settingsWindowHeight),
                                 ImGuiCond_Always);
        if (ImGui::Begin(settingsWindowTitle, nullptr, ImGuiWindowFlags_NoCollapse)) {
            settings->renderSettingsPanel();
            settingsTyping = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
                             ImGui::IsAnyItemActive();
        }
        // Dear ImGui requires End after every Begin, even one that returned false.
        ImGui::End();
    }
    // Runs before the host's windows are drawn, so a popup they open in this frame stays open.
    if (closePopups) {
        // Dear ImGui closes popups on Escape only with keyboard navigation, which would take the
        // stick keys; this is its own step for a click outside every popup.
        ImGui::ClosePopupsOverWindow(nullptr, true);
        closePopups = false;
    }
    if (hostWindows) {
        presenter->beginHostWindows();
        hostWindows();
        presenter->endHostWindows();
    }
    ImGui::Render();
    presenter->present(ImGui::GetDrawData());
}

Image HostUi::picture() {
    ImGui::SetCurrentContext(imguiContext);
    return presenter->picture();
}

} // namespace hostsim
