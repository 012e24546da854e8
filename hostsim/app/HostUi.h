// The host's user-interface frames on a real Dear ImGui context: the plugin's window while it is
// open, the settings page when shown, rendered headlessly when a picture is asked for.
#pragma once

#include "app/PluginHost.h"
#include "render/HeadlessRenderer.h"
#include "render/Image.h"

#include <memory>

struct ImGuiContext;

namespace hostsim {

class HostUi {
public:
    // The settings page: the host window inside which the plugin draws its panel.
    static constexpr const char* settingsWindowTitle = "Plugins";
    static constexpr float settingsWindowX = 20;
    static constexpr float settingsWindowY = 20;
    static constexpr float settingsWindowWidth = 620;
    static constexpr float settingsWindowHeight = 480;

    // A context with the default dark style and font, and no settings file.
    explicit HostUi(PluginHost& host);
    ~HostUi();
    HostUi(const HostUi&) = delete;
    HostUi& operator=(const HostUi&) = delete;

    ImGuiContext* context() const { return imguiContext; }

    // Display size of later frames, in pixels; both must be positive.
    void setDisplaySize(int width, int height);
    void showSettings(bool shown) { settingsShown = shown; }
    void setMouse(float x, float y, bool leftDown);
    bool mouseButtonDown() const { return mouseDown; }
    void setBackdrop(Rgb colour) { backdrop = colour; }

    // One frame: runs the Execute queue, starts a frame of the display size, calls renderWindow
    // of the open plugin window and, when shown, renderSettingsPanel inside the settings page,
    // then ends the frame.
    void frame();
    // The last frame rendered over the backdrop; only frames someone looks at are drawn and
    // read back. Throws std::logic_error before the first frame.
    Image picture();

private:
    PluginHost& host;
    ImGuiContext* imguiContext;
    std::unique_ptr<HeadlessRenderer> renderer; // made at the first frame
    int displayWidth = 1920;
    int displayHeight = 1080;
    bool settingsShown = false;
    float mouseX = -1;
    float mouseY = -1;
    bool mouseDown = false;
    Rgb backdrop{40, 40, 40};
};

} // namespace hostsim
