// The overlay's layout as plain functions of numbers, so that the drawing code only draws what
// these return and the settings panel bounds the position by the same rules.
#pragma once

#include "host/Records.h"

#include <array>
#include <string_view>

namespace Varnix {

// Scale 1 on a display this many pixels high gives a 100-pixel stick box.
inline constexpr float referenceDisplayHeight = 1000;
// The square window's side, and the stick box's half side, per unit of final scale.
inline constexpr float windowSidePerScale = 200;
inline constexpr float boxHalfSizePerScale = 50;
// The share of the window's side between each window edge and the box: the box sits in the
// middle half.
inline constexpr float boxMarginShare = 0.25f;
// The room the read-out line takes below the box, per unit of final scale.
inline constexpr float readoutLineHeightPerScale = 12;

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

// A display whose size is not finite or is negative can show nothing, and the releases of the
// host's line assert on the clipping that such a size gives a window, which would take the game
// down; the overlay draws no frame on it.
bool drawableDisplay(float width, float height);

// The library asserts on a font scale that is not positive, which would take the game down; such
// a scale (zero, negative or NaN, from the scale setting or the display height) is not applied.
bool usableFontScale(float finalScale);

struct Range {
    float lower;
    float upper;
};

// The settings panel's ranges for the box centre, from the fields of the overlay's last drawn
// frame: the whole box stays on the display and, with the read-outs shown, their line below it.
// The ranges come as computed, lower above upper on a display too small for the box.
struct PositionBounds {
    Range x;
    Range y;
};

PositionBounds positionBounds(float finalScale, float displayWidth, float displayHeight,
                              float windowWidth, bool showNums);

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

using Quad = std::array<Point, 4>;
using FixedText = std::array<char, 64>;

// Corners run bottom-left, bottom-right, top-right, top-left for squares and left, bottom,
// right, top for the diamond.
struct OverlayShapes {
    Quad box;
    Point dotCentre;
    bool dotDrawn;   // false for a radius the library can't draw: NaN, or below a thousandth
    float dotRadius; // at most a million pixels, which already covers any display
    Quad diamond;
    bool diamondFilled;
    float diamondThickness;
    Quad tint;             // the box shrunk by one pixel on every side
    LinearColor tintColor; // red while the stick is inside the deadzone, green once out
    bool showNums;
    Point xTextPos, yTextPos;
    FixedText xText, yText; // "X: " and "Y: " with two decimals, zero-terminated
};

OverlayShapes overlayShapes(const OverlayInputs& inputs, Point centre);

// Where the "Y: " read-out starts on x: where the layout puts it, unless the "X: " read-out to its
// left would reach that point (a negative value at the default font), then one space after the
// X read-out's end. A NaN end keeps the layout's place.
float yReadoutLeft(float plannedLeft, float xReadoutRight, float spaceWidth);

// The prefix, then the value in fixed notation with the given number of decimals, as printf's
// "%.Nf" writes it in the C locale, whatever the process locale; zero-terminated. A value too
// long to fit leaves the prefix alone.
FixedText fixedText(std::string_view prefix, double value, int decimals);

} // namespace Varnix
