// A varnix-sim script played live: its commands run as varnix-sim runs them, one `sim.frame` per
// displayed frame, with pause and single-step; once it has run out the session goes on
// interactively. While it plays, paused or not, its `sim.mouse` and `sim.input` drive the
// window's UI and the plugin, and from its first `sim.display` on the plugin's display is the
// script's, drawn scaled to fit the window, so it leaves the same file as varnix-sim does.
// `sim.backdrop` only sets what varnix-sim's headless frames use.
#pragma once

#include "app/HostUi.h"
#include "app/PluginHost.h"
#include "app/Script.h"
#include "preview/Input.h"
#include "preview/Recorder.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace hostsim::preview {

class Playback {
public:
    // Draws one UI frame of `ui` with the script's pointer.
    using FrameDrawer = std::function<void(const ScriptPointer& pointer)>;

    // Named frames are written to outDir as varnix-sim writes them. The recorder may be null;
    // otherwise every command played is recorded as it runs. A command that fails is named by
    // `scriptName` and its line.
    Playback(std::vector<Command> commands, std::string scriptName, PluginHost& host, HostUi& ui,
             const std::filesystem::path& plugin, const std::filesystem::path& outDir,
             std::ostream& out, Recorder* recorder, FrameDrawer drawFrame);

    // Whether commands remain: until then the script, not the live input, drives the frames.
    bool playing() const { return next < commands.size(); }
    // Whether the next displayed frame plays a script frame: playing, and not paused or stepping.
    bool running() const { return playing() && (!isPaused || stepRequested); }
    void togglePause() { isPaused = !isPaused; }
    // While paused: the next displayed frame plays one script frame.
    void step() { stepRequested = true; }

    // Runs the commands up to and including the next `sim.frame`, which draws this displayed
    // frame; false if no frame was drawn (paused, or the script ended without one). Throws what
    // a command throws, as varnix-sim's runner does.
    bool playFrame();

    // The display size the script last set, if it has.
    const std::optional<sim::Display>& display() const { return scriptDisplay; }
    // The pointer as the script has left it.
    const ScriptPointer& pointer() const { return scriptPointer; }

    // "line N of M, playing" and the like, for the Game window.
    std::string status() const;

private:
    std::vector<Command> commands;
    std::size_t next = 0;
    bool isPaused = false;
    bool stepRequested = false;
    ScriptPointer scriptPointer;
    std::optional<sim::Display> scriptDisplay;
    Recorder* recorder;
    ScriptRunner runner;
};

} // namespace hostsim::preview
