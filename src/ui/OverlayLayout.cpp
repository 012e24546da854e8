#include "ui/OverlayLayout.h"

#include "VarnixPlugin.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Varnix {

OverlaySizes overlaySizes(float scale, float displayHeight, float winXPos, float winYPos) {
    OverlaySizes sizes{};
    sizes.finalScale = scale * displayHeight / 1000;
    sizes.windowSide = sizes.finalScale * 200;
    sizes.boxHalfSize = sizes.finalScale * 50;
    const float offset = sizes.boxHalfSize + sizes.windowSide * 0.25f;
    sizes.windowPos = {winXPos - offset, winYPos - offset};
    return sizes;
}

bool usableFontScale(float finalScale) {
    return finalScale > 0;
}

OverlayInputs overlayInputs(const VarnixPlugin& plugin, const OverlaySizes& sizes) {
    return {sizes.boxHalfSize,
            sizes.finalScale,
            plugin.stickX.get(),
            plugin.stickY.get(),
            plugin.stickLocationSize.get(),
            plugin.dodgeThreshold.get(),
            plugin.deadzoneShrink.get(),
            plugin.showDodgeDeadzoneBorder.get(),
            plugin.dodgeDeadzoneBorderThickness.get(),
            plugin.dodgeDeadzoneCrossedAlpha.get(),
            plugin.showNums.get()};
}

namespace {

// The library derives a circle's segment count from its radius and divides by it: radii below a
// millionth of a pixel give a count of zero, radii beyond two billion an index out of its table.
constexpr float smallestDrawnRadius = 0.001f;
constexpr float largestDrawnRadius = 1e6f;

std::array<Point, 4> squareAround(Point centre, float half) {
    return {{{centre.x - half, centre.y + half},
             {centre.x + half, centre.y + half},
             {centre.x + half, centre.y - half},
             {centre.x - half, centre.y - half}}};
}

} // namespace

std::array<char, 64> readoutText(const char* prefix, float value) {
    std::array<char, 64> text{};
    const std::size_t prefixLength = std::strlen(prefix);
    std::memcpy(text.data(), prefix, prefixLength);
    char* const last = text.data() + text.size() - 1;
    const auto result =
        std::to_chars(text.data() + prefixLength, last, value, std::chars_format::fixed, 2);
    *(result.ec == std::errc() ? result.ptr : text.data() + prefixLength) = '\0';
    return text;
}

float yReadoutLeft(float plannedLeft, float xReadoutRight, float spaceWidth) {
    return xReadoutRight >= plannedLeft ? xReadoutRight + spaceWidth : plannedLeft;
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
    shapes.diamond = {{{centre.x - b * d, centre.y},
                       {centre.x, centre.y + b * d},
                       {centre.x + b * d, centre.y},
                       {centre.x, centre.y - b * d}}};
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
    shapes.xText = readoutText("X: ", in.stickX);
    shapes.yText = readoutText("Y: ", in.stickY);
    return shapes;
}

} // namespace Varnix
