// varnix-preview: the simulated host of varnix-sim, live in a window. The real plugin module is
// loaded the same way and driven by a game controller, the keyboard or the mouse, while the host's
// own windows set the game's state and run console lines.
#include "app/HostNames.h"
#include "app/HostPaths.h"
#include "app/HostUi.h"
#include "app/PluginHost.h"
#include "app/ProgramMain.h"
#include "app/Script.h"
#include "app/ScriptInput.h"
#include "app/SettingsFile.h"
#include "preview/FrameSchedule.h"
#include "preview/HostControls.h"
#include "preview/Input.h"
#include "preview/Options.h"
#include "preview/Playback.h"
#include "preview/Recorder.h"
#include "preview/VirtualPad.h"
#include "preview/Window.h"
#include "render/Png.h"
#include "sdk/TextLines.h"
#include "sdk/VariableText.h"

#include <imgui.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace hostsim::preview;

constexpr const char* windowTitle = "varnix-preview";

// A file named on the command line that cannot be used; exits with 2 as a usage error does.
using hostsim::InputFileError;
using hostsim::readInputFile;

// --record's FILE, refused before anything starts when it may not take the session.
void checkRecord(const Options& options) {
    RecordTarget target{*options.record, options.force, std::nullopt, {}};
    if (options.script) {
        target.script = *options.script == "-" ? descriptorIdentity(STDIN_FILENO)
                                               : fileIdentity(*options.script);
        target.scriptName = options.script->string();
    }
    checkRecordTarget(target);
}

// The plugin's settings as they are now, as the console lines that set them so.
std::vector<hostsim::sim::ConsoleLine> settingLines(const hostsim::World& world) {
    std::vector<hostsim::sim::ConsoleLine> lines;
    for (const std::string& name : world.variableNames()) {
        if (const std::optional<std::string> text = world.variableText(name)) {
            lines.push_back({hostsim::configLine(name, *text)});
        }
    }
    return lines;
}

// The host folder, made where missing, and why settings will not be kept there, if they won't.
struct HostFolder {
    std::filesystem::path path;
    std::optional<std::string> settingsNotKept;
};

HostFolder prepareHostFolder(const Options& options) {
    const std::filesystem::path folder =
        options.hostDir ? *options.hostDir
                        : defaultHostFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    try {
        hostsim::makeHostFolder(folder);
    } catch (const std::runtime_error& error) {
        if (options.hostDir) {
            throw;
        }
        throw std::runtime_error(std::string(error.what()) + "; name another with --host-dir DIR");
    }
    hostsim::requireTextConfiguration(folder);
    const std::optional<std::string> why = hostsim::settingsNotKept(folder);
    if (why) {
        std::cerr << "varnix-preview: settings are not kept: " << *why << '\n';
    }
    return {folder, why};
}

// The default window on the first display's usable area (the desktop less its panels).
WindowSize usableWindowSize() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        std::cerr << "varnix-preview: the desktop's size is unknown (" << SDL_GetError()
                  << "); the window is 1280x720\n";
        return {1280, 720};
    }
    return defaultWindowSize(usable.w, usable.h);
}

std::optional<SDL_Point> displayOf(const std::optional<hostsim::sim::Display>& display) {
    return display ? std::optional(SDL_Point{display->width, display->height}) : std::nullopt;
}

// The session: one displayed frame after another until Esc, the window's close button or
// --frames. A script, if given, drives the frames until it has run out. Its members are made in
// the order they depend on one another and go in the reverse.
class Session {
public:
    Session(const Options& commandLine, const HostFolder& folder, std::vector<PadStep> padSteps,
            std::vector<hostsim::Command> script);

    // Throws for a screenshot of a frame the session ended before.
    void run();

private:
    void start();
    void loadForPlayer();
    // Takes events until the frame is due; false when the session is to end.
    bool eventsForFrame(long frame);
    // Takes every queued event; false when the session is to end.
    bool pollEvents(long frame);
    void offerEvent(const SDL_Event& event);
    void recordTyping(const SDL_Event& event, bool passedNow);
    bool playbackKeyTaken(const SDL_Event& event);
    bool closes(const SDL_Event& event) const;
    // Whether a text field has the keyboard: Dear ImGui's own say, which lags a frame, or the
    // console line's.
    bool keyboardTaken() const;
    void drawFrame();
    // One frame of the playing script's, with its pointer and on its display.
    void drawScriptFrame(const ScriptPointer& pointer);
    void drawLiveFrame();
    void noteDisplaySize();
    // The display a playing script has set, if it has.
    std::optional<SDL_Point> scriptDisplay() const;
    void takeScreenshots(long frame);
    void finish();

