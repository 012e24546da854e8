// The two game-event handlers that keep the stick and dodge-threshold fields current.
#pragma once

namespace Varnix {

class VarnixPlugin;

// The game functions whose events the plugin hooks. The host keeps its own copy of the names, as
// a separate program must; a test proves the two agree.
inline constexpr const char* playerInputEvent = "Function TAGame.PlayerInput_TA.PlayerInput";
inline constexpr const char* dodgeThresholdEvent =
    "Function TAGame.GFxData_Settings_TA.SetDodgeInputThreshold";

// The final values of one sample.
struct StickSample {
    float stickX;
    float stickY;
    float deadzoneShrink;
};

// One sample from the input record's horizontal (h), vertical (v) and fold (r) values: a zero
// h takes r as the horizontal value; otherwise an r of magnitude 1 or more is added to h, the
// sum is clamped to -1..1 and the drawn deadzone shrinks by the whole threshold.
StickSample foldSample(float h, float v, float r, float dodgeThreshold);

// Player-input event: samples the local car's controller input; no car or no controller
// changes nothing.
void samplePlayerInput(VarnixPlugin& plugin);

// Set-dodge-input-threshold event, and the first step of start-up: copies the game's threshold.
void refreshDodgeThreshold(VarnixPlugin& plugin);

} // namespace Varnix
