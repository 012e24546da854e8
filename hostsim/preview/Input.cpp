/*
 * Turns the state of an SDL controller, the keyboard and the on-screen stick pad into one
 * ControllerInput a frame. The free functions map raw values and keep nothing; InputSource owns
 * the open controller and holds the latest sample between frames. An open controller comes first:
 * padHeld then ignores the pad, and update reads the device itself. Without one, handleEvent only
 * marks that a stick key changed and update reads the keyboard, so a frame's events have to be
 * handled before its update.
 */
#include "preview/Input.h"

#include <algorithm>

namespace hostsim::preview {
namespace {

constexpr const char* keyboardSource = "keyboard and stick pad (no controller)";

ControllerInput stickInput(float horizontal, float vertical, float fold) {
    ControllerInput input;
    input.horizontal = horizontal;
    input.vertical = vertical;
    input.fold = fold;
    return input;
}

// The device indices of the game controllers attached, in SDL's order.
std::vector<int> controllerIndices() {
    std::vector<int> indices;
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_IsGameController(index) == SDL_TRUE) {
            indices.push_back(index);
        }
    }
    return indices;
}

} // namespace

// The two ends differ by one: -32768 / 32767 lies just below -1, so the clamp brings it back.
// 16384 gives about 0.5.
float stickValue(Sint16 axis) {
    return std::clamp(static_cast<float>(axis) / 32767.0F, -1.0F, 1.0F);
}

float foldValue(bool leftShoulder, bool rightShoulder) {
    // Equal covers both held and neither held; past this test exactly one is down, so the left one
    // alone settles the sign.
    if (leftShoulder == rightShoulder) {
        return 0;
    }
    return leftShoulder ? -1.0F : 1.0F;
}

ControllerInput keyboardInput(const StickKeys& keys) {
    const auto axis = [](bool negative, bool positive) {
        // Right alone gives 1 - 0 = 1, left alone 0 - 1 = -1, and both held 1 - 1 = 0.
        return static_cast<float>(static_cast<int>(positive) - static_cast<int>(negative));
    };
    return stickInput(axis(keys.left, keys.right), axis(keys.down, keys.up),
                      foldValue(keys.foldLeft, keys.foldRight));
}

StickKeys stickKeysOf(const Uint8* state) {
    StickKeys keys;
    for (const StickKey& key : stickKeyTable) {
        // Two keys can share a field, so the states are ORed. With Left held and A up, a plain
        // assignment would let A's later entry clear what Left had set.
        keys.*key.held = keys.*key.held || state[key.scancode] != 0;
    }
    return keys;
}

bool isStickKey(SDL_Scancode scancode) {
    return std::any_of(stickKeyTable.begin(), stickKeyTable.end(),
                       [scancode](const StickKey& key) { return key.scancode == scancode; });
}

std::optional<Key> hostKey(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return Key::Enter;
    case SDL_SCANCODE_ESCAPE:
        return Key::Escape;
    case SDL_SCANCODE_TAB:
        return Key::Tab;
    case SDL_SCANCODE_BACKSPACE:
        return Key::Backspace;
    case SDL_SCANCODE_DELETE:
        return Key::Delete;
    case SDL_SCANCODE_LEFT:
        return Key::Left;
    case SDL_SCANCODE_RIGHT:
        return Key::Right;
    case SDL_SCANCODE_UP:
        return Key::Up;
    case SDL_SCANCODE_DOWN:
        return Key::Down;
    case SDL_SCANCODE_HOME:
        return Key::Home;
    case SDL_SCANCODE_END:
        return Key::End;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return Key::Ctrl;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        return Key::Shift;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return Key::Alt;
    // Keys without a case, the letters among them, have no Key here; the caller has to handle the
    // empty result.
    default:
        return std::nullopt;
    }
}

ControllerInput padInput(float x, float y, float side) {
    // The centre is the origin and half a side is full deflection, so side must be above 0. With
    // side 200, the point (150, 50) gives 0.5 right and 0.5 up; x = 260 gives 1.6, clamped to 1.
    const float half = side / 2;
    return stickInput(std::clamp((x - half) / half, -1.0F, 1.0F),
                      std::clamp((half - y) / half, -1.0F, 1.0F), 0);
}

// The text starts as the keyboard's and open replaces it when a controller opens. SDL's controller
// support has to be running by now for one to be found.
InputSource::InputSource() : sourceText(keyboardSource) {
    openFirstAttached();
}

