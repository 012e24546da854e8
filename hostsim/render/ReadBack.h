// What both presenters, the headless renderer and the window, do alike around Dear ImGui's OpenGL 3
// backend, so that they draw and read back the same pixels.
#pragma once

#include "render/Image.h"

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hostsim {

// GLSL 1.30 is the backend's default for desktop OpenGL 3 and compiles in a core context.
inline constexpr const char* imguiGlslVersion = "#version 130";

// The bound framebuffer's width x height pixels as RGBA, top row first. The caller checks
// glGetError, in its own words.
inline Image readBackPixels(int width, int height) {
    Image frame = Image::filled(width, height, {});
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    // OpenGL's rows run bottom up; images run top down. A row at a time, as a frame has millions
    // of bytes.
    if (height > 1) {
        const auto rowBytes = static_cast<std::size_t>(width) * 4;
        std::vector<std::uint8_t> row(rowBytes);
        std::uint8_t* top = frame.rgba.data();
        std::uint8_t* bottom = top + (static_cast<std::size_t>(height) - 1) * rowBytes;
        for (; top < bottom; top += rowBytes, bottom -= rowBytes) {
            std::memcpy(row.data(), top, rowBytes);
            std::memcpy(top, bottom, rowBytes);
            std::memcpy(bottom, row.data(), rowBytes);
        }
    }
    return frame;
}

} // namespace hostsim
