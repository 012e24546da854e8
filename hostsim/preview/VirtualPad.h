// --virtual-pad: an SDL virtual game controller driven by a file, which reaches the preview
// through the same game-controller code as a real one.
//
// One step a line: `FRAME LEFTX LEFTY [BUTTON...]` holds the left stick at LEFTX, LEFTY (-1..1,
// x right and y down, as SDL's controller reports them) and exactly the buttons named (SDL's
// names: a, b, leftshoulder, rightshoulder, ...) from displayed frame FRAME on; `FRAME detach`
// and `FRAME attach` unplug and plug the controller in again. Frames count from 1 and never go
// back. Blank lines and lines starting with '#' are skipped. The controller is attached at start.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim::preview {

// A bad line of the file; nothing runs.
class PadFileError : public std::runtime_error {
public:
    PadFileError(std::size_t line, const std::string& why)
        : std::runtime_error(why), lineNumber(line) {}
    std::size_t line() const { return lineNumber; }

private:
    std::size_t lineNumber;
};

struct PadStep {
    enum class Kind { Stick, Detach, Attach };
    long frame = 1;
    Kind kind = Kind::Stick;
    float leftX = 0;
    float leftY = 0;
    std::vector<SDL_GameControllerButton> buttons; // held; all others released
};

// Throws PadFileError for the first bad line.
std::vector<PadStep> parsePadSteps(std::string_view source);
// Every button name a line may hold, in SDL's order.
std::vector<std::string> padButtonNames();

// A stick value as the virtual controller's axis: -32768..32767.
Sint16 axisValue(float stick);

class VirtualPad {
public:
    // Attaches the controller; needs SDL's joystick subsystem. Throws std::runtime_error when SDL
    // refuses.
    explicit VirtualPad(std::vector<PadStep> steps);
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    // Applies the steps of this displayed frame; call it before the frame's events are polled.
    void beforeFrame(long frame);
    // Holds the step's stick and buttons from now on, whatever the file says.
    void hold(const PadStep& step);
    // Whether steps of the file remain to be applied.
    bool playing() const { return next < steps.size(); }

private:
    void attach();
    void detach();

    std::vector<PadStep> steps;
    PadStep held; // the stick and buttons last set
    std::size_t next = 0;
    SDL_Joystick* joystick = nullptr; // null while detached
};

} // namespace hostsim::preview
