#include "preview/Window.h"

#include "render/CurrentImGuiContext.h"
#include "render/ReadBack.h"

#include <GL/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <span>
#include <utility>

namespace hostsim::preview {
namespace {

bool isModifier(SDL_Keycode key) {
    switch (key) {
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
        return true;
    default:
        return false;
    }
}

// An event into the current Dear ImGui context through its SDL2 backend. The backend reads the
// modifiers from SDL's state after every event queued so far, which a chord typed within one
// frame has already let go; each key event carries its own.
void processEvent(const SDL_Event& event) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        ImGuiIO& io = ImGui::GetIO();
        const Uint16 mod = event.key.keysym.mod;
        io.KeyCtrl = (mod & KMOD_CTRL) != 0;
        io.KeyShift = (mod & KMOD_SHIFT) != 0;
        io.KeyAlt = (mod & KMOD_ALT) != 0;
        io.KeySuper = (mod & KMOD_GUI) != 0;
    }
}

std::string sdlError() {
    const char* error = SDL_GetError();
    return error != nullptr && *error != '\0' ? error : "no reason given";
}

} // namespace

SdlLibrary::SdlLibrary() {
    // A window on a real display only: SDL would otherwise fall back to its offscreen driver and
    // run with nobody to see it. SDL_VIDEODRIVER in the environment still overrides this.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        std::string where = "no DISPLAY or WAYLAND_DISPLAY is set";
        if (display != nullptr && *display != '\0') {
            where = std::string("DISPLAY=") + display;
        } else if (wayland != nullptr && *wayland != '\0') {
            where = std::string("WAYLAND_DISPLAY=") + wayland;
        }
        std::string reason = sdlError();
        SDL_Quit();
        throw WindowError("cannot open a display (" + where + "): " + reason);
    }
}

SdlLibrary::~SdlLibrary() {
    SDL_Quit();
}

WindowPresenter::WindowPresenter(ImGuiContext* context, const std::string& title, int width,
                                 int height)
    : imgui(context) {
    const CurrentImGuiContext current(imgui);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        throw WindowError("cannot make an OpenGL window of " + std::to_string(width) + "x" +
                          std::to_string(height) + ": " + sdlError());
    }
    glContext = SDL_GL_CreateContext(window);
    if (glContext == nullptr) {
        const std::string reason = sdlError();
        SDL_DestroyWindow(window);
        throw WindowError("cannot make an OpenGL 3.3 core context: " + reason);
    }
    SDL_GL_MakeCurrent(window, glContext);
    // Frames come only on a change, so a blinking cursor would stop at either phase.
    ImGui::GetIO().ConfigInputTextCursorBlink = false;
    swapsWaitForRefresh = SDL_GL_SetSwapInterval(1) == 0 && refreshRate() > 0;
    platformBackend = ImGui_ImplSDL2_InitForOpenGL(window, glContext);
    rendererBackend = platformBackend && ImGui_ImplOpenGL3_Init(imguiGlslVersion);
    if (!rendererBackend) {
        if (platformBackend) {
            ImGui_ImplSDL2_Shutdown();
        }
        SDL_GL_DeleteContext(glContext);
        SDL_DestroyWindow(window);
        throw WindowError(platformBackend
                              ? "Dear ImGui's OpenGL 3 backend cannot load OpenGL from libGL.so.1"
                              : "Dear ImGui's SDL2 backend refused the window");
    }
}

WindowPresenter::~WindowPresenter() {
    const CurrentImGuiContext current(imgui);
    SDL_GL_MakeCurrent(window, glContext);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    SDL_GL_DeleteContext(glContext);
    SDL_DestroyWindow(window);
}

bool WindowPresenter::handleEvent(const SDL_Event& event) {
    const CurrentImGuiContext current(imgui);
    // A release of a key pressed in this frame, or of a modifier after one, waits for the next
    // frame, so that Dear ImGui sees the press and the chord it belongs to.
    if (event.type == SDL_KEYDOWN) {
        pressedThisFrame.push_back(event.key.keysym.scancode);
    } else if (event.type == SDL_KEYUP &&
               ((isModifier(event.key.keysym.sym) && !pressedThisFrame.empty()) ||
                std::find(pressedThisFrame.begin(), pressedThisFrame.end(),
                          event.key.keysym.scancode) != pressedThisFrame.end())) {
        laterReleases.push_back(event);
        return false;
    }
    processEvent(event);
    return true;
}

SDL_Point WindowPresenter::drawableSize() const {
    SDL_Point size{0, 0};
    SDL_GL_GetDrawableSize(window, &size.x, &size.y);
    return size;
}

int WindowPresenter::refreshRate() const {
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        return 0;
    }
    return mode.refresh_rate;
}

