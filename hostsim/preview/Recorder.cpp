#include "preview/Recorder.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <variant>

namespace hostsim::preview {

sim::Mouse mouseAction(float x, float y, bool leftDown) {
    // Dear ImGui's mark of no mouse: a position below -256000 (it uses -FLT_MAX).
    const bool inside = x >= -256000 && y >= -256000;
    return {inside ? x : -1, inside ? y : -1, leftDown};
}

Recorder::Recorder(const std::filesystem::path& file)
    : path(file), out(file, std::ios::binary | std::ios::trunc) {
    if (!out) {
        throw std::runtime_error("cannot write the record " + path.string() + ": " +
                                 std::generic_category().message(errno));
    }
    line("# a session recorded by varnix-preview; varnix-sim replays it");
}

void Recorder::line(std::string_view scriptLine) {
    out << scriptLine << '\n';
    out.flush();
    if (!out) {
        throw std::runtime_error("cannot write the record " + path.string() + ": " +
                                 std::generic_category().message(errno));
    }
}

void Recorder::record(const Action& action) {
    std::string text = formatLine(action);
    line(text);
    // A played script's input and mouse are what later frames are compared with, so that the
    // first live change after the script is written.
    if (std::holds_alternative<sim::Input>(action)) {
        lastInput = std::move(text);
    } else if (const auto* mouse = std::get_if<sim::Mouse>(&action)) {
        const bool wasDown = lastMouse && lastMouse->leftDown.value_or(false);
        lastMouse = sim::Mouse{mouse->x, mouse->y, mouse->leftDown.value_or(wasDown)};
    }
}

void Recorder::input(const ControllerInput& input) {
    // Compared by the line, so that a NaN sample that repeats is written once.
    std::string text = formatLine(sim::Input{input.horizontal, input.vertical, input.fold});
    if (text != lastInput) {
        line(text);
        lastInput = std::move(text);
    }
}

void Recorder::mouse(float x, float y, bool leftDown) {
    const sim::Mouse action = mouseAction(x, y, leftDown);
    if (action != lastMouse) {
        record(action);
    }
}

void Recorder::afterFrame(Action action) {
    pending.push_back(std::move(action));
}

void Recorder::key(Key key, bool down, bool wanted, bool releasedNow) {
    if (down) {
        if (wanted && held.insert(key).second) {
            record(sim::KeyPress{key, true});
        }
    } else if (held.erase(key) != 0) {
        if (releasedNow) {
            record(sim::KeyPress{key, false});
        } else {
            afterFrame(sim::KeyPress{key, false});
        }
    }
}

void Recorder::frame() {
    record(sim::Frame{});
    for (const Action& after : pending) {
        record(after);
    }
    pending.clear();
}

} // namespace hostsim::preview
