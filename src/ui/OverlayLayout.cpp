#include "ui/OverlayLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Varnix {

namespace {

// The library derives a circle's segment count from its radius and divides by it: radii below a
// millionth of a pixel give a count of zero, radii beyond two billion an index out of its table.
constexpr float smallestDrawnRadius = 0.001f;
constexpr float largestDrawnRadius = 1e6f;

Quad squareAround(Point centre, float half) {
    return {{{centre.x - half, centre.y + half},
             {centre.x + half, centre.y + half},
             {centre.x + half, centre.y - half},
             {centre.x - half, centre.y - half}}};
}

Quad diamondAround(Point centre, float half) {
    return {{{centre.x - half, centre.y},
             {centre.x, centre.y + half},
             {centre.x + half, centre.y},
             {centre.x, centre.y - half}}};
}

} // namespace

OverlaySizes overlaySizes(float scale, float displayHeight, float winXPos, float winYPos) {
    OverlaySizes sizes{};
    sizes.finalScale = scale * displayHeight / referenceDisplayHeight;
    sizes.windowSide = sizes.finalScale * windowSidePerScale;
    sizes.boxHalfSize = sizes.finalScale * boxHalfSizePerScale;
    const float offset = sizes.boxHalfSize + sizes.windowSide * boxMarginShare;
    sizes.windowPos = {winXPos - offset, winYPos - offset};
    return sizes;
}

bool drawableDisplay(float width, float height) {
    return std::isfinite(width) && std::isfinite(height) && width >= 0 && height >= 0;
}

bool usableFontScale(float finalScale) {
    return finalScale > 0;
}

PositionBounds positionBounds(float finalScale, float displayWidth, float displayHeight,
                              float windowWidth, bool showNums) {
    // The lower bounds come from finalScale, not from the boxHalfSize field, whose default of 1
    // differs from finalScale * 50 until the overlay has drawn once.
    const float lower = finalScale * boxHalfSizePerScale;
    const float margin = windowWidth * boxMarginShare;
    const float readoutLines = showNums ? 1.0f : 0.0f;
    return {
        {lower, displayWidth - margin},
        {lower, displayHeight - margin - readoutLines * readoutLineHeightPerScale * finalScale}};
}

OverlayShapes overlayShapes(const OverlayInputs& in, Point centre) {
    const float b = in.boxHalfSize;
    const float d = in.dodgeThreshold - in.deadzoneShrink;
    OverlayShapes shapes{};
    shapes.box = squareAround(centre, b);
    shapes.dotCentre = {centre.x + b * in.stickX, centre.y - b * in.stickY};
    const float radius = b * in.stickLocationSize / 100;
    shapes.dotDrawn = radius >= smallestDrawnRadius;
    shapes.dotRadius = std::min(radius, largestDrawnRadius);
    shapes.diamond = diamondAround(centre, b * d);
    shapes.diamondFilled = !in.showDodgeDeadzoneBorder;
    shapes.diamondThickness = in.dodgeDeadzoneBorderThickness * in.finalScale;
    shapes.tint = squareAround(centre, b - 1);
    // Strictly inside is red; on the edge, and for any NaN, the comparison fails: green.
    const bool inside = d > std::fabs(in.stickX) + std::fabs(in.stickY);
    shapes.tintColor = inside ? LinearColor{1, 0, 0, in.dodgeDeadzoneCrossedAlpha}
                              : LinearColor{0, 1, 0, in.dodgeDeadzoneCrossedAlpha};
    shapes.showNums = in.showNums;
    shapes.xTextPos = {centre.x - b, centre.y + b};
    shapes.yTextPos = {centre.x, centre.y + b};
    shapes.xText = fixedText("X: ", static_cast<double>(in.stickX), 2);
    shapes.yText = fixedText("Y: ", static_cast<double>(in.stickY), 2);
    return shapes;
}

float yReadoutLeft(float plannedLeft, float xReadoutRight, float spaceWidth) {
    return xReadoutRight >= plannedLeft ? xReadoutRight + spaceWidth : plannedLeft;
}

FixedText fixedText(std::string_view prefix, double value, int decimals) {
    FixedText text{};
    char* const last = text.data() + text.size() - 1;
    char* const number =
        std::copy_n(prefix.data(), std::min(prefix.size(), text.size() - 1), text.data());
    const auto result = std::to_chars(number, last, value, std::chars_format::fixed, decimals);
    *(result.ec == std::errc() ? result.ptr : number) = '\0';
    return text;
}

} // namespace Varnix