    const Options& options;
    const std::filesystem::path& hostFolder;
    std::unique_ptr<Recorder> recorder;
    const SdlLibrary sdl;
    hostsim::PluginHost host;
    hostsim::HostUi ui;
    const WindowSize firstSize;
    WindowPresenter window;
    // Before the input, which opens the controller the pad attaches.
    std::unique_ptr<VirtualPad> pad;
    InputSource input;
    const std::filesystem::path plugin;
    HostControls controls;
    std::optional<Playback> playback;
    SDL_Point display{};
    // With vsync the swaps set the pace; the pacer then only keeps a display that claims vsync
    // without waiting from spinning.
    FrameSchedule schedule;
    // Options that count frames get every frame, so that frame N comes at its time. A pad file
    // gets them only while it plays.
    const bool framesCounted;
    long framesDrawn = 0;
};

Session::Session(const Options& commandLine, const HostFolder& folder,
                 std::vector<PadStep> padSteps, std::vector<hostsim::Command> script)
    : options(commandLine), hostFolder(folder.path),
      recorder(options.record ? std::make_unique<Recorder>(
                                    *options.record, [this] { return settingLines(host.world()); })
                              : nullptr),
      host(hostFolder), ui(host), firstSize(options.size ? *options.size : usableWindowSize()),
      window(ui.context(), windowTitle, firstSize.width, firstSize.height),
      pad(options.virtualPad ? std::make_unique<VirtualPad>(std::move(padSteps)) : nullptr),
      plugin(options.plugin.value_or(hostsim::moduleBesideProgram(VARNIX_MODULE_FILE))),
      controls(host, ui, input, recorder.get(), plugin, options.outDir, std::cout),
      schedule(window.vsync() ? 2 * window.refreshRate() : options.fps),
      framesCounted(options.frames || !options.screenshots.empty()) {
    ui.usePresenter(&window);
    ui.setHostWindows([this] { controls.draw(); });
    controls.showSettingsNotKept(folder.settingsNotKept);
    if (!script.empty()) {
        playback.emplace(std::move(script), options.script->string(), host, ui, plugin,
                         options.outDir, std::cout, recorder.get(),
                         [this](const ScriptPointer& pointer) { drawScriptFrame(pointer); });
        controls.showScript(*playback);
    }
}

void Session::run() {
    start();
    for (long frame = 1;; ++frame) {
        if (!eventsForFrame(frame)) {
            break;
        }
        drawFrame();
        takeScreenshots(frame);
        controls.runAfterFrame();
        schedule.frameDrawn();
        framesDrawn = frame;
        if (options.frames && frame >= *options.frames) {
            break;
        }
        schedule.drawEveryFrame(framesCounted || (playback && playback->running()) ||
                                (pad && pad->playing()));
        schedule.waitForNextFrame();
    }
    finish();
}

void Session::start() {
    display = window.drawableSize();
    if (recorder) {
        recorder->record(hostsim::sim::Display{display.x, display.y});
    }
    // A script loads the plugin itself, as it does in varnix-sim.
    if (!playback) {
        loadForPlayer();
    }
    std::cout << input.description() << '\n' << std::flush;
    host.world().setChangeObserver([this] { schedule.changed(); });
}

// The plugin loaded as a player starts it: with the game's threshold and, on the first start, the
// overlay in view.
void Session::loadForPlayer() {
    const bool firstStart = !std::filesystem::exists(hostsim::pluginConfigFile(hostFolder));
    host.load(plugin);
    controls.setThreshold(hostsim::startingDodgeThreshold);
    // Recorded once loaded, with the settings the plugin loaded.
    if (recorder) {
        recorder->record(hostsim::sim::Load{});
        recorder->record(hostsim::sim::Threshold{hostsim::startingDodgeThreshold});
    }
    if (!firstStart) {
        return;
    }
    // The plugin's own default puts the overlay's centre in the display's corner, where a new
    // player would hardly see it; the host places it once, as a player would.
    const hostsim::sim::ConsoleLine centre = centringLine(display.x, display.y);
    host.runConsoleLine(centre.text);
    if (recorder) {
        recorder->record(centre);
    }
    std::cout << "first start: the overlay is placed at the window's centre (" << centre.text
              << ")\n";
}

