// The host's user-interface frames on a real Dear ImGui context: the plugin's window while it is
// open, the settings page when shown and the host's own windows. One frame, shown by a presenter:
// the headless one renders it only when a picture is asked for (varnix-sim's), the window one puts
// it on screen (varnix-preview's).
#pragma once

#include "app/Keyboard.h"
#include "app/PluginHost.h"
#include "render/HeadlessRenderer.h"
#include "render/Image.h"

#include <functional>
#include <memory>
#include <string_view>

struct ImGuiContext;
struct ImDrawData;

namespace hostsim {

// The platform and renderer side of HostUi's frames. Each call comes with the UI's Dear ImGui
// context current.
class Presenter {
public:
    virtual ~Presenter() = default;
    // Before ImGui::NewFrame: the frame's display size, time step and input, and the backends'
    // own new frames.
    virtual void newFrame() = 0;
    // Around the host's own windows, which come after the plugin's. The frame's display is the
    // plugin's; a presenter that shows it scaled lays the host's windows out on its own pixels
    // in between, and draws them so, unscaled. Default: they share the plugin's display.
    virtual void beginHostWindows() {}
    virtual void endHostWindows() {}
    // After ImGui::Render, with the frame's draw data.
    virtual void present(ImDrawData* drawData) = 0;
    // The last frame presented, top row first and opaque. Throws std::logic_error before the
    // first frame.
    virtual Image picture() = 0;
};

// Frames without a window: a display size and mouse that scripts set, a fixed time step of 1/60 s,
// and pixels drawn and read back only when someone asks for a picture.
class HeadlessPresenter final : public Presenter {
public:
    // What frames have until a script says otherwise.
    static constexpr int defaultDisplayWidth = 1920;
    static constexpr int defaultDisplayHeight = 1080;
    static constexpr Rgb defaultBackdrop{40, 40, 40};

    // Display size of later frames, in pixels; both must be positive.
    void setDisplaySize(int width, int height);
    void setMouse(float x, float y, bool leftDown);
    bool mouseButtonDown() const { return mouseDown; }
    // Opaque colour behind the UI.
    void setBackdrop(Rgb colour) { backdrop = colour; }

    void newFrame() override;
    void present(ImDrawData* drawData) override;
    Image picture() override;

private:
    std::unique_ptr<HeadlessRenderer> renderer; // made at the first frame
    ImDrawData* lastFrame = nullptr;
    int displayWidth = defaultDisplayWidth;
    int displayHeight = defaultDisplayHeight;
    float mouseX = -1;
    float mouseY = -1;
    bool mouseDown = false;
    Rgb backdrop = defaultBackdrop;
};

// A display's size, pixels.
struct DisplaySize {
    float width = 0;
    float height = 0;
};

class HostUi {
public:
    // The settings page: the host window inside which the plugin draws its panel.
    static constexpr const char* settingsWindowTitle = "Plugins";
    static constexpr float settingsWindowX = 20;
    static constexpr float settingsWindowY = 20;
    static constexpr float settingsWindowWidth = 620;
    static constexpr float settingsWindowHeight = 480;

    // A context with the default dark style and font, and no settings file; frames go to the
    // headless presenter.
    explicit HostUi(PluginHost& host);
    ~HostUi();
    HostUi(const HostUi&) = delete;
    HostUi& operator=(const HostUi&) = delete;

    ImGuiContext* context() const { return imguiContext; }

    // Later frames go to `presenter`, or to the headless one again when it is null. The caller
    // keeps the presenter alive while it is in use.
    void usePresenter(Presenter* presenter);

    // The headless presenter's settings, as scripts set them.
    void setDisplaySize(int width, int height) { headlessPresenter->setDisplaySize(width, height); }
    void setMouse(float x, float y, bool leftDown) { headlessPresenter->setMouse(x, y, leftDown); }
    bool mouseButtonDown() const { return headlessPresenter->mouseButtonDown(); }
    void setBackdrop(Rgb colour) { headlessPresenter->setBackdrop(colour); }

    // The keyboard of later frames, through whichever presenter: a key held or let go, and text
    // typed into the next frame, as the host's own keyboard puts them in. Escape pressed while a
    // popup is open is the host's: the next frame closes every popup once the plugin has drawn,
    // as a click beside them would, the keyboard going back to the window under them; Dear
    // ImGui does not see that press.
    void setKey(Key key, bool down);
    void typeText(std::string_view text);
    // Whether a popup, the plugin's or the host's, was open when the last frame ended.
    bool popupOpen() const;

    void showSettings(bool shown) { settingsShown = shown; }
    bool settingsPageShown() const { return settingsShown; }
    // Whether the last frame left the keyboard with the settings page: the page focused, with
    // one of its fields active (a drag typed into, say).
    bool settingsPageTyping() const { return settingsTyping; }
    // Drawn at the end of every frame, over the plugin's windows: the host's own windows.
    void setHostWindows(std::function<void()> draw) { hostWindows = std::move(draw); }
    // The display the plugin lays out on in the frame begun last: the presenter's.
    DisplaySize pluginDisplay() const { return display; }

    // One frame: runs the Execute queue, starts a frame through the presenter, calls
    // renderWindow of the open plugin window and, when shown, renderSettingsPanel inside the
    // settings page, closes the popups an Escape asked to, draws the host's windows, ends the
    // frame and hands it to the presenter.
    // Leaves the UI's context current, as picture() does: the callers read the frame's windows,
    // style and io through Dear ImGui's own functions afterwards.
    void frame();
    // The last frame, from the presenter in use. Throws std::logic_error before the first frame.
    Image picture();

private:
    PluginHost& host;
    ImGuiContext* imguiContext;
    std::unique_ptr<HeadlessPresenter> headlessPresenter;
    Presenter* presenter;
    std::function<void()> hostWindows;
    bool settingsShown = false;
    bool settingsTyping = false;
    bool closePopups = false; // Escape was pressed while a popup was open
    DisplaySize display;
};

} // namespace hostsim
