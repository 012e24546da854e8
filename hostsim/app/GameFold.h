// The game's fold of the stick with the air-roll input, as the host shows what the overlay should
// draw. The plugin module folds each sample itself, as it would in the real game; the host states
// the game's rule apart from it, and a test proves the two agree on every sample of its table.
#pragma once

#include <cmath>

namespace hostsim {

// Where a sample puts the stick: the horizontal value after the fold, the vertical value, and how
// much the drawn dodge deadzone shrinks.
struct FoldedStick {
    float x;
    float y;
    float deadzoneShrink;
};

// The game's rule: with the stick's horizontal value at zero, the air roll is the horizontal
// value; otherwise a full air roll (magnitude 1 or more) is added to it, the sum held to -1..1, and
// the dodge deadzone shrinks by the whole threshold.
inline FoldedStick gameFold(float horizontal, float vertical, float airRoll, float threshold) {
    if (horizontal == 0) {
        return {airRoll, vertical, 0};
    }
    if (!(std::fabs(airRoll) >= 1)) {
        return {horizontal, vertical, 0};
    }
    const float sum = horizontal + airRoll;
    return {sum >= 1 ? 1 : sum <= -1 ? -1 : sum, vertical, threshold};
}

} // namespace hostsim
