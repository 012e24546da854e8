/*
 * Steps through a script one displayed frame at a time: playFrame hands commands to the runner
 * until a sim.frame has run, keeping the script's pointer and display up to date on the way for
 * the drawing callback and the accessors.
 */
#include "preview/Playback.h"

#include <variant>

namespace hostsim::preview {

Playback::Playback(std::vector<Command> script, std::string scriptName, PluginHost& host,
                   HostUi& ui, const std::filesystem::path& plugin,
                   const std::filesystem::path& outDir, std::ostream& out,
                   Recorder* sessionRecorder, FrameDrawer drawFrame)
    : commands(std::move(script)), recorder(sessionRecorder),
      runner(host, ui,
             {plugin, outDir, out,
              [this, &ui, draw = std::move(drawFrame)](bool named) -> std::optional<Image> {
                  // Read through this at each call, so the Playback must stay at the address where
                  // it was built.
                  draw(scriptPointer);
                  return named ? std::optional<Image>(ui.picture()) : std::nullopt;
              },
              std::move(scriptName)}) {}

bool Playback::playFrame() {
    if (isPaused && !stepRequested) {
        return false;
    }
    stepRequested = false;
    while (next < commands.size()) {
        // Moves on before the command runs, so one that throws is not run again by a later call.
        const Command& command = commands[next++];
        if (const auto* mouse = std::get_if<sim::Mouse>(&command.action)) {
            // A mouse command that leaves the button out keeps it as it was.
            scriptPointer = {mouse->x, mouse->y, mouse->leftDown.value_or(scriptPointer.leftDown)};
        } else if (const auto* display = std::get_if<sim::Display>(&command.action)) {
            scriptDisplay = *display;
        }
        runner.runCommand(command);
        // Comes after the run, so a command that throws is not recorded.
        if (recorder != nullptr) {
            recorder->record(command.action);
        }
        if (std::holds_alternative<sim::Frame>(command.action)) {
            return true;
        }
    }
    return false;
}

std::string Playback::status() const {
    if (!playing()) {
        return "the script has ended";
    }
    return "line " + std::to_string(commands[next].line) + ", " +
           (isPaused ? "paused (Space plays, . steps)" : "playing (Space pauses)");
}

} // namespace hostsim::preview
