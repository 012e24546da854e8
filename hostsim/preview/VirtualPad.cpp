/*
 * Parses a list of controller steps and plays it onto an SDL virtual joystick. parsePadSteps
 * yields steps in frame order or throws at the first bad line; beforeFrame walks them with an
 * index that only moves forward, passing each to hold, attach or detach. These share held, which
 * hold updates even while the controller is unplugged and attach applies again. A null joystick
 * means detached, so a repeated attach or detach does nothing.
 */
#include "preview/VirtualPad.h"

#include "sdk/TextLines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace hostsim::preview {
namespace {

float stickArgument(std::size_t line, std::string_view word) {
    float value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Parsing stops at the first character that does not fit, so the end check rejects 0.5x. The
    // range test is negated to reject nan, which parses but fails every comparison.
    if (error != std::errc() || end != word.data() + word.size() || !(value >= -1 && value <= 1)) {
        throw PadFileError(line, "\"" + std::string(word) + "\" is not a stick value from -1 to 1");
    }
    return value;
}

long frameArgument(std::size_t line, std::string_view word) {
    long value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // A number too large for long is reported through error and refused as well.
    if (error != std::errc() || end != word.data() + word.size() || value < 1) {
        throw PadFileError(line, "\"" + std::string(word) + "\" is not a frame number from 1 on");
    }
    return value;
}

} // namespace

std::vector<std::string> padButtonNames() {
    std::vector<std::string> names;
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
        names.emplace_back(
            SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button)));
    }
    return names;
}

std::vector<PadStep> parsePadSteps(std::string_view source) {
    std::vector<PadStep> steps;
    forEachCommandLine(source, [&steps](std::string_view,
                                        const std::vector<std::string_view>& words,
                                        std::size_t lineNumber) {
        PadStep step;
        step.frame = frameArgument(lineNumber, words[0]);
        // Equal frames are allowed; such steps are applied in the order of the lines.
        if (!steps.empty() && step.frame < steps.back().frame) {
            throw PadFileError(lineNumber, "frame " + std::to_string(step.frame) +
                                               " comes after frame " +
                                               std::to_string(steps.back().frame));
        }
        // Only an exact two-word line counts: 5 detach a has three words, so detach is read as a
        // stick value and refused.
        if (words.size() == 2 && (words[1] == "detach" || words[1] == "attach")) {
            step.kind = words[1] == "detach" ? PadStep::Kind::Detach : PadStep::Kind::Attach;
        } else if (words.size() < 3) {
            throw PadFileError(lineNumber, "expected FRAME LEFTX LEFTY [BUTTON...], FRAME detach "
                                           "or FRAME attach");
        } else {
            step.leftX = stickArgument(lineNumber, words[1]);
            step.leftY = stickArgument(lineNumber, words[2]);
            for (std::size_t i = 3; i < words.size(); ++i) {
                // SDL needs a null-terminated string, which a view into the source is not.
                const std::string name(words[i]);
                const SDL_GameControllerButton button =
                    SDL_GameControllerGetButtonFromString(name.c_str());
                if (button == SDL_CONTROLLER_BUTTON_INVALID) {
                    throw PadFileError(lineNumber, "\"" + name + "\" is not a controller button");
                }
                step.buttons.push_back(button);
            }
        }
        steps.push_back(std::move(step));
    });
    return steps;
}

Sint16 axisValue(float stick) {
    // 1 gives 32767, -1 gives -32767 and 0.5 gives 16384, halves rounding away from zero. The
    // clamp acts on sticks beyond that range, which hold accepts from its callers, and must come
    // before the narrowing cast.
    const long value = std::lround(stick * 32767.0F);
    return static_cast<Sint16>(std::clamp<long>(value, std::numeric_limits<Sint16>::min(),
                                                std::numeric_limits<Sint16>::max()));
}

VirtualPad::VirtualPad(std::vector<PadStep> padSteps) : steps(std::move(padSteps)) {
    // held is still a default step here, so the controller starts with a centred stick and no
    // buttons.
    attach();
}

VirtualPad::~VirtualPad() {
    detach();
}

void VirtualPad::attach() {
    if (joystick != nullptr) {
        return;
    }
    const int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) {
        throw std::runtime_error(std::string("cannot attach a virtual game controller: ") +
                                 SDL_GetError());
    }
    joystick = SDL_JoystickOpen(index);
    if (joystick == nullptr) {
        throw std::runtime_error(std::string("cannot open the virtual game controller: ") +
                                 SDL_GetError());
    }
    // Plugged in again, it comes back with the stick and buttons last set.
    hold(held);
}

void VirtualPad::hold(const PadStep& step) {
    // Stored before the null check so that a step made while unplugged is not lost: after 3
    // detach, 5 0.5 0 and 8 attach, the controller returns at frame 8 with the stick at 0.5.
    held = step;
    if (joystick == nullptr) {
        return;
    }
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, axisValue(step.leftX));
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, axisValue(step.leftY));
    // Goes over every button, not just the named ones, so that those held by an earlier step are
    // released.
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
        const bool pressed =
            std::find(step.buttons.begin(), step.buttons.end(), button) != step.buttons.end();
        SDL_JoystickSetVirtualButton(joystick, button, pressed ? SDL_PRESSED : SDL_RELEASED);
    }
}

void VirtualPad::detach() {
    if (joystick == nullptr) {
        return;
    }
    // Must be read before the close, which ends the use of the handle.
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    // Detaching takes a device index, which can shift as other controllers come and go, so it is
    // looked up afresh by the instance ID.
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) == id) {
            SDL_JoystickDetachVirtual(index);
            return;
        }
    }
}

void VirtualPad::beforeFrame(long frame) {
    // Catches up when frame numbers are skipped: a call for 6 after one for 3 applies the steps of
    // 4, 5 and 6 in order. next moves on only after a step succeeds, so an attach that throws is
    // tried again at the next call.
    for (; next < steps.size() && steps[next].frame <= frame; ++next) {
        const PadStep& step = steps[next];
        switch (step.kind) {
        case PadStep::Kind::Detach:
            detach();
            break;
        case PadStep::Kind::Attach:
            attach();
            break;
        case PadStep::Kind::Stick:
            hold(step);
            break;
        }
    }
}

} // namespace hostsim::preview