InputSource::~InputSource() {
    // The handle is owned here, so the object has to be destroyed while SDL is still running.
    if (controller != nullptr) {
        SDL_GameControllerClose(controller);
    }
}

std::vector<AttachedController> InputSource::attached() const {
    std::vector<AttachedController> controllers;
    for (const int index : controllerIndices()) {
        // SDL may have no name for a device and return null, which a std::string cannot be built
        // from.
        const char* name = SDL_GameControllerNameForIndex(index);
        // The instance ID stays with a device while it is attached, whereas indices shift as
        // others come and go; choose looks the controller up by this ID.
        controllers.push_back({SDL_JoystickGetDeviceInstanceID(index),
                               name != nullptr ? name : "unnamed controller"});
    }
    return controllers;
}

std::string InputSource::choose(SDL_JoystickID id) {
    for (const int index : controllerIndices()) {
        if (SDL_JoystickGetDeviceInstanceID(index) == id) {
            // Reached only once the ID has matched, so an unknown ID leaves the current controller
            // open.
            if (controller != nullptr) {
                SDL_GameControllerClose(controller);
                controller = nullptr;
                controllerId = -1;
            }
            open(index);
            return controller != nullptr ? "controller chosen: " + controllerName : std::string();
        }
    }
    return {};
}

void InputSource::openFirstAttached() {
    for (const int index : controllerIndices()) {
        // A device that fails to open leaves the controller null, and the loop tries the next.
        open(index);
        if (controller != nullptr) {
            return;
        }
    }
}

// Overwrites the handle without closing it, so callers must have closed the previous controller
// and set it to null.
void InputSource::open(int deviceIndex) {
    controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) {
        return;
    }
    sampleKept = false;
    controllerId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    const char* name = SDL_GameControllerName(controller);
    controllerName = name != nullptr ? name : "unnamed controller";
    sourceText = "controller: " + controllerName;
}

std::string InputSource::handleEvent(const SDL_Event& event, bool keyboardTaken) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        if (controller == nullptr) {
            // For an attach event `which` is a device index, as open takes it; for a detach event
            // it is the instance ID, compared with controllerId below.
            open(event.cdevice.which);
            if (controller != nullptr) {
                return "controller attached: " + controllerName;
            }
        }
        return {};
    case SDL_CONTROLLERDEVICEREMOVED:
        if (controller != nullptr && event.cdevice.which == controllerId) {
            SDL_GameControllerClose(controller);
            controller = nullptr;
            controllerId = -1;
            // Built before the next controller is opened, because open overwrites controllerName.
            std::string message = "controller detached: " + controllerName;
            // Another one still attached takes over; otherwise the last sample stays until the
            // keyboard or the pad moves the stick.
            openFirstAttached();
            if (controller != nullptr) {
                return message + "; now " + sourceText;
            }
            sourceText = "no controller (" + controllerName + " detached)";
            sampleKept = true;
            return message + "; last sample kept";
        }
        return {};
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Key repeats change nothing in what is held, and keys the caller has taken for itself
        // must not move the stick.
        if (!keyboardTaken && event.key.repeat == 0 && isStickKey(event.key.keysym.scancode)) {
            keyboardChanged = true;
        }
        return {};
    default:
        return {};
    }
}

void InputSource::padHeld(const ControllerInput& padSample) {
    if (controller == nullptr) {
        input = padSample;
        padActive = true;
        sourceText = keyboardSource;
        sampleKept = false;
    }
}

void InputSource::padReleased() {
    // Without this test, a call while the pad is idle would wipe the keyboard's sample.
    if (padActive) {
        // A stick springs back to the centre when let go.
        padActive = false;
        input = stickInput(0, 0, input.fold);
    }
}

const ControllerInput& InputSource::update() {
    if (controller != nullptr) {
        input = stickInput(
            stickValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX)),
            // Subtracted from +0 so that a centred stick reads 0, not -0.
            0.0F - stickValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY)),
            foldValue(
                SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_LEFTSHOULDER) != 0,
                SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) != 0));
    } else if (keyboardChanged && !padActive) {
        // Reads all stick keys afresh, so a release counts like a press. With no change, this
        // branch is skipped and the previous sample stands, which is how a detached controller's
        // last one is kept.
        input = keyboardInput(stickKeysOf(SDL_GetKeyboardState(nullptr)));
        sourceText = keyboardSource;
        sampleKept = false;
    }
    // Cleared whichever source was used, so a key change made while the controller or the pad was
    // in charge does not take effect later.
    keyboardChanged = false;
    return input;
}

} // namespace hostsim::preview
