// The host's own controls around the plugin, drawn by the host side and never by the plugin: the
// Game window (match, car, the game's dodge threshold, loading and unloading the plugin, the
// input and the host folder), the console line (F6) for host console lines and simulator
// commands, a short help (F1), the settings page toggle (F2) and quitting (Esc).
#pragma once

#include "app/HostUi.h"
#include "app/PluginHost.h"
#include "app/Script.h"
#include "preview/Input.h"
#include "preview/Playback.h"
#include "preview/Recorder.h"

#include <SDL.h>

#include <deque>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hostsim::preview {

// The console line that puts the overlay's box centre at the middle of a display of this size.
sim::ConsoleLine centringLine(int width, int height);

// What the overlay makes of one input: the stick folded as the plugin folds it, and the
// deadzone's edge in the measure of the overlay's tint, |x| + |y| against the threshold less the
// fold's shrink.
struct StickReadout {
    float x, y;       // the overlay's X and Y read-outs
    float edge;       // the deadzone's edge
    float beyondEdge; // |x| + |y| - edge: below 0 inside the deadzone, past its edge from 0 on
};
StickReadout stickReadout(const ControllerInput& input, float dodgeThreshold);

// A path in `width` pixels of the current Dear ImGui font: shortened in its middle, where "..."
// stands for what is left out, so that both its start and its file name show.
std::string shortenedPath(const std::string& path, float width);

// Whether the overlay's stick box, centred at (centreX, centreY) at the plugin's scale, lies
// wholly on a display of this size, pixels. A centre or scale that is no number never does.
bool stickBoxInside(float centreX, float centreY, float scale, float width, float height);

// A variable a mistyped console word was likely meant for: the same name in other letter case,
// or one at most two letters added, dropped, changed or swapped away; the nearest, the first
// registered of equals. Nothing for a registered name itself, nor for a word far from them all.
std::optional<std::string> suggestedVariable(std::string_view word,
                                             const std::vector<std::string>& names);

// What the console's `help` (or `?`) lists: its commands, then each variable with its value in
// the configuration file's form.
std::vector<std::string>
consoleHelp(const std::vector<std::pair<std::string, std::string>>& variables);

class HostControls {
public:
    static constexpr const char* gameWindowTitle = "Game";
    static constexpr const char* consoleWindowTitle = "Console";
    static constexpr const char* helpWindowTitle = "Help";
    static constexpr float gameWindowWidth = 340; // pixels
    static constexpr float stickPadSide = 140;    // pixels
    static constexpr float gameWindowMargin = 10; // from the display's top right, pixels
    static constexpr std::size_t consoleLinesKept = 200;
    // Frames the console line is given to take the keyboard back before keys go elsewhere.
    static constexpr int framesToRefocus = 8;

    // The recorder may be null. Load loads `plugin`; what the console's commands print goes to
    // the console's output and to `out`, the frames its sim.frame NAME writes to `outDir`.
    // Routes the world's error reports into the console's output and what its console prints
    // into both.
    HostControls(PluginHost& host, HostUi& ui, InputSource& input, Recorder* recorder,
                 const std::filesystem::path& plugin, const std::filesystem::path& outDir,
                 std::ostream& out);
    ~HostControls();
    HostControls(const HostControls&) = delete;
    HostControls& operator=(const HostControls&) = delete;

    // F1, F2, F3, F6, Esc, Enter on the console line and what is typed while the line is being
    // given the keyboard back; true when the event was one of them, which then is not for Dear
    // ImGui.
    bool handleEvent(const SDL_Event& event);
    // What was typed while the line was being given the keyboard back, once it has it: for the
    // session to offer again, in order, before new events.
    std::vector<SDL_Event> takeEventsForLine();
    // Whether the console line is being given the keyboard back.
    bool lineRefocusing() const { return consoleShown && refocusFrames > 0; }
    // Whether the console line has the keyboard, or is being given it back.
    bool lineHasKeyboard() const {
        return consoleShown && (consoleLineActive || refocusFrames > 0);
    }
    bool quitRequested() const { return quit; }
    // The console's output, oldest first.
    const std::deque<std::string>& output() const { return consoleOutput; }
    // The game's dodge threshold as the Game window holds it [startingDodgeThreshold]; sends the
    // threshold event.
    void setThreshold(float threshold);

    // Draws the host's windows; HostUi calls it at the end of each frame.
    void draw();
    // Runs what the frame's controls asked for, which cannot run inside a frame: Load, Unload and
    // the console's simulator commands, as a script runs them. Each is recorded once it has run;
    // one that fails is reported and not recorded.
    void runAfterFrame();
    // The Game window shows where the script is; it must outlive these controls' frames.
    void showScript(const Playback& playback) { script = &playback; }
    // The Game window says why settings changed in this session will not be kept, naming the
    // file or folder at fault; nothing while they are.
    void showSettingsNotKept(std::optional<std::string> why) { settingsNotKept = std::move(why); }

private:
    // The flags of the host's windows, as ImGuiWindowFlags.
    int windowFlags() const;
    void drawGameWindow();
    // The match, the car and the game's dodge threshold.
    void drawGameState();
    void drawStickPad();
    // The attached controllers, to choose the one that drives the stick.
    void drawStickValues(const ControllerInput& current);
    void drawControllers();
    // Says so when the overlay's stick box is not wholly on the display and offers to centre it.
    void drawOverlayPlace();
    void drawPluginLine();
    void drawHostFolder();
    // In place of the settings page while no plugin is loaded to draw it.
    void drawNoSettingsPage();
    void drawConsole();
    void drawConsoleLine();
    void noteLineFocus(bool wasActive);
    void showConsole(bool shown);
    void showSettingsPage(bool shown);
    bool escape();
    // The line entered before (earlier) or after the one shown, or an empty line past the last.
    std::optional<std::string> recall(bool earlier);
    void drawHelp();
    void runConsoleLine(const std::string& line);
    void showHelp();
    // A "did you mean" line for each command of a console line that names a variable mistyped.
    void suggestVariables(const std::string& line);
    void control(Action action);
    // A line in the console's output, the oldest dropped beyond consoleLinesKept.
    void showLine(std::string line);

    PluginHost& host;
    HostUi& ui;
    InputSource& input;
    Recorder* recorder;
    std::ostream& out;
    std::ostringstream commandOutput;
    ScriptRunner runner;
    std::vector<Command> afterFrame;
    float threshold = startingDodgeThreshold;
    bool consoleShown = false;
    bool consoleNeedsFocus = false;
    bool consoleLineActive = false; // the line had the keyboard in the last frame
    bool lineEntered = false;       // Enter was pressed on it since
    bool helpShown = false;
    bool gameWindowShown = true;
    bool quit = false;
    int refocusFrames = 0;                 // frames left for the line to take the keyboard back
    std::vector<SDL_Event> typedThisFrame; // given to the line for the coming frame
    std::vector<SDL_Event> heldForLine;
    std::vector<std::string> history; // the lines entered, oldest first
    std::size_t historyAt = 0;        // the one Up and Down have recalled; history.size(): none
    std::string consoleInput;
    std::deque<std::string> consoleOutput;
    std::size_t linesDroppedSinceDrawn = 0; // the oldest, beyond consoleLinesKept
    float outputScrollY = 0;                // the output's scroll in the last frame, pixels
    bool outputAtBottom = true;             // and whether it was at the bottom, following
    std::optional<std::string> settingsNotKept;
    const Playback* script = nullptr;
};

} // namespace hostsim::preview
