#include "preview/Recorder.h"

#include <charconv>
#include <stdexcept>

namespace hostsim::preview {

std::string numberText(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string inputLine(const ControllerInput& input) {
    return "sim.input " + numberText(input.horizontal) + " " + numberText(input.vertical) + " " +
           numberText(input.fold);
}

std::string mouseLine(float x, float y, bool leftDown) {
    // Dear ImGui's mark of no mouse: a position below -256000 (it uses -FLT_MAX).
    const bool inside = x >= -256000 && y >= -256000;
    return "sim.mouse " + numberText(inside ? x : -1) + " " + numberText(inside ? y : -1) +
           (leftDown ? " down" : " up");
}

std::string consoleScriptLine(std::string_view consoleLine) {
    const std::size_t first = consoleLine.find_first_not_of(" \t");
    const std::string_view start =
        first == std::string_view::npos ? std::string_view() : consoleLine.substr(first);
    if (start.starts_with("sim.") || start.starts_with("#")) {
        return ";" + std::string(consoleLine);
    }
    return std::string(consoleLine);
}

Recorder::Recorder(const std::filesystem::path& file)
    : path(file), out(file, std::ios::binary | std::ios::trunc) {
    if (!out) {
        throw std::runtime_error("cannot write the record " + path.string());
    }
    line("# a session recorded by varnix-preview; varnix-sim replays it");
}

void Recorder::line(std::string_view scriptLine) {
    out << scriptLine << '\n';
    out.flush();
    if (!out) {
        throw std::runtime_error("cannot write the record " + path.string());
    }
}

void Recorder::input(const ControllerInput& input) {
    std::string text = inputLine(input);
    if (text != lastInput) {
        line(text);
        lastInput = std::move(text);
    }
}

void Recorder::mouse(float x, float y, bool leftDown) {
    std::string text = mouseLine(x, y, leftDown);
    if (text != lastMouse) {
        line(text);
        lastMouse = std::move(text);
    }
}

void Recorder::afterFrame(std::string scriptLine) {
    pending.push_back(std::move(scriptLine));
}

void Recorder::frame() {
    line("sim.frame");
    for (const std::string& after : pending) {
        line(after);
    }
    pending.clear();
}

} // namespace hostsim::preview