bool Session::eventsForFrame(long frame) {
    if (!pollEvents(frame)) {
        return false;
    }
    // Woken by events that change nothing: no frame, back to waiting.
    while (!schedule.frameDue()) {
        schedule.waitForNextFrame();
        if (!pollEvents(frame)) {
            return false;
        }
    }
    return true;
}

bool Session::pollEvents(long frame) {
    // The virtual pad's step for this frame first, so that its events are in this poll.
    if (pad) {
        pad->beforeFrame(frame);
    }
    bool closed = false;
    // The console line being given the keyboard back needs frames to take it, events or not.
    if (controls.lineRefocusing()) {
        schedule.eventTaken();
    }
    for (const SDL_Event& held : controls.takeEventsForLine()) {
        schedule.eventTaken();
        offerEvent(held);
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (!FrameSchedule::changesNothing(event, keyboardTaken())) {
            schedule.eventTaken();
        }
        closed = closed || closes(event);
        offerEvent(event);
    }
    return !closed && !controls.quitRequested();
}

// Each event is offered in this order, and one that is taken goes no further:
//   1. the host controls (F1, F2, F6, Esc, Enter on the console line), which take their keys
//      from Dear ImGui too;
//   2. the window, that is Dear ImGui, which sees every other event and takes none;
//   3. the playback keys (Space pauses, . steps) while a script plays and no text field has the
//      keyboard;
//   4. the input: controllers attached and detached, and the stick keys.
void Session::offerEvent(const SDL_Event& event) {
    if (controls.handleEvent(event)) {
        return;
    }
    recordTyping(event, window.handleEvent(event));
    if (playbackKeyTaken(event)) {
        return;
    }
    const std::string message = input.handleEvent(event, keyboardTaken());
    if (!message.empty()) {
        std::cout << message << '\n' << std::flush;
    }
}

// Keys and text typed into the settings page, as a script types them. A modifier counts from the
// moment the page shows, as Ctrl is held down before the click that gives the page the keyboard.
// While a script plays only the releases of keys recorded before go on.
void Session::recordTyping(const SDL_Event& event, bool passedNow) {
    if (!recorder) {
        return;
    }
    const bool scriptPlays = playback && playback->playing();
    if (event.type == SDL_TEXTINPUT && ui.settingsPageTyping() && !scriptPlays) {
        recorder->record(hostsim::sim::Text{event.text.text});
    } else if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && event.key.repeat == 0) {
        if (const std::optional<hostsim::Key> key = hostKey(event.key.keysym.scancode)) {
            const bool modifier = *key == hostsim::Key::Ctrl || *key == hostsim::Key::Shift ||
                                  *key == hostsim::Key::Alt;
            const bool wanted = modifier ? ui.settingsPageShown() : ui.settingsPageTyping();
            recorder->key(*key, event.type == SDL_KEYDOWN, wanted && !scriptPlays, passedNow);
        }
    }
}

bool Session::playbackKeyTaken(const SDL_Event& event) {
    if (!playback || !playback->playing() || event.type != SDL_KEYDOWN || keyboardTaken()) {
        return false;
    }
    if (event.key.keysym.sym == SDLK_SPACE) {
        playback->togglePause();
        return true;
    }
    if (event.key.keysym.sym == SDLK_PERIOD) {
        playback->step();
        return true;
    }
    return false;
}

bool Session::keyboardTaken() const {
    return ImGui::GetIO().WantTextInput || controls.lineHasKeyboard();
}

bool Session::closes(const SDL_Event& event) const {
    return event.type == SDL_QUIT ||
           (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
            event.window.windowID == window.windowId());
}