void WindowPresenter::newFrame() {
    SDL_GL_MakeCurrent(window, glContext);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The backend reads the pointer from SDL's global mouse state, which SDL's X11 driver
    // refreshes only on XInput2 raw motion; pointers moved by XTEST, as under Xvfb, bring none.
    // While the pointer is over the window SDL knows its place from the window's own motion
    // events, which every server sends.
    ImGuiIO& io = ImGui::GetIO();
    if (SDL_GetMouseFocus() == window) {
        int x = 0;
        int y = 0;
        SDL_GetMouseState(&x, &y);
        io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    }
    // The plugin lays out in the drawable's pixels, as the game's display size is in pixels.
    const SDL_Point drawable = drawableSize();
    const ImVec2 scale = io.DisplayFramebufferScale;
    io.DisplaySize = ImVec2(static_cast<float>(drawable.x), static_cast<float>(drawable.y));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    if (scriptDisplay) {
        io.DisplaySize =
            ImVec2(static_cast<float>(scriptDisplay->x), static_cast<float>(scriptDisplay->y));
        // One scale for both axes, so the overlay keeps its shape; the renderer's viewport
        // starts at the window's bottom left.
        const float fit = std::min(static_cast<float>(drawable.x) / io.DisplaySize.x,
                                   static_cast<float>(drawable.y) / io.DisplaySize.y);
        io.DisplayFramebufferScale = ImVec2(fit, fit);
    }
    if (scriptPointer) {
        io.MousePos = ImVec2(scriptPointer->x, scriptPointer->y);
        std::fill(std::begin(io.MouseDown), std::end(io.MouseDown), false);
        io.MouseDown[0] = scriptPointer->leftDown;
        io.MouseWheel = 0;
        io.MouseWheelH = 0;
        io.DeltaTime = 1.0F / 60;
    } else if (ImGui::IsMousePosValid(&io.MousePos)) {
        io.MousePos = ImVec2(io.MousePos.x * scale.x, io.MousePos.y * scale.y);
    }
    framePresented = false;
}

// The window's pixels for the host's windows: Dear ImGui lays a window out on io.DisplaySize and
// keeps it within the main viewport, so both are the window's until endHostWindows.
void WindowPresenter::beginHostWindows() {
    if (!scriptDisplay) {
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    ImGuiViewport* const viewport = ImGui::GetMainViewport();
    pluginLayout = PluginLayout{io.DisplaySize, viewport->Size, viewport->WorkSize,
                                ImGui::GetCurrentContext()->WindowsActiveCount};
    const SDL_Point drawable = drawableSize();
    const ImVec2 windowSize(static_cast<float>(drawable.x), static_cast<float>(drawable.y));
    io.DisplaySize = windowSize;
    viewport->Size = windowSize;
    viewport->WorkSize = windowSize;
}

void WindowPresenter::endHostWindows() {
    if (!pluginLayout) {
        return;
    }
    ImGui::GetIO().DisplaySize = pluginLayout->displaySize;
    ImGuiViewport* const viewport = ImGui::GetMainViewport();
    viewport->Size = pluginLayout->viewportSize;
    viewport->WorkSize = pluginLayout->viewportWorkSize;
}

void WindowPresenter::Layer::set(const ImVec2& size, const ImVec2& scale) {
    data.Clear();
    data.Valid = true;
    data.CmdLists = lists.data();
    data.CmdListsCount = static_cast<int>(lists.size());
    for (const ImDrawList* list : lists) {
        data.TotalVtxCount += list->VtxBuffer.Size;
        data.TotalIdxCount += list->IdxBuffer.Size;
    }
    data.DisplaySize = size;
    data.FramebufferScale = scale;
}

void WindowPresenter::takeFrame(const ImDrawData& drawData) {
    // The windows begun after the plugin's, child windows and popups among them, are the host's.
    std::vector<const ImDrawList*> hostLists;
    if (pluginLayout) {
        for (const ImGuiWindow* each : ImGui::GetCurrentContext()->Windows) {
            if (each->Active && each->BeginOrderWithinContext >= pluginLayout->windowsBegun) {
                hostLists.push_back(each->DrawList);
            }
        }
    }
    pluginLayer.lists.clear();
    hostLayer.lists.clear();
    for (ImDrawList* const list :
         std::span(drawData.CmdLists, static_cast<std::size_t>(drawData.CmdListsCount))) {
        const bool host = std::find(hostLists.begin(), hostLists.end(), list) != hostLists.end();
        (host ? hostLayer : pluginLayer).lists.push_back(list);
    }
    pluginLayer.set(drawData.DisplaySize, drawData.FramebufferScale);
    const SDL_Point drawable = drawableSize();
    hostLayer.set(ImVec2(static_cast<float>(drawable.x), static_cast<float>(drawable.y)),
                  ImVec2(1, 1));
    pluginLayout.reset();
}

void WindowPresenter::draw() {
    SDL_GL_MakeCurrent(window, glContext);
    const SDL_Point drawable = drawableSize();
    glViewport(0, 0, drawable.x, drawable.y);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(backdrop.r / 255.0F, backdrop.g / 255.0F, backdrop.b / 255.0F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    // Each sets its own viewport: the plugin's display scaled at the window's bottom left, then
    // the host's windows on the whole window.
    ImGui_ImplOpenGL3_RenderDrawData(&pluginLayer.data);
    if (!hostLayer.lists.empty()) {
        ImGui_ImplOpenGL3_RenderDrawData(&hostLayer.data);
    }
}

void WindowPresenter::present(ImDrawData* drawData) {
    takeFrame(*drawData);
    draw();
    SDL_GL_SwapWindow(window);
    framePresented = true;
    pressedThisFrame.clear();
    for (const SDL_Event& release : laterReleases) {
        processEvent(release);
    }
    laterReleases.clear();
}

Image WindowPresenter::picture() {
    if (!framePresented) {
        throw std::logic_error("there is no frame to picture yet");
    }
    draw();
    const SDL_Point drawable = drawableSize();
    glReadBuffer(GL_BACK);
    Image frame = readBackPixels(drawable.x, drawable.y);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        throw WindowError("OpenGL failed to read the window's pixels back (error " +
                          std::to_string(error) + ")");
    }
    // The window's alpha is whatever the drawing left, so the picture is made opaque as the
    // headless one is.
    for (std::size_t alpha = 3; alpha < frame.rgba.size(); alpha += 4) {
        frame.rgba[alpha] = 255;
    }
    return frame;
}

} // namespace hostsim::preview
