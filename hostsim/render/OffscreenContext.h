// An OpenGL context with no window and no display server: desktop OpenGL 3.3 core through EGL on
// Mesa's surfaceless platform, which renders with the software rasteriser (llvmpipe) on a machine
// without a GPU. It has no default framebuffer; draw into a framebuffer object.
//
// Contexts share one EGL display, opened with the first context and kept until the process ends,
// so any number of contexts may live one after another or side by side.
#pragma once

#include <memory>

namespace hostsim {

class OffscreenContext {
public:
    // Throws RenderError naming the Debian packages to install when EGL or the driver is missing.
    OffscreenContext();
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    // Makes this context current on the calling thread; throws RenderError when EGL refuses, as it
    // does while the context is current on another thread.
    void makeCurrent();

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace hostsim
