// --record FILE: the session as a varnix-sim script, so that `varnix-sim FILE` replays it frame
// for frame. Each line is written through at once, so a session that ends abruptly keeps what it
// recorded.
#pragma once

#include "Records.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim::preview {

// The shortest text that reads back as the same float, independent of the locale.
std::string numberText(float value);
// `sim.input H V R`.
std::string inputLine(const ControllerInput& input);
// `sim.mouse X Y down|up`; a mouse outside the window as -1 -1.
std::string mouseLine(float x, float y, bool leftDown);
// A host console line as a script line that runs the same commands: a line the script would
// read as a simulator command or a comment gets an empty command in front.
std::string consoleScriptLine(std::string_view consoleLine);

class Recorder {
public:
    // Throws std::runtime_error naming the file when it cannot be written.
    explicit Recorder(const std::filesystem::path& path);

    // A line for the coming frame: written now.
    void line(std::string_view scriptLine);
    // The frame's input and mouse; written only when they changed.
    void input(const ControllerInput& input);
    void mouse(float x, float y, bool leftDown);
    // A line from inside a frame, such as a console line or a Game window control: it takes
    // effect after the frame, so it is written after the frame's `sim.frame`.
    void afterFrame(std::string scriptLine);
    // `sim.frame`, then the lines that came during it.
    void frame();

private:
    std::filesystem::path path;
    std::ofstream out;
    std::optional<std::string> lastInput;
    std::optional<std::string> lastMouse;
    std::vector<std::string> pending;
};

} // namespace hostsim::preview
