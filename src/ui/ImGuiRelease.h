// The plugin's calls and flag values whose form depends on the Dear ImGui release it is built
// with, which must be the host's: from the 1.7x line before 1.78 to the newest. Every other call
// it makes reads and acts alike on all of them. Flags are combined from the release's own names:
// their bits moved between releases.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Varnix {

// A window that shows and takes nothing but what the plugin draws into it.
inline constexpr ImGuiWindowFlags overlayWindowFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;

// A swatch without numeric fields whose picker carries an alpha bar.
inline constexpr ImGuiColorEditFlags colorEditFlags =
    ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaBar;

// The segment count 1.75 derives for a circle: the fewest chords that stray at most maxError
// pixels from it, 12 to 512, from the radius in whole pixels up to its cached table's 64 radii.
inline int derivedCircleSegments(float radius, float maxError) {
    constexpr float cachedRadii = 64;
    const float measured = radius < cachedRadii + 1 ? std::max(1.0f, std::floor(radius)) : radius;
    // Clamped: a largest error above twice the radius would take the cosine out of acos's domain.
    const float cosine = std::clamp((measured - maxError) / measured, -1.0f, 1.0f);
    const float chords = 2 * std::numbers::pi_v<float> / std::acos(cosine);
    return std::clamp(static_cast<int>(chords), 12, 512);
}

// A filled circle tessellated from its radius on every release.
inline void addFilledCircle(ImDrawList& list, ImVec2 centre, float radius, ImU32 color) {
#if IMGUI_VERSION_NUM < 17500
    // No automatic count: 0 draws nothing. 1.75's default largest error, as its style has it.
    constexpr float maxError = 1.60f;
    list.AddCircleFilled(centre, radius, color, derivedCircleSegments(radius, maxError));
#elif IMGUI_VERSION_NUM < 17800
    // The automatic count looks its table up at the whole radius less one, before the table for
    // a radius below 1.
    const int segments =
        radius < 1 ? derivedCircleSegments(radius, ImGui::GetStyle().CircleSegmentMaxError) : 0;
    list.AddCircleFilled(centre, radius, color, segments);
#else
    constexpr int automaticSegments = 0;
    list.AddCircleFilled(centre, radius, color, automaticSegments);
#endif
}

// Scales the text that the current window draws, for as long as it lives: 1.92 sizes fonts at
// draw time and keeps the window's font scale among its obsolete functions.
class ScaledWindowFont {
public:
    explicit ScaledWindowFont(float scale) {
#if IMGUI_VERSION_NUM >= 19200
        ImGui::PushFont(nullptr, ImGui::GetStyle().FontSizeBase * scale);
#else
        ImGui::SetWindowFontScale(scale);
#endif
    }
    ~ScaledWindowFont() {
#if IMGUI_VERSION_NUM >= 19200
        ImGui::PopFont();
#endif
    }
    ScaledWindowFont(const ScaledWindowFont&) = delete;
    ScaledWindowFont& operator=(const ScaledWindowFont&) = delete;
};

// A float drag whose value follows the mouse linearly, speed × pixels moved, and stays within
// lower..upper however it is edited, typed values included. Bounds that cross (a box too large
// for the display) hold no value: the drag moves freely, as it does with no bounds.
inline bool linearDragFloat(const char* label, float* value, float speed, float lower, float upper,
                            const char* format) {
    const bool bounded = lower < upper;
    // Equal bounds are the library's own "no bounds" on every release, unless asked to clamp.
    const float shownLower = bounded ? lower : 0;
    const float shownUpper = bounded ? upper : 0;
#if IMGUI_VERSION_NUM < 17800
    // Up to 1.77 the last argument is a power curve: 1 is linear, 0 would throw the value to a
    // bound at the first pixel. Typed values aren't held to the bounds there, so they are held
    // here as later releases hold them: a change is one that is left after clamping.
    constexpr float linearPower = 1;
    const float before = *value;
    if (!ImGui::DragFloat(label, value, speed, shownLower, shownUpper, format, linearPower)) {
        return false;
    }
    if (bounded) {
        *value = std::clamp(*value, lower, upper);
    }
    return *value != before;
#else
    // From 1.78 on it takes slider flags: none is linear, and clamping holds typed values too.
    const ImGuiSliderFlags flags = bounded ? ImGuiSliderFlags_AlwaysClamp : ImGuiSliderFlags_None;
    return ImGui::DragFloat(label, value, speed, shownLower, shownUpper, format, flags);
#endif
}

} // namespace Varnix
