// The window presenter: HostUi's frames in an SDL2 window with an OpenGL 3.3 core context, through
// Dear ImGui's own SDL2 platform backend and OpenGL 3 renderer backend.
#pragma once

#include "app/HostUi.h"
#include "preview/Input.h"
#include "render/Image.h"

#include <SDL.h>
#include <imgui.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct ImGuiContext;

namespace hostsim::preview {

// No display, no OpenGL context, or SDL refusing otherwise; the message names what failed.
class WindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// SDL's video, events and game controllers, from SDL_Init to SDL_Quit.
class SdlLibrary {
public:
    // Throws WindowError naming the display when there is none to open.
    SdlLibrary();
    ~SdlLibrary();
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
};

class WindowPresenter final : public Presenter {
public:
    // A resizable window of width x height on the UI's context, which must have no backends yet.
    // Throws WindowError when the window or the OpenGL 3.3 core context cannot be made.
    WindowPresenter(ImGuiContext* imgui, const std::string& title, int width, int height);
    ~WindowPresenter() override;
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // Hands the event to Dear ImGui's SDL2 backend. A key released in the same frame as it was
    // pressed is released only after that frame: Dear ImGui 1.86 reads the keys' state once a
    // frame, and would never see a quick tap, as X test tools and fast typists make, go down.
    // False for such a release, which goes on after the frame.
    bool handleEvent(const SDL_Event& event);
    Uint32 windowId() const { return SDL_GetWindowID(window); }
    // The size the plugin draws on: the window's drawable size, pixels.
    SDL_Point drawableSize() const;
    // Whether swaps wait for the display's refresh; else frames are paced by the caller.
    bool vsync() const { return swapsWaitForRefresh; }
    // The display's refresh rate in hertz, 0 when unknown.
    int refreshRate() const;
    // Opaque colour behind the UI [40 40 40], as varnix-sim's backdrop.
    void setBackdrop(Rgb colour) { backdrop = colour; }

    // While set, frames take the pointer and varnix-sim's time step of 1/60 s from the script
    // instead of from the real pointer and clock, so that a script drives the UI as it does
    // headless. Nothing: the real ones again.
    void useScriptPointer(std::optional<ScriptPointer> pointer) { scriptPointer = pointer; }
    // While set, the plugin's display is this size, pixels, drawn scaled to fit the window at its
    // bottom left, as a script's display is whatever the window's; the host's windows are laid
    // out on the window's pixels meanwhile and drawn over it unscaled, so that they stay legible
    // whatever the scale. Nothing: the drawable's own size again, for both.
    void useScriptDisplay(std::optional<SDL_Point> size) { scriptDisplay = size; }

    void newFrame() override;
    void beginHostWindows() override;
    void endHostWindows() override;
    void present(ImDrawData* drawData) override;
    // Draws the last frame again into the back buffer and reads it back, so that the picture is
    // exactly the frame shown.
    Image picture() override;

private:
    // Draw lists of one frame that are drawn with one projection.
    struct Layer {
        std::vector<ImDrawList*> lists;
        ImDrawData data;
        // `data` over `lists`, on a display of `size` pixels drawn at `scale`.
        void set(const ImVec2& size, const ImVec2& scale);
    };
    // The plugin's display as the frame lays it out, kept while the host's windows use the
    // window's instead.
    struct PluginLayout {
        ImVec2 displaySize;
        ImVec2 viewportSize;
        ImVec2 viewportWorkSize;
        int windowsBegun = 0; // Dear ImGui's count of windows begun before the host's
    };

    // Sorts the frame's draw lists into the plugin's layer and the host's.
    void takeFrame(const ImDrawData& drawData);
    void draw();

    ImGuiContext* imgui;
    SDL_Window* window = nullptr;
    SDL_GLContext glContext = nullptr;
    bool platformBackend = false;
    bool rendererBackend = false;
    bool swapsWaitForRefresh = false;
    bool framePresented = false;
    Layer pluginLayer;
    Layer hostLayer; // empty unless the host's windows were laid out apart
    std::optional<PluginLayout> pluginLayout;
    Rgb backdrop{40, 40, 40};
    std::optional<ScriptPointer> scriptPointer;
    std::optional<SDL_Point> scriptDisplay;
    std::vector<SDL_Scancode> pressedThisFrame;
    std::vector<SDL_Event> laterReleases;
};

} // namespace hostsim::preview
