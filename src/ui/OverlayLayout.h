// The overlay's layout as plain functions of the plugin's fields, so that the drawing code only
// draws what these return.
#pragma once

#include "host/Records.h"

#include <array>

namespace Varnix {

class VarnixPlugin;

struct Point {
    float x = 0;
    float y = 0;
};

// The window's sizes, from the user's scale and the display height.
struct OverlaySizes {
    float finalScale;  // scale * displayHeight / 1000
    float windowSide;  // width and height of the square window
    float boxHalfSize; // half the side of the stick box
    Point windowPos;   // top-left corner that centres the box on (winXPos, winYPos)
};

OverlaySizes overlaySizes(float scale, float displayHeight, float winXPos, float winYPos);

// The library asserts on a font scale that is not positive, which would take the game down; such
// a scale (zero, negative or NaN, from the scale setting or the display height) is not applied.
bool usableFontScale(float finalScale);

// What the overlay draws around the box centre, from the fields it reads.
struct OverlayInputs {
    float boxHalfSize;
    float finalScale;
    float stickX, stickY;
    float stickLocationSize;
    float dodgeThreshold, deadzoneShrink;
    bool showDodgeDeadzoneBorder;
    float dodgeDeadzoneBorderThickness;
    float dodgeDeadzoneCrossedAlpha;
    bool showNums;
};

OverlayInputs overlayInputs(const VarnixPlugin& plugin, const OverlaySizes& sizes);

// Corners run bottom-left, bottom-right, top-right, top-left for squares and left, bottom,
// right, top for the diamond.
struct OverlayShapes {
    std::array<Point, 4> box;
    Point dotCentre;
    bool dotDrawn;   // false for a radius the library can't draw: NaN, or below a thousandth
    float dotRadius; // at most a million pixels, which already covers any display
    std::array<Point, 4> diamond;
    bool diamondFilled;
    float diamondThickness;
    std::array<Point, 4> tint; // the box shrunk by one pixel on every side
    LinearColor tintColor;     // red while the stick is inside the deadzone, green once out
    bool showNums;
    Point xTextPos, yTextPos;
    std::array<char, 64> xText, yText; // "X: " and "Y: " with two decimals, zero-terminated
};

OverlayShapes overlayShapes(const OverlayInputs& inputs, Point centre);

// Where the "Y: " read-out starts on x: where the layout puts it, unless the "X: " read-out to its
// left would reach that point (a negative value at the default font), then one space after the
// X read-out's end. A NaN end keeps the layout's place.
float yReadoutLeft(float plannedLeft, float xReadoutRight, float spaceWidth);

// The read-out text: prefix, then value in fixed notation with two decimals, whatever the
// process locale.
std::array<char, 64> readoutText(const char* prefix, float value);

} // namespace Varnix
