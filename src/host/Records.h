// Plain records that the host library returns by value. Only the fields the plugin reads are
// named; the rest of each record is the host's and stays opaque.
#pragma once

#include <cstddef>
#include <cstdint>

// A colour as four 0..1 components.
struct LinearColor {
    float R = 0; // red, 0..1
    float G = 0; // green, 0..1
    float B = 0; // blue, 0..1
    float A = 0; // alpha, 0..1
};

// One frame of the local player's controller input.
struct ControllerInput {
    float otherInputs[4] = {}; // bytes 0..15: inputs the plugin does not read
    float fold = 0;       // byte 16: fold value, added to the horizontal value when |fold| >= 1
    float vertical = 0;   // byte 20: vertical stick value, positive is up
    float horizontal = 0; // byte 24: horizontal stick value
    std::uint32_t buttons = 0; // byte 28: further state the plugin does not read
};

// The game's gamepad settings.
struct GamepadSettings {
    std::int32_t controllerLayout = 0; // byte 0: not read by the plugin
    float dodgeInputThreshold = 0;     // byte 4: the game's dodge input threshold
    float otherSettings[2] = {};       // bytes 8..15: not read by the plugin
};

static_assert(sizeof(LinearColor) == 16);
static_assert(offsetof(LinearColor, A) == 12);
static_assert(offsetof(ControllerInput, fold) == 16);
static_assert(offsetof(ControllerInput, vertical) == 20);
static_assert(offsetof(ControllerInput, horizontal) == 24);
static_assert(sizeof(ControllerInput) == 32);
static_assert(offsetof(GamepadSettings, dodgeInputThreshold) == 4);
static_assert(sizeof(GamepadSettings) == 16);
