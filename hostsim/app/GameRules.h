// What the host's Game window states of the stick and the overlay apart from the plugin module, as
// a program outside it must: the game's fold of the stick with the air roll, and the size of the
// overlay's stick box. The plugin folds each sample and lays out its overlay itself; a test
// proves the two agree.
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

// Half the side of the overlay's stick box: 50 pixels at a scale of 1 on a display 1000 pixels
// high, growing with both.
inline float overlayBoxHalfSize(float scale, float displayHeight) {
    return scale * displayHeight / 1000 * 50;
}

} // namespace hostsim