void Session::drawFrame() {
    noteDisplaySize();
    if (playback && playback->playing()) {
        // The script's own input events and frames; a paused script shows the same state.
        if (!playback->playFrame()) {
            drawScriptFrame(playback->pointer());
        }
        return;
    }
    drawLiveFrame();
}

void Session::drawScriptFrame(const ScriptPointer& pointer) {
    window.useScriptPointer(pointer);
    window.useScriptDisplay(displayOf(playback->display()));
    ui.frame();
    window.useScriptPointer(std::nullopt);
    window.useScriptDisplay(std::nullopt);
}

void Session::drawLiveFrame() {
    // The frame's input goes to the plugin first, so the overlay shows it in this frame.
    host.world().setInput(input.update());
    host.deliverEvent(hostsim::playerInputEvent);
    if (recorder) {
        recorder->input(input.current());
    }
    ui.frame();
    if (recorder) {
        recorder->frame();
    }
}

std::optional<SDL_Point> Session::scriptDisplay() const {
    return playback && playback->playing() ? displayOf(playback->display()) : std::nullopt;
}

// The display the plugin draws on: a script records its own sim.display lines as it plays them.
void Session::noteDisplaySize() {
    const bool scriptPlays = playback && playback->playing();
    const SDL_Point shown = scriptDisplay().value_or(window.drawableSize());
    if (recorder && !scriptPlays && (shown.x != display.x || shown.y != display.y)) {
        recorder->record(hostsim::sim::Display{shown.x, shown.y});
    }
    display = shown;
}

void Session::takeScreenshots(long frame) {
    for (const Screenshot& shot : options.screenshots) {
        if (shot.frame == frame) {
            hostsim::writePng(shot.path, ui.picture());
            std::cout << "wrote " << shot.path.string() << '\n' << std::flush;
        }
    }
}

void Session::finish() {
    host.world().setChangeObserver(nullptr);
    // Not recorded: a replay's end unloads the plugin as this one does. A script or the Game
    // window may have unloaded it already.
    if (host.isLoaded()) {
        host.unload();
    }
    ui.usePresenter(nullptr);
    if (recorder) {
        recorder->finish();
    }
    for (const Screenshot& shot : options.screenshots) {
        if (shot.frame > framesDrawn) {
            throw std::runtime_error(
                "--screenshot " + std::to_string(shot.frame) + ":" + shot.path.string() +
                " was never taken: the session ended after frame " + std::to_string(framesDrawn));
        }
    }
}

int run(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    Options options;
    std::vector<PadStep> padSteps;
    std::vector<hostsim::Command> script;
    try {
        options = parseOptions(arguments);
        if (options.action == Options::Action::Help) {
            std::cout << help();
            return 0;
        }
        if (options.action == Options::Action::Version) {
            std::cout << "varnix-preview " << VARNIX_VERSION << '\n';
            return 0;
        }
        if (options.record) {
            checkRecord(options);
        }
        if (options.script) {
            const std::string source = hostsim::readScript(*options.script);
            try {
                script = hostsim::parseScript(source);
            } catch (const hostsim::ScriptError& error) {
                std::cerr << "varnix-preview: " << options.script->string() << ':' << error.line()
                          << ": " << error.what() << '\n';
                return 2;
            }
        }
        if (options.virtualPad) {
            const std::string source = readInputFile(*options.virtualPad, "virtual pad file");
            try {
                padSteps = parsePadSteps(source);
            } catch (const PadFileError& error) {
                std::cerr << "varnix-preview: " << options.virtualPad->string() << ':'
                          << error.line() << ": " << error.what() << '\n';
                return 2;
            }
        }
    } catch (const UsageError& error) {
        std::cerr << "varnix-preview: " << error.what() << '\n' << usage();
        return 2;
    } catch (const InputFileError& error) {
        std::cerr << "varnix-preview: " << error.what() << '\n';
        return 2;
    } catch (const RecordRefused& error) {
        std::cerr << "varnix-preview: " << error.what() << '\n';
        return 2;
    }
    const HostFolder hostFolder = prepareHostFolder(options);
    std::cout << "host-dir " << hostFolder.path.string() << '\n' << std::flush;
    Session(options, hostFolder, std::move(padSteps), std::move(script)).run();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return hostsim::runProgram("varnix-preview", [&] { return run(argc, argv); });
}
