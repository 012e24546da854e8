// --record FILE: the session as a varnix-sim script, so that `varnix-sim FILE` replays it frame
// for frame. Lines are the command table's own (formatLine), and each is written through at once,
// so a session that ends abruptly keeps what it recorded.
#pragma once

#include "Records.h"
#include "app/Script.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim::preview {

// The mouse as a script sets it; a mouse outside the window as -1 -1.
sim::Mouse mouseAction(float x, float y, bool leftDown);

class Recorder {
public:
    // Throws std::runtime_error naming the file when it cannot be written.
    explicit Recorder(const std::filesystem::path& path);

    // A command for the coming frame: written now. An input or mouse command counts as the
    // frames' input or mouse from then on.
    void record(const Action& action);
    // The frame's input and mouse; written only when they changed.
    void input(const ControllerInput& input);
    void mouse(float x, float y, bool leftDown);
    // A command from inside a frame, such as a console line or a Game window control: it takes
    // effect after the frame, so it is written after the frame's `sim.frame`.
    void afterFrame(Action action);
    // `sim.frame`, then the commands that came during it.
    void frame();
    // A key of the player's: a press when `wanted`, and the release of every press written; now,
    // or after the frame when the frame still sees it held.
    void key(Key key, bool down, bool wanted, bool releasedNow);

private:
    void line(std::string_view scriptLine);

    std::filesystem::path path;
    std::ofstream out;
    std::optional<std::string> lastInput; // the last input line written
    std::optional<sim::Mouse> lastMouse;
    std::vector<Action> pending;
    std::set<Key> held; // the keys pressed in the record and not yet released
};

} // namespace hostsim::preview
