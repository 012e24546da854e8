// The host's own controls around the plugin, drawn by the host side and never by the plugin: the
// Game window (match, car, the game's dodge threshold, the input and the host folder), the
// console line (F6), a short help (F1), the settings page toggle (F2) and quitting (Esc).
#pragma once

#include "app/HostUi.h"
#include "app/PluginHost.h"
#include "preview/Input.h"
#include "preview/Playback.h"
#include "preview/Recorder.h"

#include <SDL.h>

#include <deque>
#include <filesystem>
#include <string>

namespace hostsim::preview {

class HostControls {
public:
    static constexpr const char* gameWindowTitle = "Game";
    static constexpr const char* consoleWindowTitle = "Console";
    static constexpr const char* helpWindowTitle = "Help";
    static constexpr float gameWindowWidth = 340; // pixels
    static constexpr float stickPadSide = 140;    // pixels
    static constexpr float gameWindowMargin = 10; // from the display's top right, pixels
    static constexpr std::size_t consoleLinesKept = 200;

    // The recorder may be null. Routes the world's error reports into the console's output.
    HostControls(PluginHost& host, HostUi& ui, InputSource& input, Recorder* recorder);
    ~HostControls();
    HostControls(const HostControls&) = delete;
    HostControls& operator=(const HostControls&) = delete;

    // F1, F2, F6 and Esc; true when the event was one of them.
    bool handleEvent(const SDL_Event& event);
    bool quitRequested() const { return quit; }
    // The game's dodge threshold as the Game window holds it [0.5]; sends the threshold event.
    void setThreshold(float threshold);

    // Draws the host's windows; HostUi calls it at the end of each frame.
    void draw();
    // The Game window shows where the script is; it must outlive these controls' frames.
    void showScript(const Playback& playback) { script = &playback; }

private:
    void drawGameWindow();
    void drawStickPad();
    void drawConsole();
    void drawHelp();
    void runConsoleLine(const std::string& line);
    void control(Action action);

    PluginHost& host;
    HostUi& ui;
    InputSource& input;
    Recorder* recorder;
    int match = 1; // index into the match names: offline
    int car = 2;   // index into the car names: present
    float threshold = 0.5F;
    bool consoleShown = false;
    bool consoleNeedsFocus = false;
    bool helpShown = false;
    bool quit = false;
    std::string consoleInput;
    std::deque<std::string> consoleOutput;
    const Playback* script = nullptr;
};

} // namespace hostsim::preview
