// What both presenters, the headless renderer and the window, do alike around Dear ImGui's OpenGL 3
// backend, so that they draw and read back the same pixels.
#pragma once

#include "render/Image.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>

namespace hostsim {

// GLSL 1.30 is the backend's default for desktop OpenGL 3 and compiles in a core context.
inline constexpr const char* imguiGlslVersion = "#version 130";

// The bound framebuffer's width x height pixels as RGBA, top row first. The caller checks
// glGetError, in its own words.
inline Image readBackPixels(int width, int height) {
    Image frame = Image::filled(width, height, {});
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    // OpenGL's rows run bottom up; images run top down.
    const auto rowBytes = static_cast<std::ptrdiff_t>(width) * 4;
    auto top = frame.rgba.begin();
    auto bottom = frame.rgba.end() - rowBytes;
    for (; top < bottom; top += rowBytes, bottom -= rowBytes) {
        std::swap_ranges(top, top + rowBytes, bottom);
    }
    return frame;
}

} // namespace hostsim
