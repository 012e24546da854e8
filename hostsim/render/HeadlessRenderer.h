// Draws Dear ImGui's frames without a window: Dear ImGui's own OpenGL 3 backend renders each frame
// into a framebuffer object of an offscreen context, which is then read back as an image.
//
// A frame goes in this order, since the backend builds its shaders and the font texture in its
// first new frame and Dear ImGui's new frame needs the font texture built:
//
//     renderer.newFrame();
//     ImGui::NewFrame();
//     ...  // draw
//     ImGui::Render();
//     Image frame = renderer.render(ImGui::GetDrawData(), backdrop);
//
// The renderer runs on the Dear ImGui context current when it is made; the caller owns that
// context and destroys it only after the renderer. Each call makes that Dear ImGui context and the
// renderer's OpenGL context current for its duration, so several renderers, on several Dear ImGui
// contexts, may be used one after another or in turn. Use a renderer from one thread at a time.
#pragma once

#include "render/Image.h"

#include <memory>

struct ImDrawData;

namespace hostsim {

class HeadlessRenderer {
public:
    // A renderer for frames of width x height pixels. Throws std::logic_error when no Dear ImGui
    // context is current or that context already has a renderer backend, std::invalid_argument for
    // a size that is not positive or beyond the driver's limit, and RenderError when OpenGL cannot
    // be had (naming the Debian packages to install).
    HeadlessRenderer(int width, int height);
    // Shuts Dear ImGui's OpenGL 3 backend down on the renderer's Dear ImGui context.
    ~HeadlessRenderer();
    HeadlessRenderer(const HeadlessRenderer&) = delete;
    HeadlessRenderer& operator=(const HeadlessRenderer&) = delete;

    // The size of later frames; call it between frames, not between newFrame() and render().
    void resize(int width, int height);
    int width() const;
    int height() const;

    // Prepares the backend for a frame and sets io.DisplaySize to the renderer's size (with a
    // framebuffer scale of 1). Everything else the platform side of a frame sets, such as the time
    // step and the input, is the caller's.
    void newFrame();

    // Clears to the opaque backdrop, draws `drawData` over it and returns the frame, top row
    // first and opaque throughout. Throws std::invalid_argument for draw data
    // that is missing, stale or of another size than the renderer's, and RenderError when OpenGL
    // fails.
    Image render(ImDrawData* drawData, Rgb backdrop);

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace hostsim
