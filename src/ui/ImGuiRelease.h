// The plugin's one call whose form depends on the Dear ImGui release it is built with, which must
// be the host's. Every other call it makes reads and acts alike from 1.7x to 1.86.
#pragma once

#include <imgui.h>

namespace Varnix {

// A float drag whose value follows the mouse linearly: speed × pixels moved, held to the bounds.
inline bool linearDragFloat(const char* label, float* value, float speed, float lower, float upper,
                            const char* format) {
#if IMGUI_VERSION_NUM < 17800
    // Up to 1.77 the last argument is a power curve: 1 is linear, 0 would throw the value to a
    // bound at the first pixel.
    constexpr float linearPower = 1;
    return ImGui::DragFloat(label, value, speed, lower, upper, format, linearPower);
#else
    // From 1.78 on it takes slider flags, and no flag is linear.
    return ImGui::DragFloat(label, value, speed, lower, upper, format, ImGuiSliderFlags_None);
#endif
}

} // namespace Varnix
