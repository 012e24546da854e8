#include "render/OffscreenContext.h"

#include "render/RenderError.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace hostsim {
namespace {

// For failures past the first checks, which a partial Mesa installation can cause.
constexpr std::string_view installHint =
    "; install the Debian packages libegl-mesa0 and libgl1-mesa-dri";

std::string eglFailure(std::string_view what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " (EGL error " + code + ")";
}

// EGL binds the client API per thread, so every thread that makes a context current selects it.
void bindDesktopOpenGl() {
    if (eglBindAPI(EGL_OPENGL_API) == EGL_FALSE) {
        throw RenderError(eglFailure("EGL offers no desktop OpenGL") + std::string(installHint));
    }
}

bool hasExtension(const char* extensions, std::string_view name) {
    std::string_view rest = extensions == nullptr ? std::string_view() : extensions;
    while (!rest.empty()) {
        const auto end = rest.find(' ');
        if (rest.substr(0, end) == name) {
            return true;
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return false;
}

EGLDisplay openDisplay() {
    if (!hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS),
                      "EGL_MESA_platform_surfaceless")) {
        throw RenderError("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless): "
                          "Mesa's EGL driver is missing; install the Debian package libegl-mesa0");
    }
    const EGLDisplay display =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        throw RenderError(eglFailure("cannot open EGL's surfaceless display") +
                          std::string(installHint));
    }
    if (eglInitialize(display, nullptr, nullptr) == EGL_FALSE) {
        throw RenderError(eglFailure("cannot initialise EGL on the surfaceless platform") +
                          ": Mesa's software renderer is missing; install the Debian package "
                          "libgl1-mesa-dri");
    }
    return display;
}

// The surfaceless display is one object per process: EGL hands out the same handle every time and
// eglTerminate would end it for every context at once. It is opened once and never terminated:
// terminating unloads Mesa's driver, which the next context would load again, and leaves the
// driver's remaining allocations unreachable, which LeakSanitizer reports as leaks. A failed
// opening throws, and the next call tries again.
EGLDisplay processDisplay() {
    static const EGLDisplay display = openDisplay();
    return display;
}

} // namespace

// Owns what it holds from the moment each piece exists, so that a constructor failing halfway
// releases the rest.
struct OffscreenContext::State {
    EGLDisplay display = processDisplay();
    EGLContext context = EGL_NO_CONTEXT;

    State() = default;
    ~State() {
        if (context == EGL_NO_CONTEXT) {
            return;
        }
        if (eglGetCurrentContext() == context) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(display, context);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

OffscreenContext::OffscreenContext() : state(std::make_unique<State>()) {
    const EGLDisplay display = state->display;
    bindDesktopOpenGl();
    // Surfaceless configurations offer no windows; pbuffer ones serve, as frames go to a
    // framebuffer object anyway.
    // clang-format off
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_NONE};
    // clang-format on
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (eglChooseConfig(display, configAttributes, &config, 1, &configCount) == EGL_FALSE ||
        configCount == 0) {
        throw RenderError(eglFailure("EGL has no RGBA8 OpenGL configuration") +
                          std::string(installHint));
    }
    // clang-format off
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE};
    // clang-format on
    state->context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (state->context == EGL_NO_CONTEXT) {
        throw RenderError(eglFailure("cannot create an OpenGL 3.3 core context") +
                          std::string(installHint));
    }
    makeCurrent();
}

OffscreenContext::~OffscreenContext() = default;

void OffscreenContext::makeCurrent() {
    bindDesktopOpenGl();
    if (eglMakeCurrent(state->display, EGL_NO_SURFACE, EGL_NO_SURFACE, state->context) ==
        EGL_FALSE) {
        throw RenderError(eglFailure("cannot make the offscreen OpenGL context current"));
    }
}

} // namespace hostsim
