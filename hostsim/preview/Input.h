// Where the player's input comes from: the first game controller SDL opens (hot-plugged), else
// the keyboard and the Game window's stick pad. The mappings are plain functions; InputSource
// keeps the state between frames.
#pragma once

#include "Records.h"
#include "app/Keyboard.h"

#include <SDL.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace hostsim::preview {

// A stick axis as SDL reports it (-32768..32767) as the game's float: ÷ 32767, clamped to -1..1.
float stickValue(Sint16 axis);
// Left shoulder alone -1, right shoulder alone +1, both or none 0.
float foldValue(bool leftShoulder, bool rightShoulder);

// The stick keys held, by what they do.
struct StickKeys {
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;
    bool foldLeft = false;
    bool foldRight = false;
};
// The keys that move the stick without a controller, each with what it holds down.
struct StickKey {
    SDL_Scancode scancode;
    bool StickKeys::*held;
};
inline constexpr std::array stickKeyTable{
    StickKey{SDL_SCANCODE_LEFT, &StickKeys::left},
    StickKey{SDL_SCANCODE_A, &StickKeys::left},
    StickKey{SDL_SCANCODE_RIGHT, &StickKeys::right},
    StickKey{SDL_SCANCODE_D, &StickKeys::right},
    StickKey{SDL_SCANCODE_UP, &StickKeys::up},
    StickKey{SDL_SCANCODE_W, &StickKeys::up},
    StickKey{SDL_SCANCODE_DOWN, &StickKeys::down},
    StickKey{SDL_SCANCODE_S, &StickKeys::down},
    StickKey{SDL_SCANCODE_Q, &StickKeys::foldLeft},
    StickKey{SDL_SCANCODE_E, &StickKeys::foldRight},
};
// The table's keys as the help and the Help window name them.
inline constexpr const char* moveKeyNames = "arrows or WASD";
inline constexpr const char* foldKeyNames = "Q and E";
// Full deflection on the axes held; opposite keys cancel.
ControllerInput keyboardInput(const StickKeys& keys);
StickKeys stickKeysOf(const Uint8* keyboardState);
// Whether the key is one of stickKeyTable's.
bool isStickKey(SDL_Scancode key);

// The key of sim.key that an SDL key is, if any: either Ctrl, Shift or Alt, and both Enters.
std::optional<Key> hostKey(SDL_Scancode scancode);

// The stick pad: a square of `side` pixels; (x, y) from its top-left corner. Right and up
// positive, clamped to the pad's edge.
ControllerInput padInput(float x, float y, float side);

// The pointer as a script sets it, in the drawable's pixels: it starts outside the display, with
// the button up, as in varnix-sim's headless frames.
struct ScriptPointer {
    float x = -1;
    float y = -1;
    bool leftDown = false;
};

// A game controller SDL lists as attached.
struct AttachedController {
    SDL_JoystickID id = -1;
    std::string name;
};

class InputSource {
public:
    // Opens the first game controller already attached, if any.
    InputSource();
    ~InputSource();
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;

    // Controller attach and detach, and the stick keys. Returns a line for the player, such as
    // 'controller attached: NAME', or an empty text.
    std::string handleEvent(const SDL_Event& event, bool keyboardTaken);
    // The stick pad held at this position, or released.
    void padHeld(const ControllerInput& input);
    void padReleased();

    // The input of the coming frame: read from the controller when one is open.
    const ControllerInput& update();
    const ControllerInput& current() const { return input; }
    // What drives the input, for the Game window.
    const std::string& description() const { return sourceText; }

    // Every game controller attached, in SDL's order.
    std::vector<AttachedController> attached() const;
    // The controller in use, -1 for none.
    SDL_JoystickID chosen() const { return controllerId; }
    // Takes the attached controller `id` in place of the one in use. Returns a line for the
    // player, such as 'controller chosen: NAME', or an empty text when it is not attached.
    std::string choose(SDL_JoystickID id);
    // Whether the controller in use was detached and its last sample is kept.
    bool lastSampleKept() const { return sampleKept; }

private:
    // The first attached game controller that opens, if any.
    void openFirstAttached();
    void open(int deviceIndex);

    SDL_GameController* controller = nullptr;
    SDL_JoystickID controllerId = -1;
    std::string controllerName;
    ControllerInput input;
    bool keyboardChanged = false;
    bool padActive = false;
    bool sampleKept = false;
    std::string sourceText;
};

} // namespace hostsim::preview
